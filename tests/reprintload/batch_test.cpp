// nachdruck --batch: options (a fixed contract) and runs on the demo database.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "loadtestutil.h"
#include "printjob/druckjob.h"
#include "reprint/demo/demodb.h"
#include "reprint/load/batchmode.h"

using namespace kesp;

namespace {

// Holds every option the parser requires, each followed by its value, so single cases can drop or
// add one.
QStringList Base() {
  return {"--batch", "--client", "1", "--date-kind", "document", "--from", "2024-01-01",
          "--to", "2024-12-31", "--order", "0", "--out", "x.bwa"};
}

// Removes the option and the value after it; the second removeAt hits the same index because the
// value has shifted into it.
QStringList Without(QStringList args, const QString& option) {
  const int i = args.indexOf(option);
  args.removeAt(i);
  args.removeAt(i);
  return args;
}

}  // namespace

// Without a time, the second argument chooses midnight or 23:59:59; an explicit time is kept. All
// results are UTC. An impossible date, a German order, missing zero padding, hour 25, a space
// instead of T and an empty string all give an invalid QDateTime.
TEST(BatchOptions, Dates) {
  EXPECT_EQ(ParseBatchDate("2024-02-29", false), QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC));
  EXPECT_EQ(ParseBatchDate("2024-02-29", true), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC));
  EXPECT_EQ(ParseBatchDate("2024-02-29T08:15:30", true), QDateTime(QDate(2024, 2, 29), QTime(8, 15, 30), Qt::UTC));
  for (const char* bad : {"2023-02-29", "29.02.2024", "2024-1-1", "2024-01-01T25:00:00", "2024-01-01 08:00:00", ""})
    EXPECT_FALSE(ParseBatchDate(bad, false).isValid()) << bad;
}

// List options split on commas and keep apostrophes. Slash-prefixed start parameters are collected
// into startParams rather than refused.
TEST(BatchOptions, ValidListsAndDefaults) {
  QString error;
  auto o = ParseBatchOptions(Base() + QStringList{"--users", "WEBER,O'Brien", "--types", "100,90", "--job-size",
                                                  "5000", "--slice", "2", "--pdf", "x.pdf", "--master",
                                                  "localhost:/db/mandanten.gdb", "/PASSWORD:Geheim"},
                             error);
  ASSERT_TRUE(o) << error.toStdString();
  EXPECT_EQ(o->master, "localhost:/db/mandanten.gdb");
  EXPECT_EQ(o->client, 1);
  EXPECT_EQ(o->dateKind, TDateKind::DocumentDate);
  EXPECT_EQ(*o->users, QStringList({"WEBER", "O'Brien"}));
  EXPECT_EQ(*o->types, (QList<qint32>{100, 90}));
  EXPECT_EQ(*o->jobSize, 5000);
  EXPECT_EQ(o->slice, 2);
  EXPECT_EQ(o->pdf, "x.pdf");
  EXPECT_EQ(o->startParams, QStringList({"/PASSWORD:Geheim"}));
  // Without the optional options, the optional fields stay empty, slice is 0 and master is empty.
  o = ParseBatchOptions(Base(), error);
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->users);
  EXPECT_FALSE(o->types);
  EXPECT_FALSE(o->jobSize);
  EXPECT_EQ(o->slice, 0);
  EXPECT_TRUE(o->master.isEmpty());
}

// Each case either lacks a required option or appends a value the parser must refuse; an explicit
// slice or job size of 0 is refused although 0 is the unset slice.
TEST(BatchOptions, BadOptionsAreRefusedWithAGermanMessage) {
  const std::vector<QStringList> cases = {
      Without(Base(), "--client"),
      Without(Base(), "--out"),
      Without(Base(), "--order"),
      Base() + QStringList{"--order", "2"},
      Base() + QStringList{"--date-kind", "printed"},
      Base() + QStringList{"--client", "eins"},
      Base() + QStringList{"--types", "100,abc"},
      Base() + QStringList{"--job-size", "0"},
      Base() + QStringList{"--slice", "0"},
      Base() + QStringList{"--from", "2024-13-01"},
      Base() + QStringList{"--unknown", "1"},
  };
  for (const QStringList& args : cases) {
    QString error;
    EXPECT_FALSE(ParseBatchOptions(args, error)) << args.join(' ').toStdString();
    EXPECT_FALSE(error.isEmpty());
  }
}

