/*
 * Turns the print files' escape notation into raw bytes and sends them through the printer's
 * pass-through call. A sequence whose bytes grow past kMaxPassThrough is refused whole, not cut.
 */
#include "printing/escape_bytes.h"

#include "printing/kespprinter.h"

namespace kesp {

std::optional<std::string> EscNotationToBytes(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '#') {
      // All three digits must be present: "#12" at the end of the text is too short, so its "#" is
      // dropped and "1" and "2" pass on as plain characters.
      bool digits = i + 4 <= text.size();
      if (digits) {
        for (size_t k = 1; k <= 3; ++k)
          if (text[i + k] < '0' || text[i + k] > '9') digits = false;
      }
      if (digits) {
        int v = (text[i + 1] - '0') * 100 + (text[i + 2] - '0') * 10 + (text[i + 3] - '0');
        // Three digits reach 999, so the value is cut to one byte: "#300" gives 300 & 0xFF = 44.
        out.push_back(static_cast<char>(v & 0xFF));
        i += 4;
      } else {
        ++i;  // the "#" is dropped
      }
    } else {
      out.push_back(c);
      ++i;
    }
    if (out.size() > kMaxPassThrough) return std::nullopt;
  }
  return out;
}

int OutEscapeSequence(TKespPrinter& printer, std::string_view text) {
  if (!printer.QueryEscSupport(PASSTHROUGH)) return 0;
  auto bytes = EscNotationToBytes(text);
  if (!bytes || bytes->empty()) return 0;
  return printer.PassThrough(*bytes);
}

}  // namespace kesp
