// bwatool recompress DATEI ZIEL: read the file and write it anew.
#include <cstdio>

#include "apps/bwatool/commands.h"
#include "apps/bwatool/tool.h"

namespace kesp::bwatool {

int RunRecompress(const TToolOptions& o) {
  const QStringList& args = o.files;
  TDruckJob job;
  LoadPrintFile(Arg(args, 0), job);
  TMemoryStream out;
  job.SaveToStream(out);
  WriteWholeFile(Arg(args, 1), out.View());
  std::printf("%d Seiten nach %s geschrieben (%lld Bytes)\n", job.Count(), Arg(args, 1).c_str(),
              static_cast<long long>(out.Size()));
  return kExitOk;
}

}  // namespace kesp::bwatool
