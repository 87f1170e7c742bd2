#pragma once
// Ending the program cleanly on SIGTERM, SIGINT and SIGHUP (a dropped remote
// session) and on a lost display.
//
// The signal handler only notes the signal and writes its number into a
// pipe; a socket notifier hands it to the UI thread (ShutdownRequested()).
// Long loops (loading, printing) look at ShutdownPending() at their safe
// points and stop there. The Firebird client library puts its own SIGTERM
// and SIGINT handlers in place when it attaches a database: every opened
// connection calls RetakeShutdownSignals() afterwards.
//
// The end itself goes through FinishProcess(): registered temporary files
// are deleted, output is flushed and the process ends with _exit, so that
// no library's exit handler can hang it. A library that calls exit() by
// itself (Qt when the X connection breaks) ends the same way through an exit
// handler installed ahead of the client library's.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace kesp {

class TShutdownWatch : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers (once per process) and returns the watch.
  static TShutdownWatch& Install();
  // The watch when installed, nullptr otherwise.
  static TShutdownWatch* Instance();

 signals:
  // On the UI thread, once per signal received.
  void ShutdownRequested(int signalNumber);

 private:
  TShutdownWatch();
  void ReadPipe();
  QSocketNotifier* fNotifier = nullptr;
};

// True once a shutdown signal came (safe on any thread).
bool ShutdownPending();
// The first signal received (0: none).
int ShutdownSignal();
// The exit code after a shutdown signal: 128 + its number (as shells report it).
int ShutdownExitCode();
// Marks a shutdown as asked for without a signal (tests, a lost display).
void RequestShutdown(int signalNumber);

// Puts the handlers back in place after a library took them over; does
// nothing when the watch is not installed. Also moves the exit handler to
// the front of the exit handlers.
void RetakeShutdownSignals();

// Work to do when something else ends the process through exit() (a lost
// display): closing the database connections. Runs on the thread that
// called exit(); a clean-up that hangs is cut off after a few seconds.
void AddExitCleanup(std::function<void()> cleanup);

// Deletes the registered temporary files, flushes output and ends the
// process with code at once.
[[noreturn]] void FinishProcess(int code);

}  // namespace kesp
