/*
 * Checks the conversions between Cp1252 bytes and UTF-8 or QString: a round trip of every byte,
 * fixed German and typographic characters in both directions, a question mark for characters
 * outside the code page, and invalid UTF-8 bytes passed through unchanged.
 */
#include <gtest/gtest.h>

#include <QString>

#include "common/cp1252.h"

using namespace kesp;

// All 256 byte values in one string must come back identical through both UTF-8 and QString.
TEST(Cp1252, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_EQ(QStringToCp1252(Cp1252ToQString(all)), all);
}

TEST(Cp1252, GermanAndSpecialCharacters) {
  struct Case { const char* utf8; std::string ansi; };
  const Case cases[] = {
      {"Straße", "Stra\xDF" "e"},
      {"Änderung über Öl", "\xC4nderung \xFC" "ber \xD6l"},
      {"100 €", "100 \x80"},
      {"„Zitat“", "\x84Zitat\x93"},
      {"–", "\x96"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.ansi) << c.utf8;
    EXPECT_EQ(Cp1252ToUtf8(c.ansi), c.utf8) << c.utf8;
  }
}

TEST(Cp1252, UnmappableCharactersBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToCp1252("a\u4e2db"), "a?b");
  EXPECT_EQ(QStringToCp1252(QString::fromUtf8("x\u03a9y")), "x?y");
}

TEST(Cp1252, InvalidUtf8BytesPassAsAnsi) {
  EXPECT_EQ(Utf8ToCp1252("M\xFCller"), "M\xFCller");
}
