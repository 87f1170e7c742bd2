/*
 * Names the viewer's document types, detects a stream's type from its leading bytes, builds the
 * German invalid-type message, and formats message texts. It fills the Delphi-style %s, %d and
 * %.0n items, using German number grouping, and turns "\r" into line breaks.
 */
#include "viewer/document/viewertypes.h"

#include <QLocale>
#include <cmath>

namespace kesp {

std::string DruckJobTypeText(int type) {
  switch (type) {
    case djtKesp: return "KESP-Dokument";
    case djtPDF: return "PDF-Dokument";
    default: return "(unbekanntes Formal)";
  }
}

// Patterns are tried in table order, and "?" matches any byte. A pattern longer than count is
// skipped, and anything unmatched counts as djtKesp. Example: the bytes "%PDF-1" fail the first
// pattern at index 1 and match the second, giving djtPDF.
TDruckJobType DetectDruckJobType(const char* bytes, int64_t count) {
  struct Pattern {
    const char* text;
    TDruckJobType type;
  };
  static const Pattern kPatterns[] = {{"?QRMDJ", djtKesp}, {"?PDF", djtPDF}};
  for (const Pattern& p : kPatterns) {
    const int64_t n = static_cast<int64_t>(std::char_traits<char>::length(p.text));
    if (count < n) continue;
    bool match = true;
    for (int64_t i = 0; i < n && match; ++i)
      match = p.text[i] == '?' || p.text[i] == bytes[i];
    if (match) return p.type;
  }
  return djtKesp;
}

namespace {

std::string InvalidTypeText(int shown, const std::vector<int>& expected) {
  // If building the full text throws, the exception still gets a message: the plain heading.
  try {
    std::string s = "Ungültiger Dokumenttyp " + DruckJobTypeText(shown) + "\r\rErwarteter Typ:";
    for (int t : expected) s += "\r" + DruckJobTypeText(t);
    return s;
  } catch (...) {
    return "Ungültiger Dokumenttyp";
  }
}

}  // namespace

EInvalidDocumentType::EInvalidDocumentType(int shown, const std::vector<int>& expected)
    : EKespError(InvalidTypeText(shown, expected)) {}

QString FormatN(double value) {
  static const QLocale german(QLocale::German, QLocale::Germany);
  // The value is rounded to an integer before formatting, so 25000.4 becomes "25.000".
  return german.toString(std::nearbyint(value), 'f', 0);
}

QString FormatDelphi(const QString& format, const QVariantList& args) {
  QString out;
  out.reserve(format.size() + 32);
  int next = 0;
  for (int i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c != QLatin1Char('%') || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    if (format[i + 1] == QLatin1Char('%')) {
      out += QLatin1Char('%');
      ++i;
      continue;
    }
    // A missing argument is an empty QVariant, which gives "" for %s and 0 for %d and %.0n.
    const QVariant arg = next < args.size() ? args[next] : QVariant();
    if (format[i + 1] == QLatin1Char('s')) {
      out += arg.toString();
      ++next;
      ++i;
    } else if (format[i + 1] == QLatin1Char('d')) {
      out += QString::number(arg.toLongLong());
      ++next;
      ++i;
    } else if (format.mid(i, 4) == QLatin1String("%.0n")) {
      out += FormatN(arg.toDouble());
      ++next;
      i += 3;
    } else {
      out += c;
    }
  }
  return out;
}

QString LineBreaks(QString text) {
  // "\r\n" is replaced first so that the pair becomes one break, not two.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace kesp
