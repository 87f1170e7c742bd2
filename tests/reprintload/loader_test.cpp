// Loading the documents of the key query into one job: order, the error
// list, parking in a temporary print file and loading it back.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <numeric>

#include "loadtestutil.h"
#include "common/errors.h"
#include "printjob/druckjob.h"
#include "printjob/streams.h"
#include "reprint/load/documentloader.h"
#include "reprint/reprintquery.h"

using namespace kesp;

namespace {

// Records what the window would show.
struct TRecordingHost : TLoadHost {
  QStringList status;
  int max = -1;
  int position = -1;
  int events = 0;
  void SetStatusText(const QString& t) override { status << t; }
  void SetProgressMax(int m) override { max = m; }
  void SetProgress(int p) override { position = p; }
  void ProcessEvents() override { ++events; }
};

std::vector<qint32> Range(int from, int to) {
  std::vector<qint32> v(static_cast<size_t>(to - from + 1));
  std::iota(v.begin(), v.end(), from);
  return v;
}

std::vector<int> Ints(const std::vector<qint32>& v) { return {v.begin(), v.end()}; }

TLoadOptions ParkAlways() {
  TLoadOptions o;
  o.parkGrowthMB = 0;  // every 50 documents
  return o;
}

}  // namespace

TEST(LoadTexts, StatusAndErrorMessage) {
  EXPECT_EQ(LoadingStatusText(1234, 25000), QStringLiteral("Lade Dokument 1.234 von 25.000   (4,9 %)"));
  EXPECT_EQ(ErrorListMessage({"Fehler 3 bei Dokument 7", "Fehler 17 bei Dokument 9"}),
            QStringLiteral("2 Fehler aufgetreten!\rFehler 3 bei Dokument 7\rFehler 17 bei Dokument 9"));
}

TEST(DocumentLoader, SortedKeysLoadInQueryOrderWithoutParking) {
  test::TKeyedDb db;
  db.Create(60);
  TReprintQuery q;
  q.BuildSqlDate(TDateKind::DocumentDate, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC),
                 QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC));
  // Order 0 sorts by the house number: 1, 2, ..., 60 as numbers.
  const std::vector<qint32> keys = q.DocumentKeys(db.connection.Database(), 0, -1);
  ASSERT_EQ(Ints(keys), Ints(Range(1, 60)));

  TDruckJob job;
  TJobLoadTarget target(job);
  TRecordingHost host;
  TDocumentLoader loader(db.connection.Database(), target, &host);
  const TLoadResult r = loader.Load({keys.rbegin(), keys.rend()});  // any order is kept
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.loaded, 60);
  EXPECT_EQ(r.parkings, 0);
  EXPECT_TRUE(r.tempFile.isEmpty());
  const std::vector<qint32> reversed(keys.rbegin(), keys.rend());
  EXPECT_EQ(test::DocumentKeys(job), Ints(reversed));
  EXPECT_EQ(job.Seite(), 1);
  EXPECT_EQ(host.max, 60);
  EXPECT_EQ(host.position, 60);
  EXPECT_EQ(host.events, 3);  // every 20 documents
  EXPECT_EQ(host.status.front(), QStringLiteral("Druckdatei vorbereiten"));
  EXPECT_TRUE(host.status.contains(QStringLiteral("Lade Dokument 60 von 60   (100,0 %)")));
  EXPECT_EQ(host.status.back(), QString());
}

