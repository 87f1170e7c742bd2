/*
 * Writes binary spreadsheet records into the in-memory buffer fBuf. Each record starts with a
 * 16-bit type and a 16-bit length in little-endian order. The cell methods flush the buffer to the
 * TSafeFile once it grows beyond 65536 bytes, and WriteEOF flushes whatever is left, so it must be
 * the last call. A writer built without a file never writes anything out. WriteField chooses a
 * numeric or text cell from the field kind. XlsCellText and ConvertDisplayFormat prepare cell text
 * and number formats.
 */
#include "tables/xlswriter.h"

#include <cstring>

#include "common/cp1252.h"
#include "common/safefile.h"
#include "tables/fieldinfo.h"

namespace kesp {

TXLSWriter::TXLSWriter() = default;
TXLSWriter::TXLSWriter(TSafeFile& file) : fFile(&file) {}
TXLSWriter::~TXLSWriter() = default;

// The low byte is written first, so 0x1234 becomes the bytes 0x34, 0x12.
void TXLSWriter::U16(uint16_t v) {
  fBuf.push_back(static_cast<char>(v & 0xFF));
  fBuf.push_back(static_cast<char>(v >> 8));
}

void TXLSWriter::Record(uint16_t type, uint16_t length) {
  U16(type);
  U16(length);
}

void TXLSWriter::Flush() {
  if (fFile && !fBuf.empty()) {
    fFile->Write(fBuf);
    fBuf.clear();
  }
}

void TXLSWriter::WriteBOF() {
  Record(0x0809, 6);
  U16(0);
  U16(0x0010);
  U16(0);
}

void TXLSWriter::WriteDimension() {
  Record(0x0000, 8);
  U16(0);
  U16(maxRows);
  U16(0);
  U16(maxCols);
}

void TXLSWriter::WriteFormat(const std::string& format) {
  // The length is stored in one byte, so formats are cut at 255 characters, and the record length
  // is n + 1.
  const size_t n = std::min<size_t>(format.size(), 255);
  Record(0x001E, static_cast<uint16_t>(n + 1));
  fBuf.push_back(static_cast<char>(n));
  fBuf.append(format, 0, n);
}

void TXLSWriter::CellDouble(uint16_t row, uint16_t col, uint8_t attr0, uint8_t formatIndex, double value) {
  Record(0x0003, 15);
  U16(row);
  U16(col);
  fBuf.push_back(static_cast<char>(attr0));
  fBuf.push_back(static_cast<char>(formatIndex));
  fBuf.push_back(0);
  char d[8];
  // The double's 8 native bytes are copied as they are. The record length 15 is 2 + 2 + 3 + 8.
  std::memcpy(d, &value, 8);
  fBuf.append(d, 8);
  if (fBuf.size() > (1 << 16)) Flush();
}

void TXLSWriter::CellWord(uint16_t row, uint16_t col, uint8_t attr0, uint16_t value) {
  Record(0x0002, 9);
  U16(row);
  U16(col);
  fBuf.push_back(static_cast<char>(attr0));
  fBuf.push_back(0);
  fBuf.push_back(0);
  // The length 9 is row, column and value at 2 bytes each, plus the 3 bytes pushed above.
  U16(value);
  if (fBuf.size() > (1 << 16)) Flush();
}

void TXLSWriter::CellStr(uint16_t row, uint16_t col, uint8_t attr0, const std::string& text) {
  // Text is cut at kXlsMaxText bytes. The length n + 8 covers row, column, a zero word and the
  // text length at 2 bytes each, followed by the text itself.
  const size_t n = std::min<size_t>(text.size(), kXlsMaxText);
  Record(0x0204, static_cast<uint16_t>(n + 8));
  U16(row);
  U16(col);
  (void)attr0;  // the text record carries a format entry instead of attribute bytes
  U16(0);
  U16(static_cast<uint16_t>(n));
  fBuf.append(text, 0, n);
  if (fBuf.size() > (1 << 16)) Flush();
}

void TXLSWriter::WriteField(uint16_t row, uint16_t col, uint8_t formatIndex, const TFieldInfo& f, const QVariant& v) {
  // Invalid and null values leave the cell out entirely.
  if (!v.isValid() || v.isNull()) return;
  switch (f.kind) {
    case TFieldKind::String:
    case TFieldKind::Memo:
      CellStr(row, col, 0, QStringToCp1252(XlsCellText(v.toString())));
      return;
    case TFieldKind::Integer:
    case TFieldKind::AutoInc:
      // Integer fields marked yesNo break out of the switch and are written as display text
      // instead of as numbers.
      if (f.yesNo) break;
      CellDouble(row, col, 0, formatIndex, static_cast<double>(v.toLongLong()));
      return;
    case TFieldKind::Float:
    case TFieldKind::Currency:
    case TFieldKind::Decimal:
      CellDouble(row, col, 0, formatIndex, v.toDouble());
      return;
    case TFieldKind::Blob:
      return;
    default:
      break;
  }
  // Fields marked yesNo and unlisted kinds end up here as text cells built by DisplayText.
  CellStr(row, col, 0, QStringToCp1252(DisplayText(f, v)));
}

void TXLSWriter::WriteEOF() {
  Record(0x000A, 0);
  Flush();
}

// Removing '\r' turns CRLF into LF. Double quotes are replaced by U+00B4.
QString XlsCellText(const QString& text) {
  QString s = text;
  s.remove(QLatin1Char('\r'));
  s.replace(QLatin1Char('"'), QChar(0x00B4));
  return s;
}

// Worked example: "0.00 EUR" is first swapped to "0,00 EUR". The non-pattern run " EUR" is then
// quoted, which gives `0,00" EUR"`. A pure pattern such as "#,##0.00" only swaps, giving
// "#.##0,00".
QString ConvertDisplayFormat(const QString& format) {
  // "." and "," exchanged outside double-quoted parts.
  QString swapped;
  bool quoted = false;
  for (QChar ch : format) {
    if (ch == QLatin1Char('"')) quoted = !quoted;
    if (!quoted && ch == QLatin1Char('.')) swapped += QLatin1Char(',');
    else if (!quoted && ch == QLatin1Char(',')) swapped += QLatin1Char('.');
    else swapped += ch;
  }
  const QStringList sections = swapped.split(QLatin1Char(';'));
  QStringList out;
  for (const QString& sec : sections) {
    // Sections that already contain quotes are passed on swapped but otherwise unchanged.
    if (sec.contains(QLatin1Char('"'))) {
      out << sec;
      continue;
    }
    QString r, run;
    auto flush = [&] {
      if (!run.isEmpty()) r += QLatin1Char('"') + run + QLatin1Char('"');
      run.clear();
    };
    // Each run of characters outside the pattern set is wrapped in double quotes as one piece, and
    // pattern characters are copied as they are.
    for (QChar ch : sec) {
      const bool pattern = ch.isDigit() || QStringLiteral("#+,-._").contains(ch);
      if (pattern) {
        flush();
        r += ch;
      } else {
        run += ch;
      }
    }
    flush();
    out << r;
  }
  QString result = out.join(QLatin1Char(';'));
  if (result.startsWith(QLatin1Char('D'))) result = QStringLiteral("\"D \"") + result.mid(2);
  return result;
}

}  // namespace kesp
