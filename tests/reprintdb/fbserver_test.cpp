/*
 * Checks, against a Firebird server listening on localhost, that a database made and filled by the
 * embedded engine can be reached over TCP through a localhost: name. It then queries that database
 * with TReprintQuery and TDocumentFetcher, and confirms that a wrong password is refused without
 * appearing in the error. The test is skipped when nothing listens on the port, and it fails when
 * no SYSDBA password can be found.
 */
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "fbtestutil.h"
#include "reprint/connection.h"
#include "reprint/dbcreate.h"
#include "reprint/dberror.h"
#include "reprint/dbseed.h"
#include "reprint/documentfetch.h"
#include "reprint/reprintquery.h"

using namespace kesp;

// The Firebird server on localhost (started by scripts/services) opens a
// database made with the embedded engine, through "localhost:PATH".
TEST(FirebirdServer, ClientDatabaseThroughLocalhost) {
  if (!test::ServerReachable())
    GTEST_SKIP() << "no Firebird server listens on localhost:3050 (scripts/services starts one as root)";
  const QString password = test::ServerPassword();
  ASSERT_FALSE(password.isEmpty())
      << "the server runs, but its SYSDBA password is unknown: run as root (reads "
         "/etc/firebird/3.0/SYSDBA.password) or set KESP_FB_PASSWORD";

  test::TTempDbFolder folder;
  const QString path = folder.NewClientDb("server.fdb");
  QString why;
  // The server can only open the file once GrantServerAccess has succeeded; on failure, why
  // carries the reason into the assertion message.
  ASSERT_TRUE(GrantServerAccess(path, &why)) << why.toStdString();

  TConnectionParams p;
  p.params = {"user_name=SYSDBA", "password=" + password, "lc_ctype=iSO8859_1"};
  p.loginPrompt = false;
  {
    // Fill it with the embedded engine, then let go of the file: the server
    // opens database files exclusively.
    TFbConnection embedded;
    embedded.Open(path, p, {}, false);
    TDocumentRow r;
    r.inckey = 5;
    r.typ = 120;
    r.dbuser = "O'Brien";
    r.dateCreate = QDateTime(QDate(2024, 5, 2), QTime(9, 0), Qt::UTC);
    // The blob depends on the key, so Fetch(5) further down can be compared with TestBlob(5).
    InsertDocuments(embedded.Database(), {r}, [](const TDocumentRow& d) { return test::TestBlob(d.inckey); });
  }

  const QString remote = "localhost:" + path;
  ASSERT_TRUE(IsServerDatabaseName(remote));
  TFbConnection c;
  c.Open(remote, p);
  ASSERT_TRUE(c.IsOpen());
  QSqlQuery who(c.Database());
  // The current attachment's mon$remote_protocol starts with TCP only when the connection went
  // through the network server rather than the embedded engine.
  ASSERT_TRUE(who.exec("select mon$remote_protocol from mon$attachments where mon$attachment_id = current_connection"));
  ASSERT_TRUE(who.next());
  EXPECT_TRUE(who.value(0).toString().startsWith("TCP")) << who.value(0).toString().toStdString();
  who.finish();

  TReprintQuery q;
  q.BuildSqlDate(TDateKind::DocumentDate, QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC),
                 QDateTime(QDate(2024, 5, 31), QTime(23, 59, 59), Qt::UTC));
  // Only the checked user with an apostrophe in its name is filtered for, so exactly the one
  // inserted document from May matches.
  q.BuildSqlUser({{"O'Brien", true}, {"anna", false}});
  EXPECT_EQ(q.CountDocuments(c.Database()), 1);
  // Slice -1 asks for the whole result without first/skip.
  EXPECT_EQ(q.DocumentKeys(c.Database(), 1, -1), std::vector<qint32>{5});
  TDocumentFetcher f(c.Database());
  EXPECT_EQ(f.Fetch(5).blob, test::TestBlob(5));
  c.Close();

  // A wrong password is refused, and the message does not show it.
  TConnectionParams wrong = p;
  // The copy gets a different password entry, while p keeps the real one.
  wrong.SetValue("password", "Falsch#4711");
  try {
    c.Open(remote, wrong);
    FAIL() << "the server accepted a wrong password";
  } catch (const EDatabaseError& e) {
    EXPECT_FALSE(QString::fromStdString(e.what()).contains("Falsch#4711")) << e.what();
    // The message may show neither the wrong password nor the real one.
    EXPECT_FALSE(QString::fromStdString(e.what()).contains(password));
  }
}
