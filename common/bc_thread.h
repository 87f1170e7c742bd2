#pragma once
// Base of all worker threads. Each thread carries a name and its creation
// time and is listed in one process-wide locked list from construction to
// destruction.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kesp {

class Tbc_Thread {
 public:
  // className: the subclass's class name; the thread's name is that name
  // without its leading "T" (e.g. "TSpoolWatch" gives "SpoolWatch").
  explicit Tbc_Thread(std::string className = "Tbc_Thread");
  virtual ~Tbc_Thread();
  Tbc_Thread(const Tbc_Thread&) = delete;
  Tbc_Thread& operator=(const Tbc_Thread&) = delete;

  void Start();          // runs Execute on a new thread
  void Terminate();      // asks Execute to stop (Terminated() becomes true)
  void WaitFor();        // joins the thread
  bool Terminated() const { return fTerminated.load(); }
  bool Finished() const { return fFinished.load(); }

  const std::string& ThreadName() const { return fThreadName; }
  void SetThreadName(std::string n) { fThreadName = std::move(n); }
  std::chrono::steady_clock::time_point CreateTime() const { return fCreateTime; }
  std::chrono::milliseconds RunTime() const;

  // Snapshot of the names of all living threads.
  static std::vector<std::string> ThreadNames();
  static size_t ThreadCount();

 protected:
  virtual void Execute() {}
  // Sleeps up to ms, waking early when terminated. Returns false when terminated.
  bool SleepFor(std::chrono::milliseconds ms);

 private:
  std::string fThreadName;
  std::chrono::steady_clock::time_point fCreateTime;
  std::thread fThread;
  std::atomic<bool> fTerminated{false};
  std::atomic<bool> fFinished{false};
  std::mutex fWakeMutex;
  std::condition_variable fWake;
};

// A thread that runs one function (a member of its owner, as a rule) and
// waits for it when destroyed.
class TRunThread : public Tbc_Thread {
 public:
  TRunThread(std::string className, std::function<void()> run)
      : Tbc_Thread(std::move(className)), fRun(std::move(run)) {}
  ~TRunThread() override { WaitFor(); }

 protected:
  void Execute() override { fRun(); }

 private:
  std::function<void()> fRun;
};

}  // namespace kesp
