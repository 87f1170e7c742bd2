// Loading through the Firebird server on localhost (scripts/services starts it).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <numeric>

#include "loadtestutil.h"
#include "printjob/druckjob.h"
#include "reprint/dbcreate.h"
#include "reprint/load/documentloader.h"
#include "reprint/load/fetchthread.h"
#include "reprint/reprintquery.h"

using namespace kesp;

// Skips when no server listens. When a server does run but its SYSDBA password cannot be found,
// the test fails instead.
TEST(FirebirdServerLoading, DocumentsThroughLocalhost) {
  if (!test::ServerReachable())
    GTEST_SKIP() << "no Firebird server listens on localhost:3050 (scripts/services starts one as root)";
  const QString password = test::ServerPassword();
  ASSERT_FALSE(password.isEmpty()) << "the server runs, but its SYSDBA password is unknown: run as root or set "
                                      "KESP_FB_PASSWORD";
  test::TKeyedDb db;
  // Creates 70 documents. The pair {5, 9} makes document 5 fail with error 9, as the expected
  // error list shows, so 69 of the 70 load.
  db.Create(70, {{5, 9}});
  db.connection.Close();  // the server opens the file exclusively
  QString why;
  // On failure, GrantServerAccess puts its reason into why, and the assertion prints it.
  ASSERT_TRUE(GrantServerAccess(db.path, &why)) << why.toStdString();

  TConnectionParams p;
  p.params = {"user_name=SYSDBA", "password=" + password, "lc_ctype=iSO8859_1"};
  p.loginPrompt = false;
  TFbConnection c;
  // The "localhost:" prefix sends the connection through the server rather than opening the file
  // directly.
  c.Open("localhost:" + db.path, p);
  TReprintQuery q;
  // Selects by document date over all of 1 March 2024 in UTC; all 70 created documents must fall
  // inside this range.
  q.BuildSqlDate(TDateKind::DocumentDate, QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC),
                 QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59), Qt::UTC));
  const auto keys = q.DocumentKeys(c.Database(), 1, -1);
  ASSERT_EQ(keys.size(), 70u);
  TDruckJob job;
  TJobLoadTarget target(job);
  TLoadOptions o;
  // With parkGrowthMB at 0, this load of 70 documents is expected to park exactly once.
  o.parkGrowthMB = 0;
  const TLoadResult r = TDocumentLoader(c.Database(), target, nullptr, o).Load(keys);
  EXPECT_EQ(r.errors, QStringList({"Fehler 9 bei Dokument 5"}));
  EXPECT_EQ(r.parkings, 1);
  EXPECT_EQ(job.AnzahlDokumente(), 69);
}

// The documents are fetched ahead on a second connection. Where the server
// refuses it (here: the user's password was changed after the loader's
// connection was opened), they are fetched on the loader's connection, with
// the same result.
TEST(FirebirdServerLoading, ARefusedSecondConnectionFetchesOnTheFirst) {
  if (!test::ServerReachable())
    GTEST_SKIP() << "no Firebird server listens on localhost:3050 (scripts/services starts one as root)";
  const QString password = test::ServerPassword();
  ASSERT_FALSE(password.isEmpty()) << "the server's SYSDBA password is unknown: run as root or set KESP_FB_PASSWORD";
  test::TKeyedDb db;
  // Creates 30 documents, with document 5 again failing with error 9.
  db.Create(30, {{5, 9}});
  db.connection.Close();
  QString why;
  ASSERT_TRUE(GrantServerAccess(db.path, &why)) << why.toStdString();
  const auto params = [](const QString& user, const QString& pw) {
    TConnectionParams p;
    p.params = {"user_name=" + user, "password=" + pw, "lc_ctype=iSO8859_1"};
    p.loginPrompt = false;
    return p;
  };
  // The process id makes the user name unique per run. The user is dropped again at the end.
  const QString user = QStringLiteral("KESP_ZWEITE_%1").arg(QCoreApplication::applicationPid());
  TFbConnection admin;
  admin.Open("localhost:" + db.path, params("SYSDBA", password));
  // Each statement is committed at once, so the user and its grants exist before c logs in.
  const auto exec = [&](const QString& sql) {
    QSqlQuery q(admin.Database());
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    admin.Commit();
  };
  exec("create or alter user " + user + " password 'erstes1'");
  exec("grant select on DOCUMENTDATA to user " + user);
  exec("grant execute on procedure DOCUMENT_GETDATA to user " + user);
  TFbConnection c;
  // c logs in with the first password. Changing the password afterwards leaves this open session
  // working, but any new login that uses c's parameters is refused.
  c.Open("localhost:" + db.path, params(user, "erstes1"));
  exec("alter user " + user + " password 'zweites2'");

  // The fetch thread tries to open its own connection from c's database. It fails, so
  // WaitForConnection returns false and OpenError holds the server's reason.
  TFetchThread second(c.Database(), {1}, nullptr, 1, 1 << 20);
  EXPECT_FALSE(second.WaitForConnection());
  EXPECT_FALSE(second.OpenError().isEmpty());
  TDruckJob job;
  TJobLoadTarget target(job);
  std::vector<qint32> keys(30);
  std::iota(keys.begin(), keys.end(), 1);
  // The loader must then fetch on c itself: there is no failure, the same single error is
  // reported, and 29 of the 30 documents load.
  const TLoadResult r = TDocumentLoader(c.Database(), target).Load(keys);
  EXPECT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
  EXPECT_EQ(r.errors, QStringList({"Fehler 9 bei Dokument 5"}));
  EXPECT_EQ(job.AnzahlDokumente(), 29);
  // c is closed before the user is dropped.
  c.Close();
  exec("drop user " + user);
}
