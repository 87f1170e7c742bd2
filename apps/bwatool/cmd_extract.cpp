// bwatool extract DATEI DOKNR ZIEL: one document as a bare body.
#include <cstdio>

#include "apps/bwatool/commands.h"
#include "apps/bwatool/tool.h"

namespace kesp::bwatool {

int RunExtract(const TToolOptions& o) {
  const QStringList& args = o.files;
  const int nr = args[1].toInt();  // checked by the parser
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
