#pragma once
// Helpers of the reprint database tests: a Qt application object for the
// SQL driver plugins, temporary databases made with the embedded engine, and
// the SYSDBA password of the local Firebird server.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace kesp::test {

// A folder that the Firebird server account can search (mode 0755), removed
// at the end, with database files made in it.
class TTempDbFolder {
 public:
  TTempDbFolder();
  bool IsValid() const { return fDir.isValid(); }
  QString Path(const QString& fileName) const { return fDir.filePath(fileName); }
  // Creates a client (or master) database file with the schema.
  QString NewClientDb(const QString& fileName);
  QString NewMasterDb(const QString& fileName);

 private:
  QTemporaryDir fDir;
};

// SYSDBA password of the server on localhost: $KESP_FB_PASSWORD, else
// $ISC_PASSWORD, else ISC_PASSWORD from /etc/firebird/3.0/SYSDBA.password
// (readable by root). Empty when none is found.
QString ServerPassword();
// True when something listens on 127.0.0.1:3050.
bool ServerReachable();

// A small document blob that names its key (fixed, for comparisons).
QByteArray TestBlob(qint32 key);

}  // namespace kesp::test
