#pragma once
// Raw printer control sequences written in the escape notation of the print
// files: "#" followed by three decimal digits is one byte ("#027" is ESC);
// a "#" followed by anything else is dropped; every other character stands
// for itself.
#include <optional>
#include <string>
#include <string_view>

namespace kesp {

class TKespPrinter;

// The bytes of a sequence; nothing when they would exceed the 1025 bytes one
// pass-through call takes (such a sequence is refused, not cut).
std::optional<std::string> EscNotationToBytes(std::string_view text);

// Sends a sequence to the printer's open job when the printer takes raw data
// (QUERYESCSUPPORT / PASSTHROUGH). Returns the bytes sent, 0 when nothing was sent.
int OutEscapeSequence(TKespPrinter& printer, std::string_view text);

}  // namespace kesp
