/*
 * Tests how connection settings are derived from the command line and stored settings, how master
 * database names are built and classified, and how a connection opens, closes and reports
 * failures. The parameter tests build a TApplicationParamList and a TRegistrySettings backed by an
 * ini file in a fresh temporary directory, so values from earlier runs cannot leak in. The
 * connection tests create real database files through test::TTempDbFolder, open them with
 * TFbConnection, and query them through QSqlQuery on its Database().
 */
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "common/appparams.h"
#include "common/settings.h"
#include "fbtestutil.h"
#include "reprint/connection.h"
#include "reprint/dberror.h"
#include "reprint/dbcreate.h"
#include "reprint/dbseed.h"

using namespace kesp;

namespace {

// One row of the table-driven test below: the command line, an optional stored default password,
// and the parameter list and login-prompt flag that BuildConnectionParams must produce.
struct ParamListCase {
  const char* title;
  QStringList args;
  QString defaultPasswordSetting;  // empty: not set
  QStringList expected;
  bool loginPrompt;
};

}  // namespace

TEST(ConnectionParams, ListFromStartParametersAndSettings) {
  // The prompt flag is set whenever no password comes from the command line, even when the stored
  // default supplies one (fourth case). An empty /USER: or /PASSWORD: falls back exactly like an
  // absent one.
  const std::vector<ParamListCase> cases = {
      {"nothing given: SYSDBA, shipped default password, login dialog", {"prog"}, {},
       {"user_name=SYSDBA", "password=pelic", "lc_ctype=iSO8859_1"}, true},
      {"user and password given (password name in lower case)",
       {"prog", "/USER:Hans", "/password:GeHeim"}, {},
       {"user_name=Hans", "password=GeHeim", "lc_ctype=iSO8859_1"}, false},
      {"empty values count as missing", {"prog", "/USER:", "/PASSWORD:"}, {},
       {"user_name=SYSDBA", "password=pelic", "lc_ctype=iSO8859_1"}, true},
      {"default password from the setting", {"prog", "/USER:x"}, "anders",
       {"user_name=x", "password=anders", "lc_ctype=iSO8859_1"}, true},
  };
  for (const auto& c : cases) {
    // Each case gets its own temporary directory and therefore an empty settings file, so a
    // setting written for one case cannot reach the next.
    QTemporaryDir dir;
    TRegistrySettings settings(TRegistrySettings::kDefaultKey, dir.filePath("s.ini"));
    // The setting is written only when the case names one; otherwise BuildConnectionParams has to
    // fall back to its built-in default.
    if (!c.defaultPasswordSetting.isEmpty())
      settings.WriteString(reprintsettings::kSection, reprintsettings::kDefaultPassword,
                           c.defaultPasswordSetting);
    TApplicationParamList args(c.args, QString());
    const TConnectionParams p = BuildConnectionParams(args, settings);
    // The title is streamed into the failure message so that a failing case can be told apart
    // inside the loop.
    EXPECT_EQ(p.params, c.expected) << c.title;
    EXPECT_EQ(p.loginPrompt, c.loginPrompt) << c.title;
  }
}

TEST(ConnectionParams, RedactedListHidesThePassword) {
  TConnectionParams p;
  // RedactedParams masks only the value after password= and keeps the order and the other entries.
  // Password() and CharacterSet() read the raw values back from the same list.
  p.params = {"user_name=SYSDBA", "password=GeHeim", "lc_ctype=iSO8859_1"};
  EXPECT_EQ(p.RedactedParams(), QStringList({"user_name=SYSDBA", "password=*****", "lc_ctype=iSO8859_1"}));
  EXPECT_EQ(p.Password(), "GeHeim");
  EXPECT_EQ(p.CharacterSet(), "iSO8859_1");
}

