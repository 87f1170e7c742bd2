#include "common/shutdown.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "common/tempfile.h"

namespace kesp {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> gSignal{0};
int gPipe[2] = {-1, -1};
TShutdownWatch* gWatch = nullptr;
std::atomic<bool> gFinishing{false};

void OnSignal(int signalNumber) {
  const int saved = errno;
  int expected = 0;
  gSignal.compare_exchange_strong(expected, signalNumber);
  const unsigned char b = static_cast<unsigned char>(signalNumber);
  if (gPipe[1] >= 0) (void)!::write(gPipe[1], &b, 1);
  errno = saved;
}

void InstallHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : kSignals) ::sigaction(s, &sa, nullptr);
}

std::mutex gCleanupLock;
std::vector<std::function<void()>>& Cleanups() {
  static auto* list = new std::vector<std::function<void()>>;  // never destroyed
  return *list;
}

// Runs when something calls exit() (the handler registered last runs
// first): the client library's own exit handlers are never reached.
void OnExit() {
  if (gFinishing.exchange(true)) return;
  // A clean-up that hangs (a database that does not answer) must not keep
  // the process alive.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    RemoveRegisteredTempFiles();
    ::_exit(1);
  }).detach();
  std::vector<std::function<void()>> cleanups;
  {
    std::lock_guard<std::mutex> lock(gCleanupLock);
    cleanups = Cleanups();
  }
  for (auto it = cleanups.rbegin(); it != cleanups.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
    }
  }
  RemoveRegisteredTempFiles();
  std::fflush(nullptr);
  // A clean return from main comes through FinishProcess; whoever else
  // called exit() (the X connection broke) ends with a failure code.
  ::_exit(gSignal.load() != 0 ? ShutdownExitCode() : 1);
}

}  // namespace

TShutdownWatch::TShutdownWatch() {
  if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    fNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(fNotifier, &QSocketNotifier::activated, this, &TShutdownWatch::ReadPipe);
  }
}

void TShutdownWatch::ReadPipe() {
  unsigned char buf[16];
  for (;;) {
    const ssize_t n = ::read(gPipe[0], buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) emit ShutdownRequested(buf[i]);
  }
}

TShutdownWatch& TShutdownWatch::Install() {
  if (!gWatch) {
    gWatch = new TShutdownWatch;  // lives until the process ends
    InstallHandlers();
    std::atexit(OnExit);
  }
  return *gWatch;
}

TShutdownWatch* TShutdownWatch::Instance() { return gWatch; }

bool ShutdownPending() { return gSignal.load() != 0; }

int ShutdownSignal() { return gSignal.load(); }

int ShutdownExitCode() { return gSignal.load() != 0 ? 128 + gSignal.load() : 0; }

void RequestShutdown(int signalNumber) {
  int expected = 0;
  gSignal.compare_exchange_strong(expected, signalNumber);
}

void RetakeShutdownSignals() {
  if (!gWatch) return;
  InstallHandlers();
  std::atexit(OnExit);
}

void AddExitCleanup(std::function<void()> cleanup) {
  std::lock_guard<std::mutex> lock(gCleanupLock);
  Cleanups().push_back(std::move(cleanup));
}

void FinishProcess(int code) {
  gFinishing = true;
  RemoveRegisteredTempFiles();
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace kesp
