// Our module sequences against libzint, an independent encoder.
#include <gtest/gtest.h>
#include <zint.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "render/barcode/barcode_encoding.h"
#include "tests/barcode/zint_reference.h"

namespace kesp {
namespace {

using test::ZintEncode;

struct Case {
  int type;
  std::string text;      // what the engine gets
  bool checksum;
  std::string zintData;  // the same symbol's content as zint takes it
};

std::string Printable(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127) {
      r += char(c);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      r += b;
    }
  }
  return r;
}

std::string TwoDigits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// Code 128 symbol patterns as zint draws them.
std::string ZintCode128Pattern(int value) {
  if (value < 96) return ZintEncode(BARCODE_CODE128B, std::string(1, char(32 + value))).modules.substr(11, 11);
  if (value < 100) return ZintEncode(BARCODE_CODE128, TwoDigits(value)).modules.substr(11, 11);
  return {};
}

// Code 128 with code set A throughout: zint 2.11 cannot be told to stay in
// set A, so the symbol is put together from zint's own patterns: start A (from
// a symbol zint has to start in set A), data values, check value, stop.
std::string ZintCode128A(const std::string& data, std::string* why) {
  std::string startA = ZintEncode(BARCODE_CODE128, std::string("\x01", 1)).modules.substr(0, 11);
  std::string stop = ZintEncode(BARCODE_CODE128B, "A").modules;
  stop = stop.substr(stop.size() - 13);
  int sum = 103;
  std::string m = startA;
  for (size_t i = 0; i < data.size(); ++i) {
    int v = static_cast<unsigned char>(data[i]) - 32;
    sum += v * int(i + 1);
    m += ZintCode128Pattern(v);
  }
  int check = sum % 103;
  if (check >= 100) {
    *why = "check value " + std::to_string(check) + " has no zint-derived pattern";
    return {};
  }
  return m + ZintCode128Pattern(check) + stop;
}

// Expected module string from zint, in our conventions.
std::string Expected(const Case& c, std::string* why) {
  auto take = [why](const test::ZintResult& z) {
    if (!z.ok) *why = "zint: " + z.error;
    return z.modules;
  };
  const int opt = c.checksum ? 1 : 0;
  switch (c.type) {
    case bct_Code39:
    case bct_ExtendedCode39: {
      std::string z = take(ZintEncode(c.type == bct_Code39 ? BARCODE_CODE39 : BARCODE_EXCODE39,
                                      c.zintData, opt));
      if (z.empty()) return {};
      bool ok = false;
      std::string wide = test::WidenRunsOfTwo(z, &ok);
      if (!ok) *why = "zint Code 39 with runs other than 1 or 2";
      return wide + "0";  // our symbol ends with the gap after the stop character
    }
    case bct_Code93: return take(ZintEncode(BARCODE_CODE93, c.zintData));
    case bct_Code128A: return ZintCode128A(c.zintData, why);
    case bct_Code128B: return take(ZintEncode(BARCODE_CODE128B, c.zintData));
    case bct_Code128C: return take(ZintEncode(BARCODE_CODE128, c.zintData));
    case bct_EAN13:
    case bct_EAN8: return take(ZintEncode(BARCODE_EANX, c.zintData));
    case bct_UPCA: return take(ZintEncode(BARCODE_UPCA, c.zintData));
    case bct_UPCE: return take(ZintEncode(BARCODE_UPCE, c.zintData));
    case bct_Industrial2of5: return take(ZintEncode(BARCODE_C25IND, c.zintData, opt));
    case bct_Interleaved2of5: return take(ZintEncode(BARCODE_C25INTER, c.zintData, opt));
  }
  return {};
}

