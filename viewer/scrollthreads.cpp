/*
 * Drives continuous keyboard scrolling and mouse-wheel acceleration. TArrowScrollerControl holds
 * the X and Y directions, and its TArrowTimerThread posts a Tick to the control's thread about
 * every 40 ms while the control is not suspended. Each Step calls ArrowScrollerEvent and then
 * clears the directions that moved nothing. TScrollBeschleunigung raises a mutex-guarded speed on
 * quick wheel ticks, and its own thread lowers that speed every 50 ms.
 */
#include "viewer/scrollthreads.h"

#include <QDateTime>
#include <QMetaObject>
#include <algorithm>
#include <cmath>

namespace kesp {

// ============================================================ TArrowScrollerControl

TArrowScrollerControl::TArrowScrollerControl()
    : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }) {
  fThread = std::make_unique<TArrowTimerThread>(this);
  fThread->Start();
}

TArrowScrollerControl::~TArrowScrollerControl() {
  fThread->Terminate();
  // Wake lets the thread leave its wait of up to 250 ms at once, and joining it before fThread
  // goes keeps fOwner valid for the thread.
  fThread->Wake();
  fThread->WaitFor();
}

int TArrowScrollerControl::EffectiveSpeed(int dir) {
  constexpr double M = 10, F = 10;
  const double m = std::min<double>(std::abs(dir), M);
  if (m == 0) return 0;
  // m = 10 takes the first branch because M / (M - m) would divide by zero; m = 1 gives about 1, m
  // = 5 gives 10 ln 2 ≈ 7, m = 9 gives 10 ln 10 ≈ 23 and m = 10 gives 10 ln 100 ≈ 46.
  const double v = m >= M ? F * std::log(M * M) : F * std::log(M / (M - m));
  const int r = static_cast<int>(std::nearbyint(v));
  return dir < 0 ? -r : r;
}

int TArrowScrollerControl::DirXEff() const { return EffectiveSpeed(fDirX); }

int TArrowScrollerControl::DirYEff() const {
  if (ScrollLockOn() && !fBlank) return EffectiveSpeed(fDirY);
  return fDirY;
}

bool TArrowScrollerControl::InKey(int key) {
  const qint64 now = Clock();
  // A key that comes within 100 ms of the last accepted key changes nothing, and the initial
  // fLastSpeedSet lets the first key through.
  if (now - fLastSpeedSet < 100) return false;
  fLastSpeedSet = now;
  switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Space:
      fDirX = fDirY = 0;
      break;
    case Qt::Key_Left: fDirX = std::max(-10, fDirX - 1); break;
    case Qt::Key_Right: fDirX = std::min(10, fDirX + 1); break;
    case Qt::Key_Up: fDirY = std::max(-10, fDirY - 1); break;
    case Qt::Key_Down: fDirY = std::min(10, fDirY + 1); break;
    default: break;
  }
  Step(false);
  return true;
}

void TArrowScrollerControl::Stopp() { fDirX = fDirY = 0; }

void TArrowScrollerControl::Suspend() { fSuspended = true; }

void TArrowScrollerControl::Resume() {
  fSuspended = false;
  fThread->Wake();
}

void TArrowScrollerControl::ResumeAuto() {
  if (ScrollLockOn())
    Resume();
  else
    Suspend();
}

void TArrowScrollerControl::Step(bool oneShot) {
  fBlank = oneShot;
  bool effectX = false, effectY = false;
  if (ArrowScrollerEvent) {
    try {
      ArrowScrollerEvent(*this, effectX, effectY);
    } catch (...) {
      // errors of a scroll step are swallowed
    }
  }
  // A direction the handler did not move in stops, so scrolling ends by itself, and a one-shot
  // step leaves no direction behind.
  if (!effectX || oneShot) fDirX = 0;
  if (!effectY || oneShot) fDirY = 0;
  if (!ScrollLockOn()) fDirX = fDirY = 0;
  fBlank = false;
}

void TArrowScrollerControl::Tick() {
  // Cleared first so that the timer thread may post the next tick.
  fTickPending = false;
  if (fSuspended || Paused()) return;
  if (fDirX != 0 || fDirY != 0) Step(false);
}

// ============================================================ TArrowTimerThread

TArrowTimerThread::TArrowTimerThread(TArrowScrollerControl* owner)
    : Tbc_Thread("TArrowTimerThread"), fOwner(owner) {
  SetThreadName("KespDruckControl-ScrollLockTrigger");
}

void TArrowTimerThread::Wake() { fCv.notify_all(); }

void TArrowTimerThread::Execute() {
  while (!Terminated()) {
    {
      std::unique_lock<std::mutex> lock(fMutex);
      fCv.wait_for(lock, std::chrono::milliseconds(250),
                   [&] { return Terminated() || !fOwner->fSuspended.load(); });
    }
    if (Terminated()) break;
    if (fOwner->fSuspended) continue;
    if (!SleepFor(std::chrono::milliseconds(40))) break;
    // exchange keeps at most one Tick queued, so ticks do not pile up while the user-interface
    // thread is busy.
    if (fOwner->fSuspended || fOwner->fTickPending.exchange(true)) continue;
    TArrowScrollerControl* owner = fOwner;
    QMetaObject::invokeMethod(owner, [owner] { owner->Tick(); }, Qt::QueuedConnection);
  }
}

// ============================================================ TScrollBeschleunigung

TScrollBeschleunigung::TScrollBeschleunigung() : Tbc_Thread("TScrollBeschleunigung") {
  SetThreadName("KespDruckControl-ScrollAcceleration");
}

TScrollBeschleunigung::~TScrollBeschleunigung() {
  Terminate();
  WaitFor();
}

void TScrollBeschleunigung::TickAt(std::chrono::steady_clock::time_point now) {
  std::lock_guard<std::mutex> lock(fMutex);
  if (fHasTicked) {
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - fLastScroll).count();
    // The steps add up: 30 ms since the last tick adds 3, 50 ms adds 2, 70 ms adds 1, and 80 ms or
    // more adds nothing; the first tick only records its time.
    if (since < 80) fSpeed += 1;
    if (since < 60) fSpeed += 1;
    if (since < 40) fSpeed += 1;
  }
  fSpeed = std::min(fSpeed, fMaxSpeed);
  fLastScroll = now;
  fHasTicked = true;
}

void TScrollBeschleunigung::Decay() {
  std::lock_guard<std::mutex> lock(fMutex);
  fSpeed = std::max(1.0, fSpeed - 1);
}

double TScrollBeschleunigung::Speed() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fSpeed;
}

double TScrollBeschleunigung::SpeednessOf(double speed, double maxSpeed) {
  if (maxSpeed <= 0) return 0;
  // Speed 1 gives (1 + sin 0)^2 = 1, and speed 10 of 10 gives (1 + sin(0.45 pi))^2 ≈ 3.95.
  const double s = 1 + std::sin((speed - 1) / maxSpeed * M_PI / 2);
  return std::isfinite(s) ? s * s : 0;
}

double TScrollBeschleunigung::Speedness() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return SpeednessOf(fSpeed, fMaxSpeed);
}

void TScrollBeschleunigung::Execute() {
  while (SleepFor(std::chrono::milliseconds(50))) Decay();
}

}  // namespace kesp
