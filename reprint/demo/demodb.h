#pragma once
// The demo installation: a master database "mandanten.gdb" listing two
// clients, and their client databases filled with documents of the demo
// generator (bare job bodies as the archive stores them), the customers'
// addresses, the document types and the stored outside pictures.
//
//   CreateDemoDatabases("/tmp/demo", {.documents = 2000});
//   // -> /tmp/demo/mandanten.gdb, /tmp/demo/mandant1.gdb, /tmp/demo/mandant2.gdb
#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace kesp {

struct TDemoDatabaseOptions {
  // Documents of the first client; the second gets a quarter of them (at least one).
  int documents = 2000;
  uint64_t seed = 1;
  // Dates run over the two years up to this day (default: today).
  QDate lastDay;
  // Hand the files to the Firebird server's account as well.
  bool serverAccess = true;
  // Called with a short German status line now and then.
  std::function<void(const QString&)> progress;
};

struct TDemoDatabaseInfo {
  QString master;         // DIR/mandanten.gdb
  QStringList clients;    // the client databases, in NUMMER order
  QList<int> documents;   // documents stored per client
};

// ERRORCODE the demo archive reports for document index (0-based) of a
// client: mostly 0, now and then a failure code.
int DemoErrorCode(int index);

// Creates folder (when missing) and the three databases in it. The files
// must not exist yet. Throws EKespError (EDatabaseError) on failure.
TDemoDatabaseInfo CreateDemoDatabases(const QString& folder, const TDemoDatabaseOptions& options = {});

// True when folder holds a demo master database already.
bool DemoDatabasesExist(const QString& folder);

}  // namespace kesp