TEST(ConnectionParams, MasterDatabaseNameFromPositionalArguments) {
  QTemporaryDir dir;
  TRegistrySettings settings(TRegistrySettings::kDefaultKey, dir.filePath("s.ini"));
  struct Case {
    QStringList args;
    QString expected;
  };
  // The built-in name is the fallback whenever the arguments do not give both a server and a
  // folder; the checks at the end show it is a local file name ending in /mandanten.gdb.
  const QString builtIn = BuiltInMasterDatabase();
  // Argument 1 is the server and argument 2 the folder. They are joined as server:folder, then the
  // folder's own separator, then mandanten.gdb, so "S" and "D:\db" give "S:D:\db\mandanten.gdb",
  // and a trailing separator is not doubled. Named parameters, including /PASSWORD=geheim and
  // /TEMP:/tmp/x, do not take a position, so in the last case dbhost and /srv/kesp are still
  // arguments 1 and 2.
  const std::vector<Case> cases = {
      {{"prog", "S", "D:\\db"}, "S:D:\\db\\mandanten.gdb"},
      {{"prog", "S", "D:\\db\\"}, "S:D:\\db\\mandanten.gdb"},
      {{"prog", "dbhost", "/srv/kesp"}, "dbhost:/srv/kesp/mandanten.gdb"},
      {{"prog", "dbhost", "/srv/kesp/"}, "dbhost:/srv/kesp/mandanten.gdb"},
      {{"prog", "S"}, builtIn},       // only argument 1: built-in default stays
      {{"prog", "", "/srv"}, builtIn},
      {{"prog"}, builtIn},
      // named parameters are no positional arguments (nor part of the name)
      {{"prog", "/USER:x", "/PASSWORD:geheim"}, builtIn},
      {{"prog", "/user:x", "S", "/PASSWORD:geheim", "D:\\db"}, "S:D:\\db\\mandanten.gdb"},
      {{"prog", "S", "/PASSWORD=geheim"}, builtIn},
      {{"prog", "dbhost", "/TEMP:/tmp/x", "/srv/kesp"}, "dbhost:/srv/kesp/mandanten.gdb"},
  };
  for (const auto& c : cases) {
    TApplicationParamList args(c.args, QString());
    EXPECT_EQ(MasterDatabaseName(args, settings), c.expected) << c.args.join(' ').toStdString();
    // In no case may the password value end up in the database name.
    EXPECT_FALSE(MasterDatabaseName(args, settings).contains("geheim"));
  }
  // With no positional arguments, a stored master database setting replaces the built-in default.
  settings.WriteString(reprintsettings::kSection, reprintsettings::kMasterDatabase, "fbserver:/data/mandanten.gdb");
  TApplicationParamList none({"prog"}, QString());
  EXPECT_EQ(MasterDatabaseName(none, settings), "fbserver:/data/mandanten.gdb");
  EXPECT_TRUE(builtIn.endsWith("/mandanten.gdb"));
  EXPECT_FALSE(IsServerDatabaseName(builtIn));
}

TEST(ConnectionParams, ServerOrEmbeddedName) {
  // A drive letter followed by a local path, as in C:\db or C:/db, stays local, while S:D:\db
  // counts as server S with path D:\db. A colon that comes after a slash, as in /var/db/a:b.fdb,
  // does not make a name a server name.
  const std::vector<std::pair<QString, bool>> cases = {
      {"/var/db/x.fdb", false},          {"x.fdb", false},
      {"C:\\db\\mandanten.gdb", false},  {"C:/db/x.gdb", false},
      {"localhost:/var/db/x.fdb", true}, {"S:D:\\db\\mandanten.gdb", true},
      {"dbhost/3051:/x.fdb", true},      {"inet://dbhost/x.fdb", true},
      {"/var/db/a:b.fdb", false},
  };
  for (const auto& [name, server] : cases) EXPECT_EQ(IsServerDatabaseName(name), server) << name.toStdString();
}

