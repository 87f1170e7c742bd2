// The spreadsheet files we write, read back by LibreOffice Calc (headless,
// all files in one soffice call): umlauts, integers, decimals with their
// formats, dates and times, empty values, a cut text, more than 100 columns,
// 65,535 rows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tables/gridexport.h"
#include "testmodel.h"

namespace kesp {
namespace {

// Rows of a CSV file (comma, double quote; quoted fields may hold line breaks).
std::vector<QStringList> CsvRows(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QString all = QString::fromUtf8(f.readAll());
  std::vector<QStringList> rows;
  QStringList row;
  QString cell;
  bool quoted = false;
  for (qsizetype i = 0; i < all.size(); ++i) {
    const QChar c = all[i];
    if (quoted) {
      if (c == QLatin1Char('"') && i + 1 < all.size() && all[i + 1] == QLatin1Char('"')) {
        cell += c;
        ++i;
      } else if (c == QLatin1Char('"')) {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == QLatin1Char('"')) {
      quoted = true;
    } else if (c == QLatin1Char(',')) {
      row << cell;
      cell.clear();
    } else if (c == QLatin1Char('\n')) {
      row << cell;
      cell.clear();
      rows.push_back(row);
      row.clear();
    } else if (c != QLatin1Char('\r')) {
      cell += c;
    }
  }
  if (!cell.isEmpty() || !row.isEmpty()) {
    row << cell;
    rows.push_back(row);
  }
  return rows;
}

TEST(LibreOffice, ReadsOurSpreadsheetFiles) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice (libreoffice-calc-nogui) is not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());

  // 1: mixed values
  auto mixed = test::MixedTable();
  ASSERT_EQ(WriteExcelFile(dir.filePath("gemischt.xls"), *mixed).records, 3);
  // 2: a long text and 120 columns
  std::vector<TTableColumn> cols;
  for (int i = 0; i < 120; ++i) cols.push_back({QStringLiteral("S%1").arg(i + 1), TFieldKind::String, {}, 0});
  TTableModel wide(cols);
  std::vector<QVariant> row(120);
  QString longText;
  for (int i = 0; i < 300; ++i) longText += QChar(QLatin1Char('a' + i % 26));
  row[0] = longText;
  row[119] = QStringLiteral("letzte");
  wide.AppendRow(row);
  WriteExcelFile(dir.filePath("breit.xls"), wide);
  // 3: 65,536 records: 65,535 written
  TTableModel many({{QStringLiteral("Nr"), TFieldKind::Integer, {}, 0}, {QStringLiteral("Text"), TFieldKind::String, {}, 0}});
  for (int i = 1; i <= 65536; ++i) many.AppendRow({i, i % 1000 == 0 ? QVariant(QStringLiteral("Tausend ä")) : QVariant()});
  const TExcelExportResult r = WriteExcelFile(dir.filePath("viele.xls"), many);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.records, 65535);

  QProcess p;
  p.setWorkingDirectory(dir.path());
  // its own profile: parallel runs do not meet
  p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath("profil"), "--headless",
                    "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", dir.filePath("csv"),
                    dir.filePath("gemischt.xls"), dir.filePath("breit.xls"), dir.filePath("viele.xls")});
  ASSERT_TRUE(p.waitForFinished(240000)) << "soffice did not finish";
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

  // Numbers arrive as values (LibreOffice shows them in its general format:
  // its import of this format takes the values and not their number formats).
  const auto m = CsvRows(dir.filePath("csv/gemischt.csv"));
  // (the last row holds only empty values: no cells, so it ends the sheet)
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].join('|'), QStringLiteral("Name|Anzahl|Betrag|Datum|Zeit|Bemerkung|Erfasst"));
  EXPECT_EQ(m[1].join('|'), QString::fromUtf8("Müller & Söhne|42|1234.5|29.02.2024|13:45:07|Zeile 1\nZeile ´2´|31.12.2023 23:59:00"));
  EXPECT_EQ(m[2].join('|'), QString::fromUtf8("Größe; Maß|-7|-0.25|01.01.1999|00:00:01|a\tb|"));

  const auto w = CsvRows(dir.filePath("csv/breit.csv"));
  ASSERT_EQ(w.size(), 2u);
  ASSERT_EQ(w[0].size(), 120);
  EXPECT_EQ(w[0][119], QStringLiteral("S120"));
  ASSERT_EQ(w[1].size(), 120);
  EXPECT_EQ(w[1][0], longText.left(247));
  EXPECT_EQ(w[1][119], QStringLiteral("letzte"));

  const auto v = CsvRows(dir.filePath("csv/viele.csv"));
  ASSERT_EQ(v.size(), 65536u);
  EXPECT_EQ(v[1].join('|'), QStringLiteral("1|"));
  EXPECT_EQ(v[1000].join('|'), QString::fromUtf8("1000|Tausend ä"));
  EXPECT_EQ(v[65535].join('|'), QStringLiteral("65535|"));
}

}  // namespace
}  // namespace kesp