// Pattern width as the symbology's rule states it.
int RuleWidth(const TBarcodeEncoding& e) {
  const int n = int(e.Values.size());  // data values plus check values
  switch (e.Type) {
    case bct_Code39:
    case bct_ExtendedCode39: return 16 * n + 32;
    case bct_Code93: return 9 * (n - 2) + 37;
    case bct_Code128A:
    case bct_Code128B:
    case bct_Code128C: return 11 * (n - 1) + 35;
    case bct_EAN13:
    case bct_UPCA: return 95;
    case bct_EAN8: return 67;
    case bct_UPCE: return 51;
    case bct_Industrial2of5: return 14 * n + 19;
    case bct_Interleaved2of5: return 9 * n + 9;
  }
  return -1;
}

std::vector<Case> TableCases() {
  std::vector<Case> v;
  auto both = [&v](int type, const std::string& text, const std::string& zint) {
    v.push_back({type, text, false, zint});
    v.push_back({type, text, true, zint});
  };
  auto one = [&v](int type, const std::string& text, const std::string& zint) {
    v.push_back({type, text, false, zint});
  };
  // Code 39: upper-casing, dropped characters, at most 30 characters.
  both(bct_Code39, "ABC-1", "ABC-1");
  both(bct_Code39, "abc-1", "ABC-1");
  both(bct_Code39, "A", "A");
  both(bct_Code39, "AB", "AB");
  both(bct_Code39, "0123456789", "0123456789");
  both(bct_Code39, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  both(bct_Code39, "-. $/+%", "-. $/+%");
  both(bct_Code39, "A*B#C\xE4", "ABC");
  both(bct_Code39, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  // Extended Code 39: full ASCII pairs, the limit counts expanded characters.
  both(bct_ExtendedCode39, "abc", "abc");
  both(bct_ExtendedCode39, "Hello, World!", "Hello, World!");
  both(bct_ExtendedCode39, "$%/+*", "$%/+*");
  both(bct_ExtendedCode39, std::string("\x01\x1F\x7F", 3), std::string("\x01\x1F\x7F", 3));
  both(bct_ExtendedCode39, "x\xE9y", "xy");
  both(bct_ExtendedCode39, std::string(16, 'a'), std::string(15, 'a'));
  both(bct_ExtendedCode39, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012a", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012");
  // Code 93.
  one(bct_Code93, "TEST93", "TEST93");
  one(bct_Code93, "code 93!", "code 93!");
  one(bct_Code93, "A", "A");
  one(bct_Code93, "AB", "AB");
  one(bct_Code93, "$%/+-. ", "$%/+-. ");
  one(bct_Code93, "\xE9" "A\xFC", "A");
  one(bct_Code93, "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789", 
      "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789");
  // Code 128 A: upper-cased, 32..95 only.
  one(bct_Code128A, "HELLO", "HELLO");
  one(bct_Code128A, "hello", "HELLO");
  one(bct_Code128A, "A", "A");
  one(bct_Code128A, "0123456789", "0123456789");
  one(bct_Code128A, " !\"#$%&'()*+,-./", " !\"#$%&'()*+,-./");
  one(bct_Code128A, ":;<=>?@[\\]^_", ":;<=>?@[\\]^_");
  one(bct_Code128A, std::string("A{\x01}C\x7F", 6), "AC");
  // Code 128 B: 32..127.
  one(bct_Code128B, "Hello World", "Hello World");
  one(bct_Code128B, "a", "a");
  one(bct_Code128B, "ab", "ab");
  one(bct_Code128B, "~\x7F", "~\x7F");
  one(bct_Code128B, "x\tz\xE9", "xz");
  // Code 128 C: digit pairs, a leading 0 for an odd count.
  one(bct_Code128C, "12345", "012345");
  one(bct_Code128C, "1234", "1234");
  one(bct_Code128C, "1", "01");
  one(bct_Code128C, "12", "12");
  one(bct_Code128C, "a1b2c3", "0123");
  one(bct_Code128C, "00", "00");
  // EAN-13: every first digit (parity table), 13 digits take the first 12.
  for (int d = 0; d <= 9; ++d) {
    std::string t = std::to_string(d) + "12345678901";
    one(bct_EAN13, t, t);
  }
  one(bct_EAN13, "4006381333932", "400638133393");
  one(bct_EAN13, "40-06381-33393", "400638133393");
  one(bct_EAN13, "97803064061571234", "978030640615");
  // EAN-8.
  one(bct_EAN8, "1234567", "1234567");
  one(bct_EAN8, "9638507", "9638507");
  one(bct_EAN8, "55123457", "5512345");
  // UPC-A: eleven digits.
  one(bct_UPCA, "01234567890", "01234567890");
  one(bct_UPCA, "03600029145", "03600029145");
  one(bct_UPCA, "123456789012", "12345678901");
  // UPC-E: a UPC-A number and its zero-suppressed form (number system + six digits).
  one(bct_UPCE, "01200000345", "0123450");
  one(bct_UPCE, "01210000345", "0123451");
  one(bct_UPCE, "01220000345", "0123452");
  one(bct_UPCE, "01230000045", "0123453");
  one(bct_UPCE, "01234000005", "0123454");
  one(bct_UPCE, "01234500005", "0123455");
  one(bct_UPCE, "01234500009", "0123459");
  one(bct_UPCE, "11234500007", "1123457");
  one(bct_UPCE, "04210000526", "0425261");
  // Industrial 2 of 5 (zint takes at most 45 digits).
  both(bct_Industrial2of5, "1", "1");
  both(bct_Industrial2of5, "12", "12");
  both(bct_Industrial2of5, "123", "123");
  both(bct_Industrial2of5, "1234567890", "1234567890");
  both(bct_Industrial2of5, "A1-2 3", "123");
  // Interleaved 2 of 5: a leading 0 when the count with check digit is odd.
  both(bct_Interleaved2of5, "1", "1");
  both(bct_Interleaved2of5, "12", "12");
  both(bct_Interleaved2of5, "123", "123");
  both(bct_Interleaved2of5, "1234", "1234");
  both(bct_Interleaved2of5, "1234567890", "1234567890");
  both(bct_Interleaved2of5, "98765432109876543210987654321", "98765432109876543210987654321");
  return v;
}

// Every character and every value of the tables once.
std::vector<Case> CoverageCases() {
  std::vector<Case> v;
  for (int c = 0; c < 128; ++c) {
    std::string s(1, char(c));
    v.push_back({bct_ExtendedCode39, s, false, s});
    v.push_back({bct_Code93, s, false, s});
  }
  for (char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%")) {
    std::string s(1, c);
    v.push_back({bct_Code39, s, true, s});
  }
  for (int start = 32; start < 128; start += 48) {
    std::string s;
    for (int c = start; c < start + 48; ++c) s += char(c);
    v.push_back({bct_Code128B, s, false, s});
  }
  for (int start = 0; start < 100; start += 40) {
    std::string s;
    for (int p = start; p < std::min(100, start + 40); ++p) s += TwoDigits(p);
    v.push_back({bct_Code128C, s, false, s});
  }
  for (int c = 32; c < 96; ++c) {
    std::string s(1, char(c));
    v.push_back({bct_Code128A, s, false, s});
  }
  // Check values 100..102 of Code 128 B and C (two data values found by search).
  for (int target = 100; target <= 102; ++target) {
    bool doneB = false;
    bool doneC = false;
    for (int a = 0; a < 96; ++a) {
      for (int b = 0; b < 96; ++b) {
        if (!doneB && (104 + a + 2 * b) % 103 == target) {
          std::string s{char(32 + a), char(32 + b)};
          v.push_back({bct_Code128B, s, false, s});
          doneB = true;
        }
        if (!doneC && (105 + a + 2 * b) % 103 == target) {
          std::string s = TwoDigits(a) + TwoDigits(b);
          v.push_back({bct_Code128C, s, false, s});
          doneC = true;
        }
      }
    }
  }
  // UPC-E: both number systems with every check digit (last suppression rule).
  std::set<std::pair<char, int>> seen;
  for (int m = 12341; m < 99999 && seen.size() < 20; m += 7) {
    if (m % 10 == 0) continue;  // the last rule needs a manufacturer not ending in 0
    for (char ns : {'0', '1'}) {
      for (char p5 : {'5', '6', '7', '8', '9'}) {
        std::string upca = std::string(1, ns) + std::to_string(m) + "0000" + p5;
        int sum = 0;
        for (size_t i = 0; i < 11; ++i) sum += (upca[i] - '0') * (i % 2 == 0 ? 3 : 1);
        int check = (10 - sum % 10) % 10;
        if (seen.insert({ns, check}).second)
          v.push_back({bct_UPCE, upca, false, std::string(1, ns) + std::to_string(m) + p5});
      }
    }
  }
  return v;
}

void CompareWithZint(const std::vector<Case>& cases, std::map<int, int>* compared) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(BarcodeTypeName(c.type)) + " \"" + Printable(c.text) + "\"" +
                 (c.checksum ? " with check" : ""));
    const TBarcodeEncoding e = EncodeBarcode(c.type, c.text, c.checksum);
    std::string why;
    const std::string expected = Expected(c, &why);
    if (!e.Ok() || !why.empty()) {
      ADD_FAILURE() << "error " << e.Error << " " << why;
      continue;
    }
    EXPECT_EQ(e.ModuleString(), expected);
    EXPECT_EQ(e.PatternWidth, RuleWidth(e));
    EXPECT_EQ(e.PatternWidth, int(e.ModuleString().size()));
    if (compared) ++(*compared)[c.type];
  }
}

