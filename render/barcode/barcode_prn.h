#pragma once
// Drawing of a barcode component: engine set-up from the component's fields,
// the measuring pass of rotated symbols and the correction that makes a
// rotated symbol start at the component's position. The component class calls
// this with its fields, its text after placeholder interpretation and the
// canvas font.
#include <string>

#include "render/barcode/barcode_geometry.h"

class QPainter;

namespace kesp {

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

// Layout plus drawing on a painter mapped to page units.
TBarCodePrnLayout DrawBarCodePrn(QPainter& painter, const TBarCodePrnFields& f,
                                 const std::string& text, const TBarcodeFont& canvasFont);

}  // namespace kesp
