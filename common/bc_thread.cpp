/*
 * Keeps a locked, process-wide list of every Tbc_Thread object, from its construction to its
 * destruction. Start runs Execute on a std::thread and swallows its exceptions. Terminate raises a
 * flag under fWakeMutex and wakes SleepFor. The destructor terminates, joins and then unregisters
 * the object.
 */
#include "common/bc_thread.h"

#include <algorithm>

namespace kesp {
namespace {

std::mutex& ListMutex() {
  static std::mutex m;
  return m;
}
std::vector<Tbc_Thread*>& ThreadList() {
  static std::vector<Tbc_Thread*> list;
  return list;
}

}  // namespace

Tbc_Thread::Tbc_Thread(std::string className)
    : fThreadName(!className.empty() && className[0] == 'T' ? className.substr(1) : className),
      fCreateTime(std::chrono::steady_clock::now()) {
  std::lock_guard<std::mutex> lock(ListMutex());
  // Registered at construction, so ThreadNames lists the object even before Start.
  ThreadList().push_back(this);
}

Tbc_Thread::~Tbc_Thread() {
  Terminate();
  WaitFor();
  std::lock_guard<std::mutex> lock(ListMutex());
  auto& l = ThreadList();
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

void Tbc_Thread::Start() {
  // A second Start while the thread is still joinable does nothing.
  if (fThread.joinable()) return;
  fThread = std::thread([this] {
    try {
      Execute();
    } catch (...) {
      // a worker thread never takes the process down
    }
    fFinished = true;
  });
}

void Tbc_Thread::Terminate() {
  {
    // The flag is set under the same mutex that SleepFor waits on. This way, a sleeper between its
    // predicate check and its wait cannot miss the notify.
    std::lock_guard<std::mutex> lock(fWakeMutex);
    fTerminated = true;
  }
  fWake.notify_all();
}

void Tbc_Thread::WaitFor() {
  // Joining is skipped when called on the worker itself, which would deadlock.
  if (fThread.joinable() && fThread.get_id() != std::this_thread::get_id()) fThread.join();
}

bool Tbc_Thread::SleepFor(std::chrono::milliseconds ms) {
  std::unique_lock<std::mutex> lock(fWakeMutex);
  fWake.wait_for(lock, ms, [this] { return fTerminated.load(); });
  return !fTerminated.load();
}

std::chrono::milliseconds Tbc_Thread::RunTime() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               fCreateTime);
}

std::vector<std::string> Tbc_Thread::ThreadNames() {
  std::lock_guard<std::mutex> lock(ListMutex());
  std::vector<std::string> names;
  for (auto* t : ThreadList()) names.push_back(t->ThreadName());
  return names;
}

size_t Tbc_Thread::ThreadCount() {
  std::lock_guard<std::mutex> lock(ListMutex());
  return ThreadList().size();
}

}  // namespace kesp
