#pragma once
// The real kesp-workstation program on a socket of its own, in a temporary
// folder: download folder, scan folder and an opener that notes what it was
// asked to open.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

#include "common/session.h"
#include "termserv/bridge.h"
#include "termserv/transport.h"

namespace kesp::test {

inline QString WorkstationProgram() {
  return QStringLiteral(KESP_BINARY_DIR "/apps/kesp-workstation/kesp-workstation");
}

inline void EnsureApp() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_termserv";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// Runs the event loop until pred holds; false after timeoutMs.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// A SANE configuration folder whose only scanner is SANE's test backend,
// scanning a grey grid of 80 x 100 mm at 50 dpi.
inline bool WriteSaneTestConfig(const QString& folder) {
  QFile dll(folder + QStringLiteral("/dll.conf"));
  QFile test(folder + QStringLiteral("/test.conf"));
  if (!dll.open(QIODevice::WriteOnly) || !test.open(QIODevice::WriteOnly)) return false;
  dll.write("test\n");
  test.write("number_of_devices 1\nmode Gray\ndepth 8\nresolution 50.0\ntest-picture \"Grid\"\n"
             "geometry_min 0.0\ngeometry_max 200.0\ntl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n");
  return true;
}

class WorkstationProcess {
 public:
  // saneConfig: scan through SANE with this configuration folder instead of
  // the scan folder.
  explicit WorkstationProcess(QStringList extra = {}, const QString& saneConfig = {}) {
    QDir(dir.path()).mkpath(QStringLiteral("download"));
    QDir(dir.path()).mkpath(QStringLiteral("scan"));
    socket = dir.path() + QStringLiteral("/ws.sock");
    download = QDir(dir.path() + QStringLiteral("/download")).canonicalPath();
    scan = dir.path() + QStringLiteral("/scan");
    opened = dir.path() + QStringLiteral("/opened.txt");
    opener = dir.path() + QStringLiteral("/opener.sh");
    QFile f(opener);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QStringList args = {QStringLiteral("--socket"), socket, QStringLiteral("--ordner"), download,
                        QStringLiteral("--oeffnen"), opener, QStringLiteral("--timeout"), QStringLiteral("5000")};
    if (saneConfig.isEmpty()) {
      args << QStringLiteral("--scan-ordner") << scan;
    } else {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("SANE_CONFIG_DIR"), saneConfig);
      process.setProcessEnvironment(env);
    }
    args << extra;
    log = dir.path() + QStringLiteral("/workstation.log");
    process.setStandardErrorFile(log);
    process.start(WorkstationProgram(), args);
    process.waitForStarted(5000);
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(socket) && t.elapsed() < 10000) QThread::msleep(10);
  }
  ~WorkstationProcess() {
    process.terminate();
    if (!process.waitForFinished(5000)) process.kill();
    process.waitForFinished(2000);
  }
  bool Ready() const { return QFileInfo::exists(socket); }
  QString Download(const QString& name) const { return download + QLatin1Char('/') + name; }
  // What the program wrote to its log so far.
  QString Log() const {
    QFile f(log);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  QStringList Opened() const {
    QFile f(opened);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QTemporaryDir dir;
  QString socket, download, scan, opened, opener, log;
  QProcess process;
};

// Points the bridge at a workstation for the scope: remote session, its
// socket, its version exchanged.
class BridgeScope {
 public:
  explicit BridgeScope(const QString& socket, bool remote = true) {
    SetRemoteSession(remote);
    SetWorkstationSocket(socket.toStdString());
    ExchangeClientVersion();
  }
  ~BridgeScope() {
    SetWorkstationSocket({});
    ResetClientVersion();
    SetRemoteSession(false);
  }
};

}  // namespace kesp::test
