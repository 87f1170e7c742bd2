// nachdruck --tabelle: the program itself on real Firebird databases (embedded
// engine): every output kind, only SELECT statements, read-only transactions.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryDir>

#include "common/appparams.h"
#include "common/cp1252.h"
#include "common/settings.h"
#include "reprint/connection.h"
#include "reprint/dbseed.h"
#include "tables/cli/fbselect.h"
#include "tables/gridexport.h"
#include "tests/reprintdb/fbtestutil.h"

namespace kesp {
namespace {

// Outcome of one program run: the exit code, which is -1 on timeout or abnormal exit, and
// everything written to standard error.
struct TRun {
  int code;
  QString err;
};

// Each test gets a fresh client database and a master database in a temporary folder, with the
// client registered as number 7. The client holds table KUNDEN with three rows, and a procedure
// SCHREIBT that inserts a row with NR 999 and returns one row.
class TableCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.IsValid());
    client = folder.NewClientDb("mandant7.fdb");
    master = folder.NewMasterDb("mandanten.gdb");
    TApplicationParamList args({"prog"}, QString());
    // Settings go to a file in the temporary home, not to the user's own settings.
    TRegistrySettings settings(TRegistrySettings::kDefaultKey, home.filePath("s.ini"));
    {
      TFbConnection m;
      m.Open(master, BuildConnectionParams(args, settings), {}, false);
      InsertMandanten(m.Database(), {{7, QStringLiteral("Sieben"), client}});
    }
    TFbConnection c;
    c.Open(client, BuildConnectionParams(args, settings), {}, false);
    QSqlQuery q(c.Database());
    auto exec = [&](const QString& sql) { ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString(); };
    exec("create table KUNDEN (NR integer, NAME varchar(40), BETRAG numeric(12,2), DATUM date, ZEIT time, "
         "NOTIZ blob sub_type 1, ERFASST timestamp)");
    exec("create procedure SCHREIBT returns (N integer) as begin insert into KUNDEN (NR) values (999); "
         "N = 1; suspend; end");
    ASSERT_TRUE(q.prepare("insert into KUNDEN values (?, ?, ?, ?, ?, ?, ?)"));
    // Row 1 fills every column, and its note holds a semicolon and double quotes to exercise CSV
    // quoting. Row 2 has a negative amount and nulls in the last two columns. Row 3 has only NR.
    const QVariantList rows[] = {
        {1, QString::fromUtf8("Müller"), 1234.5, QDate(2024, 2, 29), QTime(13, 45, 7), QStringLiteral("Notiz;mit \"Zeichen\""),
         QDateTime(QDate(2023, 12, 31), QTime(23, 59, 0))},
        {2, QString::fromUtf8("Größe"), -0.25, QDate(1999, 1, 1), QTime(0, 0, 1), QVariant(), QVariant()},
        {3, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}};
    for (const QVariantList& r : rows) {
      // Values bind by position, one per column of the insert.
      for (int i = 0; i < r.size(); ++i) q.bindValue(i, r[i]);
      ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
  }

  // Runs the real program with --tabelle in front of the given arguments. HOME and XDG_CONFIG_HOME
  // point into the temporary home so its settings stay there, and the offscreen platform lets it
  // start without a display.
  TRun Tabelle(const QStringList& extra) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KESP_BINARY_DIR "/apps/nachdruck/nachdruck"), QStringList{"--tabelle"} + extra);
    // After 120 seconds the run counts as failed, with code -1 and the text "timeout".
    if (!p.waitForFinished(120000)) return {-1, "timeout"};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardError())};
  }

  // Counts the rows SCHREIBT would have written, using the same read-only select path the program
  // uses.
  int Count999() {
    TSelectOptions o;
    o.database = client;
    o.user = "SYSDBA";
    const TSelectResult r = RunReadOnlySelect(o, "select count(*) from KUNDEN where NR = 999");
    return r.model->data(r.model->index(0, 0), Qt::EditRole).toInt();
  }

  test::TTempDbFolder folder;
  QTemporaryDir home;
  QString client, master;
};

