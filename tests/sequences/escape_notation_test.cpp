// Escape notation: the byte table and the 1025-byte limit of one
// pass-through call.
#include <gtest/gtest.h>

#include <string>

#include "device/escape_bytes.h"

namespace kesp {
namespace {

TEST(EscapeNotation, Table) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"#027&l1H", "\x1B&l1H"},
      {"#027&l1S#027&l0O", "\x1B&l1S\x1B&l0O"},
      {"#027%-12345X@PJL", "\x1B%-12345X@PJL"},
      {"#013#010", "\r\n"},
      {"#255", "\xFF"},
      {"#300", "\x2C"},      // 300 & 0xFF = 44
      {"#1234", "{4"},       // three characters: 123 ("{"), then "4"
      {"##027", "\x1B"},     // "#0" is no number: the first "#" goes
      {"#abc", "abc"},
      {"#-01", "-01"},       // a sign is no digit
      {"# 27", " 27"},
      {"#02", "02"},         // fewer than three characters
      {"100%#", "100%"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto r = EscNotationToBytes(c.text);
    ASSERT_TRUE(r.has_value()) << c.text;
    EXPECT_EQ(*r, c.bytes) << c.text;
    EXPECT_EQ(EscNotationByteCount(c.text), c.bytes.size()) << c.text;
  }
}

TEST(EscapeNotation, LimitOf1025Bytes) {
  std::string atLimit;
  for (int i = 0; i < 1025; ++i) atLimit += "#027";  // 4100 characters, 1025 bytes
  EXPECT_EQ(EscNotationToBytesChecked(atLimit).size(), 1025u);
  const std::string over = atLimit + "x";
  EXPECT_FALSE(EscNotationToBytes(over).has_value());
  EXPECT_EQ(EscNotationByteCount(over), 1026u);
  try {
    EscNotationToBytesChecked(over, "Schacht 2 \xFC" "ber");
    FAIL() << "no error";
  } catch (const EEscSequenceTooLong& e) {
    EXPECT_EQ(e.ByteCount(), 1026u);
    EXPECT_STREQ(e.what(),
                 "Die Drucker-Steuersequenz für \"Schacht 2 über\" ergibt 1026 Bytes; höchstens "
                 "1025 Bytes können an den Drucker gesendet werden. Die Sequenz wird nicht "
                 "gesendet.");
  }
  // Dropped "#" characters do not count.
  EXPECT_TRUE(EscNotationToBytes(std::string(1025, 'x') + "####").has_value());
}

}  // namespace
}  // namespace kesp
