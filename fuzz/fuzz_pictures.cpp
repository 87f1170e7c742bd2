// Fuzz target: picture records as print files and metafiles carry them.
// The first byte chooses the reader: JPEG, PNG or BMP through the picture
// decoder, or a metafile DIB (BITMAPINFO and bits split at the second byte).
#include <QGuiApplication>
#include <cstdint>

#include "common/errors.h"
#include "render/emf/emf_dib.h"
#include "render/pictures/pictures.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QGuiApplication(*argc, *argv);  // image plugins; never destroyed
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t kind = data[0] % 4;
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  try {
    switch (kind) {
      case 0: kesp::DecodePicture("TJPEGImage", rest); break;
      case 1: kesp::DecodePicture("TPNGImage", rest); break;
      case 2: kesp::DecodePicture("TBitmap", rest); break;
      default: {
        const uint32_t split = std::min<uint32_t>(uint32_t(data[1]) * 4, uint32_t(size - 2));
        const auto* bmi = reinterpret_cast<const uchar*>(data + 2);
        kesp::emf::DecodeDib(bmi, split, bmi + split, uint32_t(size - 2 - split), (data[1] & 1) != 0);
      }
    }
  } catch (const kesp::EKespError&) {
    // damaged or over a limit: refused with our error
  }
  return 0;
}
