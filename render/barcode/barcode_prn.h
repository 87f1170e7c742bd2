#pragma once
// Drawing of a barcode component: engine set-up from the component's fields,
// the measuring pass of rotated symbols and the correction that makes a
// rotated symbol start at the component's position. The component's drawing
// calls this with its fields and its text after placeholder interpretation.
#include <string>

#include "render/barcode/barcode_geometry.h"

namespace kesp {

class TKCanvas;

struct TBarCodePrnFields {
  int left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  TBarcodeColor fColor = kBarcodeColorBlack;
  TBarcodeColor fBackColor = kBarcodeColorNone;
  int fType = bct_Code39;
  double fGrad = 0.0;
  bool fDrawText = true;
  bool fCheckSum = false;
  std::string fFontName;  // code page 1252; empty: the canvas font as it is
  int fFontSize = -1;     // font height in page units, used with fFontName
};

struct TBarCodePrnLayout {
  TBarcodeGeometry Geometry;       // what to draw (nothing when it failed)
  TBarcodeRect DrawedRect;         // the component's new fDrawedRect
  bool Fits = false;               // drawn, with at least one unit per module
  bool Drawn = false;              // the engine reported success
};

TBarCodePrnLayout LayoutBarCodePrn(const TBarCodePrnFields& f, const std::string& text,
                                   const TBarcodeFont& canvasFont,
                                   const TBarcodeTextMetrics& metrics);

// Drawing on a canvas mapped to page units: the canvas state is saved, the
// pen cleared; with a font name the canvas font takes that name and
// fFontSize as its height; the engine takes the canvas font. The state is
// restored afterwards.
TBarCodePrnLayout DrawBarCodePrn(TKCanvas& canvas, const TBarCodePrnFields& f,
                                 const std::string& text);

}  // namespace kesp
