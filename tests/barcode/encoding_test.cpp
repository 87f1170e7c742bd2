// Accepted characters, check characters, limits and error codes of the encoder.
#include <gtest/gtest.h>

#include <string>

#include "render/barcode/barcode.h"
#include "render/barcode/barcode_encoding.h"

namespace kesp {
namespace {

TEST(BarcodeEncoding, DisplayNamesInStoredOrder) {
  const char* expected[] = {"Code 39", "Extended Code 39", "Code 93", "Code 128A", "Code 128B",
                            "Code 128C", "EAN-13", "EAN-8", "UPC-A", "UPC-E",
                            "Industrial 2 of 5", "Interleaved 2 of 5"};
  // Type indices run from 0 to kBarcodeTypeCount - 1 in this order. Index 12 has no name and
  // returns an empty string, and bct_Interleaved2of5 pins the last index at 11.
  for (int t = 0; t < kBarcodeTypeCount; ++t) EXPECT_STREQ(BarcodeTypeName(t), expected[t]);
  EXPECT_STREQ(BarcodeTypeName(12), "");
  EXPECT_EQ(bct_Interleaved2of5, 11);
}

struct ErrorCase {
  int type;
  std::string text;
  int error;
};

TEST(BarcodeEncoding, ErrorCodes) {
  // Wrong digit counts give bce_WrongDigitCount. Text with nothing the symbology accepts gives
  // bce_NothingEncodable. Indices outside 0..11 give bce_UnknownType.
  const ErrorCase cases[] = {
      {bct_EAN13, "12345", bce_WrongDigitCount},
      {bct_EAN13, "12345678901", bce_WrongDigitCount},
      {bct_EAN13, "abc", bce_NothingEncodable},
      {bct_EAN8, "123456", bce_WrongDigitCount},
      {bct_UPCA, "1234567890", bce_WrongDigitCount},
      {bct_UPCE, "0123", bce_WrongDigitCount},
      {bct_UPCE, "01234567890", bce_NothingEncodable},  // cannot be zero-suppressed
      {bct_UPCE, "21234500005", bce_NothingEncodable},  // number system 2
      {bct_Code39, "***#", bce_NothingEncodable},
      {bct_ExtendedCode39, "\xE9\xFC", bce_NothingEncodable},
      {bct_Code93, "\xE9", bce_NothingEncodable},
      {bct_Code128A, "\x01{\x7F", bce_NothingEncodable},
      {bct_Code128B, "\xE9\t", bce_NothingEncodable},
      {bct_Code128C, "abc", bce_NothingEncodable},
      {bct_Industrial2of5, "-", bce_NothingEncodable},
      {bct_Interleaved2of5, "x", bce_NothingEncodable},
      {12, "123", bce_UnknownType},
      {-1, "123", bce_UnknownType},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.text);
    const auto e = EncodeBarcode(c.type, c.text, false);
    EXPECT_EQ(e.Error, c.error);
    // A failed encoding carries no elements and zero pattern width, so nothing can be drawn from
    // it.
    EXPECT_TRUE(e.Elements.empty());
    EXPECT_EQ(e.PatternWidth, 0);
  }
  // Empty text gives bce_EmptyText for every type, even with the checksum on.
  for (int t = 0; t < kBarcodeTypeCount; ++t) EXPECT_EQ(EncodeBarcode(t, "", true).Error, bce_EmptyText);
}

struct ValidateCase {
  int type;
  std::string text;
  bool checksum;
  std::string validated;
  std::string shownWithoutCheck;
};

TEST(BarcodeEncoding, ValidateAndHumanText) {
  // Validated is the encoded text with every check character. HumanText(false) drops only the
  // optional check. Interleaved 2 of 5 '123' gets a leading 0 for an even count. With its
  // checksum, 3*3 + 2*1 + 1*3 = 14 gives check 6, and 1236 needs no padding. The mandatory EAN and
  // UPC check stays visible. The EAN-13 input's last digit 2 is replaced by the computed check 1.
  const ValidateCase cases[] = {
      {bct_Code39, "abc-1", false, "*ABC-1*", "*ABC-1*"},
      // sum of values 10+11+12+36+1 = 70, 70 mod 43 = 27 -> 'R'
      {bct_Code39, "abc-1", true, "*ABC-1R*", "*ABC-1*"},
      {bct_ExtendedCode39, "ab", false, "*ab*", "*ab*"},
      {bct_Interleaved2of5, "123", false, "0123", "0123"},
      {bct_Interleaved2of5, "123", true, "1236", "123"},
      {bct_Industrial2of5, "123", true, "1236", "123"},
      {bct_Code128C, "12345", false, "012345" "81", "012345"},
      {bct_Code128B, "a", false, "ab", "a"},
      {bct_EAN13, "4006381333932", false, "4006381333931", "4006381333931"},
      {bct_EAN8, "9638507", false, "96385074", "96385074"},
      {bct_UPCA, "03600029145", false, "036000291452", "036000291452"},
      {bct_UPCE, "01234500005", false, "01234558", "01234558"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(BarcodeTypeName(c.type)) + " " + c.text);
    const auto e = EncodeBarcode(c.type, c.text, c.checksum);
    ASSERT_TRUE(e.Ok());
    EXPECT_EQ(e.Validated, c.validated);
    EXPECT_EQ(e.HumanText(false), c.shownWithoutCheck);
  }
}

TEST(BarcodeEncoding, Code128CPairsWithLeadingZero) {
  const auto e = EncodeBarcode(bct_Code128C, "12345", false);
  ASSERT_TRUE(e.Ok());
  // 12345 is odd, so a 0 is prefixed and the pairs 01, 23, 45 become values 1, 23, 45. The fourth
  // value is the check: (105 + 1 + 46 + 135) mod 103 = 287 mod 103 = 81, the 81 that ends
  // Validated above.
  ASSERT_EQ(e.Values.size(), 4u);
  EXPECT_EQ(e.Values[0], 1);
  EXPECT_EQ(e.Values[1], 23);
  EXPECT_EQ(e.Values[2], 45);
  EXPECT_EQ(e.Values[3], (105 + 1 * 1 + 23 * 2 + 45 * 3) % 103);
}

TEST(BarcodeEncoding, Code93ShowsShiftCheckCharactersInBrackets) {
  // "ZK": C = (35 * 2 + 20 * 1) mod 47 = 43, the ($) shift character.
  const auto e = EncodeBarcode(bct_Code93, "ZK", false);
  ASSERT_TRUE(e.Ok());
  // The data values come first, so index 2 is the first check value.
  EXPECT_EQ(e.Values[2], 43);
  EXPECT_EQ(e.Check.substr(0, 3), "($)");
}

struct LimitCase {
  int type;
  std::string text;
  bool checksum;
  size_t values;  // symbol values incl. check values
  int width;
};

TEST(BarcodeEncoding, LengthLimits) {
  // Over-long text is cut, not refused. Code 39 stops at 30 values, and its check character may go
  // beyond to 31. Extended lowercase letters take two values each, so 20 letters make 15 pairs.
  // After a leading A only 14 pairs fit (29), because a pair is never split. Code 128B and 128C
  // stop at 257 values and Industrial 2 of 5 at 256. Interleaved 2 of 5 stops at 256, or 258 with
  // the checksum.
  const LimitCase cases[] = {
      {bct_Code39, std::string(40, 'A'), false, 30, 16 * 30 + 32},
      {bct_Code39, std::string(40, 'A'), true, 31, 16 * 31 + 32},
      {bct_ExtendedCode39, std::string(20, 'a'), false, 30, 16 * 30 + 32},  // 15 pairs
      {bct_ExtendedCode39, "A" + std::string(20, 'a'), false, 29, 16 * 29 + 32},  // pair not split
      {bct_Code128B, std::string(300, 'x'), false, 257, 11 * 256 + 35},
      {bct_Code128C, std::string(600, '7'), false, 257, 11 * 256 + 35},
      {bct_Industrial2of5, std::string(300, '1'), false, 256, 14 * 256 + 19},
      {bct_Interleaved2of5, std::string(300, '1'), false, 256, 9 * 256 + 9},
      {bct_Interleaved2of5, std::string(300, '1'), true, 258, 9 * 258 + 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(BarcodeTypeName(c.type)) + " length " + std::to_string(c.text.size()));
    const auto e = EncodeBarcode(c.type, c.text, c.checksum);
    ASSERT_TRUE(e.Ok());
    EXPECT_EQ(e.Values.size(), c.values);
    EXPECT_EQ(e.PatternWidth, c.width);
  }
}

TEST(BarcodeEncoding, ValueTextPadsForEanAndUpc) {
  // Values are zero-padded to the data length without the check digit: 12 for EAN-13, 7 for EAN-8,
  // 11 for UPC-A and UPC-E. Longer values are kept whole, and other types get no padding.
  EXPECT_EQ(TBarcode::ValueText(bct_EAN13, 123), "000000000123");
  EXPECT_EQ(TBarcode::ValueText(bct_EAN8, 42), "0000042");
  EXPECT_EQ(TBarcode::ValueText(bct_UPCA, 5), "00000000005");
  EXPECT_EQ(TBarcode::ValueText(bct_UPCE, 5), "00000000005");
  EXPECT_EQ(TBarcode::ValueText(bct_EAN13, 12345678901234), "12345678901234");
  EXPECT_EQ(TBarcode::ValueText(bct_Code128C, 7), "7");
}

TEST(BarcodeEncoding, PatternAndValidateSetLastError) {
  TBarcode b;
  b.BarcodeType = bct_EAN13;
  // On failure PatternStr returns 0 and LastError keeps the error. Twelve EAN-13 digits then give
  // 95 modules and clear it to 0.
  EXPECT_EQ(b.PatternStr("12345"), 0);
  EXPECT_EQ(b.LastError(), bce_WrongDigitCount);
  EXPECT_EQ(b.PatternStr("123456789012"), 95);
  EXPECT_EQ(b.LastError(), 0);
  b.BarcodeType = bct_Code39;
  b.Checksum = true;
  b.Text = "abc-1";
  // Both work on the Text property with Checksum on. Five characters plus the check R make six, so
  // the pattern is 16 * 6 + 32 modules.
  EXPECT_EQ(b.Validate(), "*ABC-1R*");
  EXPECT_EQ(b.Pattern(), 16 * 6 + 32);
}

}  // namespace
}  // namespace kesp
