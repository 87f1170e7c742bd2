#pragma once
// Continuous keyboard scrolling (the arrow scroller, driven by a 40 ms tick
// thread while Scroll Lock is on) and the mouse wheel's acceleration (a
// thread that lets the speed fall every 50 ms). Both threads only count and
// sleep; everything they cause runs on the user-interface thread.
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "common/bc_thread.h"

namespace kesp {

class TArrowTimerThread;

class TArrowScrollerControl : public QObject {
 public:
  // Sender, effect flags (in: false; the handler sets a flag when its direction moved).
  using TArrowScrollerEvent = std::function<void(TArrowScrollerControl&, bool& effectX, bool& effectY)>;

  TArrowScrollerControl();
  ~TArrowScrollerControl() override;

  // A key (Qt::Key_...) at most every 100 ms: Esc and Space stop, the arrow
  // keys change DirX / DirY by one (limited to -10..10); then one step runs.
  // False when the key came too soon.
  bool InKey(int key);
  void Stopp();
  void Suspend();
  void Resume();
  // Resumed while Scroll Lock is on, suspended otherwise.
  void ResumeAuto();
  bool Suspended() const { return fSuspended.load(); }

  int DirX() const { return fDirX; }
  int DirY() const { return fDirY; }
  void SetDirX(int v) { fDirX = v; }
  void SetDirY(int v) { fDirY = v; }
  // Pixels per tick: DirXEff always from the speed curve; DirYEff only with
  // Scroll Lock on and outside a one-shot step, otherwise DirY itself.
  int DirXEff() const;
  int DirYEff() const;
  // 10 * ln(10 / (10 - m)) for m < 10, 10 * ln(100) for 10; signed, rounded.
  static int EffectiveSpeed(int dir);

  // Runs one step (the event, then the resets).
  void Step(bool oneShot = false);
  // The ticks of the next ms milliseconds run no step (a pause after the
  // view switched to another document while scrolling on).
  void PauseFor(int ms) { fPauseUntil = Clock() + ms; }
  bool Paused() const { return Clock() < fPauseUntil; }
  bool OneShot() const { return fBlank; }

  TArrowScrollerEvent ArrowScrollerEvent;
  // Scroll Lock state (the viewer tracks it) and the clock in milliseconds
  // (replaceable for tests).
  std::function<bool()> ScrollLockOn = [] { return false; };
  std::function<qint64()> Clock;

 private:
  friend class TArrowTimerThread;
  void Tick();
  bool fBlank = false;
  qint64 fLastSpeedSet = -1000000;
  qint64 fPauseUntil = -1000000;
  int fDirX = 0;
  int fDirY = 0;
  std::atomic<bool> fSuspended{true};
  std::atomic<bool> fTickPending{false};
  std::unique_ptr<TArrowTimerThread> fThread;
};

// The 40 ms tick of the arrow scroller ("KespDruckControl-ScrollLockTrigger").
class TArrowTimerThread : public Tbc_Thread {
 public:
  explicit TArrowTimerThread(TArrowScrollerControl* owner);
  void Wake();

 protected:
  void Execute() override;

 private:
  TArrowScrollerControl* fOwner;  // joins this thread before it goes
  std::mutex fMutex;
  std::condition_variable fCv;
};

// Mouse-wheel acceleration of one job ("KespDruckControl-ScrollAcceleration").
class TScrollBeschleunigung : public Tbc_Thread {
 public:
  TScrollBeschleunigung();
  ~TScrollBeschleunigung() override;

  // A wheel step: the speed rises by 1 when the previous tick was less than
  // 80 ms ago, one more under 60 ms, one more under 40 ms (at most the maximum).
  void TickAt(std::chrono::steady_clock::time_point now);
  void Tick() { TickAt(std::chrono::steady_clock::now()); }
  // One decay step (the thread does it every 50 ms): speed - 1, at least 1.
  void Decay();
  double Speed() const;
  double MaxSpeed() const { return fMaxSpeed; }
  // (1 + sin((speed - 1) / max * pi / 2))^2: 1 at rest, almost 4 at full speed.
  double Speedness() const;
  static double SpeednessOf(double speed, double maxSpeed);

 protected:
  void Execute() override;

 private:
  mutable std::mutex fMutex;
  double fSpeed = 1;
  double fMaxSpeed = 10;
  std::chrono::steady_clock::time_point fLastScroll{};
  bool fHasTicked = false;
};

}  // namespace kesp
