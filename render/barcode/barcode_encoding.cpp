/*
 * Turns text into a run-length list of bars and spaces for each supported symbology. EncodeBarcode
 * rejects unknown types and empty text, then dispatches to one encoder per family. Each encoder
 * filters the text down to the characters it can encode and computes its check values. It feeds
 * pattern strings from barcode_tables into a ModuleBuilder, which merges neighbouring modules of
 * the same kind. The resulting TBarcodeEncoding carries the values, the elements, the total module
 * width and the printed data and check text used by HumanText and the layout.
 */
#include "render/barcode/barcode_encoding.h"

#include <cstdio>

#include "render/barcode/barcode_tables.h"

namespace kesp {

namespace tb = barcode_tables;

const char* BarcodeTypeName(int type) {
  static const char* const kNames[kBarcodeTypeCount] = {
      "Code 39", "Extended Code 39", "Code 93", "Code 128A", "Code 128B", "Code 128C",
      "EAN-13",  "EAN-8",            "UPC-A",   "UPC-E",     "Industrial 2 of 5",
      "Interleaved 2 of 5"};
  // Out-of-range types give an empty name instead of indexing past kNames.
  return IsValidBarcodeType(type) ? kNames[type] : "";
}

int BarcodeValuePadDigits(int type) {
  switch (type) {
    case bct_EAN13: return 12;
    case bct_EAN8: return 7;
    case bct_UPCA:
    case bct_UPCE: return 11;
    default: return 0;
  }
}

namespace {

constexpr int kCode39MaxChars = 30;
// Characters beyond this cap are dropped silently, not reported as an error.
constexpr int kMaxValues = 256;  // Code 128 symbol values, 2 of 5 digits

// Collects modules into runs of bars and spaces.
class ModuleBuilder {
 public:
  // Runs of the same kind and guard flag are merged, so Run(true, 1) twice gives one bar two
  // modules wide; zero or negative widths add nothing.
  void Run(bool bar, int modules, bool guard = false) {
    if (modules <= 0) return;
    if (!elements_.empty() && elements_.back().Bar == bar && elements_.back().Guard == guard)
      elements_.back().Modules += modules;
    else
      elements_.push_back({modules, bar, guard});
    width_ += modules;
  }
  // "1011..." module bits.
  void Bits(std::string_view bits, bool guard = false) {
    for (char b : bits) Run(b == '1', 1, guard);
  }
  // Element widths as digits, bar first.
  void Widths(std::string_view widths) {
    // Each call restarts with a bar, so every width pattern passed in must begin with a bar.
    bool bar = true;
    for (char w : widths) {
      Run(bar, w - '0');
      bar = !bar;
    }
  }
  // Narrow/wide elements (W:N 3:1), bar first.
  void NarrowWide(std::string_view nw) {
    bool bar = true;
    for (char c : nw) {
      Run(bar, c == 'w' ? 3 : 1);
      bar = !bar;
    }
  }
  // Moves the elements out, so a builder serves a single encoding.
  void Finish(TBarcodeEncoding& e) {
    e.Elements = std::move(elements_);
    e.PatternWidth = width_;
  }

