#pragma once
// The pictures of the demo documents, drawn once per process: the sender's
// logo as bitmap and as JPEG, the clerks' signatures as metafiles and the
// client's outside pictures. Needs a QGuiApplication.
#include <string>

#include "printjob/graphics.h"

namespace kesp {

const TBitmap& DemoLogoBitmap();      // 360 x 150, 24 bits
const TJPEGImage& DemoLogoJpeg();     // 480 x 200, the town skyline
// A handwritten signature, recorded as an enhanced metafile (60 x 20 mm).
const TMetafile& DemoSignature(int variant);  // variant 0..3

// The file bytes of the outside pictures (BMP or JPEG).
std::string DemoSealBmp(int version);   // 1 or 2
std::string DemoTreasurerJpeg();
std::string DemoCityMapBmp();

}  // namespace kesp
