#include "viewer/document/rendergate.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <algorithm>

#include "printjob/modelgeneration.h"

namespace kesp {

namespace {
TModelGate* gGate = nullptr;
}

TModelGate& TModelGate::Instance() {
  if (!gGate) {
    gGate = new TModelGate;
    QCoreApplication* app = QCoreApplication::instance();
    if (app) {
      gGate->setParent(app);
      app->installEventFilter(gGate);
      if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(app->thread())) {
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, gGate, &TModelGate::Lend,
                         Qt::DirectConnection);
        QObject::connect(d, &QAbstractEventDispatcher::awake, gGate, &TModelGate::Take,
                         Qt::DirectConnection);
      }
    }
    QObject::connect(gGate, &QObject::destroyed, [] { gGate = nullptr; });
  }
  return *gGate;
}

TModelGate::TModelGate() { Take(); }

void TModelGate::Take() {
  if (fGuiHolds) return;
  if (!fMutex.try_lock()) {
    const auto start = std::chrono::steady_clock::now();
    // the drawings give way at their next poll point; one that reaches
    // none in time is asked to stop at its next drawing call
    fGuiWaiting = true;
    if (!fMutex.try_lock_for(kGrace)) {
      fCancel = true;
      ++fCancelCount;
      fMutex.lock();
    }
    fGuiWaiting = false;
    fGuiWaiting.notify_all();
    const int64_t waited = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now() - start).count();
    fLongestWaitNs = std::max(fLongestWaitNs, waited);
  }
  fCancel = false;
  fGuiHolds = true;
}

bool TModelGate::GiveWay(std::shared_lock<std::shared_timed_mutex>& hold) {
  if (fCancel.load()) throw TRenderCancelled{};
  if (!fGuiWaiting.load() || !hold.owns_lock()) return true;
  // Only the user-interface thread changes the model, and only while it
  // holds the gate alone: the count before letting go and after taking the
  // gate again tells whether anything the drawing reads may have changed.
  const uint64_t generation = ModelGeneration();
  ++fPauseCount;
  hold.unlock();
  // until the user-interface thread has the gate (Take clears the flag) ...
  fGuiWaiting.wait(true);
  // ... and lends it again
  hold.lock();
  if (ModelGeneration() == generation) return true;
  ++fPauseStopCount;
  return false;
}

void TModelGate::Lend() {
  if (!fGuiHolds || fKeep > 0) return;
  // Only the thread that took it may lend it (the dispatcher of another
  // thread never reaches here: the connection is to the main dispatcher).
  fGuiHolds = false;
  fMutex.unlock();
  // Stay the first application filter, so that no other filter runs code
  // before the gate is back.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

void TModelGate::RunLent(const std::function<void()>& fn) {
  const bool held = fGuiHolds;
  if (held) {
    fGuiHolds = false;
    fMutex.unlock();
  }
  try {
    fn();
  } catch (...) {
    if (held) Take();
    throw;
  }
  if (held) Take();
}

bool TModelGate::eventFilter(QObject* watched, QEvent* event) {
  if (!fGuiHolds && QThread::currentThread() == thread()) Take();
  return QObject::eventFilter(watched, event);
}

TKeepGate::TKeepGate() {
  TModelGate& g = TModelGate::Instance();
  g.Take();
  ++g.fKeep;
}

TKeepGate::~TKeepGate() {
  if (gGate && gGate->fKeep > 0) --gGate->fKeep;
}

}  // namespace kesp
