// bwatool merge ZIEL QUELLE...: one container holding the stored bodies of
// all sources in order, copied unchanged.
#include <cstdio>
#include <cstring>

#include "apps/bwatool/commands.h"
#include "apps/bwatool/tool.h"
#include "printjob/jobglobals.h"

namespace kesp::bwatool {

int RunMerge(const TToolOptions& o) {
  const QStringList& args = o.files;
  std::vector<std::string> bodies;
  for (int i = 1; i < args.size(); ++i) {
    const std::string file = Arg(args, i);
    // Every source must load; then its stored bodies are taken as they are.
    TDruckJob check;
    check.SetSilentMode(true);
    LoadPrintFile(file, check);
    std::string bytes = ReadWholeFile(file);
    TMemoryStream ms(bytes);
    TPrintFileInfo info = AnalyzePrintFile(ms);
    if (!info.container) {
      bodies.push_back(std::move(bytes));
      continue;
    }
    for (const auto& b : info.bodies)
      bodies.push_back(bytes.substr(static_cast<size_t>(b.offset), static_cast<size_t>(b.storedSize)));
  }
  TMemoryStream out;
  uint8_t head[kContainerHeaderSize] = {};
  head[0] = 5;
  std::memcpy(head + 1, "QRMDJ", 5);
  int32_t version = MaxFileVersion, count = static_cast<int32_t>(bodies.size());
  std::memcpy(head + 6, &version, 4);
  std::memcpy(head + 10, &count, 4);
  out.WriteBuffer(head, sizeof head);
  for (const auto& b : bodies) {
    out.WriteI32(static_cast<int32_t>(b.size()));
    out.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
  }
  WriteWholeFile(Arg(args, 0), out.View());
  std::printf("%d Körper aus %lld Dateien nach %s geschrieben (%lld Bytes)\n", count,
              static_cast<long long>(args.size() - 1), Arg(args, 0).c_str(),
              static_cast<long long>(out.Size()));
  return kExitOk;
}

}  // namespace kesp::bwatool
