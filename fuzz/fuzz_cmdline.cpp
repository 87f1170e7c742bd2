// Fuzz target: the command-line parsers of bwatool and druckviewer. The
// first byte picks the program, the rest are its arguments, separated by
// zero bytes (any bytes, also broken UTF-8).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <variant>

#include "apps/bwatool/options.h"
#include "apps/druckviewer/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 64 * 1024) return 0;
  QStringList args;
  const char* bytes = reinterpret_cast<const char*>(data);
  for (size_t start = 1; start <= size && args.size() < 4096;) {
    size_t stop = start;
    while (stop < size && bytes[stop]) ++stop;
    args << QString::fromUtf8(bytes + start, qsizetype(stop - start));
    start = stop + 1;
  }
  if (data[0] & 1) {
    const auto r = kesp::ParseViewerOptions(args);
    if (const auto* o = std::get_if<kesp::TViewerOptions>(&r)) {
      // what the window is given stays within its bounds
      if (o->size && (o->size->width() < 1 || o->size->height() < 1 ||
                      o->size->width() > kesp::kMaxViewerWindowSide || o->size->height() > kesp::kMaxViewerWindowSide))
        __builtin_trap();
      if (o->page && *o->page < 1) __builtin_trap();
      if (o->zoom && (*o->zoom == 0 || *o->zoom < -5 || *o->zoom > kesp::kMaxViewerZoomOption)) __builtin_trap();
    } else if (std::get<QString>(r).isEmpty()) {
      __builtin_trap();  // an error always has its text
    }
  } else {
    const auto r = kesp::bwatool::ParseToolOptions(args);
    if (const auto* o = std::get_if<kesp::bwatool::TToolOptions>(&r)) {
      if (o->command.empty()) __builtin_trap();
      (void)o->Number(QStringLiteral("dpi"), 150);
      (void)o->Values(QStringLiteral("fach"));
    } else {
      const auto& e = std::get<kesp::bwatool::TToolOptionError>(r);
      if (e.text.empty() && !args.isEmpty()) __builtin_trap();
    }
  }
  return 0;
}