TEST(BarcodeZint, TableOfTextsMatchesZint) {
  std::map<int, int> compared;
  CompareWithZint(TableCases(), &compared);
  for (int t = 0; t < kBarcodeTypeCount; ++t) {
    EXPECT_GE(compared[t], 3) << BarcodeTypeName(t);
    std::printf("[ zint     ] %-20s %3d table texts\n", BarcodeTypeName(t), compared[t]);
  }
}

TEST(BarcodeZint, EveryCharacterAndValueMatchesZint) {
  std::map<int, int> compared;
  CompareWithZint(CoverageCases(), &compared);
  for (const auto& [t, n] : compared)
    std::printf("[ zint     ] %-20s %3d coverage texts\n", BarcodeTypeName(t), n);
}

// The digits zint prints agree with ours (check digits of EAN/UPC and 2 of 5).
TEST(BarcodeZint, CheckDigitsMatchZintText) {
  struct D {
    int type;
    std::string text;
    bool checksum;
    int zsym;
    std::string zdata;
  };
  const D cases[] = {
      {bct_EAN13, "400638133393", false, BARCODE_EANX, "400638133393"},
      {bct_EAN13, "978030640615", false, BARCODE_EANX, "978030640615"},
      {bct_EAN8, "9638507", false, BARCODE_EANX, "9638507"},
      {bct_UPCA, "03600029145", false, BARCODE_UPCA, "03600029145"},
      {bct_UPCE, "01234500005", false, BARCODE_UPCE, "0123455"},
      {bct_UPCE, "11234500007", false, BARCODE_UPCE, "1123457"},
      {bct_Interleaved2of5, "123", true, BARCODE_C25INTER, "123"},
      {bct_Interleaved2of5, "1234", true, BARCODE_C25INTER, "1234"},
      {bct_Industrial2of5, "98765", true, BARCODE_C25IND, "98765"},
  };
  for (const auto& d : cases) {
    SCOPED_TRACE(std::string(BarcodeTypeName(d.type)) + " " + d.text);
    const auto e = EncodeBarcode(d.type, d.text, d.checksum);
    const auto z = ZintEncode(d.zsym, d.zdata, d.checksum ? 1 : 0);
    ASSERT_TRUE(z.ok) << z.error;
    EXPECT_EQ(e.Validated, z.text);
  }
}

}  // namespace
}  // namespace kesp
