/*
 * Builds the Firebird connection parameters and the master database name from command-line
 * arguments and registry settings, and wraps one named QIBASE connection. BuildConnectionParams
 * fills a TConnectionParams whose "name=value" list Value and SetValue read and change, ignoring
 * case; TFbConnection::Open then takes user, password and character set from it. Each
 * TFbConnection registers a uniquely named Qt connection when constructed and removes it when
 * destroyed. Opening and closing record that name in a process-wide set, so an exit cleanup can
 * roll back and close whatever is still open.
 */
#include "reprint/connection.h"

#include <QAtomicInt>
#include <QMutex>
#include <QSet>
#include <QDir>
#include <QRegularExpression>
#include <QSqlError>
#include <QStandardPaths>

#include "common/appparams.h"
#include "common/shutdown.h"
#include "common/settings.h"
#include "reprint/dberror.h"

namespace kesp {

namespace rs = reprintsettings;

QString DemoDataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/KESP Software/Nachdruck/demo");
}

QString BuiltInMasterDatabase() { return DemoDataFolder() + QStringLiteral("/mandanten.gdb"); }

QString DefaultDatabasePassword(const TRegistrySettings& settings) {
  return settings.ReadString(QLatin1String(rs::kSection), QLatin1String(rs::kDefaultPassword),
                             QLatin1String(rs::kDefaultPasswordValue));
}

QString DefaultMasterDatabase(const TRegistrySettings& settings) {
  return settings.ReadString(QLatin1String(rs::kSection), QLatin1String(rs::kMasterDatabase),
                             BuiltInMasterDatabase());
}

// Returns the text after the first entry that starts with "name=" in any case, so a later
// duplicate is never seen; "USER_NAME=bob" asked for as "user_name" gives "bob".
QString TConnectionParams::Value(const QString& name) const {
  const QString prefix = name + QLatin1Char('=');
  for (const QString& p : params)
    if (p.startsWith(prefix, Qt::CaseInsensitive)) return p.mid(prefix.size());
  return QString();
}

// Only the first matching entry is replaced, and it keeps its position; with no match the entry is
// appended at the end.
void TConnectionParams::SetValue(const QString& name, const QString& value) {
  const QString prefix = name + QLatin1Char('=');
  for (QString& p : params)
    if (p.startsWith(prefix, Qt::CaseInsensitive)) {
      p = prefix + value;
      return;
    }
  params << prefix + value;
}

// Keeps the order and count of params; only entries starting with "password=" in any case are
// replaced as a whole.
QStringList TConnectionParams::RedactedParams() const {
  QStringList out;
  for (const QString& p : params)
    out << (p.startsWith(QLatin1String("password="), Qt::CaseInsensitive)
                ? QStringLiteral("password=*****")
                : p);
  return out;
}

TConnectionParams BuildConnectionParams(TApplicationParamList& args, const TRegistrySettings& settings) {
  TConnectionParams c;
  const QString user = args.NamedParam(QStringLiteral("USER"));
  const QString password = args.NamedParam(QStringLiteral("PASSWORD"));
  // An empty or missing USER parameter gives SYSDBA.
  c.params << (user.isEmpty() ? QStringLiteral("user_name=SYSDBA") : QStringLiteral("user_name=") + user);
  // loginPrompt is set exactly when no PASSWORD was given, so the default password filled in here
  // is only a starting value that the login dialog may change.
  c.params << QStringLiteral("password=") + (password.isEmpty() ? DefaultDatabasePassword(settings) : password);
  c.params << QStringLiteral("lc_ctype=iSO8859_1");
  c.loginPrompt = password.isEmpty();
  return c;
}

namespace {

// "/NAME:value" (also "/NAME=value"): a named parameter, never a positional
// argument. A Unix folder ("/srv/kesp") has no ":" or "=" after its first word.
bool IsNamedParameter(const QString& entry) {
  // A leading "/" or "-", a word of letters, digits, "_" or "$", then ":" or "="; "/USER:x"
  // matches, while "/srv/kesp" does not, because "/" follows "srv".
  static const QRegularExpression named(QStringLiteral("^[/\\-][A-Za-z0-9_$]+[:=]"));
  return named.match(entry).hasMatch();
}

// The positional arguments: the command-line arguments after the program
// that are no named parameters, in order.
QStringList PositionalArguments(const TApplicationParamList& args) {
  QStringList out;
  // Starts at 1 to skip the program itself.
  for (int i = 1; i < args.ArgumentCount(); ++i) {
    const QString a = args.Argument(i);
    if (!IsNamedParameter(a)) out << a;
  }
  return out;
}

}  // namespace

QString MasterDatabaseName(const TApplicationParamList& args, const TRegistrySettings& settings) {
  const QStringList positional = PositionalArguments(args);
  // value() gives an empty string for a missing index, so fewer than two positional arguments fall
  // back to the setting.
  const QString server = positional.value(0);
  QString folder = positional.value(1);
  if (server.isEmpty() || folder.isEmpty()) return DefaultMasterDatabase(settings);
  if (!folder.endsWith(QLatin1Char('\\')) && !folder.endsWith(QLatin1Char('/'))) {
    // A folder with "/" and no "\" counts as Unix and gets "/"; any other folder, including one
    // with no separator at all, gets "\". Server "srv" and folder "/data" give
    // "srv:/data/mandanten.gdb".
    const bool unixFolder = folder.contains(QLatin1Char('/')) && !folder.contains(QLatin1Char('\\'));
    folder += unixFolder ? QLatin1Char('/') : QLatin1Char('\\');
  }
  return server + QLatin1Char(':') + folder + QStringLiteral("mandanten.gdb");
}