// Each Run clears lines first, so the checks see only that run's output. It returns -1 when
// parsing fails, which matches no batch result code.
class BatchRun : public ::testing::Test {
 protected:
  int Run(QStringList args) {
    lines.clear();
    QString error;
    auto o = ParseBatchOptions(args, error);
    EXPECT_TRUE(o) << error.toStdString();
    if (!o) return -1;
    return RunBatch(*o, dir.filePath("nachdruck"), [this](const QString& l) { lines << l; });
  }
  QStringList Demo(const QString& out) {
    return {"--batch", "--master", test::SharedDemo().master, "--client", "1", "--date-kind", "document",
            "--from", "2023-01-01", "--to", "2025-06-30", "--order", "0", "--out", dir.filePath(out)};
  }
  // Returns -1 when the file cannot be loaded, so a missing output is told apart from an empty
  // job, which gives 0.
  static int Documents(const QString& file) {
    TDruckJob job;
    if (!job.LoadFromFile(file.toStdString())) return -1;
    return job.AnzahlDokumente();
  }
  QTemporaryDir dir;
  QStringList lines;
};

TEST_F(BatchRun, WholeDemoClientWithPdfAndErrorList) {
  const int rc = Run(Demo("all.bwa") + QStringList{"--pdf", dir.filePath("all.pdf")});
  // Of the 300 demo documents, 2 fail. The run still writes the job with 298 documents but reports
  // kBatchDocumentErrors.
  EXPECT_EQ(rc, kBatchDocumentErrors) << lines.join('\n').toStdString();
  EXPECT_EQ(Documents(dir.filePath("all.bwa")), 298);
  EXPECT_GT(QFileInfo(dir.filePath("all.pdf")).size(), 10000);
  EXPECT_TRUE(lines.contains("2 Fehler aufgetreten!"));
  EXPECT_TRUE(lines.contains("Fehler 3 bei Dokument 78"));
}

TEST_F(BatchRun, SlicesUsersTypesAndParking) {
  // 300 documents in jobs of 100: three slices; the two failing documents
  // (78 and 227) fall into some of them.
  int total = 0, failed = 0;
  for (const char* k : {"1", "2", "3"}) {
    const QString out = QStringLiteral("slice%1.bwa").arg(k);
    const int rc = Run(Demo(out) + QStringList{"--job-size", "100", "--slice", k});
    ASSERT_TRUE(rc == kBatchOk || rc == kBatchDocumentErrors) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("Teil %1 von 3").arg(k)));
    total += Documents(dir.filePath(out));
    // Counts the slices that met at least one failing document.
    failed += rc == kBatchDocumentErrors;
  }
  // Together the three slices hold exactly the 298 loadable documents, none lost and none doubled.
  EXPECT_EQ(total, 298);
  EXPECT_GE(failed, 1);
  // With 300 documents in jobs of 100 there are only three slices; asking for a fourth is bad
  // input and writes no file.
  EXPECT_EQ(Run(Demo("slice4.bwa") + QStringList{"--job-size", "100", "--slice", "4"}), kBatchBadInput);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("slice4.bwa")));

  // parked every 50 documents, the same job comes back
  EXPECT_EQ(Run(Demo("parked.bwa") + QStringList{"--park-mb", "0"}), kBatchDocumentErrors);
  // A parking limit of 0 forces the job out to a temporary file, and the log shows it being loaded
  // back; the result is the same 298 documents.
  EXPECT_TRUE(lines.join('\n').contains("temporäre Druckdatei laden..."));
  EXPECT_EQ(Documents(dir.filePath("parked.bwa")), 298);

  // users and types: exactly the given ones
  EXPECT_EQ(Run(Demo("nobody.bwa") + QStringList{"--users", "NIEMAND"}), kBatchOk);
  // A user with no documents still counts as success and writes a job file, since the count is 0
  // rather than -1.
  EXPECT_EQ(Documents(dir.filePath("nobody.bwa")), 0);
  // The return code is not checked here; only the document count is bounded.
  Run(Demo("notes.bwa") + QStringList{"--types", "90"});  // internal notes, never listed in the wizard
  const int notes = Documents(dir.filePath("notes.bwa"));
  EXPECT_GT(notes, 0);
  EXPECT_LT(notes, 60);
  Run(Demo("weber.bwa") + QStringList{"--users", "WEBER,O'Brien", "--types", "100,101"});
  const int weber = Documents(dir.filePath("weber.bwa"));
  EXPECT_GT(weber, 0);
  EXPECT_LT(weber, 100);
}

TEST_F(BatchRun, UnreachableDatabaseOrUnknownClient) {
  QStringList bad = Demo("x.bwa");
  // The master path points into a directory that does not exist.
  bad[bad.indexOf("--master") + 1] = dir.filePath("missing/mandanten.gdb");
  EXPECT_EQ(Run(bad), kBatchBadInput);
  EXPECT_FALSE(lines.isEmpty());
  QStringList unknown = Demo("y.bwa");
  unknown[unknown.indexOf("--client") + 1] = "99";
  EXPECT_EQ(Run(unknown), kBatchBadInput);
  // The refusal message names the unknown client number.
  EXPECT_TRUE(lines.join('\n').contains("Mandant 99"));
  for (const QString& l : lines) EXPECT_FALSE(l.contains("pelic"));
}
