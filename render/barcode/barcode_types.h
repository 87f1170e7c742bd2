#pragma once
// Basic types of the barcode engine: symbologies, error codes, colours,
// rectangles and the font description. No Qt here.
#include <climits>
#include <cstdint>
#include <string>

namespace kesp {

// The symbology; the numbers are the values stored in barcode components.
enum TBarcodeType : int {
  bct_Code39 = 0,
  bct_ExtendedCode39 = 1,
  bct_Code93 = 2,
  bct_Code128A = 3,
  bct_Code128B = 4,
  bct_Code128C = 5,
  bct_EAN13 = 6,
  bct_EAN8 = 7,
  bct_UPCA = 8,
  bct_UPCE = 9,
  bct_Industrial2of5 = 10,
  bct_Interleaved2of5 = 11,
};
inline constexpr int kBarcodeTypeCount = 12;

inline constexpr bool IsValidBarcodeType(int t) { return t >= 0 && t < kBarcodeTypeCount; }

// Display name ("Code 39", "EAN-13", ...); empty for values outside 0..11.
const char* BarcodeTypeName(int type);

// Values of TBarcode::LastError.
enum TBarcodeError : int {
  bce_None = 0,
  bce_UnknownType = 3,       // symbology outside 0..11
  bce_EmptyText = 10,        // nothing to encode
  bce_NoRoomForBars = 11,    // the text takes the whole height
  bce_NothingEncodable = 20, // no accepted character (or UPC-E not suppressible)
  bce_WrongDigitCount = 21,  // EAN-13, UPC-A, EAN-8, UPC-E: too few digits
};

// Windows COLORREF 0x00BBGGRR.
using TBarcodeColor = std::uint32_t;
inline constexpr TBarcodeColor kBarcodeColorNone = 0x1FFFFFFF;  // clNone: nothing is filled
inline constexpr TBarcodeColor kBarcodeColorBlack = 0x00000000;

// A rectangle in page units (left, top, right, bottom).
struct TBarcodeRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool operator==(const TBarcodeRect&) const = default;
};

// The "nothing drawn yet" state of DrawedRect.
inline constexpr TBarcodeRect kBarcodeEmptyDrawedRect{INT_MAX, INT_MAX, 0, 0};

struct TBarcodePoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TBarcodePoint&) const = default;
};

// Font of the human-readable text. Height is the character height (em
// height, without internal leading) in page units; 28 is 8 pt.
struct TBarcodeFont {
  std::string Name = "Arial";  // code page 1252
  int Height = 28;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  bool FixedPitch = false;
  TBarcodeColor Color = kBarcodeColorBlack;
};

}  // namespace kesp
