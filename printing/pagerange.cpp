/*
 * Reduces a page-range field to digits, commas, hyphens and semicolons, then splits it at commas:
 * items with a hyphen become clamped ranges and the others single page numbers, while an
 * unreadable item adds a German error and parsing goes on.
 */
#include "printing/pagerange.h"

#include <algorithm>
#include <charconv>

#include "common/cp1252.h"

namespace kesp {
namespace {

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  size_t pos;
  while ((pos = s.find(from)) != std::string::npos) s.replace(pos, from.size(), to);
}

// Delphi's StrToInt on what the reduction leaves: digits only.
bool ToInt(std::string_view s, int& value) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::string NormalizePageRange(std::string_view text) {
  std::string s = Utf8ToCp1252(text);
  if (s.size() > 255) s.resize(255);
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  size_t pos;
  while (s.size() > 2 && (pos = s.find("VON")) != std::string::npos) s.erase(pos, 3);
  while (s.size() > 2 && (pos = s.find("BIS")) != std::string::npos) s.replace(pos, 3, "-");
  for (char& c : s)
    if (c != ',' && c != '-' && c != ';' && !(c >= '0' && c <= '9')) c = ',';
  ReplaceAll(s, ",,", ",");
  ReplaceAll(s, "--", "-");
  // Comma-hyphen pairs collapse into a hyphen, so "1,-3" reads as the range 1-3.
  ReplaceAll(s, ",-", "-");
  ReplaceAll(s, "-,", "-");
  return s;
}

TPageRangeResult ParsePageRange(std::string_view text, int maxPage) {
  TPageRangeResult r;
  const std::string s = NormalizePageRange(text) + ",";
  size_t start = 0;
  while (start < s.size()) {
    const size_t comma = s.find(',', start);
    const std::string item = s.substr(start, comma - start);
    start = comma + 1;
    if (item.empty()) continue;
    const size_t dash = item.find('-');
    if (dash != std::string::npos) {
      int from = 0, to = 0;
      if (!ToInt(std::string_view(item).substr(0, dash), from) ||
          !ToInt(std::string_view(item).substr(dash + 1), to)) {
        r.errors.push_back("Seitenbereich \"" + Cp1252ToUtf8(item) +
                           "\" kann nicht ausgewertet werden !");
        continue;
      }
      // "10-8" is swapped and gives 8, 9, 10; from is raised to 1 and to is capped at maxPage, so
      // a range lying wholly outside adds nothing.
      if (to < from) std::swap(from, to);
      from = std::max(from, 1);
      to = std::min(to, maxPage);
      for (int n = from; n <= to; ++n) r.pages.push_back(n);
      continue;
    }
    int n = 0;
    if (!ToInt(item, n)) {
      r.errors.push_back("\"" + Cp1252ToUtf8(item) + "\" ist keine gültige Seitennummer");
      continue;
    }
    // Single numbers are not clamped: "0" or a number above maxPage is appended as it is.
    r.pages.push_back(n);
  }
  return r;
}

}  // namespace kesp
