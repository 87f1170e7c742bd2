/*
 * Encodes one query value byte by byte after converting it to code page 1252, so every byte that
 * is not a letter or digit becomes three characters.
 */
#include "update/urlencode.h"

#include "common/cp1252.h"

namespace kesp {

QString UrlEncode(const QString& value) {
  static const char kHex[] = "0123456789abcdef";
  const std::string bytes = QStringToCp1252(value);
  QString out;
  // Reserves three characters per byte, the worst case when every byte is escaped.
  out.reserve(static_cast<qsizetype>(bytes.size()) * 3);
  for (unsigned char c : bytes) {
    if (c == ' ') {
      out += QLatin1Char('+');
    } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out += QLatin1Char(static_cast<char>(c));
    } else {
      out += QLatin1Char('%');
      out += QLatin1Char(kHex[c >> 4]);
      out += QLatin1Char(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace kesp
