/*
 * Replaces named placeholders in a code page 1252 string with the values of a page and its job.
 * InterpretPlaceholders tries each name in a fixed order. ReplaceNumber reads an optional width
 * after a numeric name and writes either zero-padded or locale-grouped digits, and ReplaceText
 * puts the text in as it is.
 */
#include "render/placeholders/placeholders.h"

#include <QLocale>
#include <QString>

#include "common/cp1252.h"

namespace kesp {

namespace {

// Format("%*d") with blanks turned into "0".
std::string ZeroPadded(long long value, int width) {
  std::string s = std::to_string(value);
  if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), ' ');
  for (char& c : s)
    if (c == ' ') c = '0';
  return s;
}

// Format("%.0n"): no decimals, the locale's thousands separator.
std::string Grouped(long long value) {
  return QStringToCp1252(QLocale().toString(value));
}

void ReplaceNumber(std::string& s, std::string_view name, long long value, int defaultWidth) {
  const size_t at = s.find(name);
  if (at == std::string::npos) return;
  const size_t after = at + name.size();
  size_t digits = 0;
  // At most three digits are read, and they stay in the text when they read as 0. #DOC_NR2024
  // takes width 202 and leaves the 4 behind, while #DOC_NR0 writes the grouped number followed by
  // the 0.
  while (digits < 3 && after + digits < s.size() && s[after + digits] >= '0' &&
         s[after + digits] <= '9')
    ++digits;
  int width = 0;
  for (size_t k = 0; k < digits; ++k) width = width * 10 + (s[after + k] - '0');
  std::string value_text;
  size_t consumed = name.size();
  if (width > 0) {
    consumed += digits;
    value_text = ZeroPadded(value, width);
  } else if (defaultWidth > 0) {
    value_text = ZeroPadded(value, defaultWidth);
  } else {
    value_text = Grouped(value);
  }
  s.replace(at, consumed, value_text);
}

void ReplaceText(std::string& s, std::string_view name, const std::string& value) {
  const size_t at = s.find(name);
  if (at != std::string::npos) s.replace(at, name.size(), value);
}

}  // namespace

std::string InterpretPlaceholders(std::string_view text, const TPlaceholderValues* v) {
  std::string s(text);
  if (!v || s.find('#') == std::string::npos) return s;
  // Longer names are replaced before the names they begin with; otherwise #DOC_PAGE would match
  // inside #DOC_PAGES and leave a stray S behind.
  ReplaceNumber(s, "#DOC_PAGES", v->DocPages, 0);
  ReplaceNumber(s, "#DOC_PAGE", v->DocPage, 0);
  ReplaceNumber(s, "#DOC_NR", v->DocNr, 0);
  ReplaceText(s, "#DOC_NAME", v->DocName);
  ReplaceNumber(s, "#DOC_DEBITOR", v->DocDebitor, 5);
  ReplaceText(s, "#DOC_DATUM", v->DocDatum);
  ReplaceNumber(s, "#ALL_PAGES", v->AllPages, 0);
  ReplaceNumber(s, "#ALL_PAGE", v->AllPage, 0);
  ReplaceNumber(s, "#ALL_DOCS", v->AllDocs, 0);
  return s;
}

}  // namespace kesp
