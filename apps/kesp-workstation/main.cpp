// kesp-workstation: the workstation add-on of the terminal-server bridge on
// the local socket transport (development, tests, and workstations that
// reach the program through a forwarded socket).
//
//   kesp-workstation --socket PFAD [--ordner ORDNER] [--oeffnen PROGRAMM]
//                    [--scan-ordner ORDNER | --ohne-scanner] [--timeout MS]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "common/cmdlineerror.h"
#include "termserv/proto/socketchannel.h"
#include "termserv/workstation/workstation.h"

using namespace kesp::ts;

namespace {

// Read by the signal handler; set only while the accept loop runs and cleared after it ends.
TSocketListener* gListener = nullptr;

void OnSignal(int) {
  // The handler only calls Stop on the listener; the accept loop in main ends once Accept returns
  // nothing.
  if (gListener) gListener->Stop();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("kesp-workstation"));
  QCommandLineParser parser;
  QCommandLineOption socket(QStringLiteral("socket"), QStringLiteral("Socket, an dem gewartet wird"),
                            QStringLiteral("pfad"));
  QCommandLineOption folder(QStringLiteral("ordner"), QStringLiteral("Download-Ordner (Standard ~/Downloads/KESP)"),
                            QStringLiteral("ordner"));
  QCommandLineOption opener(QStringLiteral("oeffnen"),
                            QStringLiteral("Programm, das Dateien öffnet (Standard xdg-open)"), QStringLiteral("programm"));
  QCommandLineOption scanFolder(QStringLiteral("scan-ordner"),
                                QStringLiteral("Bilder dieses Ordners als Scan liefern (Entwicklung)"),
                                QStringLiteral("ordner"));
  QCommandLineOption noScanner(QStringLiteral("ohne-scanner"), QStringLiteral("kein Scanmodul anbieten"));
  QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("Wartezeit auf das Programm in ms"),
                             QStringLiteral("ms"), QStringLiteral("30000"));
  if (const auto code = kesp::ParseOrExitCode(
          parser, app.arguments(), QStringLiteral("kesp-workstation"),
          QStringLiteral("Workstation-Gegenstelle der KESP Terminalserver-Erweiterung (Kanal KESP_T2)."),
          {socket, folder, opener, scanFolder, noScanner, timeout}))
    return *code;

  if (!parser.isSet(socket)) {
    std::fprintf(stderr, "kesp-workstation: --socket fehlt\n");
    return 2;
  }
  QString dir = parser.value(folder);
  // An empty --ordner falls back to the download folder plus /KESP; mkpath also succeeds when the
  // folder already exists.
  if (dir.isEmpty())
    dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QStringLiteral("/KESP");
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "kesp-workstation: Ordner %s kann nicht angelegt werden\n", qPrintable(dir));
    return 1;
  }
  bool ok = false;
  const int waitMs = parser.value(timeout).toInt(&ok);
  // A wait of zero, a negative one or a value that is not a number is refused; the default is
  // 30000.
  if (!ok || waitMs <= 0) {
    std::fprintf(stderr, "kesp-workstation: ungültige Wartezeit %s\n", qPrintable(parser.value(timeout)));
    return 2;
  }

  TWorkstationOptions base;
  base.folder = QDir(dir).absolutePath().toStdString();
  if (parser.isSet(opener)) base.opener = parser.value(opener).toStdString();
  base.timeoutMs = waitMs;
  base.log = [](const std::string& line) { std::fprintf(stderr, "kesp-workstation: %s\n", line.c_str()); };
  const std::string scanDir = parser.value(scanFolder).toStdString();
  const bool withScanner = !parser.isSet(noScanner);

  std::unique_ptr<TSocketListener> listener;
  try {
    // A failure to create the listener arrives as an exception and gives exit code 1, as setup
    // errors do, while usage errors give 2.
    listener = std::make_unique<TSocketListener>(parser.value(socket).toStdString());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kesp-workstation: %s\n", e.what());
    return 1;
  }
  // Set before the handlers are installed, so any signal that arrives finds the listener.
  gListener = listener.get();
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::fprintf(stderr, "kesp-workstation: bereit an %s, Ordner %s\n", listener->Path().c_str(), base.folder.c_str());

  // one thread per connection, so that a waiting scan does not hold up others
  std::atomic<int> active{0};
  constexpr int kMaxConnections = 16;
  while (auto ch = listener->Accept(-1)) {
    // While 16 connections are active the new channel is not served; active counts the threads
    // still serving.
    if (active.load() >= kMaxConnections) continue;  // dropped: too many at once
    // Each connection gets its own copy of the options and, unless --ohne-scanner is given, its
    // own scan source, so no scanner object is shared between threads.
    TWorkstationOptions opt;
    opt.folder = base.folder;
    opt.opener = base.opener;
    opt.timeoutMs = base.timeoutMs;
    opt.log = base.log;
    if (withScanner) opt.scanner = scanDir.empty() ? MakeSaneScanSource() : MakeFolderScanSource(scanDir);
    // Counted before the thread starts, so the next limit check already includes it.
    ++active;
    // The thread is detached and holds active by reference; main waits below for it to drop to
    // zero before returning.
    std::thread([c = std::move(ch), opt = std::move(opt), &active]() mutable {
      TWorkstation ws(std::move(opt));
      ws.Serve(*c);
      c->Close();
      --active;
    }).detach();
  }
  gListener = nullptr;
  // let running requests end before the listener goes
  for (int i = 0; i < 100 && active.load() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 0;
}
