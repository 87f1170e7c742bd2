// Escape notation of the printer sequences.
#include <gtest/gtest.h>

#include "printing/escape_bytes.h"

namespace kesp {
namespace {

TEST(EscNotation, TranslatesByteByByte) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"#027&l1H", "\x1B&l1H"},
      {"#027E#027&l26A", "\x1B" "E\x1B&l26A"},
      {"#256", std::string(1, '\0')},      // low byte of 256
      {"#999", std::string(1, '\xE7')},    // 999 & 0xFF
      {"#000", std::string(1, '\0')},
      {"#02x", "02x"},                     // not a number: the "#" is dropped
      {"A#B", "AB"},
      {"#12", "12"},                       // too short: the "#" is dropped
      {"#", ""},
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    auto r = EscNotationToBytes(c.text);
    ASSERT_TRUE(r.has_value()) << c.text;
    EXPECT_EQ(*r, c.bytes) << c.text;
  }
}

TEST(EscNotation, RefusesMoreThanOnePassThroughHolds) {
  std::string fits(1025, 'x');
  EXPECT_TRUE(EscNotationToBytes(fits).has_value());
  EXPECT_FALSE(EscNotationToBytes(fits + "x").has_value());
  std::string escapes;
  for (int i = 0; i < 1026; ++i) escapes += "#027";
  EXPECT_FALSE(EscNotationToBytes(escapes).has_value());
}

}  // namespace
}  // namespace kesp
