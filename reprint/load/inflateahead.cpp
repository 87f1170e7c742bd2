#include "reprint/load/inflateahead.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/worklimits.h"
#include "printjob/druckjob.h"
#include "printjob/zstream.h"

namespace kesp {

TInflatedFile InflateStoredFile(QByteArray file, TPictureKeys* pictures) {
  TInflatedFile r;
  try {
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.constData());
    const auto size = static_cast<int64_t>(file.size());
    const auto copy = [&] {
      auto ms = std::make_unique<TMemoryStream>(std::string_view(file.constData(), static_cast<size_t>(size)));
      ms->SetPosition(0);
      return ms;
    };
    if (IsContainerHeader(bytes, size)) {
      r.stream = copy();
      return r;
    }
    {
      // Inflated straight from the fetched bytes into a stream of its own.
      TMemoryViewStream stored(bytes, size);
      r.stream = DecompressStreamInPlace(stored);
    }
    if (!r.stream) r.stream = copy();  // not a zlib stream: a plain body
    file = QByteArray();
    r.stream->SetPosition(0);
    r.inflated = true;
    if (pictures) r.pictureKeys = pictures->OfBody(r.stream->Memory(), r.stream->Size());
  } catch (...) {
    r.stream.reset();
    r.error = std::current_exception();
  }
  return r;
}

TInflateAhead::TInflateAhead(int threads) {
  if (threads < 0) threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, 3);
  AddWorkers(threads);
}

void TInflateAhead::AddWorkers(int threads) {
  for (int i = 0; i < threads; ++i) {
    fWorkers.push_back(std::make_unique<TRunThread>("TInflateAhead", [this] { Work(); }));
    fWorkers.back()->Start();
  }
}

TInflateAhead::~TInflateAhead() {
  Cancel();  // a large file being inflated is not finished for nothing
  {
    std::lock_guard lock(fMutex);
    fStop = true;
  }
  fWork.notify_all();
  for (auto& w : fWorkers) {
    w->Terminate();
    w->WaitFor();
  }
}

void TInflateAhead::Put(QByteArray file) {
  auto slot = std::make_shared<Slot>();
  const int64_t size = file.size();
  slot->file = std::move(file);
  {
    std::lock_guard lock(fMutex);
    fSlots.push_back(std::move(slot));
    ++fUnstarted;
    fBytes += size;
  }
  fWork.notify_one();
}

std::shared_ptr<TInflateAhead::Slot> TInflateAhead::StartSlot(bool fromBack) {
  if (fUnstarted == 0) return nullptr;
  const size_t n = fSlots.size();
  for (size_t i = 0; i < n; ++i) {
    const std::shared_ptr<Slot>& slot = fSlots[fromBack ? n - 1 - i : i];
    if (slot->started) continue;
    slot->started = true;
    --fUnstarted;
    return slot;
  }
  return nullptr;
}

TInflatedFile TInflateAhead::Take(const std::function<void()>& whileWaiting) {
  std::unique_lock lock(fMutex);
  for (;;) {
    const std::shared_ptr<Slot> front = fSlots.front();
    if (front->done) break;
    if (fCancel.load() && !front->started) {
      // stopped: nobody inflates it any more
      front->started = true;
      --fUnstarted;
      front->result.error = std::make_exception_ptr(ELoadCancelled());
      front->done = true;
      break;
    }
    // Rather than wait, this thread inflates what no worker has started:
    // the file it needs next, or else the next one after it (the workers
    // start from the newest files, so that a worker that lags behind, on
    // processors shared with other programs, seldom holds the file needed
    // next). Files that go to a temporary file are left to the workers,
    // where there are any.
    std::shared_ptr<Slot> own;
    if (!fCancel.load() && fUnstarted > 0) {
      for (const std::shared_ptr<Slot>& slot : fSlots) {
        if (slot->started) continue;
        if (slot->file.size() > kInflateToFileAbove && !fWorkers.empty()) break;
        slot->started = true;
        --fUnstarted;
        own = slot;
        break;
      }
    }
    if (!own) {
      if (fDone.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout && whileWaiting &&
          front->file.size() > kInflateToFileAbove) {
        lock.unlock();
        whileWaiting();
        lock.lock();
      }
      continue;
    }
    lock.unlock();
    TInflatedFile result = InflateStoredFile(own->file, &fPictureKeys);
    lock.lock();
    own->result = std::move(result);
    own->done = true;
  }
  std::shared_ptr<Slot> slot = std::move(fSlots.front());
  fSlots.pop_front();
  fBytes -= slot->file.size();
  return std::move(slot->result);
}

int TInflateAhead::Pending() const {
  std::lock_guard lock(fMutex);
  return static_cast<int>(fSlots.size());
}

int64_t TInflateAhead::PendingBytes() const {
  std::lock_guard lock(fMutex);
  return fBytes;
}

void TInflateAhead::Inflate(const std::shared_ptr<Slot>& slot) {
  // The stored bytes stay with the slot until it is taken (for the byte
  // count); the inflated copy is made from a shallow copy of them.
  TInflatedFile result = InflateStoredFile(slot->file, &fPictureKeys);
  {
    std::lock_guard lock(fMutex);
    slot->result = std::move(result);
    slot->done = true;
  }
  fDone.notify_all();
}

bool TInflateAhead::InflateNewest() {
  std::shared_ptr<Slot> slot;
  {
    std::lock_guard lock(fMutex);
    if (fStop || fCancel.load()) return false;
    slot = StartSlot(true);
  }
  if (!slot) return false;
  const TLoadCancelScope cancel(&fCancel);
  Inflate(slot);
  return true;
}

void TInflateAhead::Work() {
  const TLoadCancelScope cancel(&fCancel);
  for (;;) {
    std::shared_ptr<Slot> slot;
    {
      std::unique_lock lock(fMutex);
      fWork.wait(lock, [this] { return fStop || fUnstarted > 0; });
      if (fStop) return;
      slot = StartSlot(true);
    }
    Inflate(slot);
  }
}

}  // namespace kesp
