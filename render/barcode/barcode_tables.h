#pragma once
// Pattern tables of the supported symbologies.
#include <array>
#include <string_view>

namespace kesp::barcode_tables {

// Code 39: the 43 characters in value order (value = index); '*' is start/stop.
inline constexpr std::string_view kCode39Chars =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
// Nine elements (bar, space, ..., bar), 'n' narrow, 'w' wide; index = value, 43 = '*'.
extern const std::array<std::string_view, 44> kCode39Patterns;

// Full-ASCII Code 39 replacement of characters 0..127 (one or two Code 39 characters).
extern const std::array<std::string_view, 128> kCode39FullAscii;

// Code 93: characters of values 0..42 as for Code 39; 43..46 are the shift
// characters ($) (%) (/) (+). Patterns as 9 modules ('1' bar), index 47 = start/stop.
extern const std::array<std::string_view, 48> kCode93Patterns;
inline constexpr int kCode93ShiftDollar = 43;
inline constexpr int kCode93ShiftPercent = 44;
inline constexpr int kCode93ShiftSlash = 45;
inline constexpr int kCode93ShiftPlus = 46;
inline constexpr int kCode93StartStop = 47;
// Full-ASCII Code 93 replacement: a single character of kCode39Chars, or a
// shift marker ('$', '%', '/', '+' meaning the shift symbols) followed by a letter.
extern const std::array<std::string_view, 128> kCode93FullAscii;

// Code 128: element widths (bar first) of values 0..106; 103..105 start A/B/C, 106 stop.
extern const std::array<std::string_view, 107> kCode128Widths;
inline constexpr int kCode128StartA = 103;
inline constexpr int kCode128StartB = 104;
inline constexpr int kCode128StartC = 105;
inline constexpr int kCode128Stop = 106;

// EAN/UPC digit patterns (7 modules each) and parity tables.
extern const std::array<std::string_view, 10> kEanL;
extern const std::array<std::string_view, 10> kEanG;
extern const std::array<std::string_view, 10> kEanR;
// EAN-13 parity of digits 2..7 by the first digit ('L' or 'G').
extern const std::array<std::string_view, 10> kEan13Parity;
// UPC-E parity of the six digits by the check digit, number system 0
// (number system 1 uses the opposite parity).
extern const std::array<std::string_view, 10> kUpcEParity;

// 2 of 5: five elements per digit, 'n' narrow, 'w' wide.
extern const std::array<std::string_view, 10> kTwoOfFive;

}  // namespace kesp::barcode_tables