 private:
  std::vector<TBarElement> elements_;
  int width_ = 0;
};

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Keeps only ASCII digits and stops once limit digits are collected; non-digits are skipped, not
// counted, so "a1b2c3" with limit 2 gives "12".
std::string DigitsOf(std::string_view text, size_t limit) {
  std::string d;
  for (char c : text) {
    if (d.size() >= limit) break;
    if (IsDigit(c)) d += c;
  }
  return d;
}

// Only Type and Error are set: no values, elements or text, and PatternWidth stays 0.
TBarcodeEncoding Failed(int type, int error) {
  TBarcodeEncoding e;
  e.Type = type;
  e.Error = error;
  return e;
}

// A character's value is its index in kCode39Chars, or -1 when it is absent.
int Code39Value(char c) {
  auto p = tb::kCode39Chars.find(c);
  return p == std::string_view::npos ? -1 : int(p);
}

// --- Code 39 and Extended Code 39 ------------------------------------------

TBarcodeEncoding EncodeCode39(int type, std::string_view text, bool checksum) {
  TBarcodeEncoding e;
  e.Type = type;
  std::string code;  // the Code 39 characters actually encoded
  // Each 7-bit character is replaced by its representation from kCode39FullAscii, which may be two
  // characters; bytes of 128 and above are skipped. Data records the original characters, while
  // code holds what is encoded.
  if (type == bct_ExtendedCode39) {
    for (char ch : text) {
      auto u = static_cast<unsigned char>(ch);
      if (u >= 128) continue;
      std::string_view rep = tb::kCode39FullAscii[u];
      // A pair is never cut in half by the length limit.
      if (code.size() + rep.size() > size_t(kCode39MaxChars)) break;
      code += rep;
      e.Data += ch;
    }
  } else {
    // Plain Code 39 uppercases letters and drops characters outside kCode39Chars, keeping at most
    // 30.
    for (char ch : text) {
      if (code.size() >= size_t(kCode39MaxChars)) break;
      char c = UpperAscii(ch);
      if (Code39Value(c) >= 0) code += c;
    }
    e.Data = code;
  }
  // Text whose characters are all filtered out fails with bce_NothingEncodable, even though the
  // input was not empty.
  if (code.empty()) return Failed(type, bce_NothingEncodable);
  int sum = 0;
  for (char c : code) {
    e.Values.push_back(Code39Value(c));
    sum += e.Values.back();
  }
  if (checksum) {
    // Modulo-43 sum of the character values; values 1, 2, 3 give check 6, printed as
    // kCode39Chars[6].
    int check = sum % 43;
    e.Values.push_back(check);
    e.Check = std::string(1, tb::kCode39Chars[check]);
  }
  ModuleBuilder m;
  auto symbol = [&m](int value) {
    m.NarrowWide(tb::kCode39Patterns[value]);
    m.Run(false, 1);  // narrow gap after every character
  };
  // Pattern 43 frames the symbol on both ends, and each frame is followed by the same narrow gap
  // as a data character.
  symbol(43);
  for (int v : e.Values) symbol(v);
  symbol(43);
  m.Finish(e);
  // The '*' framing is shown only in the text, and the check character appears only when one was
  // computed.
  e.Validated = "*" + e.Data + e.Check + "*";
  return e;
}

// --- Code 93 ----------------------------------------------------------------

std::string Code93ValueText(int v) {
  static const char* const kShift[4] = {"($)", "(%)", "(/)", "(+)"};
  // Values at or above kCode93ShiftDollar map into kShift by their offset from it; lower values
  // print as the Code 39 character with that index.
  if (v >= tb::kCode93ShiftDollar) return kShift[v - tb::kCode93ShiftDollar];
  return std::string(1, tb::kCode39Chars[v]);
}

TBarcodeEncoding EncodeCode93(std::string_view text) {
  TBarcodeEncoding e;
  e.Type = bct_Code93;
  for (char ch : text) {
    auto u = static_cast<unsigned char>(ch);
    if (u >= 128) continue;
    std::string_view rep = tb::kCode93FullAscii[u];
    // A two-character representation is a shift prefix plus a Code 39 character and becomes two
    // symbol values.
    if (rep.size() == 2) {
      int shift = rep[0] == '$' ? tb::kCode93ShiftDollar
                  : rep[0] == '%' ? tb::kCode93ShiftPercent
                  : rep[0] == '/' ? tb::kCode93ShiftSlash
                                  : tb::kCode93ShiftPlus;
      e.Values.push_back(shift);
      e.Values.push_back(Code39Value(rep[1]));
    } else {
      e.Values.push_back(Code39Value(rep[0]));
    }
    e.Data += ch;
  }
  if (e.Values.empty()) return Failed(bct_Code93, bce_NothingEncodable);
  // Weights run 1, 2, ... from the rightmost value and wrap back to 1 after maxWeight, with the
  // sum taken mod 47; values 10, 20 with maxWeight 20 give 20*1 + 10*2 = 40.
  auto weighted = [](const std::vector<int>& v, int maxWeight) {
    int sum = 0;
    int w = 1;
    for (auto it = v.rbegin(); it != v.rend(); ++it) {
      sum += *it * w;
      w = w == maxWeight ? 1 : w + 1;
    }
    return sum % 47;
  };
  int c = weighted(e.Values, 20);
  e.Values.push_back(c);
  // The second check covers the data plus the first check, so C must be pushed before K is
  // computed.
  int k = weighted(e.Values, 15);
  e.Values.push_back(k);
  e.Check = Code93ValueText(c) + Code93ValueText(k);
  ModuleBuilder m;
  m.Bits(tb::kCode93Patterns[tb::kCode93StartStop]);
  for (int v : e.Values) m.Bits(tb::kCode93Patterns[v]);
  m.Bits(tb::kCode93Patterns[tb::kCode93StartStop]);
  m.Bits("1");  // termination bar
  m.Finish(e);
  e.Validated = e.Data + e.Check;
  return e;
}

// --- Code 128 (one code set) ------------------------------------------------

std::string TwoDigits(int v) {
  // Formats a Code 128C check as two digits, so 7 becomes "07"; values of 100 and above print
  // three digits.
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

TBarcodeEncoding EncodeCode128(int type, std::string_view text) {
  TBarcodeEncoding e;
  e.Type = type;
  int start = tb::kCode128StartB;
  // Code 128A uppercases lower-case letters and keeps only codes 32..95, each stored as its code
  // minus 32.
  if (type == bct_Code128A) {
    start = tb::kCode128StartA;
    for (char ch : text) {
      char c = UpperAscii(ch);
      auto u = static_cast<unsigned char>(c);
      if (u >= 32 && u <= 95 && e.Values.size() < size_t(kMaxValues)) {
        e.Values.push_back(u - 32);
        e.Data += c;
      }
    }
  } else if (type == bct_Code128B) {
    for (char ch : text) {
      auto u = static_cast<unsigned char>(ch);
      // Code 128B keeps codes 32..127, each stored as its code minus 32.
      if (u >= 32 && u <= 127 && e.Values.size() < size_t(kMaxValues)) {
        e.Values.push_back(u - 32);
        e.Data += ch;
      }
    }
  } else {
    start = tb::kCode128StartC;
    // Code 128C takes every digit of the text, pads an odd count with a leading zero and packs
    // pairs, so "123" becomes "0123", giving values 1 and 23.
    std::string digits = DigitsOf(text, std::string::npos);
    if (digits.size() % 2) digits.insert(digits.begin(), '0');
    for (size_t i = 0; i + 1 < digits.size() && e.Values.size() < size_t(kMaxValues); i += 2) {
      e.Values.push_back((digits[i] - '0') * 10 + (digits[i + 1] - '0'));
      e.Data += digits.substr(i, 2);
    }
  }
  if (e.Values.empty()) return Failed(type, bce_NothingEncodable);
  // The check is (start + sum of value times position) mod 103, with positions counted from 1;
  // values 1 and 23 add 1*1 + 23*2 = 47 to the start value.
  long sum = start;
  for (size_t i = 0; i < e.Values.size(); ++i) sum += long(e.Values[i]) * long(i + 1);
  int check = int(sum % 103);
  e.Values.push_back(check);
  if (type == bct_Code128C)
    e.Check = TwoDigits(check);
  else if (type == bct_Code128A)
    e.Check = std::string(1, char(check < 64 ? check + 32 : check - 64));
  else
    e.Check = std::string(1, char(check + 32));
  ModuleBuilder m;
  // The start pattern is indexed by the start value itself, so the start constants double as table
  // indices.
  m.Widths(tb::kCode128Widths[start]);
  for (int v : e.Values) m.Widths(tb::kCode128Widths[v]);
  m.Widths(tb::kCode128Widths[tb::kCode128Stop]);
  m.Finish(e);
  e.Validated = e.Data + e.Check;
  return e;
}

// --- EAN / UPC --------------------------------------------------------------

int EanCheck(std::string_view digits, int firstWeight) {
  // Weights alternate starting at firstWeight, then the sum is completed to the next multiple of
  // 10; "12" with firstWeight 1 gives 1*1 + 2*3 = 7, so the check is 3.
  int sum = 0;
  int w = firstWeight;
  for (char c : digits) {
    sum += (c - '0') * w;
    w = 4 - w;  // 1 <-> 3
  }
  return (10 - sum % 10) % 10;
}

void EanDigit(ModuleBuilder& m, char parity, char digit) {
  int d = digit - '0';
  // Any parity other than 'L' or 'G' selects the right-hand R set.
  m.Bits(parity == 'L' ? tb::kEanL[d] : parity == 'G' ? tb::kEanG[d] : tb::kEanR[d]);
}

// 13 digits with check digit -> EAN-13 modules.
void BuildEan13(ModuleBuilder& m, const std::string& d13) {
  // The first digit is not drawn as bars; it only selects the L/G parity of the six left digits.
  std::string_view parity = tb::kEan13Parity[d13[0] - '0'];
  // Guard bars are flagged so the layout draws them at full height.
  m.Bits("101", true);
  for (int i = 1; i <= 6; ++i) EanDigit(m, parity[i - 1], d13[i]);
  m.Bits("01010", true);
  for (int i = 7; i <= 12; ++i) EanDigit(m, 'R', d13[i]);
  m.Bits("101", true);
}

// Takes the first `count` digits; 20 without any digit, 21 with too few.
int TakeDigits(std::string_view text, size_t count, std::string& out) {
  out = DigitsOf(text, count);
  if (out.empty()) return bce_NothingEncodable;
  if (out.size() != count) return bce_WrongDigitCount;
  return bce_None;
}

TBarcodeEncoding EncodeEanUpc(int type, std::string_view text) {
  TBarcodeEncoding e;
  e.Type = type;
  std::string d;
  ModuleBuilder m;
  switch (type) {
    case bct_EAN13: {
      // Only the first 12 digits are read, so a check digit already present in the text is ignored
      // and recomputed.
      if (int err = TakeDigits(text, 12, d)) return Failed(type, err);
      d += char('0' + EanCheck(d, 1));
      BuildEan13(m, d);
      break;
    }
    case bct_UPCA: {
      if (int err = TakeDigits(text, 11, d)) return Failed(type, err);
      // UPC-A is drawn as EAN-13 with a leading 0, which is then stripped, so d holds the 11
      // digits plus the check.
      std::string d13 = "0" + d;
      d13 += char('0' + EanCheck(d13, 1));
      BuildEan13(m, d13);
      d = d13.substr(1);
      break;
    }
    case bct_EAN8: {
      if (int err = TakeDigits(text, 7, d)) return Failed(type, err);
      // EAN-8 weights start with 3 on the first of its seven digits.
      d += char('0' + EanCheck(d, 3));
      m.Bits("101", true);
      for (int i = 0; i < 4; ++i) EanDigit(m, 'L', d[i]);
      m.Bits("01010", true);
      for (int i = 4; i < 8; ++i) EanDigit(m, 'R', d[i]);
      m.Bits("101", true);
      break;
    }
    case bct_UPCE: {
      std::string a;
      if (int err = TakeDigits(text, 11, a)) return Failed(type, err);
      // UPC-E needs the 11-digit UPC-A form; a number that cannot be zero-suppressed fails as
      // nothing encodable.
      std::string six = SuppressUpcA(a);
      if (six.empty()) return Failed(type, bce_NothingEncodable);
      // The check digit is that of the full UPC-A number; it is not drawn as a digit but selects
      // the parity pattern.
      char check = char('0' + EanCheck("0" + a, 1));
      std::string_view parity = tb::kUpcEParity[check - '0'];
      m.Bits("101", true);
      for (int i = 0; i < 6; ++i) {
        char p = parity[i];
        // Number system 1 inverts every parity of the pattern.
        if (a[0] == '1') p = p == 'L' ? 'G' : 'L';
        EanDigit(m, p, six[i]);
      }
      m.Bits("010101", true);
      // Data is the number system, the six digits and the check, eight characters that the layout
      // splits 1/6/1.
      d = a.substr(0, 1) + six + check;
      break;
    }
  }
  for (char c : d) e.Values.push_back(c - '0');
  e.Data = d;
  e.Check = d.substr(d.size() - 1);
  e.Validated = d;
  m.Finish(e);
  return e;
}

// --- 2 of 5 -------------------------------------------------------------------

char TwoOfFiveCheck(std::string_view digits) {
  // Weights 3, 1, 3, ... run from the rightmost digit, then the sum is completed to the next
  // multiple of 10; "12" gives 2*3 + 1*1 = 7, so the check is '3'.
  int sum = 0;
  int w = 3;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    sum += (*it - '0') * w;
    w = 4 - w;
  }
  return char('0' + (10 - sum % 10) % 10);
}

TBarcodeEncoding EncodeTwoOfFive(int type, std::string_view text, bool checksum) {
  TBarcodeEncoding e;
  e.Type = type;
  std::string d = DigitsOf(text, kMaxValues);
  if (d.empty()) return Failed(type, bce_NothingEncodable);
  if (checksum) e.Check = std::string(1, TwoOfFiveCheck(d));
  ModuleBuilder m;
  if (type == bct_Industrial2of5) {
    // Industrial 2 of 5 encodes each digit in bars only, every bar followed by a one-module space,
    // between fixed start and stop bit patterns.
    m.Bits("1110111010");
    for (char c : d + e.Check) {
      for (char w : tb::kTwoOfFive[c - '0']) {
        m.Run(true, w == 'w' ? 3 : 1);
        m.Run(false, 1);
      }
    }
    m.Bits("111010111");
  } else {
    // Interleaved 2 of 5 needs an even count of digits; the padding zero does not change the
    // check, whose weights start from the right.
    if ((d.size() + e.Check.size()) % 2) d.insert(d.begin(), '0');
    std::string all = d + e.Check;
    m.Bits("1010");
    for (size_t i = 0; i + 1 < all.size(); i += 2) {
      // In each pair, the first digit sets the five bar widths and the second sets the five space
      // widths between them.
      std::string_view bars = tb::kTwoOfFive[all[i] - '0'];
      std::string_view spaces = tb::kTwoOfFive[all[i + 1] - '0'];
      for (int k = 0; k < 5; ++k) {
        m.Run(true, bars[k] == 'w' ? 3 : 1);
        m.Run(false, spaces[k] == 'w' ? 3 : 1);
      }
    }
    m.Bits("11101");
  }
  m.Finish(e);
  // Data includes any padding zero added for Interleaved 2 of 5.
  e.Data = d;
  for (char c : d + e.Check) e.Values.push_back(c - '0');
  e.Validated = d + e.Check;
  return e;
}

}  // namespace

std::string SuppressUpcA(std::string_view a) {
  // Only exactly 11 digits with number system 0 or 1 can be suppressed; anything else yields an
  // empty result.
  if (a.size() != 11 || (a[0] != '0' && a[0] != '1')) return {};
  std::string_view m = a.substr(1, 5);  // manufacturer
  std::string_view p = a.substr(6, 5);  // product
  std::string r;
  // The rules are tried in order and the first match wins; manufacturer 12000 with product 00345
  // gives "12" + "345" + "0" = "123450".
  if (m.substr(3, 2) == "00" && m[2] <= '2' && p.substr(0, 2) == "00") {
    r = std::string(m.substr(0, 2)) + std::string(p.substr(2, 3)) + m[2];
  } else if (m.substr(3, 2) == "00" && p.substr(0, 3) == "000") {
    r = std::string(m.substr(0, 3)) + std::string(p.substr(3, 2)) + '3';
  } else if (m[4] == '0' && p.substr(0, 4) == "0000") {
    r = std::string(m.substr(0, 4)) + p[4] + '4';
  } else if (p.substr(0, 4) == "0000" && p[4] >= '5') {
    // Last rule, for example: manufacturer 12345 with product 00005 gives "123455".
    r = std::string(m) + p[4];
  }
  return r;
}

TBarcodeEncoding EncodeBarcode(int type, std::string_view text, bool checksum) {
  // Only the type and empty text are checked here; every other failure comes from the encoders.
  if (!IsValidBarcodeType(type)) return Failed(type, bce_UnknownType);
  if (text.empty()) return Failed(type, bce_EmptyText);
  switch (type) {
    case bct_Code39:
    case bct_ExtendedCode39: return EncodeCode39(type, text, checksum);
    case bct_Code93: return EncodeCode93(text);
    case bct_Code128A:
    case bct_Code128B:
    case bct_Code128C: return EncodeCode128(type, text);
    case bct_Industrial2of5:
    case bct_Interleaved2of5: return EncodeTwoOfFive(type, text, checksum);
    default: return EncodeEanUpc(type, text);
  }
}

std::string TBarcodeEncoding::HumanText(bool viewChecksum) const {
  if (!Ok()) return {};
  std::string check = viewChecksum ? Check : std::string();
  switch (Type) {
    case bct_Code39:
    case bct_ExtendedCode39: return "*" + Data + check + "*";
    case bct_EAN13:
    case bct_EAN8:
    case bct_UPCA:
    // EAN/UPC always return all digits, check included, whatever viewChecksum says; the layout
    // splits them into groups.
    case bct_UPCE: return Data;
    default: return Data + check;
  }
}

// Expands the elements back to one character per module, so the result's length equals
// PatternWidth.
std::string TBarcodeEncoding::ModuleString() const {
  std::string s;
  s.reserve(size_t(PatternWidth));
  for (const auto& el : Elements) s.append(size_t(el.Modules), el.Bar ? '1' : '0');
  return s;
}

}  // namespace kesp
