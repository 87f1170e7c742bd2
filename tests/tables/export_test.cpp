// Clipboard text, delimited text and the spreadsheet records, as bytes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <unistd.h>
#include <cstring>
#include <QTemporaryDir>

#include "common/cp1252.h"
#include "tables/gridexport.h"
#include "tables/xlswriter.h"
#include "testmodel.h"

namespace kesp {
namespace {

std::string Cp(const char* utf8) { return Utf8ToCp1252(utf8); }

TEST(DelimitedExport, ValueCases) {
  struct Case {
    const char* value;
    char delimiter;
    const char* expected;
  };
  const Case cases[] = {
      {"plain", ';', "plain"},
      {"", ';', ""},
      {"a;b", ';', "\"a;b\""},
      {"a;b", '\t', "a;b"},
      {"er sagte \"ja\"", ';', "\"er sagte \"\"ja\"\"\""},
      {"zwei\r\nZeilen", ';', "\"zwei\nZeilen\""},
      {"zwei\n\rZeilen", ';', "\"zwei\nZeilen\""},
      {"zwei\rZeilen", ';', "\"zwei\nZeilen\""},
      {"it's", '"', "'it''s'"},
      {"a\"b", '"', "'a\"b'"},
      {"x|y", '|', "\"x|y\""},
      {"x^y", '^', "\"x^y\""},
  };
  for (const Case& c : cases) {
    TDelimitedOptions o;
    o.delimiter = QLatin1Char(c.delimiter);
    EXPECT_EQ(DelimitedValue(QString::fromUtf8(c.value), o).toStdString(), c.expected) << c.value;
  }
  TDelimitedOptions own;
  own.delimiter = QLatin1Char(';');
  own.qualifier = QLatin1Char('\'');
  EXPECT_EQ(DelimitedValue(QStringLiteral("a;'b'"), own).toStdString(), "'a;''b'''");
}

// The expected bytes show the default text rules. The title row comes first and each row ends in
// CR LF. Numbers use a thousands dot and a decimal comma. A memo's LF stays inside quotes and its
// quotes are doubled. Nulls become empty fields: the all-null last row gives seven empty fields,
// so six delimiters. The whole text is then encoded in code page 1252.
TEST(DelimitedExport, FileWithTitlesNullsAndCodePage) {
  auto m = test::MixedTable();
  TDelimitedOptions o;
  o.delimiter = QLatin1Char(';');
  // With nullptr instead of grid columns, all seven model columns appear in model order, as the
  // title line shows.
  const std::string bytes = DelimitedBytes(*m, nullptr, o);
  const std::string expected = Cp(
      "Name;Anzahl;Betrag;Datum;Zeit;Bemerkung;Erfasst\r\n"
      "Müller & Söhne;42;1.234,50;29.02.2024;13:45:07;\"Zeile 1\nZeile \"\"2\"\"\";31.12.2023 23:59:00\r\n"
      "\"Größe; Maß\";-7;-0,25;01.01.1999;00:00:01;a\tb;\r\n"
      ";;;;;;\r\n");
  EXPECT_EQ(bytes, expected);
  EXPECT_NE(bytes.find('\xFC'), std::string::npos);  // "ü" in code page 1252
  // Without titles the output starts with the first data row. "Müller & Söhne;" is 15 characters
  // but 17 bytes in UTF-8, because ü and ö take two bytes each.
  o.withTitles = false;
  o.utf8 = true;
  const std::string utf8 = DelimitedBytes(*m, nullptr, o);
  EXPECT_EQ(utf8.substr(0, 17), "Müller & Söhne;");

  QTemporaryDir dir;
  const QString file = dir.filePath("Dateiname.txt");
  // The file must hold exactly the bytes DelimitedBytes produced with the same options.
  WriteDelimitedFile(file, *m, nullptr, o);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().toStdString(), utf8);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary file left
}

// Each grid entry picks a model column and sets its place in the output. {1, 50, "Stück"} puts
// model column 1 first under a new caption. {0, 100, {}} keeps column 0's own title "Name".
// Columns not listed are left out. "Größe; Maß" holds ';' but not the ',' delimiter, so it stays
// unquoted here.
TEST(DelimitedExport, GridColumnsChooseOrderAndCaptions) {
  auto m = test::MixedTable();
  TGridColumns grid;
  grid.columns = {{1, 50, QStringLiteral("Stück")}, {0, 100, {}}};
  TDelimitedOptions o;
  o.delimiter = QLatin1Char(',');
  EXPECT_EQ(DelimitedBytes(*m, &grid, o), Cp("Stück,Name\r\n42,Müller & Söhne\r\n-7,Größe; Maß\r\n,\r\n"));
}

TEST(ClipboardText, Cases) {
  auto m = test::MixedTable();
  // The result is the title line plus one tab-separated line per row: four lines for the three
  // rows of MixedTable.
  const QStringList lines = CopyDataStringlist(*m);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], QStringLiteral("Name\tAnzahl\tBetrag\tDatum\tZeit\tBemerkung\tErfasst"));
  // memo with a line break: quotes become "´", the value is enclosed
  EXPECT_EQ(lines[1], QString::fromUtf8("Müller & Söhne\t42\t1.234,50\t29.02.2024\t13:45:07\t\"Zeile 1\nZeile ´2´\"\t31.12.2023 23:59:00"));
  // memo with a tab is enclosed too
  EXPECT_EQ(lines[2], QString::fromUtf8("Größe; Maß\t-7\t-0,25\t01.01.1999\t00:00:01\t\"a\tb\"\t"));
  // The all-null row still yields seven empty cells, joined by six tabs.
  EXPECT_EQ(lines[3], QStringLiteral("\t\t\t\t\t\t"));
  // ClipboardText joins the lines and ends the text with a line break.
  EXPECT_TRUE(ClipboardText(*m).endsWith(QLatin1Char('\n')));

  // An integer field flagged yesNo is shown as a German truth word: 1 gives WAHR, 0 gives FALSCH.
  TFieldInfo yesNo;
  yesNo.kind = TFieldKind::Integer;
  yesNo.yesNo = true;
  EXPECT_EQ(ClipboardCellText(yesNo, 1), QStringLiteral("WAHR"));
  EXPECT_EQ(ClipboardCellText(yesNo, 0), QStringLiteral("FALSCH"));
  // For a default field, CR LF becomes LF and the value is enclosed. A lone CR is dropped and
  // nothing is enclosed, unlike delimited export, where a lone CR became LF. A null QVariant gives
  // an empty string.
  TFieldInfo text;
  EXPECT_EQ(ClipboardCellText(text, QStringLiteral("a\r\nb")), QStringLiteral("\"a\nb\""));
  EXPECT_EQ(ClipboardCellText(text, QStringLiteral("ohne\rCR")), QStringLiteral("ohneCR"));
  EXPECT_EQ(ClipboardCellText(text, QVariant()), QString());
}

