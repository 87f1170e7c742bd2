#pragma once
// Value types and GDI constants of the canvas layer (see canvas.h).
//
// Colours are Windows COLORREF values 0x00BBGGRR. The numeric constants carry
// the values the Windows headers give them, so that stored or recorded values
// (pen styles, ROP codes, text alignment) can be passed through unchanged.
#include <QImage>
#include <QString>
#include <cstdint>

namespace kesp {

using TColor = std::uint32_t;  // 0x00BBGGRR

namespace gdi {

// Colours (Delphi's names and values).
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor CLR_INVALID = 0xFFFFFFFF;

constexpr TColor RGB(int r, int g, int b) {
  return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}
constexpr int GetRValue(TColor c) { return int(c & 0xFF); }
constexpr int GetGValue(TColor c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(TColor c) { return int((c >> 16) & 0xFF); }

// Text alignment (SetTextAlign): one horizontal and one vertical flag, plus UPDATECP.
inline constexpr unsigned TA_NOUPDATECP = 0;
inline constexpr unsigned TA_UPDATECP = 1;
inline constexpr unsigned TA_LEFT = 0;
inline constexpr unsigned TA_RIGHT = 2;
inline constexpr unsigned TA_CENTER = 6;
inline constexpr unsigned TA_TOP = 0;
inline constexpr unsigned TA_BOTTOM = 8;
inline constexpr unsigned TA_BASELINE = 24;

// Background mode (SetBkMode).
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Mapping modes (SetMapMode).
inline constexpr int MM_TEXT = 1;
inline constexpr int MM_LOMETRIC = 2;
inline constexpr int MM_HIMETRIC = 3;
inline constexpr int MM_LOENGLISH = 4;
inline constexpr int MM_HIENGLISH = 5;
inline constexpr int MM_TWIPS = 6;
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;

// Region combination (SelectClipPath, SelectClipRgn).
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

// Results of the clip functions.
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

// Polygon fill mode (SetPolyFillMode).
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;

// Stretch mode (SetStretchBltMode); HALFTONE stretches smoothly.
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

// Ternary raster operations (PatBlt, StretchDIBits).
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
inline constexpr std::uint32_t SRCPAINT = 0x00EE0086;
inline constexpr std::uint32_t SRCAND = 0x008800C6;
inline constexpr std::uint32_t SRCINVERT = 0x00660046;
inline constexpr std::uint32_t PATCOPY = 0x00F00021;
inline constexpr std::uint32_t PATINVERT = 0x005A0049;
inline constexpr std::uint32_t DSTINVERT = 0x00550009;
inline constexpr std::uint32_t BLACKNESS = 0x00000042;
inline constexpr std::uint32_t WHITENESS = 0x00FF0062;
inline constexpr std::uint32_t DPa = 0x00A000C9;  // destination AND pattern (watermark hatching)

// Font weights.
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

// GetDeviceCaps indexes.
inline constexpr int HORZSIZE = 4;          // printable width in millimetres
inline constexpr int VERTSIZE = 6;          // printable height in millimetres
inline constexpr int HORZRES = 8;           // printable width in device pixels
inline constexpr int VERTRES = 10;          // printable height in device pixels
inline constexpr int LOGPIXELSX = 88;       // dots per inch
inline constexpr int LOGPIXELSY = 90;
inline constexpr int PHYSICALWIDTH = 110;   // paper width in device pixels
inline constexpr int PHYSICALHEIGHT = 111;
inline constexpr int PHYSICALOFFSETX = 112; // left edge of the printable area, pixels
inline constexpr int PHYSICALOFFSETY = 113;

// StretchDIBits failure result.
inline constexpr int GDI_ERROR = -1;

}  // namespace gdi

// Pen styles in Delphi's order (TPenStyle), so stored ordinals can be cast.
enum class TKPenStyle : std::uint8_t {
  psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame
};

// Pen modes in Delphi's order (TPenMode), each one binary raster operation (ROP2).
enum class TKPenMode : std::uint8_t {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};

// Brush styles in Delphi's order (TBrushStyle); bsPattern is the pattern brush.
enum class TKBrushStyle : std::uint8_t {
  bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross,
  bsPattern
};

// A logical font (LOGFONT). See canvas.h for how height and angles behave.
struct TKFont {
  QString name = QStringLiteral("Tahoma");  // face name as the documents give it
  int height = -11;          // logical units; < 0 em height, > 0 cell height, 0 default
  int weight = gdi::FW_NORMAL;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int escapement = 0;        // tenths of a degree, counter-clockwise as seen
  int orientation = 0;       // kept for recorders; drawing uses escapement
  TColor color = gdi::clBlack;

  bool bold() const { return weight >= 600; }
  void setBold(bool on) { weight = on ? gdi::FW_BOLD : gdi::FW_NORMAL; }
  bool operator==(const TKFont&) const = default;
};

struct TKPen {
  TColor color = gdi::clBlack;
  int width = 1;             // logical units; 0 = one device pixel whatever the mapping
  TKPenStyle style = TKPenStyle::psSolid;
  TKPenMode mode = TKPenMode::pmCopy;
  bool operator==(const TKPen&) const = default;
};

struct TKBrush {
  TColor color = gdi::clWhite;
  TKBrushStyle style = TKBrushStyle::bsSolid;
  // bsPattern only: a small bitmap tiled from the device origin in device pixels.
  // A 1-bit image (Format_Mono/MonoLSB) paints bit 0 in the text colour and
  // bit 1 in the background colour, as GDI does with monochrome patterns;
  // any other image paints its own colours.
  QImage pattern;
  bool operator==(const TKBrush& o) const {
    return color == o.color && style == o.style && pattern == o.pattern;
  }
};

// An 8 x 8 monochrome pattern from eight row bytes, most significant bit left
// (the layout of CreateBitmap(8, 8, 1, 1, rows)).
QImage MonoPattern8x8(const std::uint8_t rows[8]);

// A rectangle as GDI gives it: right and bottom lie outside.
struct TKRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool isEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const TKRect&) const = default;
};

// Text metrics (TEXTMETRIC) in logical units.
struct TKTextMetric {
  int height = 0;            // ascent + descent, the cell height
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;   // cell height - em height
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
};

// What a device offers, in device pixels. For printers: the paper is
// physicalWidth x physicalHeight, the printable area horzRes x vertRes starts
// at (offsetX, offsetY), and device pixel (0, 0) is the printable area's corner.
struct TKDeviceGeometry {
  int dpiX = 96;
  int dpiY = 96;
  int physicalWidth = 0;
  int physicalHeight = 0;
  int offsetX = 0;
  int offsetY = 0;
  int horzRes = 0;
  int vertRes = 0;

  // A device that is all printable area (screen, bitmap, PDF page).
  static TKDeviceGeometry Full(int widthPx, int heightPx, int dpiX, int dpiY);
  // A sheet of paper given in page units (tenths of a millimetre) with equal
  // unprintable margins on every side, at the given resolution.
  static TKDeviceGeometry Paper(int paperWidth, int paperHeight, int margin, int dpiX, int dpiY);
  bool operator==(const TKDeviceGeometry&) const = default;
};

}  // namespace kesp
