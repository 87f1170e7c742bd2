#pragma once
// Canvas side of the barcode engine: measuring the human-readable text and
// drawing a laid-out barcode on a TKCanvas mapped to page units.
#include "render/barcode/barcode_geometry.h"
#include "render/canvas/canvas.h"

namespace kesp {

// The canvas font of the human-readable text: the character height as a
// negative (em) height, name, weight, italic, underline, strike-out, colour.
TKFont BarcodeCanvasFont(const TBarcodeFont& f);
// The engine's font description of a canvas font (the component hands the
// engine the canvas font; its height counts as the character height).
TBarcodeFont BarcodeFontFromCanvas(const TKFont& f);

// Measures the text font on a canvas (its mapping decides the units). The
// font is selected for each measurement and the canvas font put back.
class TCanvasBarcodeTextMetrics : public TBarcodeTextMetrics {
 public:
  TCanvasBarcodeTextMetrics(TKCanvas& canvas, const TBarcodeFont& f);
  int TextHeight() const override;
  int TextWidth(std::string_view cp1252) const override;

 private:
  QSize Extent(const QString& text) const;
  TKCanvas& fCanvas;
  TKFont fFont;
};

// Draws background, bars and text of a laid-out barcode: filled polygons
// with a clear pen, the text transparent with the rotation as escapement and
// the bottom of its cell at the anchor. Draws nothing when the layout
// failed. The canvas state is saved and restored around it.
void DrawBarcodeGeometry(TKCanvas& canvas, const TBarcodeGeometry& g);

}  // namespace kesp
