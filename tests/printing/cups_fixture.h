#pragma once
// Test helpers around a real cupsd: a JetDirect printer end on 127.0.0.1 that
// keeps what it receives, and test queues made with lpadmin.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kesp::test {

// Makes sure cupsd answers; starts it when this process is root. Returns an
// explanation when it does not run.
std::string EnsureCupsd();

// The process's QGuiApplication (offscreen), created on first call.
void EnsureGuiApp();

// Runs a program without a shell; returns its exit code (-1: did not start).
int Run(const std::string& program, const std::vector<std::string>& args,
        std::string* output = nullptr);

// A JetDirect (raw TCP) listener on 127.0.0.1 with a free port. Each
// connection is one job; its bytes are kept when the sender closes.
class TJetDirectListener {
 public:
  TJetDirectListener();
  ~TJetDirectListener();
  TJetDirectListener(const TJetDirectListener&) = delete;
  TJetDirectListener& operator=(const TJetDirectListener&) = delete;

  int Port() const { return fPort; }
  std::string Uri() const;  // socket://127.0.0.1:PORT
  // Waits until count jobs have ended; false on time-out.
  bool WaitForJobs(size_t count, std::chrono::milliseconds timeout);
  std::vector<std::string> Jobs() const;
  size_t JobCount() const;
  // Bytes received so far, ended jobs and the open one.
  size_t BytesReceived() const { return fBytes.load(); }
  void Clear();

 private:
  void Loop();

  int fListen = -1;
  int fWake[2] = {-1, -1};
  int fPort = 0;
  std::thread fThread;
  mutable std::mutex fLock;
  std::condition_variable fChanged;
  std::vector<std::string> fJobs;
  std::atomic<size_t> fBytes{0};
};

// A queue made for one test and removed (with its jobs) afterwards.
class TCupsTestQueue {
 public:
  enum Kind { Raw, GenericPcl };
  // Unique name from prefix; device is the device URI.
  TCupsTestQueue(Kind kind, const std::string& prefix, const std::string& device,
                 const std::vector<std::string>& lpadminOptions = {});
  ~TCupsTestQueue();
  TCupsTestQueue(const TCupsTestQueue&) = delete;
  TCupsTestQueue& operator=(const TCupsTestQueue&) = delete;

  const std::string& Name() const { return fName; }
  bool Ok() const { return fOk; }
  const std::string& Error() const { return fError; }
  // cupsdisable / cupsenable: a disabled queue keeps its jobs waiting.
  bool Disable();
  bool Enable();

 private:
  std::string fName;
  bool fOk = false;
  std::string fError;
};

// A queue name unique to this process and call.
std::string UniqueQueueName(const std::string& prefix);

// Waits until pred() holds, processing Qt events meanwhile.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

}  // namespace kesp::test
