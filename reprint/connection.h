#pragma once
// Connection parameters of the master and client databases, and the
// connections themselves (Qt's Firebird driver, QIBASE).
//
// A database name that is a plain path ("/srv/kesp/mandanten.gdb") opens the
// file with the embedded engine in this process, no server needed; "host:path"
// ("dbserver:/srv/kesp/mandanten.gdb") goes to the Firebird server on host.
//
// Passwords are never logged or shown: RedactedParams() masks them, and
// every error raised here has the password removed from its text.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace kesp {

class TApplicationParamList;
class TRegistrySettings;

// Settings of the reprint window (section "Nachdruck" of the vendor key).
namespace reprintsettings {
inline constexpr const char* kSection = "Nachdruck";
inline constexpr const char* kOrder = "Order";                    // -1 = none chosen
inline constexpr const char* kMaxDocsSection = "MaxDocsSection";  // default 10000
// The database password used when no PASSWORD start parameter is given.
inline constexpr const char* kDefaultPassword = "DefaultPassword";
inline constexpr const char* kDefaultPasswordValue = "pelic";
// The master database used when the two positional arguments are not given.
inline constexpr const char* kMasterDatabase = "MasterDatabase";
// Growth of the working set in MB after which the loading parks the job in a
// temporary print file (default 512).
inline constexpr const char* kParkGrowthMB = "ParkGrowthMB";
}  // namespace reprintsettings

// The per-user folder of the demo databases
// (~/.local/share/KESP Software/Nachdruck/demo).
QString DemoDataFolder();
// Shipped default of the master database name: the demo master database in
// DemoDataFolder(), opened with the embedded engine.
QString BuiltInMasterDatabase();

QString DefaultDatabasePassword(const TRegistrySettings& settings);
QString DefaultMasterDatabase(const TRegistrySettings& settings);

struct TConnectionParams {
  // "user_name=...", "password=...", "lc_ctype=iSO8859_1", in this order.
  QStringList params;
  // The login dialog is shown before connecting (no PASSWORD parameter).
  bool loginPrompt = true;

  QString Value(const QString& name) const;  // value of "name=..."; empty when missing
  void SetValue(const QString& name, const QString& value);
  QString UserName() const { return Value(QStringLiteral("user_name")); }
  QString Password() const { return Value(QStringLiteral("password")); }
  QString CharacterSet() const { return Value(QStringLiteral("lc_ctype")); }
  // params with the password value replaced by "*****" (for display).
  QStringList RedactedParams() const;
};

// The list of the start parameters USER and PASSWORD (see TConnectionParams);
// a missing or empty password gives the DefaultPassword setting.
TConnectionParams BuildConnectionParams(TApplicationParamList& args, const TRegistrySettings& settings);

// Positional argument 1 (server) and 2 (folder) give "server:folder\mandanten.gdb"
// (a folder written with "/" gets "/"), when both are present and not empty;
// otherwise the MasterDatabase setting. Named parameters ("/USER:x",
// "/PASSWORD:y") on the command line are no positional arguments, so a
// password never becomes part of the database name.
QString MasterDatabaseName(const TApplicationParamList& args, const TRegistrySettings& settings);

// True for "host:path" (also "host/port:path"), false for a plain file path
// (including a Windows drive letter path "C:\...").
bool IsServerDatabaseName(const QString& databaseName);

// Asks for user name and password before connecting; false cancels.
using TLoginPrompt = std::function<bool(const QString& databaseName, QString& user, QString& password)>;

// One named QIBASE connection, closed and removed on destruction.
class TFbConnection {
 public:
  TFbConnection();
  ~TFbConnection();
  TFbConnection(const TFbConnection&) = delete;
  TFbConnection& operator=(const TFbConnection&) = delete;

  // Closes any open connection, connects to databaseName and, when asked,
  // starts its transaction. With params.loginPrompt and a prompt given, the
  // prompt supplies user and password first. Throws EDatabaseError.
  void Open(const QString& databaseName, const TConnectionParams& params,
            const TLoginPrompt& prompt = {}, bool startTransaction = true);
  void Close();
  bool IsOpen() const;
  // The database name while connected, empty otherwise.
  QString DatabaseName() const;
  QSqlDatabase Database() const;
  // Commits the running transaction (if any) and starts the next one.
  void Commit();

 private:
  QString fName;
  QString fPassword;  // for removing it from error texts
  bool fTransaction = false;
};

}  // namespace kesp