// ConvertDisplayFormat swaps ',' and '.' in the number mask, so "#,##0.00" becomes "#.##0,00".
// Text after the mask, such as " EUR" or "%", is wrapped in double quotes. Text that is already
// quoted is left as it is. In "0 Stk;0 Stk \"neg\"" only the first section gains quotes; the
// second already holds quotes and stays unchanged.
TEST(SpreadsheetFormat, DisplayFormatConversion) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"#,##0.00", "#.##0,00"},
      {"#,##0.00 EUR", "#.##0,00\" EUR\""},
      {"0.0%", "0,0\"%\""},
      {"#,##0.00;-#,##0.00", "#.##0,00;-#.##0,00"},
      {"#,##0.00\" €\"", "#.##0,00\" €\""},
      {"0 Stk;0 Stk \"neg\"", "0\" Stk\";0 Stk \"neg\""},
      {"DD.MM.YYYY", "\"DD\",\"MM\",\"YYYY\""},
      {"D\"x\"", "\"D \"x\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConvertDisplayFormat(QString::fromUtf8(c.in)).toStdString(), std::string(c.out)) << c.in;
}

// The records of a spreadsheet file: type, data.
std::vector<std::pair<int, std::string>> Records(const std::string& b) {
  std::vector<std::pair<int, std::string>> r;
  size_t i = 0;
  // Each record is a two-byte little-endian type, a two-byte little-endian length, then that many
  // bytes. The walk stops once fewer than four bytes remain.
  while (i + 4 <= b.size()) {
    const int type = static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8;
    const size_t len = static_cast<uint8_t>(b[i + 2]) | static_cast<uint8_t>(b[i + 3]) << 8;
    r.emplace_back(type, b.substr(i + 4, len));
    i += 4 + len;
  }
  // The walk must end exactly at the end of the buffer. A trailing partial header, or a length
  // running past the end, makes this fail; substr alone would silently cut such a record short.
  EXPECT_EQ(i, b.size());
  return r;
}

// U16 reads a little-endian 16-bit value starting at offset at. It needs at + 1 < d.size().
int U16(const std::string& d, size_t at) { return static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8; }