// Returns an empty array when the file cannot be opened, so a missing output fails the comparisons
// instead of reading nothing silently.
QByteArray Read(const QString& f) {
  QFile file(f);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(TableCli, WritesEveryOutputKind) {
  const QString sql = "select NR, NAME, BETRAG, DATUM, ZEIT, NOTIZ, ERFASST from KUNDEN order by NR";
  const QString csv = folder.Path("k.csv");
  // The file ending of --out picks the output kind; master and client number are used here instead
  // of --db.
  TRun r = Tabelle({"--master", master, "--client", "7", "--sql", sql, "--out", csv});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // CSV output uses semicolons, a decimal comma, day.month.year dates, CRLF line ends and CP1252.
  // 1234.5 in a numeric(12,2) column prints as "1234,50", nulls stay empty, and the note is quoted
  // because it holds a semicolon, with its inner quotes doubled.
  EXPECT_EQ(Read(csv).toStdString(),
            Utf8ToCp1252("NR;NAME;BETRAG;DATUM;ZEIT;NOTIZ;ERFASST\r\n"
                         "1;Müller;1234,50;29.02.2024;13:45:07;\"Notiz;mit \"\"Zeichen\"\"\";31.12.2023 23:59:00\r\n"
                         "2;Größe;-0,25;01.01.1999;00:00:01;;\r\n"
                         "3;;;;;;\r\n"));
  const QString txt = folder.Path("k.txt");
  // With one column the separator "|" never appears, and "Müller" needs no delimiter, so the .txt
  // output is just the caption and the name.
  r = Tabelle({"--db", client, "--sql", "select NAME from KUNDEN where NR = 1", "--out", txt, "--trenner", "|",
               "--begrenzer", "'"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(Read(txt).toStdString(), Utf8ToCp1252("NAME\r\nMüller\r\n"));

  const QString xls = folder.Path("k.xls");
  r = Tabelle({"--db", client, "--sql", sql, "--out", xls});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // Only the first four bytes of the spreadsheet file are checked.
  EXPECT_TRUE(Read(xls).startsWith(QByteArray("\x09\x08\x06\x00", 4)));

  const QString bwa = folder.Path("k.bwa");
  r = Tabelle({"--db", client, "--sql", sql, "--titel", "Kunden", "--out", bwa});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QByteArray job = Read(bwa);
  // The print job is only checked for a plausible size.
  EXPECT_GT(job.size(), 100);
  const QString pdf = folder.Path("k.pdf");
  r = Tabelle({"--db", client, "--sql", sql, "--titel", "Kunden", "--out", pdf, "--hochformat"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(Read(pdf).startsWith("%PDF"));
  // no temporary files left next to the targets
  for (const QString& f : QDir(folder.Path("")).entryList(QDir::Files | QDir::Hidden))
    EXPECT_FALSE(f.startsWith('.')) << f.toStdString();
}

TEST_F(TableCli, OnlySelectStatementsRunAndNothingIsWritten) {
  const QString out = folder.Path("x.csv");
  // Statements refused before running: writes, a procedure call, a parameter marker, two
  // statements in one, and a write that mentions select only inside a comment.
  const QStringList refused = {
      "update KUNDEN set NAME = 'x'",
      "delete from KUNDEN",
      "execute procedure SCHREIBT",
      "insert into KUNDEN (NR) values (999)",
      "drop table KUNDEN",
      "select * from KUNDEN where NR = ?",
      "select * from KUNDEN; delete from KUNDEN",
      "/* select */ delete from KUNDEN",
  };
  // Each refused statement must exit non-zero and leave no output file behind.
  for (const QString& sql : refused) {
    const TRun r = Tabelle({"--db", client, "--sql", sql, "--out", out});
    EXPECT_NE(r.code, 0) << sql.toStdString();
    EXPECT_FALSE(QFile::exists(out)) << sql.toStdString();
  }
  // A SELECT on a procedure that writes fails in the read-only transaction.
  const TRun r = Tabelle({"--db", client, "--sql", "select N from SCHREIBT", "--out", out});
  EXPECT_EQ(r.code, 2) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(out));
  EXPECT_EQ(Count999(), 0);
  // and the rows are all still there
  const TRun ok = Tabelle({"--db", client, "--sql", "select count(*) from KUNDEN", "--out", out});
  ASSERT_EQ(ok.code, 0) << ok.err.toStdString();
  // All three rows still being there shows that none of the refused statements reached the data.
  EXPECT_EQ(Read(out).toStdString(), "COUNT\r\n3\r\n");
}

TEST_F(TableCli, WrongCallsAndMissingDatabasesGiveGermanErrors) {
  struct Case {
    QStringList args;
    int code;
    const char* text;
  };
  // Code 1 marks wrong arguments, found before any connection is made, and code 2 marks failures
  // at the database. The texts are matched as substrings of standard error.
  const std::vector<Case> cases = {
      {{"--db", "x", "--out", "a.csv"}, 1, "Die Angabe --sql fehlt."},
      {{"--db", "x", "--sql", "select 1 from RDB$DATABASE"}, 1, "Die Angabe --out fehlt."},
      {{"--sql", "select 1 from RDB$DATABASE", "--out", "a.csv"}, 1, "Genau eine der Angaben --client oder --db"},
      {{"--db", "x", "--sql", "select 1 from RDB$DATABASE", "--out", "a.doc"}, 1, "Unbekannte Dateiendung"},
      {{"--db", "x", "--sql", "select 1 from RDB$DATABASE", "--out", "a.csv", "--trenner", "ab"}, 1, "--trenner"},
      {{"--master", "M", "--client", "x7", "--sql", "select 1 from RDB$DATABASE", "--out", "a.csv"}, 1, "Ungültige Mandantennummer"},
      {{"--db", "/nirgends/da.fdb", "--sql", "select 1 from RDB$DATABASE", "--out", "a.csv"}, 2, "Keine Verbindung zur Datenbank"},
  };
  for (const Case& c : cases) {
    const TRun r = Tabelle(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.text))) << r.err.toStdString();
  }
  // The master exists but knows only client 7, so client 8 fails with code 2.
  const TRun unknownClient = Tabelle({"--master", master, "--client", "8", "--sql", "select 1 from RDB$DATABASE",
                                     "--out", folder.Path("a.csv")});
  EXPECT_EQ(unknownClient.code, 2);
  EXPECT_TRUE(unknownClient.err.contains("Mandant 8 gibt es")) << unknownClient.err.toStdString();
}

TEST_F(TableCli, RowsAndBytesStayBounded) {
  TSelectOptions o;
  o.database = client;
  o.user = "SYSDBA";
  // maxRows 2 keeps two of the three rows and sets more.
  o.maxRows = 2;
  const TSelectResult r = RunReadOnlySelect(o, "select NR, NAME from KUNDEN order by NR");
  EXPECT_EQ(r.model->rowCount(), 2);
  EXPECT_TRUE(r.more);
  o.maxRows = 1000;
  // 40 bytes are too few for the three rows with their notes, so RunReadOnlySelect throws. The
  // limit is shown in whole megabytes, so 40 bytes reads as 0 MB.
  o.maxBytes = 40;
  try {
    RunReadOnlySelect(o, "select NR, NAME, NOTIZ from KUNDEN order by NR");
    FAIL();
  } catch (const ESelectError& e) {
    EXPECT_STREQ(e.what(), "Die Abfrage liefert mehr als 0 MB Daten.");
  }
}

TEST_F(TableCli, LazyQueryModelsAreExportedWhole) {
  TApplicationParamList args({"prog"}, QString());
  TRegistrySettings settings(TRegistrySettings::kDefaultKey, home.filePath("s.ini"));
  TFbConnection c;
  c.Open(client, BuildConnectionParams(args, settings), {}, true);
  {
    QSqlQuery q(c.Database());
    ASSERT_TRUE(q.prepare("insert into KUNDEN (NR, NAME) values (?, ?)"));
    // 600 rows, NR 100 to 699, on top of the three from SetUp give 603 rows.
    for (int i = 100; i < 700; ++i) {
      q.bindValue(0, i);
      q.bindValue(1, QString::fromUtf8("Kunde ä%1").arg(i));
      ASSERT_TRUE(q.exec());
    }
  }
  QSqlQueryModel model;
  model.setQuery("select NR, NAME from KUNDEN order by NR", c.Database());
  // QSqlQueryModel fetches rows in portions, so fewer than all 603 are loaded before exporting.
  ASSERT_LT(model.rowCount(), 603);  // fetched in portions
  // 603 rows plus the caption row give 604 entries, showing that the copy fetches the rest of the
  // model.
  EXPECT_EQ(CopyDataStringlist(model).size(), 604);
  TExcelExportResult r;
  ExcelFileBytes(model, nullptr, &r);
  EXPECT_EQ(r.records, 603);
  // With default options, fields are split by a tab and rows end in CRLF, as the searched line
  // shows; the 604 newlines again count the caption and all rows.
  const std::string csv = DelimitedBytes(model, nullptr, TDelimitedOptions{});
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 604);
  EXPECT_NE(csv.find(Utf8ToCp1252("699\tKunde ä699\r\n")), std::string::npos);
}

}  // namespace
}  // namespace kesp
