/*
 * Supports tests against a real CUPS scheduler. Run executes tools such as cupsd, lpadmin, cancel
 * and cupsenable without a shell, and EnsureCupsd probes the scheduler with an IPP request and
 * starts it when needed. TCupsTestQueue creates a uniquely named queue whose device URI is usually
 * that of a TJetDirectListener. The listener accepts raw TCP connections on loopback in a
 * background thread and stores each closed connection as one job, which tests read after
 * WaitForJobs. Tests declare the listener before the queue, so the queue and its jobs are removed
 * first.
 */
#include "tests/printing/cups_fixture.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cups/cups.h>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace kesp::test {

// Output is read only after the process ends, with both channels merged into it. Returns -1 when
// the program does not start within 10 s or does not exit normally, for instance on a crash;
// otherwise returns its exit code.
int Run(const std::string& program, const std::vector<std::string>& args, std::string* output) {
  QProcess p;
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QString::fromStdString(program), list);
  if (!p.waitForStarted(10000)) return -1;
  p.waitForFinished(60000);
  if (output) *output = p.readAll().toStdString();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

namespace {

// Connects with a 2 s timeout and asks for the default destination; any non-null response counts
// as up, whatever its status. cupsDoRequest consumes req, so only the response is freed here.
bool SchedulerUp() {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER,
                              1, 2000, nullptr);
  if (!http) return false;
  ipp_t* req = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
  ipp_t* resp = cupsDoRequest(http, req, "/");
  bool up = resp != nullptr;
  ippDelete(resp);
  httpClose(http);
  return up;
}

}  // namespace

// An empty string means the scheduler answers. Otherwise only root may start cupsd, after creating
// /run/cups (the mkdir result is ignored, so an existing directory is fine); it then polls 100
// times at 100 ms, about 10 s, before giving up.
std::string EnsureCupsd() {
  if (SchedulerUp()) return {};
  if (geteuid() != 0) return "cupsd läuft nicht (scripts/services als root starten)";
  mkdir("/run/cups", 0755);
  Run("cupsd", {});
  for (int i = 0; i < 100; ++i) {
    if (SchedulerUp()) return {};
    usleep(100000);
  }
  return "cupsd konnte nicht gestartet werden";
}

// Does nothing when any Qt application object already exists. argc and argv are static because Qt
// keeps references to them for the application's lifetime. A QT_QPA_PLATFORM already set is kept.
void EnsureGuiApp() {
  if (QCoreApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "kesp_test";
  static char* argv[] = {name, nullptr};
  static auto* app = new QGuiApplication(argc, argv);
  (void)app;
}

// The predicate is tested first, so one that already holds returns true at once; each later round
// processes Qt events for up to 20 ms, if an application exists, and sleeps 20 ms.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Process id plus a counter starting at 1: prefix kraw in process 4242 gives kraw_4242_1, then
// kraw_4242_2.
std::string UniqueQueueName(const std::string& prefix) {
  static std::atomic<int> counter{0};
  return prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

// --- TJetDirectListener --------------------------------------------------------

TJetDirectListener::TJetDirectListener() {
  // Port 0 on loopback lets the kernel pick a free port, read back by getsockname. If socket, bind
  // or listen fails, Port() stays 0 and no thread starts.
  fListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (fListen < 0 || bind(fListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fListen, 8) != 0)
    return;
  socklen_t len = sizeof addr;
  getsockname(fListen, reinterpret_cast<sockaddr*>(&addr), &len);
  fPort = ntohs(addr.sin_port);
  if (pipe2(fWake, O_CLOEXEC) != 0) return;
  fThread = std::thread([this] { Loop(); });
}

// One byte in the wake pipe makes Loop leave its poll; the thread is joined before the descriptors
// are closed.
TJetDirectListener::~TJetDirectListener() {
  if (fWake[1] >= 0) {
    char c = 'x';
    (void)!write(fWake[1], &c, 1);
  }
  if (fThread.joinable()) fThread.join();
  for (int fd : {fListen, fWake[0], fWake[1]})
    if (fd >= 0) close(fd);
}

std::string TJetDirectListener::Uri() const {
  return "socket://127.0.0.1:" + std::to_string(fPort);
}

// Serves one connection at a time: while one is open it polls that instead of the listening
// socket, so other senders wait in the backlog of 8. A readable wake pipe ends the loop before any
// data is handled. A read of 0 (sender closed) or an error ends the job, whose bytes are moved
// into fJobs under the lock before waiters are notified. A connection still open at shutdown is
// closed without its bytes being stored.
void TJetDirectListener::Loop() {
  int conn = -1;
  std::string current;
  std::vector<char> buf(1 << 16);
  for (;;) {
    pollfd fds[2] = {{fWake[0], POLLIN, 0}, {conn >= 0 ? conn : fListen, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents) break;
    if (!fds[1].revents) continue;
    if (conn < 0) {
      conn = accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC);
      current.clear();
      continue;
    }
    ssize_t n = read(conn, buf.data(), buf.size());
    if (n > 0) {
      current.append(buf.data(), static_cast<size_t>(n));
      fBytes += static_cast<size_t>(n);
      continue;
    }
    close(conn);
    conn = -1;
    {
      std::lock_guard<std::mutex> lock(fLock);
      fJobs.push_back(std::move(current));
    }
    // A moved-from string has an unspecified value, so it is cleared before the next job appends
    // to it.
    current.clear();
    fChanged.notify_all();
  }
  if (conn >= 0) close(conn);
}

// Counts all jobs since construction or the last Clear, not new ones: with 2 jobs stored,
// WaitForJobs(1, ...) returns true at once.
bool TJetDirectListener::WaitForJobs(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(fLock);
  return fChanged.wait_for(lock, timeout, [&] { return fJobs.size() >= count; });
}

std::vector<std::string> TJetDirectListener::Jobs() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fJobs;
}

size_t TJetDirectListener::JobCount() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fJobs.size();
}

void TJetDirectListener::Clear() {
  std::lock_guard<std::mutex> lock(fLock);
  fJobs.clear();
  fBytes = 0;
}

// --- TCupsTestQueue ------------------------------------------------------------

TCupsTestQueue::TCupsTestQueue(Kind kind, const std::string& prefix, const std::string& device,
                               const std::vector<std::string>& lpadminOptions)
    : fName(UniqueQueueName(prefix)) {
  // -p names the queue, -E enables it for jobs, -v sets the device URI and -m the model: raw, or
  // the sample generic PCL driver with fixed options; caller options follow as further -o pairs.
  std::vector<std::string> args = {"-p", fName, "-E", "-v", device, "-m"};
  if (kind == Raw) {
    args.push_back("raw");
  } else {
    args.push_back("drv:///sample.drv/generpcl.ppd");
    // A4 paper and the duplex unit installed
    for (const char* o : {"PageSize=A4", "Option1=True"}) {
      args.push_back("-o");
      args.push_back(o);
    }
  }
  for (const auto& o : lpadminOptions) {
    args.push_back("-o");
    args.push_back(o);
  }
  // lpadmin's merged output is kept in fError whether or not the call succeeded.
  int rc = Run("lpadmin", args, &fError);
  fOk = rc == 0;
}

TCupsTestQueue::~TCupsTestQueue() {
  Run("cancel", {"-a", "-x", fName});
  Run("lpadmin", {"-x", fName});
}

bool TCupsTestQueue::Disable() { return Run("cupsdisable", {fName}) == 0; }
bool TCupsTestQueue::Enable() { return Run("cupsenable", {fName}) == 0; }

}  // namespace kesp::test
