/*
 * Shared setup for the update tests. Helpers read files, write them with a chosen modification
 * time, and produce repeatable byte patterns. UpdateServer starts the update server process on a
 * free port and learns that port from its first output line. UpdateSite lays out a temporary
 * release folder, an install folder and an outside folder holding keep.txt. Its Engine method
 * returns update engines wired to these folders, to one log file and to the site's settings, so
 * every engine of a test shares that state.
 */
#include "tests/update/updatefixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include "tests/support/widgetapp.h"

namespace kesp::test {

void EnsureApp() { EnsureWidgetApp(); }

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // A missing or unreadable file gives an empty array, the same result as an empty file.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& data, const QDateTime& mtime) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(data);
  f.flush();
  // The time stamp is set after writing and flushing, so no later write can change it; an invalid
  // mtime keeps the time the write produced.
  if (mtime.isValid()) f.setFileTime(mtime, QFileDevice::FileModificationTime);
}

QByteArray Pattern(qsizetype size, int seed) {
  QByteArray b(size, Qt::Uninitialized);
  QRandomGenerator g(quint32(seed + 1));
  // In each run of 97 bytes the first 60 follow the alphabet and the other 37 are random. The
  // generator is seeded with seed+1, so the same seed always gives the same bytes, and the data
  // holds both repetitive and random stretches.
  for (qsizetype i = 0; i < size; ++i) b[i] = char((i % 97 < 60) ? 'a' + (i % 26) : g.bounded(256));
  return b;
}

UpdateServer::UpdateServer(const QString& root, const QStringList& extra) {
  fProc.setProcessChannelMode(QProcess::SeparateChannels);
  // Port 0 lets the server choose a free port, which it reports on its first output line as
  // "LISTEN <port>".
  fProc.start(QStringLiteral(KESP_UPDATESERVER),
              QStringList{QStringLiteral("--root"), root, QStringLiteral("--port"), QStringLiteral("0")} + extra);
  QElapsedTimer t;
  t.start();
  QByteArray out;
  // The first line is polled in 100 ms steps for up to 10 seconds.
  while (t.elapsed() < 10000 && !out.contains('\n')) {
    fProc.waitForReadyRead(100);
    out += fProc.readLine();
  }
  // mid(7) skips "LISTEN "; without that line fPort is not set here, and the check below prints
  // the server's error output.
  if (out.startsWith("LISTEN ")) fPort = out.mid(7).trimmed().toInt();
  EXPECT_GT(fPort, 0) << "kesp-updateserver did not start: " << fProc.readAllStandardError().toStdString();
}

UpdateServer::~UpdateServer() {
  // The server is killed, not asked to stop, and the destructor waits up to 5 seconds for it to
  // end.
  fProc.kill();
  fProc.waitForFinished(5000);
}

QString UpdateServer::Url() const {
  return QStringLiteral("http://127.0.0.1:%1/scripts/UpdateServer.dll").arg(fPort);
}

UpdateSite::UpdateSite() {
  EnsureApp();
  root = tmp.path() + QStringLiteral("/releases");
  release = root + QStringLiteral("/UPDATE-TESTAPP");
  base = tmp.path() + QStringLiteral("/install");
  outside = tmp.path() + QStringLiteral("/outside");
  QDir().mkpath(release);
  QDir().mkpath(base);
  QDir().mkpath(outside);
  WriteFile(outside + QStringLiteral("/keep.txt"), "keep");
  settings = std::make_unique<TRegistrySettings>(QStringLiteral("Software\\KESP Software"),
                                                 tmp.path() + QStringLiteral("/settings.ini"));
}

std::unique_ptr<TUpdateEngine> UpdateSite::Engine(const QString& url) {
  auto e = std::make_unique<TUpdateEngine>(*settings);
  // BasePath is set to the canonical form, with any links in the temp path resolved.
  e->BasePath = QFileInfo(base).canonicalFilePath();
  e->AppName = QStringLiteral("TESTAPP");
  e->Conn.Url = url;
  // A short retry delay keeps the retry and failure tests fast.
  e->RetryDelayMs = 20;
  e->Log.LogFile = tmp.path() + QStringLiteral("/update.log");
  e->RestarterPath = QStringLiteral(KESP_NACHLADER);
  return e;
}

}  // namespace kesp::test