TEST(SpreadsheetFile, RecordsOfASmallTable) {
  auto m = test::MixedTable();
  TExcelExportResult res;
  // res receives the number of data rows written (3; the title row is not counted) and whether
  // rows were dropped.
  const std::string bytes = ExcelFileBytes(*m, nullptr, &res);
  EXPECT_EQ(res.records, 3);
  EXPECT_FALSE(res.truncated);
  const auto recs = Records(bytes);
  // The first four records and the last are checked by position; the cell records lie between
  // them.
  ASSERT_GE(recs.size(), 5u);
  EXPECT_EQ(recs[0].first, 0x0809);
  EXPECT_EQ(recs[0].second, std::string("\0\0\x10\0\0\0", 6));
  EXPECT_EQ(recs[1].first, 0x0000);
  EXPECT_EQ(recs[1].second, std::string("\0\0\xFF\xFF\0\0\x64\0", 8));  // last row 65535, last column 100
  EXPECT_EQ(recs[2].first, 0x001E);
  EXPECT_EQ(recs[2].second, std::string("\x07General"));
  EXPECT_EQ(recs[3].first, 0x001E);
  EXPECT_EQ(recs[3].second, std::string("\x08#.##0,00"));  // Betrag: index 1
  EXPECT_EQ(recs.back().first, 0x000A);
  // Row 1: text (cp1252), number with format index 1, date as text.
  bool sawName = false, sawBetrag = false, sawDatum = false;
  int cellsRow3 = 0;
  // Type 0x0204 records carry text: the row at offset 0, the column at 2, the text length at 6 and
  // the text from offset 8. Type 0x0003 records carry the format index in byte 5 and a double from
  // offset 7, read in host byte order. Row 0 holds the titles, so data row n is sheet row n.
  for (const auto& [type, d] : recs) {
    if (type == 0x0204 && U16(d, 0) == 1 && U16(d, 2) == 0) {
      sawName = true;
      EXPECT_EQ(d.substr(8), Cp("Müller & Söhne"));
      EXPECT_EQ(U16(d, 6), static_cast<int>(d.size()) - 8);
    }
    if (type == 0x0003 && U16(d, 0) == 1 && U16(d, 2) == 2) {
      sawBetrag = true;
      EXPECT_EQ(static_cast<uint8_t>(d[5]), 1);
      double v;
      std::memcpy(&v, d.data() + 7, 8);
      EXPECT_EQ(v, 1234.5);
    }
    if (type == 0x0204 && U16(d, 0) == 1 && U16(d, 2) == 3) {
      sawDatum = true;
      // The Datum column arrives as text, not as a number.
      EXPECT_EQ(d.substr(8), "29.02.2024");
    }
    // Row 3 is the all-null data row, so any cell record found there counts against the test.
    if ((type == 0x0204 || type == 0x0003) && U16(d, 0) == 3) ++cellsRow3;
  }
  EXPECT_TRUE(sawName && sawBetrag && sawDatum);
  EXPECT_EQ(cellsRow3, 0);  // null values are not written
}

// With 120 columns, the column field at offset 6 of the second record reads 121, where the small
// table showed 100. A 300-character text is cut to 247 bytes, and the length field matches the
// record size.
TEST(SpreadsheetFile, LongTextsAreCutAndWideGridsWidenTheDimensions) {
  std::vector<TTableColumn> cols;
  for (int i = 0; i < 120; ++i) cols.push_back({QStringLiteral("S%1").arg(i), TFieldKind::String, {}, 0});
  TTableModel m(cols);
  std::vector<QVariant> row(120);
  row[0] = QString(300, QLatin1Char('x'));
  m.AppendRow(row);
  const auto recs = Records(ExcelFileBytes(m, nullptr));
  EXPECT_EQ(U16(recs[1].second, 6), 121);
  bool cut = false;
  for (const auto& [type, d] : recs)
    if (type == 0x0204 && U16(d, 0) == 1) {
      EXPECT_EQ(U16(d, 6), 247);
      EXPECT_EQ(d.size(), 8u + 247u);
      cut = true;
    }
  EXPECT_TRUE(cut);
}

// 65537 data rows go in, but only 65535 are written. Titles take row 0, so data fills rows 1 to
// 65535, and the last row index still fits the 16-bit field. res.truncated reports the cut.
TEST(SpreadsheetFile, MoreThan65535RecordsAreCutWithTheirWarning) {
  TTableModel m({{QStringLiteral("N"), TFieldKind::Integer, {}, 0}});
  for (int i = 0; i < 65537; ++i) m.AppendRow({i});
  TExcelExportResult res;
  const auto recs = Records(ExcelFileBytes(m, nullptr, &res));
  EXPECT_TRUE(res.truncated);
  EXPECT_EQ(res.records, 65535);
  int numbers = 0, lastRow = 0;
  for (const auto& [type, d] : recs)
    if (type == 0x0003) {
      ++numbers;
      lastRow = U16(d, 0);
    }
  EXPECT_EQ(numbers, 65535);
  EXPECT_EQ(lastRow, 65535);
  EXPECT_EQ(ExcelTruncatedMessage(65535), QString::fromUtf8("Es konnten nur die ersten 65535 Datensätze exportiert werden."));
}

// The directory loses its write permission, so the write must fail with EKespError and leave the
// old three bytes in place. As root, permissions are not enforced, so both checks are skipped.
// Write permission is restored before the successful second write, which also lets QTemporaryDir
// remove the directory. Only the target file may remain afterwards.
TEST(SpreadsheetFile, AFailedWriteLeavesTheTargetAsItWas) {
  QTemporaryDir dir;
  const QString target = dir.filePath("alt.xls");
  {
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ALT");
  }
  auto m = test::MixedTable();
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  if (::geteuid() != 0) EXPECT_THROW(WriteExcelFile(target, *m), EKespError);
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QFile f(target);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  if (::geteuid() != 0) EXPECT_EQ(f.readAll(), QByteArray("ALT"));
  f.close();
  EXPECT_EQ(WriteExcelFile(target, *m).records, 3);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

}  // namespace
}  // namespace kesp
