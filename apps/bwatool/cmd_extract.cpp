// bwatool extract DATEI DOKNR ZIEL: one document as a bare body.
#include <cstdio>

#include "apps/bwatool/commands.h"
#include "apps/bwatool/tool.h"

namespace kesp::bwatool {

int RunExtract(const QStringList& args) {
  NeedArgs(args, 3, 3, "extract DATEI DOKNR ZIEL");
  bool ok = false;
  int nr = args[1].toInt(&ok);
  if (!ok || nr < 1) throw ToolError{kExitUsage, "DOKNR muss eine Zahl ab 1 sein: " + Arg(args, 1)};
  TDruckJob job;
  LoadPrintFile(Arg(args, 0), job);
  if (nr > job.AnzahlDokumente())
    throw ToolError{kExitUsage, "Dokument " + std::to_string(nr) + " ist nicht im aktuellem Druckjob enthalten (" +
                                    std::to_string(job.AnzahlDokumente()) + " Dokumente)"};
  TMemoryStream out;
  job.SaveDocumentToStream(out, nr);
  WriteWholeFile(Arg(args, 2), out.View());
  std::printf("Dokument %d nach %s geschrieben (%lld Bytes)\n", nr, Arg(args, 2).c_str(),
              static_cast<long long>(out.Size()));
  return kExitOk;
}

}  // namespace kesp::bwatool
