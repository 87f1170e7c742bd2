#pragma once
// Raw printer control sequences written in the escape notation of the print
// files: "#" followed by three decimal digits is one byte ("#027" is ESC);
// a "#" followed by anything else is dropped; every other character stands
// for itself.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/errors.h"

namespace kesp {

class TKespPrinter;

// The bytes of a sequence; nothing when they would exceed the 1025 bytes one
// pass-through call takes (such a sequence is refused, not cut).
std::optional<std::string> EscNotationToBytes(std::string_view text);
// How many bytes the sequence gives, without a limit.
size_t EscNotationByteCount(std::string_view text);

// A sequence longer than one pass-through call takes: it is not sent.
class EEscSequenceTooLong : public EKespError {
 public:
  // binName (code page 1252) names the tray when known.
  EEscSequenceTooLong(size_t byteCount, std::string_view binName = {});
  size_t ByteCount() const { return fByteCount; }

 private:
  size_t fByteCount;
};

// The bytes of a sequence; raises EEscSequenceTooLong when they exceed 1025.
std::string EscNotationToBytesChecked(std::string_view text, std::string_view binName = {});

// Sends a sequence to the printer's open job when the printer takes raw data
// (QUERYESCSUPPORT / PASSTHROUGH). Returns the bytes sent, 0 when nothing was
// sent. A sequence longer than 1025 bytes raises EEscSequenceTooLong (when
// the printer takes raw data; otherwise nothing would be sent anyway).
int OutEscapeSequence(TKespPrinter& printer, std::string_view text,
                      std::string_view binName = {});

}  // namespace kesp
