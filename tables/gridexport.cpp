/*
 * Builds clipboard text, a spreadsheet file and a delimited text file from a Qt item model and an
 * optional grid column list. Each path first calls ExportFields to pick the fields, then reads
 * every row through FieldValue and formats each cell. Clipboard cells go through TextRule,
 * spreadsheet cells through TXLSWriter records, and delimited cells through DelimitedValue.
 * WriteExcel serves both the file and the in-memory spreadsheet and writes its records in a fixed
 * order from BOF to EOF.
 */
#include "tables/gridexport.h"

#include <QFile>

#include "common/cp1252.h"
#include "common/errors.h"
#include "common/safefile.h"
#include "tables/xlswriter.h"

namespace kesp {

// Grid columns whose index lies outside the described fields are skipped, and so are hidden
// fields. A non-empty grid caption replaces the label. Example: grid columns 2, 7, 0 over 5 fields
// give fields 2 and 0, in that order. A column listed twice is exported twice. Without a grid,
// every visible field is kept in model order.
std::vector<TFieldInfo> ExportFields(const QAbstractItemModel& model, const TGridColumns* grid) {
  std::vector<TFieldInfo> all = DescribeFields(model);
  std::vector<TFieldInfo> r;
  if (grid) {
    for (const TGridColumn& gc : grid->columns) {
      if (gc.column < 0 || gc.column >= static_cast<int>(all.size())) continue;
      TFieldInfo f = all[static_cast<size_t>(gc.column)];
      if (!f.visible) continue;
      if (!gc.caption.isEmpty()) f.displayLabel = gc.caption;
      r.push_back(f);
    }
  } else {
    for (const TFieldInfo& f : all)
      if (f.visible) r.push_back(f);
  }
  return r;
}

namespace {

// Clipboard cells are separated by tabs. Line ends become "\n", double quotes become U+00B4, and a
// value still holding a line break or tab is wrapped in double quotes. Example: a"b, CR LF, c
// becomes "a´b LF c".
QString TextRule(QString s) {
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.remove(QLatin1Char('\r'));
  s.replace(QLatin1Char('"'), QChar(0x00B4));
  if (s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\t'))) s = QLatin1Char('"') + s + QLatin1Char('"');
  return s;
}

}  // namespace

// Null or invalid values give an empty cell. Non-textual kinds keep their DisplayText unchanged
// and are never quoted.
QString ClipboardCellText(const TFieldInfo& f, const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QString();
  if (f.IsTextual()) return TextRule(v.toString());
  return DisplayText(f, v);
}

QStringList CopyDataStringlist(const QAbstractItemModel& model, const TGridColumns* grid) {
  // FetchAll runs before rowCount is read, so the loop uses the count after fetching.
  FetchAll(model);
  const std::vector<TFieldInfo> fields = ExportFields(model, grid);
  QStringList lines;
  QStringList cells;
  // Captions follow the same rule as cells, so a tab or line break in a caption cannot shift the
  // columns.
  for (const TFieldInfo& f : fields) cells << TextRule(f.displayLabel);
  lines << cells.join(QLatin1Char('\t'));
  const int rows = model.rowCount();
  for (int r = 0; r < rows; ++r) {
    cells.clear();
    for (const TFieldInfo& f : fields) cells << ClipboardCellText(f, FieldValue(model, r, f.column));
    lines << cells.join(QLatin1Char('\t'));
  }
  return lines;
}

QString ClipboardText(const QAbstractItemModel& model, const TGridColumns* grid) {
  // Every line ends with "\n", the last one too. An empty model still yields the caption line.
  return CopyDataStringlist(model, grid).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString ExcelTruncatedMessage(int written) {
  return QStringLiteral("Es konnten nur die ersten %1 Datensätze exportiert werden.").arg(written);
}

namespace {

// formatIndex maps each field to its format record. 0 is the "General" format written first.
// Formats are numbered from 1 in field order.
TExcelExportResult WriteExcel(TXLSWriter& w, const QAbstractItemModel& model, const TGridColumns* grid, int maxRecords) {
  const std::vector<TFieldInfo> fields = ExportFields(model, grid);
  w.maxRows = 65535;
  // maxCols is at least 100, else the field count plus one, capped at 65535. For example, 3 fields
  // give 100 and 150 fields give 151.
  w.maxCols = static_cast<uint16_t>(std::min<size_t>(std::max<size_t>(100, fields.size() + 1), 65535));
  w.WriteBOF();
  w.WriteDimension();
  w.WriteFormat("General");
  std::vector<uint8_t> formatIndex(fields.size(), 0);
  uint8_t next = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    const TFieldInfo& f = fields[i];
    if (!(f.IsNumeric() || f.IsDateTime()) || f.yesNo) continue;
    QString format = f.displayFormat.trimmed();
    if (format.isEmpty() && f.kind == TFieldKind::Currency) format = QStringLiteral("#,##0.00\" €\"");
    // next stops at 255, so at most 254 extra formats exist and later fields fall back to General.
    if (format.isEmpty() || next == 255) continue;
    w.WriteFormat(QStringToCp1252(ConvertDisplayFormat(format)));
    formatIndex[i] = next++;
  }
  // The cap keeps every column index within uint16_t.
  const size_t cols = std::min<size_t>(fields.size(), 65535);
  for (size_t c = 0; c < cols; ++c)
    w.CellStr(0, static_cast<uint16_t>(c), 0, QStringToCp1252(XlsCellText(fields[c].displayLabel)));
  TExcelExportResult r;
  // Asking FetchAll for one row more than the limit lets the loop reach row limit and set
  // truncated, instead of stopping silently.
  const int limit = std::min(maxRecords, kXlsMaxRecords);
  FetchAll(model, limit + 1);
  const int rows = model.rowCount();
  for (int row = 0; row < rows; ++row) {
    if (r.records >= limit) {
      r.truncated = true;
      break;
    }
    // Row 0 holds the captions, so record n goes to row n + 1.
    const uint16_t xr = static_cast<uint16_t>(r.records + 1);
    for (size_t c = 0; c < cols; ++c)
      w.WriteField(xr, static_cast<uint16_t>(c), formatIndex[c], fields[c], FieldValue(model, row, fields[c].column));
    ++r.records;
  }
  w.WriteEOF();
  return r;
}

}  // namespace

TExcelExportResult WriteExcelFile(const QString& fileName, const QAbstractItemModel& model, const TGridColumns* grid,
                                  int maxRecords) {
  // Commit runs only after WriteExcel returns without throwing.
  TSafeFile file(QFile::encodeName(fileName).toStdString());
  TXLSWriter w(file);
  const TExcelExportResult r = WriteExcel(w, model, grid, maxRecords);
  file.Commit();
  return r;
}

// Always uses kXlsMaxRecords as the limit. result is optional.
std::string ExcelFileBytes(const QAbstractItemModel& model, const TGridColumns* grid, TExcelExportResult* result) {
  TXLSWriter w;
  const TExcelExportResult r = WriteExcel(w, model, grid, kXlsMaxRecords);
  if (result) *result = r;
  return w.Bytes();
}

// An explicit qualifier is used as it is. The default switches to the single quote only when the
// delimiter is the double quote.
QChar TDelimitedOptions::Qualifier() const {
  if (!qualifier.isNull()) return qualifier;
  return delimiter == QLatin1Char('"') ? QLatin1Char('\'') : QLatin1Char('"');
}

// Example with delimiter ';' and qualifier '"': the text a;"b" becomes "a;""b""". The qualifier is
// doubled first, then the whole value is enclosed.
QString DelimitedValue(const QString& text, const TDelimitedOptions& o) {
  const QChar qualifier = o.Qualifier();
  const QChar delimiter = o.delimiter;
  QString s = text;
  bool enclose = false;
  if (s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'))) {
    // "\r\n" is replaced before "\n\r" and lone "\r", so each pair becomes one "\n" and not two.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    enclose = true;
  }
  if (s.contains(qualifier)) {
    s.replace(qualifier, QString(2, qualifier));
    enclose = true;
  }
  if (s.contains(delimiter)) enclose = true;
  return enclose ? qualifier + s + qualifier : s;
}

// Each line is encoded on its own, as UTF-8 or as code page 1252. Cells use DisplayText for every
// field kind, without TextRule.
std::string DelimitedBytes(const QAbstractItemModel& model, const TGridColumns* grid, const TDelimitedOptions& o) {
  FetchAll(model);
  const std::vector<TFieldInfo> fields = ExportFields(model, grid);
  std::string out;
  auto line = [&](const QStringList& cells) {
    const QString l = cells.join(o.delimiter) + QLatin1String("\r\n");
    out += o.utf8 ? l.toUtf8().toStdString() : QStringToCp1252(l);
  };
  QStringList cells;
  if (o.withTitles) {
    for (const TFieldInfo& f : fields) cells << DelimitedValue(f.displayLabel, o);
    line(cells);
  }
  const int rows = model.rowCount();
  for (int r = 0; r < rows; ++r) {
    cells.clear();
    for (const TFieldInfo& f : fields) cells << DelimitedValue(DisplayText(f, FieldValue(model, r, f.column)), o);
    line(cells);
  }
  return out;
}

void WriteDelimitedFile(const QString& fileName, const QAbstractItemModel& model, const TGridColumns* grid,
                        const TDelimitedOptions& o) {
  // The whole content is built in memory before anything is written.
  SafeWriteFile(QFile::encodeName(fileName).toStdString(), DelimitedBytes(model, grid, o));
}

}  // namespace kesp
