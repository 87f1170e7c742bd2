#pragma once
// Colours as the print file stores them: Windows COLORREF values 0x00BBGGRR
// (the same TColor as the canvas layer's).
#include <cstdint>

namespace kesp {

using TColor = std::uint32_t;

// Values the model itself uses (the canvas layer names them clNone, clSilver).
constexpr TColor kColorNone = 0x1FFFFFFF;
constexpr TColor kColorSilver = 0xC0C0C0;

// The RGB value of a colour: system colours (0x80000000 | index) become the
// standard Windows colour of that element; all other values stay.
TColor ColorToRGB(TColor c);

}  // namespace kesp