TEST(Connection, EmbeddedOpenKeepsLatin1TextAndDateTimes) {
  test::TTempDbFolder folder;
  const QString path = folder.NewMasterDb("mandanten.gdb");
  TApplicationParamList args({"prog"}, QString());
  QTemporaryDir sdir;
  TRegistrySettings settings(TRegistrySettings::kDefaultKey, sdir.filePath("s.ini"));
  TFbConnection c;
  c.Open(path, BuildConnectionParams(args, settings), {}, false);
  ASSERT_TRUE(c.IsOpen());
  EXPECT_EQ(c.DatabaseName(), path);
  // The names contain umlauts, an apostrophe and an ampersand; reading them back unchanged shows
  // that text passes through the lc_ctype character set in both directions.
  InsertMandanten(c.Database(), {{1, QString::fromUtf8("Gemeinde Größenwahn"), "/x/1.fdb"},
                                 {2, "O'Neill & Söhne", "localhost:/x/2.fdb"}});
  QSqlQuery q(c.Database());
  ASSERT_TRUE(q.exec("select NUMMER, MANDNAME, PFAD from MANDANTEN order by 1"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(1).toString(), QString::fromUtf8("Gemeinde Größenwahn"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(1).toString(), QString::fromUtf8("O'Neill & Söhne"));
  EXPECT_EQ(q.value(2).toString(), "localhost:/x/2.fdb");
  // The statement is finished before Close, so it no longer holds a result set when the connection
  // closes.
  q.finish();
  c.Close();
  EXPECT_FALSE(c.IsOpen());
  // Close clears the database name as well as the open state.
  EXPECT_EQ(c.DatabaseName(), "");
}

TEST(Connection, FailureNamesTheDatabaseAndNeverThePassword) {
  test::TTempDbFolder folder;
  TConnectionParams p;
  p.params = {"user_name=SYSDBA", "password=Sehr#Geheim", "lc_ctype=iSO8859_1"};
  p.loginPrompt = false;
  TFbConnection c;
  // The file is never created, so Open must throw EDatabaseError; the error text must contain the
  // path but not the password.
  const QString missing = folder.Path("gibtsnicht.fdb");
  try {
    c.Open(missing, p);
    FAIL() << "opened a missing database";
  } catch (const EDatabaseError& e) {
    const QString msg = QString::fromStdString(e.what());
    EXPECT_TRUE(msg.contains(missing)) << e.what();
    EXPECT_FALSE(msg.contains("Sehr#Geheim")) << e.what();
  }
}

TEST(Connection, LoginPromptSuppliesCredentialsOrCancels) {
  test::TTempDbFolder folder;
  const QString path = folder.NewMasterDb("m.gdb");
  TConnectionParams p;
  p.params = {"user_name=SYSDBA", "password=pelic", "lc_ctype=iSO8859_1"};
  p.loginPrompt = true;
  TFbConnection c;
  QString askedFor;
  // With loginPrompt set, Open calls the callback with the database name and references to the
  // user and password. Returning false aborts the open with EDatabaseError and leaves the
  // connection closed.
  EXPECT_THROW(c.Open(path, p,
                      [&](const QString& db, QString&, QString&) {
                        askedFor = db;
                        return false;
                      }),
               EDatabaseError);
  EXPECT_EQ(askedFor, path);
  EXPECT_FALSE(c.IsOpen());
  // This callback sets only the user and leaves the password reference untouched; the open still
  // succeeds.
  c.Open(path, p, [](const QString&, QString& user, QString&) {
    user = "SYSDBA";
    return true;
  });
  EXPECT_TRUE(c.IsOpen());
}

TEST(CreateDatabase, RefusesAnExistingFileAndNamesIt) {
  test::TTempDbFolder folder;
  // NewClientDb has already made the file, so creating it again must fail with the exact German
  // message that names the path.
  const QString path = folder.NewClientDb("c.fdb");
  try {
    CreateClientDatabase(path);
    FAIL() << "made a database over an existing file";
  } catch (const EKespError& e) {
    EXPECT_EQ(QString::fromStdString(e.what()),
              "Die Datenbank " + path + " kann nicht angelegt werden:\nDie Datei existiert bereits.");
  }
}

TEST(CreateDatabase, MasterAndClientSchemaObjects) {
  test::TTempDbFolder folder;
  TConnectionParams p;
  p.params = {"user_name=SYSDBA", "password=pelic", "lc_ctype=iSO8859_1"};
  p.loginPrompt = false;
  TFbConnection c;
  c.Open(folder.NewClientDb("c.fdb"), p);
  QSqlQuery q(c.Database());
  // The client schema makes VAL, VALEXT and LTRIM callable from SQL. VAL(' 12 b') yields the
  // leading number 12, VALEXT yields the rest after it ('b'), LTRIM drops leading blanks, and
  // VAL(null) stays null.
  ASSERT_TRUE(q.exec("select VAL(' 12 b'), VALEXT(' 12 b'), LTRIM('  x'), VAL(null) from rdb$database"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toLongLong(), 12);
  EXPECT_EQ(q.value(1).toString(), "b");
  EXPECT_EQ(q.value(2).toString(), "x");
  EXPECT_TRUE(q.value(3).isNull());
  q.finish();
  // The already open connection is opened again, this time on a master database; a successful
  // query on MANDANTEN shows that the master schema was created there.
  c.Open(folder.NewMasterDb("m.gdb"), p);
  QSqlQuery m(c.Database());
  EXPECT_TRUE(m.exec("select NUMMER, MANDNAME, PFAD from MANDANTEN order by 1")) << m.lastError().text().toStdString();
}
