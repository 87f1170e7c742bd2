#pragma once
// Text -> module sequence for the twelve symbologies: accepted characters,
// check characters, pattern width and the human-readable text. No drawing.
#include <string>
#include <string_view>
#include <vector>

#include "render/barcode/barcode_types.h"

namespace kesp {

// One bar or space, Modules modules wide. Guard bars of EAN/UPC run the full height.
struct TBarElement {
  int Modules = 0;
  bool Bar = false;
  bool Guard = false;
  bool operator==(const TBarElement&) const = default;
};

struct TBarcodeEncoding {
  int Type = bct_Code39;
  int Error = bce_None;            // bce_None, 3, 10, 20 or 21
  std::vector<int> Values;         // encoded symbol values, data then check values
                                   // (EAN/UPC: the digits; start/stop/guards not included)
  std::vector<TBarElement> Elements;  // left to right, alternating, starting with a bar
  int PatternWidth = 0;            // sum of the element widths in modules
  std::string Data;                // the encoded data as printed, without check characters
  std::string Check;               // the check characters as printed
  std::string Validated;           // human-readable form of the whole code (Validate)

  bool Ok() const { return Error == bce_None; }
  // The text printed with the bars for symbologies with one text line.
  // EAN/UPC use Data (all digits) and place the groups themselves.
  std::string HumanText(bool viewChecksum) const;
  // '1' for a bar module, '0' for a space module.
  std::string ModuleString() const;
};

// Encodes text (code page 1252 bytes) in the symbology `type`.
// checksum switches the optional check characters of Code 39, Extended
// Code 39 and the 2 of 5 codes; the other symbologies always carry theirs.
TBarcodeEncoding EncodeBarcode(int type, std::string_view text, bool checksum);

// Digit count PrintBarcodeVal pads a number to (0 when the symbology does not pad).
int BarcodeValuePadDigits(int type);

// UPC-E zero suppression of an 11-digit UPC-A number without check digit
// (number system 0 or 1). Returns the six UPC-E digits, or empty when the
// number cannot be suppressed.
std::string SuppressUpcA(std::string_view upca11);

}  // namespace kesp
