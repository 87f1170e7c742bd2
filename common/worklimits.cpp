/*
 * Keeps the current drawing and loading accounts, stop flags, pause and load check in thread-local
 * variables, so the static poll and take functions called deep inside drawing or loading code find
 * them without parameters. Only the outermost TDrawWork or TLoadWork of a thread registers itself;
 * inner ones leave the pointer alone, and the counting goes to the outermost. The scope classes
 * save the previous values and restore them in their destructors, so they must end in the reverse
 * order of their creation.
 */
#include "common/worklimits.h"

#include <algorithm>
#include <utility>

#include "common/errors.h"

namespace kesp {

namespace {

thread_local TDrawWork* tCurrent = nullptr;
thread_local const std::atomic<bool>* tCancel = nullptr;
thread_local const TDrawPause* tPause = nullptr;
// Holds the outermost drawing's notes after it ends, until TakeLastNotes moves them out.
thread_local std::vector<std::string> tLastNotes;
thread_local TLoadWork* tLoad = nullptr;
thread_local const std::atomic<bool>* tLoadCancel = nullptr;
thread_local std::function<void()> tLoadCheck;
thread_local int tLoadWeight = 0;
constexpr int kCheckEvery = 256;

}  // namespace

TDrawWork::TDrawWork() : fOuter(tCurrent) {
  if (!fOuter) tCurrent = this;
}

TDrawWork::~TDrawWork() {
  if (fOuter) return;
  tCurrent = nullptr;
  // The notes outlive the TDrawWork so the caller can fetch them after the page is drawn; an inner
  // drawing that ends leaves them alone.
  tLastNotes = std::move(fNotes);
}

std::vector<std::string> TDrawWork::TakeLastNotes() { return std::exchange(tLastNotes, {}); }

TDrawWork* TDrawWork::Current() { return tCurrent; }

void TDrawWork::PollCancel() {
  if (tCancel && tCancel->load(std::memory_order_relaxed)) throw TDrawCancelled{};
  const TDrawPause* pause = tPause;
  if (pause && pause->wanted && pause->wanted->load(std::memory_order_relaxed) && pause->giveWay) {
    // not again from a poll point reached while giving way
    tPause = nullptr;
    struct TRestore {
      const TDrawPause* p;
      ~TRestore() { tPause = p; }
    } restore{pause};
    pause->giveWay();
  }
}

void TDrawWork::Note(const char* text) {
  TDrawWork* w = tCurrent;
  if (!w || !text) return;
  // Compared by string value, so a limit reached many times on one page is noted once.
  if (std::find(w->fNotes.begin(), w->fNotes.end(), text) == w->fNotes.end())
    w->fNotes.emplace_back(text);
}

bool TDrawWork::TakePicturePixels(int64_t pixels) {
  TDrawWork* w = tCurrent;
  if (!w) return true;
  // Subtracting from the limit instead of adding to the sum cannot overflow: with 60,000,000
  // pixels booked, a 10,000,000-pixel picture is refused because it exceeds 67,108,864 minus
  // 60,000,000.
  if (pixels > limits::kMaxPicturePixelsPerPage - w->fPicturePixels) {
    Note(limits::kTextPagePictures);
    return false;
  }
  // A negative count passes the check but books nothing.
  w->fPicturePixels += std::max<int64_t>(0, pixels);
  return true;
}

const std::vector<std::string>& TDrawWork::Notes() const {
  return fOuter ? fOuter->Notes() : fNotes;
}

TLoadWork::TLoadWork(int64_t componentsBefore) : fOuter(tLoad), fComponents(componentsBefore) {
  if (!fOuter) tLoad = this;
}

TLoadWork::~TLoadWork() {
  if (!fOuter) tLoad = nullptr;
}

void TLoadWork::PollCancel(int weight) {
  // Without a stop flag neither the check nor the weight counting happens.
  if (!tLoadCancel) return;
  // Weights add up until they reach 256, then the check runs: every 256 components at weight 1, or
  // on every TakeInflated, whose weight alone reaches 256.
  if (tLoadCheck && (tLoadWeight += weight) >= kCheckEvery) {
    tLoadWeight = 0;
    tLoadCheck();
  }
  if (tLoadCancel->load(std::memory_order_relaxed)) throw ELoadCancelled();
}

void TLoadWork::TakeComponent() {
  PollCancel();
  if (!tLoad) return;
  // Counting starts at componentsBefore, so an appended job is refused once old and new components
  // together pass 5,000,000.
  if (++tLoad->fComponents > limits::kMaxComponentsPerJob) throw EKespError(limits::kTextComponentsPerJob);
}

void TLoadWork::TakeInflated(int64_t bytes) {
  PollCancel(kCheckEvery);
  if (!tLoad) return;
  tLoad->fInflated += std::max<int64_t>(0, bytes);
  if (tLoad->fInflated > limits::kMaxInflatedPerFile) throw EZlibError(limits::kTextInflatedPerFile);
}

TLoadCancelScope::TLoadCancelScope(const std::atomic<bool>* cancel, std::function<void()> check)
    : fPrevious(tLoadCancel), fPreviousCheck(std::move(tLoadCheck)) {
  tLoadCancel = cancel;
  tLoadCheck = std::move(check);
}

TLoadCancelScope::~TLoadCancelScope() {
  tLoadCancel = fPrevious;
  tLoadCheck = std::move(fPreviousCheck);
}

TDrawCancelScope::TDrawCancelScope(const std::atomic<bool>* cancel, const TDrawPause* pause)
    : fPrevious(tCancel), fPreviousPause(tPause) {
  tCancel = cancel;
  tPause = pause;
}

TDrawCancelScope::~TDrawCancelScope() {
  tCancel = fPrevious;
  tPause = fPreviousPause;
}

const std::atomic<bool>* TDrawCancelScope::Active() { return tCancel; }

const TDrawPause* TDrawCancelScope::ActivePause() { return tPause; }

}  // namespace kesp
