// Escape notation of the printer sequences.
#include <gtest/gtest.h>

#include <cerrno>

#include "device/spool_device.h"

#include "device/escape_bytes.h"

namespace kesp {
namespace {

// A "#" followed by three decimal digits becomes one byte with the number's low 8 bits, e.g. 999
// is 0x3E7 and gives 0xE7. When fewer than three digits follow, only the "#" is dropped.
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

// 1025 plain bytes are accepted and 1026 are refused. A text of 1026 escapes, 4104 characters
// long, is refused as well.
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

// ---------------------------------------------------------- spool disk full

TEST(SpoolDiskFailure, EveryFormOfAFullSpoolDiskIsRecognised) {
  // Any one sign counts as a full spool disk: HTTP 413, the IPP request-entity status, ENOSPC,
  // EDQUOT, or the scheduler's "No space left on device" text. A forbidden request or a missing
  // queue does not count, even with errno ENOENT.
  struct Case {
    const char* what;
    int http, ipp, error;
    std::string text;
    bool full;
  } cases[] = {
      {"HTTP 413", HTTP_STATUS_REQUEST_TOO_LARGE, IPP_STATUS_OK, 0, "", true},
      {"IPP request entity", HTTP_STATUS_OK, IPP_STATUS_ERROR_REQUEST_ENTITY, 0, "", true},
      {"ENOSPC", HTTP_STATUS_ERROR, IPP_STATUS_OK, ENOSPC, "", true},
      {"quota", HTTP_STATUS_ERROR, IPP_STATUS_OK, EDQUOT, "", true},
      {"scheduler text", HTTP_STATUS_ERROR, IPP_STATUS_ERROR_INTERNAL, 0,
       "Unable to write print file: No space left on device", true},
      {"refused for another reason", HTTP_STATUS_FORBIDDEN, IPP_STATUS_ERROR_FORBIDDEN, 0, "Forbidden", false},
      {"queue gone", HTTP_STATUS_OK, IPP_STATUS_ERROR_NOT_FOUND, ENOENT, "The printer or class does not exist.",
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kesp::IsSpoolDiskFailure(c.http, c.ipp, c.error, c.text), c.full) << c.what;
}
