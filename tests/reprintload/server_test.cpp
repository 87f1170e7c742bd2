// Loading through the Firebird server on localhost (scripts/services starts it).
#include <gtest/gtest.h>

#include "loadtestutil.h"
#include "printjob/druckjob.h"
#include "reprint/dbcreate.h"
#include "reprint/load/documentloader.h"
#include "reprint/reprintquery.h"

using namespace kesp;

TEST(FirebirdServerLoading, DocumentsThroughLocalhost) {
  if (!test::ServerReachable())
    GTEST_SKIP() << "no Firebird server listens on localhost:3050 (scripts/services starts one as root)";
  const QString password = test::ServerPassword();
  ASSERT_FALSE(password.isEmpty()) << "the server runs, but its SYSDBA password is unknown: run as root or set "
                                      "KESP_FB_PASSWORD";
  test::TKeyedDb db;
  db.Create(70, {{5, 9}});
  db.connection.Close();  // the server opens the file exclusively
  QString why;
  ASSERT_TRUE(GrantServerAccess(db.path, &why)) << why.toStdString();

  TConnectionParams p;
  p.params = {"user_name=SYSDBA", "password=" + password, "lc_ctype=iSO8859_1"};
  p.loginPrompt = false;
  TFbConnection c;
  c.Open("localhost:" + db.path, p);
  TReprintQuery q;
  q.BuildSqlDate(TDateKind::DocumentDate, QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC),
                 QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59), Qt::UTC));
  const auto keys = q.DocumentKeys(c.Database(), 1, -1);
  ASSERT_EQ(keys.size(), 70u);
  TDruckJob job;
  TJobLoadTarget target(job);
  TLoadOptions o;
  o.parkGrowthMB = 0;
  const TLoadResult r = TDocumentLoader(c.Database(), target, nullptr, o).Load(keys);
  EXPECT_EQ(r.errors, QStringList({"Fehler 9 bei Dokument 5"}));
  EXPECT_EQ(r.parkings, 1);
  EXPECT_EQ(job.AnzahlDokumente(), 69);
}
