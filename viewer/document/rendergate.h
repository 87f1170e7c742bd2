#pragma once
// The gate between the user-interface thread and the page render worker.
//
// The print job model is not thread-safe, and many hands change it on the
// user-interface thread (loading, pasting, editing, the host application
// building pages). The rule that makes rendering in a worker safe anyway:
// the user-interface thread holds the gate whenever it runs code, and lends
// it out only while its event loop sleeps (the dispatcher's aboutToBlock).
// Before any event is delivered (an application-wide event filter, and the
// dispatcher's awake) it takes the gate back. The worker renders only while
// it holds the gate, so it never reads the model while anything else runs.
// Several workers may hold it at once (they only read the model); the
// user-interface thread holds it alone.
//
// Taking the gate back asks the workers to give way: a drawing lets go of
// the gate at its next poll point (between components, forms, metafile
// records, pictures), waits until the user-interface thread has had its
// turn and lends the gate again, and goes on where it was - unless the job
// model changed meanwhile (ModelGeneration), then it stops and the page is
// drawn again later. So a slow page is finished while the operator keeps
// working. A drawing that reaches no poll point within a short grace period
// is asked to stop (TRenderCancelled at its next drawing call): the user
// interface never waits longer than about one frame.
//
// TKeepGate keeps the gate through nested event loops (a question box in
// the middle of a change to the job).
#include <QObject>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>

#include "common/worklimits.h"

namespace kesp {

// Thrown by a cancellable canvas, and by the drawing code that polls the
// stop flag (forms, metafile records, pictures), when the gate is wanted back.
using TRenderCancelled = TDrawCancelled;

class TModelGate : public QObject {
 public:
  // The one gate of the process; made on the user-interface thread by the
  // first call (needs the application object).
  static TModelGate& Instance();

  // ---- user-interface thread
  bool GuiHolds() const { return fGuiHolds; }
  void Take();
  void Lend();
  // Runs fn with the gate lent out (joining the worker at shutdown).
  void RunLent(const std::function<void()>& fn);
  int KeepCount() const { return fKeep; }

  // ---- workers (shared; the user-interface thread takes it exclusively)
  std::shared_timed_mutex& Mutex() { return fMutex; }
  const std::atomic<bool>& CancelRequested() const { return fCancel; }
  // The user-interface thread is waiting in Take: the worker must not take
  // the gate again before it had its turn (a mutex is not fair: a worker
  // that lets go and takes it again at once could keep it for seconds).
  bool GuiWaiting() const { return fGuiWaiting.load(); }
  // Set while the user-interface thread waits in Take: a drawing gives way
  // at its next poll point (TDrawPause::wanted).
  const std::atomic<bool>& GateWanted() const { return fGuiWaiting; }
  // Worker, holding the gate through hold, at a poll point of its drawing:
  // when the user-interface thread waits for the gate, lets go of it, waits
  // until that thread has had its turn and lends the gate again, and takes
  // it again. True when the job model is as it was (the drawing goes on),
  // false when it changed meanwhile (the drawing must stop). Throws
  // TRenderCancelled when the drawing was asked to stop.
  bool GiveWay(std::shared_lock<std::shared_timed_mutex>& hold);

  // Grace period before a drawing that reached no poll point is asked to stop.
  static constexpr std::chrono::milliseconds kGrace{20};

  // How often Take had to ask a drawing to stop (statistics, tests).
  int CancelCount() const { return fCancelCount; }
  // How often a drawing gave way to the user interface, and how often of
  // those it had to stop afterwards because the job had changed.
  int PauseCount() const { return fPauseCount.load(); }
  int PauseStopCount() const { return fPauseStopCount.load(); }
  // Longest time Take waited for the gate since the last reset (nanoseconds).
  int64_t LongestWaitNs() const { return fLongestWaitNs; }
  void ResetLongestWait() { fLongestWaitNs = 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TKeepGate;
  TModelGate();
  std::shared_timed_mutex fMutex;
  std::atomic<bool> fCancel{false};
  std::atomic<bool> fGuiWaiting{false};
  std::atomic<int> fPauseCount{0};
  std::atomic<int> fPauseStopCount{0};
  bool fGuiHolds = false;
  int fKeep = 0;
  int fCancelCount = 0;
  int64_t fLongestWaitNs = 0;
};

// Keeps the gate on the user-interface thread for a scope.
class TKeepGate {
 public:
  TKeepGate();
  ~TKeepGate();
  TKeepGate(const TKeepGate&) = delete;
  TKeepGate& operator=(const TKeepGate&) = delete;
};

}  // namespace kesp
