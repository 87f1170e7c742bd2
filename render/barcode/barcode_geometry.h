#pragma once
// Module sequence + box + angle + text settings -> bar polygons and text
// placements in page units. Pure data: drawing them is a plain loop.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "render/barcode/barcode_encoding.h"
#include "render/barcode/barcode_types.h"

namespace kesp {

// Everything that decides how a barcode looks (the engine's properties).
struct TBarcodeSettings {
  int BarcodeType = bct_Code39;
  std::string Text;  // code page 1252
  int LeftPos = 0;
  int TopPos = 0;
  int Width = 100;
  int Height = 100;
  TBarcodeColor BarColor = kBarcodeColorBlack;
  TBarcodeColor Background = kBarcodeColorNone;
  TBarcodeFont Font;
  bool Checksum = false;
  bool ViewText = true;
  bool ViewChecksum = false;
  double Grad = 0.0;  // rotation in degrees, counter-clockwise on the page
};

// Text measurement in page units for the font of the human-readable text.
class TBarcodeTextMetrics {
 public:
  virtual ~TBarcodeTextMetrics() = default;
  // Cell height (ascent + descent) of the font.
  virtual int TextHeight() const = 0;
  virtual int TextWidth(std::string_view cp1252) const = 0;
};

// A filled quadrilateral (a rotated rectangle), corners in drawing order.
struct TBarcodeQuad {
  std::array<TBarcodePoint, 4> P;
};

enum class TBarcodeTextAlign { Left, Centre };

// A piece of human-readable text. Anchor is the rotated reference point:
// the bottom of the text cell, at its left end (Left) or its middle (Centre).
struct TBarcodeTextItem {
  std::string Text;  // code page 1252
  TBarcodePoint Anchor;
  TBarcodeTextAlign Align = TBarcodeTextAlign::Left;
};

struct TBarcodeGeometry {
  int Error = bce_None;
  int TextHeight = 0;    // 0 without human-readable text
  int BarHeight = 0;     // height of the ordinary bars
  int BarWidth = 0;      // width left for the bars
  int LineWidth = 0;     // module width
  int PatternWidth = 0;  // modules
  bool Fits = false;     // drawn with bars of at least one unit per module
  double Grad = 0.0;
  TBarcodeColor BarColor = kBarcodeColorBlack;
  TBarcodeColor BackgroundColor = kBarcodeColorNone;
  TBarcodeQuad Background;  // filled only when BackgroundColor is not clNone
  std::vector<TBarcodeQuad> Bars;
  TBarcodeFont Font;
  std::vector<TBarcodeTextItem> Texts;
  TBarcodeRect DrawedRect = kBarcodeEmptyDrawedRect;
  TBarcodeEncoding Encoding;

  bool Ok() const { return Error == bce_None; }
  bool FillsBackground() const { return Ok() && BackgroundColor != kBarcodeColorNone; }
};

// Lays a barcode out. In measuring mode (calcRect) only the geometry of the
// bars and the background is computed (DrawedRect), no text.
TBarcodeGeometry LayoutBarcode(const TBarcodeSettings& s, const TBarcodeTextMetrics& metrics,
                               bool calcRect = false);

}  // namespace kesp
