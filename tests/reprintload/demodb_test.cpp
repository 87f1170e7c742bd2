// The demo installation: what --create-demo puts into the databases.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

#include "loadtestutil.h"
#include "printjob/druckjob.h"
#include "render/cache/streamcache.h"
#include "reprint/demo/demodb.h"
#include "reprint/load/documentloader.h"
#include "reprint/load/externalpictures.h"

using namespace kesp;

namespace {

// Returns the first column of the first row as an integer, or -1 when there is no row. A failed
// exec is reported and then also yields -1.
qint64 Scalar(QSqlDatabase db, const QString& sql) {
  QSqlQuery q(db);
  EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
  return q.next() ? q.value(0).toLongLong() : -1;
}

}  // namespace

TEST(DemoDatabases, MasterListsTwoClientsWithTheirDatabases) {
  const TDemoDatabaseInfo& demo = test::SharedDemo();
  EXPECT_TRUE(demo.master.endsWith("/mandanten.gdb"));
  // DemoDatabasesExist is given the directory that holds the master file.
  EXPECT_TRUE(DemoDatabasesExist(QFileInfo(demo.master).path()));
  TFbConnection m;
  m.Open(demo.master, test::EmbeddedParams());
  QSqlQuery q(m.Database());
  ASSERT_TRUE(q.exec("select NUMMER, MANDNAME, PFAD from MANDANTEN order by 1"));
  QStringList pfade;
  while (q.next()) pfade << q.value(2).toString();
  // The PFAD column, in NUMMER order, must equal the client paths the demo reports; the demo also
  // reports 300 and 75 documents for the two clients.
  EXPECT_EQ(pfade, demo.clients);
  EXPECT_EQ(demo.documents, (QList<int>{300, 75}));
}

TEST(DemoDatabases, ClientHoldsVariedDocumentsAddressesAndPictures) {
  const TDemoDatabaseInfo& demo = test::SharedDemo();
  TFbConnection c;
  c.Open(demo.clients[0], test::EmbeddedParams());
  QSqlDatabase db = c.Database();
  EXPECT_EQ(Scalar(db, "select count(*) from DOCUMENTS"), 300);
  EXPECT_GE(Scalar(db, "select count(distinct DBUSER) from DOCUMENTS"), 5);
  EXPECT_GE(Scalar(db, "select count(distinct TYP) from DOCUMENTS"), 6);
  EXPECT_GT(Scalar(db, "select count(*) from DOCUMENTS where TYP < 100"), 0);
  // The left join finds documents whose type has no DOCUMENTTYPES row, so the demo includes
  // unnamed types.
  EXPECT_GT(Scalar(db, "select count(*) from DOCUMENTS D left join DOCUMENTTYPES T on T.INCKEY=D.TYP "
                       "where T.BEZEICHNUNG is null"), 0);
  // Rows with a non-zero ERRORCODE are what later surface as load errors.
  EXPECT_GT(Scalar(db, "select count(*) from DOCUMENTDATA where ERRORCODE <> 0"), 0);
  EXPECT_EQ(Scalar(db, "select count(*) from DOCUMENTDATA where BLOBDATA is null"), 0);
  EXPECT_GT(Scalar(db, "select count(*) from MAND_IMAGES"), 0);
  // two years of dates ending on the chosen day
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec("select min(DATE_CREATE), max(DATE_CREATE) from DOCUMENTS"));
  ASSERT_TRUE(q.next());
  const QDate first = q.value(0).toDateTime().date(), last = q.value(1).toDateTime().date();
  // The dates span at least 600 days and lie between 2023-07-01 and 2025-06-30.
  EXPECT_GE(first.daysTo(last), 600);
  EXPECT_LE(last, QDate(2025, 6, 30));
  EXPECT_GE(first, QDate(2023, 7, 1));
  // German addresses, house numbers with suffixes
  ASSERT_TRUE(q.exec("select E_HAUSNUMMER, E_PLZ, E_ORT from GWA_KUNDEN"));
  int suffixes = 0, rows = 0;
  static const QRegularExpression plz("^\\d{5}$");
  while (q.next()) {
    ++rows;
    // Any house number that is not all digits counts as having a suffix.
    suffixes += !QRegularExpression("^\\d+$").match(q.value(0).toString()).hasMatch();
    EXPECT_TRUE(plz.match(q.value(1).toString()).hasMatch()) << q.value(1).toString().toStdString();
  }
  EXPECT_GT(rows, 100);
  EXPECT_GT(suffixes, 0);
  // The database offers a VAL function that reads leading digits: '12a' gives 12.
  EXPECT_EQ(Scalar(db, "select VAL('12a') from RDB$DATABASE"), 12);
}

// The whole road on the demo database: sorted keys, loading with outside
// pictures from the database, the error list.
TEST(DemoDatabases, LoadsIntoOneJobWithOutsidePicturesAndErrors) {
  const TDemoDatabaseInfo& demo = test::SharedDemo();
  TFbConnection c;
  c.Open(demo.clients[0], test::EmbeddedParams());
  const auto keys = test::AllDocumentKeys(c.Database(), 1);
  ASSERT_EQ(keys.size(), 300u);
  TDruckJob job;
  TCacheList cache;
  TExternalPictureSource pictures(c.Database(), cache);
  // Attaching the source lets the job fetch outside pictures from the database through the cache.
  pictures.Attach(job);
  TJobLoadTarget target(job);
  const TLoadResult r = TDocumentLoader(c.Database(), target).Load(keys);
  EXPECT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
  int failing = 0;
  // DemoErrorCode gives each document index's stored error, so this counts the documents expected
  // to fail.
  for (int i = 0; i < 300; ++i) failing += DemoErrorCode(i) != 0;
  EXPECT_EQ(r.errors.size(), failing);
  EXPECT_GT(failing, 0);
  // Failed documents are left out of the job rather than loaded empty.
  EXPECT_EQ(job.AnzahlDokumente(), 300 - failing);
  EXPECT_TRUE(job.HasExternalGraphics());
  // saving embeds the outside pictures: fetched from the database once each
  TMemoryStream ms;
  job.SaveToStream(ms);
  // The pictures are fetched while saving, not while loading, so requests and cache entries only
  // appear after SaveToStream.
  EXPECT_GT(pictures.DatabaseRequests(), 0);
  EXPECT_GT(cache.Count(), 0);
  // pictures is destroyed before job, in reverse declaration order, so the job's event is cleared
  // first to leave no hook into the destroyed source.
  job.ExternalGrafikEvent = nullptr;
}