TEST(DocumentLoader, ErrorCodesAreSkippedAndListed) {
  test::TKeyedDb db;
  db.Create(5, {{2, 17}, {4, 3}});
  TDruckJob job;
  TJobLoadTarget target(job);
  const TLoadResult r = TDocumentLoader(db.connection.Database(), target).Load(Range(1, 5));
  EXPECT_EQ(test::DocumentKeys(job), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(r.errors, QStringList({"Fehler 17 bei Dokument 2", "Fehler 3 bei Dokument 4"}));
  EXPECT_TRUE(r.failure.isEmpty());
}

TEST(DocumentLoader, EveryDocumentFailingLeavesTheJobEmpty) {
  test::TKeyedDb db;
  db.Create(3, {{1, 5}, {2, 6}, {3, 7}});
  TDruckJob job;
  TJobLoadTarget target(job);
  const TLoadResult r = TDocumentLoader(db.connection.Database(), target).Load(Range(1, 3));
  EXPECT_EQ(job.Count(), 0);
  EXPECT_TRUE(ErrorListMessage(r.errors).startsWith(QStringLiteral("3 Fehler aufgetreten!\r")));
}

TEST(DocumentLoader, EmptyResultLoadsNothing) {
  test::TKeyedDb db;
  db.Create(2);
  TDruckJob job;
  job.LoadFromStream(std::make_unique<TMemoryStream>(test::KeyedDocument(99).toStdString()), false);
  TJobLoadTarget target(job);
  TRecordingHost host;
  const TLoadResult r = TDocumentLoader(db.connection.Database(), target, &host).Load({});
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(job.Count(), 0);  // the previous job is gone
  EXPECT_EQ(host.max, 0);
}

// Parking thresholds lowered: the job goes to the temporary file every 50
// documents and comes back whole and in order.
TEST(DocumentLoader, ParkingAndLoadingBackCases) {
  struct Case {
    int documents;
    int parkings;
  };
  for (const Case c : {Case{120, 2}, Case{100, 2}, Case{49, 0}, Case{50, 1}}) {
    SCOPED_TRACE(c.documents);
    test::TKeyedDb db;
    db.Create(c.documents);
    TDruckJob job;
    TJobLoadTarget target(job);
    TRecordingHost host;
    const TLoadResult r = TDocumentLoader(db.connection.Database(), target, &host, ParkAlways()).Load(Range(1, c.documents));
    EXPECT_TRUE(r.Ok()) << r.failure.toStdString();
    EXPECT_EQ(r.parkings, c.parkings);
    EXPECT_EQ(test::DocumentKeys(job), Ints(Range(1, c.documents)));
    if (c.parkings > 0) {
      EXPECT_TRUE(r.tempFile.endsWith(QLatin1String(".bwa")));
      EXPECT_FALSE(QFileInfo::exists(r.tempFile)) << "temporary print file left behind";
      EXPECT_TRUE(host.status.contains(QStringLiteral("temporäre Druckdatei laden...")));
      EXPECT_TRUE(host.status.contains(QStringLiteral("Druckdatei temporär zwischenspeichern... (%1)").arg(r.tempFile)));
    } else {
      EXPECT_TRUE(r.tempFile.isEmpty());
    }
  }
}

// The working set is checked from the 50th document on; growth is counted
// in whole megabytes: 511.99 MB more is not enough, 512 is.
TEST(DocumentLoader, MemoryGrowthDecidesAboutParking) {
  test::TKeyedDb db;
  db.Create(150);
  TLoadOptions o;
  int calls = 0;  // call 1 is the start, call k (k >= 2) follows document 48 + k
  o.memoryMB = [&] {
    ++calls;
    if (calls == 1) return 1000.0;
    return calls < 30 ? 1511.99 : 1512.0;
  };
  TDruckJob job;
  TJobLoadTarget target(job);
  const TLoadResult r = TDocumentLoader(db.connection.Database(), target, nullptr, o).Load(Range(1, 150));
  EXPECT_EQ(r.parkings, 2);  // after documents 78 and 128
  EXPECT_EQ(calls, 1 + (78 - 49) + 1);
  EXPECT_EQ(test::DocumentKeys(job), Ints(Range(1, 150)));
}

// A document that cannot be read stops the loop; everything loaded until
// then, parked or not, stays in the job and the temporary file is removed.
TEST(DocumentLoader, DamagedDocumentStopsButKeepsWhatWasLoaded) {
  test::TKeyedDb db;
  db.Create(80, {}, {{75, QByteArray("not a print file at all", 22)}});
  TDruckJob job;
  TJobLoadTarget target(job);
  const TLoadResult r = TDocumentLoader(db.connection.Database(), target, nullptr, ParkAlways()).Load(Range(1, 80));
  EXPECT_FALSE(r.failure.isEmpty());
  EXPECT_EQ(r.parkings, 1);
  EXPECT_EQ(test::DocumentKeys(job), Ints(Range(1, 74)));
  EXPECT_FALSE(QFileInfo::exists(r.tempFile));
}

TEST(DocumentLoader, EmptyPrintFileIsListedNotLoaded) {
  test::TKeyedDb db;
  db.Create(3, {}, {{2, QByteArray()}});
  TDruckJob job;
  TJobLoadTarget target(job);
  const TLoadResult r = TDocumentLoader(db.connection.Database(), target).Load(Range(1, 3));
  EXPECT_EQ(test::DocumentKeys(job), (std::vector<int>{1, 3}));
  EXPECT_EQ(r.errors, QStringList({"Dokument 2 enthält keine Druckdatei"}));
}

// The failure names the documents that are not in the job.
TEST(DocumentLoader, AFailureSaysWhichDocumentsAreMissing) {
  test::TKeyedDb db;
  db.Create(10, {}, {{7, QByteArray("not a print file at all", 22)}});
  TDruckJob job;
  TJobLoadTarget target(job);
  const TLoadResult r = TDocumentLoader(db.connection.Database(), target).Load(Range(1, 10));
  EXPECT_EQ(test::DocumentKeys(job), Ints(Range(1, 6)));  // nothing of document 7 stays
  EXPECT_TRUE(r.failure.contains(QStringLiteral("Nicht geladen: Dokument 7 bis 10 von 10."))) << r.failure.toStdString();
}

// Joining the documents since the last parking to the parked ones fails
// (a full disk): the parked documents are not deleted, and the message says
// which documents are missing and where they are.
TEST(DocumentLoader, AFailedParkingAppendKeepsTheParkedDocuments) {
  struct TFailingAppend : TJobLoadTarget {
    using TJobLoadTarget::TJobLoadTarget;
    int appends = 0;
    void AppendToFile(const std::string& fileName) override {
      if (++appends == 2) throw EWriteError("Auf dem Datenträger ist nicht genug Speicherplatz frei.");
      TJobLoadTarget::AppendToFile(fileName);
    }
  };
  test::TKeyedDb db;
  db.Create(120);
  TDruckJob job;
  TFailingAppend target(job);
  const TLoadResult r = TDocumentLoader(db.connection.Database(), target, nullptr, ParkAlways()).Load(Range(1, 120));
  ASSERT_EQ(r.parkings, 2);  // after documents 50 and 100; the append at the end fails
  EXPECT_EQ(test::DocumentKeys(job), Ints(Range(101, 120)));
  EXPECT_TRUE(r.keepTempFile);
  ASSERT_TRUE(QFileInfo::exists(r.tempFile));
  EXPECT_EQ(QFileInfo(r.tempFile).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  EXPECT_TRUE(r.failure.contains(QStringLiteral("nicht genug Speicherplatz"))) << r.failure.toStdString();
  EXPECT_TRUE(r.failure.contains(QStringLiteral("Die Dokumente 1 bis 100 fehlen im Druckjob"))) << r.failure.toStdString();
  EXPECT_TRUE(r.failure.contains(r.tempFile)) << r.failure.toStdString();
  TDruckJob parked;
  parked.LoadFromStream(std::make_unique<TFileStream>(r.tempFile.toStdString(), TFileMode::OpenRead), false);
  EXPECT_EQ(test::DocumentKeys(parked), Ints(Range(1, 100)));
  QFile::remove(r.tempFile);
}

// "Abbrechen": the loader stops before the next document and says what is missing.
TEST(DocumentLoader, AStopRequestEndsTheLoadWithWhatWasLoaded) {
  struct TStoppingHost : TLoadHost {
    int asked = 0;
    bool StopRequested() override { return ++asked > 5; }
  };
  test::TKeyedDb db;
  db.Create(12);
  TDruckJob job;
  TJobLoadTarget target(job);
  TStoppingHost host;
  const TLoadResult r = TDocumentLoader(db.connection.Database(), target, &host).Load(Range(1, 12));
  EXPECT_EQ(test::DocumentKeys(job), Ints(Range(1, 5)));
  EXPECT_TRUE(r.failure.startsWith(QStringLiteral("Das Laden wurde abgebrochen."))) << r.failure.toStdString();
  EXPECT_TRUE(r.failure.contains(QStringLiteral("Dokument 6 bis 12"))) << r.failure.toStdString();
}

// "Abbrechen" while one large document is read: the stop reaches into that
// document (asked between its pages, not only after it), which then leaves
// the job as a whole; the documents before it stay, the rest are named.
TEST(DocumentLoader, AStopRequestReachesIntoALargeDocument) {
  constexpr int kLargePages = 4000;
  struct TStopInside : TLoadHost {
    TDruckJob* job = nullptr;
    int pagesBefore = 0;    // documents 1 to 3
    int pagesAtStop = -1;   // job pages when the stop was first answered
    int askedAfterStop = 0;
    void ProcessEvents() override {}
    bool StopRequested() override {
      if (pagesAtStop >= 0) {
        ++askedAfterStop;
        return true;
      }
      if (job->Count() <= pagesBefore) return false;
      pagesAtStop = job->Count();
      return true;
    }
  };
  test::TKeyedDb db;
  db.Create(6, {}, {{4, test::KeyedDocument(4, kLargePages)}});
  for (const int fetchAhead : {0, 16}) {
    SCOPED_TRACE(fetchAhead);
    TDruckJob job;
    TJobLoadTarget target(job);
    TStopInside host;
    host.job = &job;
    host.pagesBefore = 2 + 3 + 1;  // KeyedDocument(k, 1 + k % 3)
    TLoadOptions o;
    o.fetchAhead = fetchAhead;
    o.insideDocumentMs = 0;  // look at every check point
    const TLoadResult r = TDocumentLoader(db.connection.Database(), target, &host, o).Load(Range(1, 6));
    EXPECT_GT(host.pagesAtStop, host.pagesBefore);
    EXPECT_LT(host.pagesAtStop, host.pagesBefore + kLargePages / 2);  // well inside the document
    EXPECT_EQ(host.askedAfterStop, 0);  // the reading ended at the next check point
    EXPECT_EQ(test::DocumentKeys(job), Ints(Range(1, 3)));
    EXPECT_EQ(job.Count(), host.pagesBefore);
    EXPECT_EQ(r.loaded, 3);
    EXPECT_FALSE(r.stopped);
    EXPECT_TRUE(r.failure.startsWith(QStringLiteral("Das Laden wurde abgebrochen."))) << r.failure.toStdString();
    EXPECT_TRUE(r.failure.contains(QStringLiteral("Nicht geladen: Dokument 4 bis 6 von 6."))) << r.failure.toStdString();
    // the job is whole: it saves and loads back with the three documents
    TMemoryStream ms;
    job.SaveToStream(ms);
    TDruckJob back;
    back.LoadFromStream(std::make_unique<TMemoryStream>(ms.View()), false);
    EXPECT_EQ(test::DocumentKeys(back), Ints(Range(1, 3)));
  }
}
