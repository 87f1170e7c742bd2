#pragma once
// The independent reference encoder for the tests: libzint.
#include <string>

namespace kesp::test {

struct ZintResult {
  bool ok = false;
  std::string modules;  // '1' bar module, '0' space module (row 0)
  std::string text;     // zint's human-readable text
  std::string error;
};

ZintResult ZintEncode(int zintSymbology, const std::string& data, int option2 = 0);

// Widens every run of two equal modules to three (zint draws Code 39 with
// wide elements of two modules, our symbols use three).
std::string WidenRunsOfTwo(const std::string& modules, bool* onlyOneOrTwo);

}  // namespace kesp::test
