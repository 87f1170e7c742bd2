#include "render/barcode/barcode_prn.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "render/barcode/barcode_qt.h"

namespace kesp {

TBarCodePrnLayout LayoutBarCodePrn(const TBarCodePrnFields& f, const std::string& text,
                                   const TBarcodeFont& canvasFont,
                                   const TBarcodeTextMetrics& metrics) {
  TBarCodePrnLayout r;
  if (!IsValidBarcodeType(f.fType)) return r;  // empty box, nothing drawn
  TBarcodeSettings s;
  s.Font = canvasFont;
  s.BarcodeType = f.fType;
  s.Grad = f.fGrad;
  s.Width = f.Width;
  s.Height = f.Height;
  s.BarColor = f.fColor;
  s.Background = f.fBackColor;
  s.Text = text;
  s.ViewText = f.fDrawText;
  s.Checksum = f.fCheckSum;
  s.ViewChecksum = f.fCheckSum;
  s.LeftPos = f.left;
  s.TopPos = f.Top;
  if (s.Grad != 0.0) {
    const TBarcodeGeometry m = LayoutBarcode(s, metrics, true);
    // Without a measured box (the symbol fails anyway) there is nothing to correct.
    if (m.Ok()) {
      auto shifted = [](int pos, int boxStart) {
        return int(std::clamp<std::int64_t>(2 * std::int64_t(pos) - boxStart, INT_MIN, INT_MAX));
      };
      s.LeftPos = shifted(s.LeftPos, m.DrawedRect.Left);
      s.TopPos = shifted(s.TopPos, m.DrawedRect.Top);
    }
  }
  r.Geometry = LayoutBarcode(s, metrics, false);
  r.DrawedRect = r.Geometry.DrawedRect;
  r.Drawn = r.Geometry.Ok();
  r.Fits = r.Drawn && r.Geometry.Fits;
  return r;
}

TBarCodePrnLayout DrawBarCodePrn(QPainter& painter, const TBarCodePrnFields& f,
                                 const std::string& text, const TBarcodeFont& canvasFont) {
  const TQtBarcodeTextMetrics metrics(canvasFont);
  TBarCodePrnLayout r = LayoutBarCodePrn(f, text, canvasFont, metrics);
  DrawBarcodeGeometry(painter, r.Geometry);
  return r;
}

}  // namespace kesp
