/*
 * Maps a component's fields onto engine settings, lays the barcode out and draws it on a canvas. A
 * rotated symbol is first laid out in measuring mode. Its bounding box then shifts the position so
 * that the rotated drawing begins at the component's left and top. DrawBarCodePrn wraps this in
 * canvas state handling and font selection.
 */
#include "render/barcode/barcode_prn.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "common/cp1252.h"
#include "render/barcode/barcode_canvas.h"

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
  // The one checksum flag both adds the optional check and makes it printed.
  s.ViewChecksum = f.fCheckSum;
  s.LeftPos = f.left;
  s.TopPos = f.Top;
  if (s.Grad != 0.0) {
    const TBarcodeGeometry m = LayoutBarcode(s, metrics, true);
    // Without a measured box (the symbol fails anyway) there is nothing to correct.
    if (m.Ok()) {
      auto shifted = [](int pos, int boxStart) {
        // The position moves by how far the rotated box starts from it: left 100 with a measured
        // box left of 80 gives 120, which moves the box start to 100.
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

TBarCodePrnLayout DrawBarCodePrn(TKCanvas& canvas, const TBarCodePrnFields& f,
                                 const std::string& text) {
  canvas.SaveDC();
  TKPen clear;
  clear.width = 0;
  clear.style = TKPenStyle::psClear;
  canvas.SetPen(clear);
  if (!f.fFontName.empty()) {
    TKFont font = canvas.Font();
    font.name = Cp1252ToQString(f.fFontName);
    font.height = f.fFontSize;
    canvas.SetFont(font);
  }
  // Metrics and layout use the font actually selected into the canvas, after any override.
  const TBarcodeFont font = BarcodeFontFromCanvas(canvas.Font());
  const TCanvasBarcodeTextMetrics metrics(canvas, font);
  TBarCodePrnLayout r = LayoutBarCodePrn(f, text, font, metrics);
  DrawBarcodeGeometry(canvas, r.Geometry);
  // RestoreDC(-1) returns to the state saved by SaveDC, undoing the pen and font changes.
  canvas.RestoreDC(-1);
  return r;
}

}  // namespace kesp
