/*
 * Turns escape-notation text into raw bytes and sends them to a printer. One scanner, Translate,
 * serves both the limited conversion and the unlimited count, so both read the notation
 * identically; the checked variant and OutEscapeSequence raise EEscSequenceTooLong with the full
 * count when the limit is exceeded.
 */
#include "device/escape_bytes.h"

#include <cstdint>

#include "common/cp1252.h"
#include "device/kespprinter.h"

namespace kesp {

namespace {

// Translates text into out (when given) and counts the bytes; stops
// (returning false) as soon as more than limit bytes have come out.
bool Translate(std::string_view text, size_t limit, std::string* out, size_t& count) {
  count = 0;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '#') {
      // Three digits must follow inside the text; "#0" at the end or "#27x" drops only the "#" and
      // keeps the rest as plain characters.
      bool digits = i + 4 <= text.size();
      if (digits) {
        for (size_t k = 1; k <= 3; ++k)
          if (text[i + k] < '0' || text[i + k] > '9') digits = false;
      }
      if (digits) {
        // Values above 255 keep their low byte: "#300" gives 300 & 0xFF = 44.
        int v = (text[i + 1] - '0') * 100 + (text[i + 2] - '0') * 10 + (text[i + 3] - '0');
        if (out) out->push_back(static_cast<char>(v & 0xFF));
        ++count;
        i += 4;
      } else {
        ++i;  // the "#" is dropped
      }
    } else {
      if (out) out->push_back(c);
      ++count;
      ++i;
    }
    // Stopping at limit+1 bytes spares converting an overlong input in full.
    if (count > limit) return false;
  }
  return true;
}

}  // namespace

size_t EscNotationByteCount(std::string_view text) {
  size_t count = 0;
  Translate(text, SIZE_MAX, nullptr, count);
  return count;
}

EEscSequenceTooLong::EEscSequenceTooLong(size_t byteCount, std::string_view binName)
    : EKespError((binName.empty() ? std::string("Die Drucker-Steuersequenz")
                                  : "Die Drucker-Steuersequenz für \"" + Cp1252ToUtf8(binName) +
                                        "\"") +
                 " ergibt " + std::to_string(byteCount) +
                 " Bytes; höchstens 1025 Bytes können an den Drucker gesendet werden. "
                 "Die Sequenz wird nicht gesendet."),
      fByteCount(byteCount) {}

std::string EscNotationToBytesChecked(std::string_view text, std::string_view binName) {
  auto bytes = EscNotationToBytes(text);
  // Counts again without a limit so the message carries the true byte count.
  if (!bytes) throw EEscSequenceTooLong(EscNotationByteCount(text), binName);
  return *bytes;
}

std::optional<std::string> EscNotationToBytes(std::string_view text) {
  std::string out;
  size_t count = 0;
  if (!Translate(text, kMaxPassThrough, &out, count)) return std::nullopt;
  return out;
}

int OutEscapeSequence(TKespPrinter& printer, std::string_view text, std::string_view binName) {
  // Printers without raw-data support return 0 before conversion, so an overlong sequence raises
  // only on printers that take raw data; an empty result is never passed through.
  if (!printer.QueryEscSupport(PASSTHROUGH)) return 0;
  const std::string bytes = EscNotationToBytesChecked(text, binName);
  if (bytes.empty()) return 0;
  return printer.PassThrough(bytes);
}

}  // namespace kesp
