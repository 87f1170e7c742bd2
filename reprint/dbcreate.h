#pragma once
// Creates the master database and client databases from the schema scripts
// in reprint/sql/ (built into the library), with the embedded engine through
// the isql-fb tool. No server is needed.
#include <QString>

namespace kesp {

enum class TDatabaseKind { Master, Client };

struct TDbCreateOptions {
  QString user = QStringLiteral("SYSDBA");
  int pageSize = 8192;
  // Hand the file to the Firebird server's account (see GrantServerAccess).
  bool serverAccess = true;
  // Off: pages are written without waiting for the disk (gfix -write async);
  // much faster filling, for demo and test databases that can be made anew.
  bool forcedWrites = true;
};

// The schema script (without CREATE DATABASE).
QString SchemaScript(TDatabaseKind kind);

// Creates a new database file at path (a local path, the file must not exist)
// with default character set ISO8859_1 and runs the schema script in it.
// Throws EKespError with isql's message on failure; a half-made file is removed.
void CreateDatabase(const QString& path, TDatabaseKind kind, const TDbCreateOptions& options = {});
inline void CreateMasterDatabase(const QString& path, const TDbCreateOptions& options = {}) {
  CreateDatabase(path, TDatabaseKind::Master, options);
}
inline void CreateClientDatabase(const QString& path, const TDbCreateOptions& options = {}) {
  CreateDatabase(path, TDatabaseKind::Client, options);
}

// Lets the Firebird server (which runs as user "firebird") open the file:
// as root the file is given to firebird:firebird, otherwise to the group
// firebird (works when the user is a member), mode 0660 in both cases. The
// folders on the way must be searchable by that account; that is left to
// the caller. Returns false with the reason in why when it could not be done.
bool GrantServerAccess(const QString& path, QString* why = nullptr);

// The isql tool (isql-fb or isql from PATH); empty when not installed.
QString IsqlProgram();

}  // namespace kesp
