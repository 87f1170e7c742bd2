#pragma once
// A release folder served by kesp-updateserver on 127.0.0.1 (a free port),
// an installation folder, and an engine with its own settings file.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "common/settings.h"
#include "update/updateengine.h"

namespace kesp::test {

void EnsureApp();
QByteArray ReadAll(const QString& path);
void WriteFile(const QString& path, const QByteArray& data, const QDateTime& mtime = {});
QByteArray Pattern(qsizetype size, int seed);

class UpdateServer {
 public:
  // Starts the server on root; extra are test-hook options.
  explicit UpdateServer(const QString& root, const QStringList& extra = {});
  ~UpdateServer();
  QString Url() const;  // ".../scripts/UpdateServer.dll"
  int Port() const { return fPort; }
  QProcess& Process() { return fProc; }

 private:
  QProcess fProc;
  int fPort = 0;
};

struct UpdateSite {
  QTemporaryDir tmp;
  QString release;  // root/UPDATE-TESTAPP
  QString root;
  QString base;     // installation
  QString outside;  // next to base, must never be touched
  std::unique_ptr<TRegistrySettings> settings;

  UpdateSite();
  // An engine for base against url, quick retries.
  std::unique_ptr<TUpdateEngine> Engine(const QString& url);
};

}  // namespace kesp::test
