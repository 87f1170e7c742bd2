/*
 * Wraps libzint as the tests' reference encoder. ZintEncode encodes one symbol and unpacks row 0
 * into a '1'/'0' module string plus zint's text, or returns zint's error or an unexpected row
 * count. WidenRunsOfTwo turns two-module runs into three-module runs.
 */
#include "tests/barcode/zint_reference.h"

#include <zint.h>

#include <memory>

namespace kesp::test {

ZintResult ZintEncode(int zintSymbology, const std::string& data, int option2) {
  ZintResult r;
  std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> s(ZBarcode_Create(), ZBarcode_Delete);
  s->symbology = zintSymbology;
  s->option_2 = option2;
  int rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(data.data()),
                           int(data.size()));
  if (rc >= ZINT_ERROR) {
    r.error = s->errtxt;
    return r;
  }
  if (s->rows != 1) {
    r.error = "unexpected row count " + std::to_string(s->rows);
    return r;
  }
  // Module i sits in byte i/8 of row 0 at bit i%8, lowest bit first.
  for (int i = 0; i < s->width; ++i) r.modules += ((s->encoded_data[0][i / 8] >> (i % 8)) & 1) ? '1' : '0';
  r.text = reinterpret_cast<const char*>(s->text);
  r.ok = true;
  return r;
}

std::string WidenRunsOfTwo(const std::string& m, bool* onlyOneOrTwo) {
  std::string out;
  bool ok = true;
  for (size_t i = 0; i < m.size();) {
    size_t j = i;
    while (j < m.size() && m[j] == m[i]) ++j;
    size_t run = j - i;
    if (run != 1 && run != 2) ok = false;
    // Runs of two become three and others stay, so "1001" gives "10001"; a run of three or more
    // only clears the flag.
    out.append(run == 2 ? 3 : run, m[i]);
    i = j;
  }
  if (onlyOneOrTwo) *onlyOneOrTwo = ok;
  return out;
}

}  // namespace kesp::test
