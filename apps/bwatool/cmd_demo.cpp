// bwatool demo --documents N [--seed S] [--extern] -o DATEI: a print file
// with generated demo documents.
#include <cstdio>

#include "apps/bwatool/commands.h"
#include "apps/bwatool/tool.h"
#include "demo/demogenerator.h"

namespace kesp::bwatool {

int RunDemo(const TToolOptions& p) {
  // numbers and their ranges are checked by the parser
  const int documents = static_cast<int>(p.Number("documents", 1));
  const uint64_t seed = static_cast<uint64_t>(p.Number("seed", 1));
  TDemoOptions options;
  options.embedOutsidePictures = !p.Has("extern");
  TDruckJob job;
  const int pages = GenerateDemoJob(job, seed, documents, options, [](double f) {
    if (f > 0) std::fprintf(stderr, "\r%3d %%", static_cast<int>(f * 100));
    else std::fprintf(stderr, "\r");
  });
  TMemoryStream out;
  job.SaveToStream(out);
  const std::string target = p.Value("o").toStdString();
  WriteWholeFile(target, out.View());
  std::printf("%d Dokumente, %d Seiten nach %s geschrieben (%lld Bytes)\n", documents, pages, target.c_str(),
              static_cast<long long>(out.Size()));
  return kExitOk;
}

}  // namespace kesp::bwatool
