#pragma once
// The inline codes of page texts ("<F+>", "<ROT>", "<E120>", "<RECT...>" ...):
// scanning one code and carrying it out on a canvas, drawing or measuring.
//
// Measuring mode (draw = false) paints nothing but changes the font and the
// running position exactly as drawing does; the page building interface
// wraps text with it (TabSet marks a tab stop, code A). Texts are code page
// 1252 bytes; a NUL or the end of the view ends a text.
#include <string>
#include <string_view>

#include "common/errors.h"

namespace kesp {

class TKCanvas;
class TDruckJob;
class TPage;

// A text that is not a valid integer ("'%s' ist kein gültiger Integerwert").
class EConvertError : public EKespError {
 public:
  using EKespError::EKespError;
};

// One scanned code: the characters it takes (both brackets; 0 when the scan
// failed) and its text with the first eight characters upper-cased.
struct TTextTag {
  int consumed = 0;
  std::string code;
};
// Scans the code whose "<" starts text (ASCII letters at indexes 1..8
// upper-cased, "<" skipped, at most 200 characters up to ">").
TTextTag ScanTextTag(std::string_view text);

// Interprets the code whose "<" starts text on canvas (mapped in page
// units). Returns the characters consumed, or 0 when text does not start
// with a known code (the "<" is then ordinary text). x and y are the running
// position; tabSet becomes true for the code A. job and page may be null
// (then shared pictures, margins and the font list are not available).
// Throws EConvertError for a bad number in X, RECT, I and II, EListError for
// a negative picture number.
int ProcessTextTag(TDruckJob* job, TPage* page, TKCanvas& canvas, bool draw, bool& tabSet,
                   int& y, int& x, std::string_view text);

// Delphi's StrToInt: optional sign and decimal digits (no blanks), within
// the Integer range; EConvertError otherwise. TryStrToInt gives false instead.
int StrToInt(std::string_view s);
bool TryStrToInt(std::string_view s, int& value);
// A hex pair as the codes read it: each digit is its code - 48 up to "@",
// else its code - 55; one character gives digit * 16, none gives 0.
int HexPair(std::string_view pair);

}  // namespace kesp
