/*
 * Every PrintBarcode variant ends in PrintBarcodePosStr, which lays the code out from a copy of
 * the settings and draws it, while Validate and Pattern only encode. Both paths store the error
 * code that LastError reports, and the last layout stays in fGeometry for the size accessors.
 */
#include "render/barcode/barcode.h"

#include "render/barcode/barcode_canvas.h"
#include "render/canvas/backends.h"

namespace kesp {

bool TBarcode::PrintBarcode() { return PrintBarcodePosStr(LeftPos, TopPos, Text); }

bool TBarcode::PrintBarcodePos(int x, int y) { return PrintBarcodePosStr(x, y, Text); }

bool TBarcode::PrintBarcodeStr(const std::string& theCode) {
  return PrintBarcodePosStr(LeftPos, TopPos, theCode);
}

bool TBarcode::PrintBarcodePosStr(int x, int y, const std::string& theCode) {
  // The copy keeps the properties unchanged: x, y and the code apply to this call only.
  TBarcodeSettings s = *this;
  s.LeftPos = x;
  s.TopPos = y;
  s.Text = theCode;
  // Metrics set by SetTextMetrics come first, then the canvas, then a measuring canvas.
  if (fMetrics) {
    fGeometry = LayoutBarcode(s, *fMetrics, fCalcRect);
  } else if (Canvas) {
    const TCanvasBarcodeTextMetrics metrics(*Canvas, Font);
    fGeometry = LayoutBarcode(s, metrics, fCalcRect);
  } else {
    TKMeasureCanvas measure;
    const TCanvasBarcodeTextMetrics metrics(measure, Font);
    fGeometry = LayoutBarcode(s, metrics, fCalcRect);
  }
  fLastError = fGeometry.Error;
  if (!fGeometry.Ok()) return false;
  // In measuring mode, or without a canvas, only the geometry is kept and the result is still
  // true.
  if (!fCalcRect && Canvas) DrawBarcodeGeometry(*Canvas, fGeometry);
  return true;
}

std::string TBarcode::ValueText(int type, std::int64_t value) {
  std::string t = std::to_string(value);
  const size_t pad = size_t(BarcodeValuePadDigits(type));
  // With a pad of 12, value 42 becomes 000000000042; longer texts stay as they are.
  if (t.size() < pad) t.insert(0, pad - t.size(), '0');
  return t;
}

bool TBarcode::PrintBarcodeVal(std::int64_t value) {
  return PrintBarcodePosStr(LeftPos, TopPos, ValueText(BarcodeType, value));
}

bool TBarcode::PrintBarcodePosVal(int x, int y, std::int64_t value) {
  return PrintBarcodePosStr(x, y, ValueText(BarcodeType, value));
}

TBarcodeEncoding TBarcode::EncodeStr(const std::string& theCode) {
  TBarcodeEncoding e = EncodeBarcode(BarcodeType, theCode, Checksum);
  fLastError = e.Error;
  return e;
}

std::string TBarcode::Validate() { return ValidateStr(Text); }

std::string TBarcode::ValidateStr(const std::string& theCode) { return EncodeStr(theCode).Validated; }

int TBarcode::Pattern() { return PatternStr(Text); }

int TBarcode::PatternStr(const std::string& theCode) { return EncodeStr(theCode).PatternWidth; }

}  // namespace kesp
