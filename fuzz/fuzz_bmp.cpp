// Fuzz target: the bitmap decoder (BMP files of every header version,
// bit depth and compression), both through DecodeBmp and the own decoder.
#include <QByteArray>
#include <cstdint>

#include "common/errors.h"
#include "render/pictures/bmpdecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  for (int own = 0; own < 2; ++own) {
    try {
      const QImage img = own ? kesp::DecodeBmpOwn(bytes) : kesp::DecodeBmp(bytes);
      (void)img;
    } catch (const kesp::EKespError&) {
      // damaged or over a limit: refused with our error
    }
  }
  return 0;
}