bool IsServerDatabaseName(const QString& databaseName) {
  // Windows drive letter path: "C:\x" or "C:/x".
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
  // Checked first, so the colon after the drive letter is not taken as a host separator.
  if (drive.match(databaseName).hasMatch()) return false;
  // Firebird URL forms ("inet://host/path", "xnet://name").
  if (databaseName.contains(QLatin1String("://"))) return true;
  // "host:path" or "host/port:path"; a colon further on belongs to the file name.
  static const QRegularExpression host(QStringLiteral("^[^:/\\\\]+(/[^:/\\\\]+)?:."));
  return host.match(databaseName).hasMatch();
}

namespace {

// The connections open now: a program ended through exit() (a lost display)
// closes them before it goes.
QMutex gOpenLock;
QSet<QString>& OpenConnections() {
  // A leaked heap object stays valid however late the exit cleanup runs relative to static
  // destruction.
  static auto* names = new QSet<QString>;  // never destroyed
  return *names;
}

void NoteOpen(const QString& name, bool open) {
  // The lambda runs only on the first call, through static initialisation, so the cleanup is
  // registered once.
  static const bool cleanupAdded = [] {
    AddExitCleanup([] {
      // The set is copied under the lock and walked without it, so the database calls run without
      // holding gOpenLock.
      QSet<QString> names;
      {
        QMutexLocker lock(&gOpenLock);
        names = OpenConnections();
      }
      for (const QString& n : names) {
        // false looks the connection up without opening it; a name that was already removed gives
        // an invalid database, which isOpen rejects.
        QSqlDatabase db = QSqlDatabase::database(n, false);
        if (!db.isOpen()) continue;
        db.rollback();  // nothing when no transaction runs
        db.close();
      }
    });
    return true;
  }();
  (void)cleanupAdded;
  // Inserting a name twice, or removing an unknown one, changes nothing.
  QMutexLocker lock(&gOpenLock);
  if (open)
    OpenConnections().insert(name);
  else
    OpenConnections().remove(name);
}

QString NextConnectionName() {
  static QAtomicInt counter;
  // fetchAndAdd returns the old value, so names start at kesp_fb_1 and stay distinct across
  // threads.
  return QStringLiteral("kesp_fb_%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}
}  // namespace

TFbConnection::TFbConnection() : fName(NextConnectionName()) {
  // Only registers the driver under fName; nothing connects until Open. A missing QIBASE driver
  // gives an invalid database, which Open reports.
  QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), fName);
}

TFbConnection::~TFbConnection() {
  // Closing first means the connection is no longer open when removeDatabase runs.
  Close();
  QSqlDatabase::removeDatabase(fName);
}

// false, so fetching the handle never connects as a side effect.
QSqlDatabase TFbConnection::Database() const { return QSqlDatabase::database(fName, false); }

bool TFbConnection::IsOpen() const { return Database().isOpen(); }

QString TFbConnection::DatabaseName() const {
  QSqlDatabase db = Database();
  return db.isOpen() ? db.databaseName() : QString();
}

void TFbConnection::Close() {
  QSqlDatabase db = Database();
  // An invalid handle means no driver, so nothing was opened and nothing is noted.
  if (!db.isValid()) return;
  if (db.isOpen()) {
    // Only a transaction this object started is rolled back, which discards uncommitted work.
    if (fTransaction) db.rollback();
    db.close();
  }
  NoteOpen(fName, false);
  fTransaction = false;
}

void TFbConnection::Open(const QString& databaseName, const TConnectionParams& params,
                         const TLoginPrompt& prompt, bool startTransaction) {
  // A reopen first rolls back and closes the previous database.
  Close();
  QSqlDatabase db = Database();
  if (!db.isValid())
    throw EDatabaseError(std::string("Der Firebird-Datenbanktreiber (QIBASE) ist nicht verfügbar."));
  QString user = params.UserName();
  QString password = params.Password();
  // Without a prompt, the password from params is used even when loginPrompt is set.
  if (params.loginPrompt && prompt) {
    if (!prompt(databaseName, user, password))
      throw EDatabaseError(std::string("Anmeldung abgebrochen"));
  }
  // Kept so that errors from Commit can remove it from their text.
  fPassword = password;
  db.setDatabaseName(databaseName);
  // Empty host: a server, if any, is part of databaseName itself ("host:path").
  db.setHostName(QString());
  db.setUserName(user);
  db.setPassword(password);
  const QString charset = params.CharacterSet();
  // An empty lc_ctype gives no option, which leaves the driver's default.
  db.setConnectOptions(charset.isEmpty() ? QString() : QStringLiteral("ISC_DPB_LC_CTYPE=") + charset);
  const bool opened = db.open();
  // The client library put its own SIGTERM/SIGINT handlers in place.
  RetakeShutdownSignals();
  if (opened) NoteOpen(fName, true);
  if (!opened) {
    const QSqlError err = db.lastError();
    db.setPassword(QString());
    throw EDatabaseError(QStringLiteral("Verbindung zu %1 fehlgeschlagen:").arg(databaseName), err, password);
  }
  if (startTransaction) {
    // On failure fTransaction stays false, so a later Close does not try a rollback.
    if (!db.transaction()) {
      const QSqlError err = db.lastError();
      db.close();
      throw EDatabaseError(err, password);
    }
    fTransaction = true;
  }
}

void TFbConnection::Commit() {
  QSqlDatabase db = Database();
  if (!db.isOpen()) return;
  // With no transaction running, only the new one is started; a failed commit throws with
  // fTransaction still true.
  if (fTransaction && !db.commit()) throw EDatabaseError(db.lastError(), fPassword);
  // Cleared before the begin, so if starting the next transaction throws, a later Close does not
  // roll back.
  fTransaction = false;
  if (!db.transaction()) throw EDatabaseError(db.lastError(), fPassword);
  fTransaction = true;
}

}  // namespace kesp
