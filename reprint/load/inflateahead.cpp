#include "reprint/load/inflateahead.h"

#include <algorithm>
#include <thread>

#include "printjob/druckjob.h"
#include "printjob/zstream.h"

namespace kesp {

TInflatedFile InflateStoredFile(QByteArray file) {
  TInflatedFile r;
  try {
    auto ms = std::make_unique<TMemoryStream>(std::string_view(file.constData(), static_cast<size_t>(file.size())));
    file = QByteArray();
    ms->SetPosition(0);
    const std::string_view bytes = ms->View();
    if (IsContainerHeader(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()))) {
      r.stream = std::move(ms);
      return r;
    }
    if (std::unique_ptr<TStream> inflated = DecompressStreamInPlace(*ms))
      r.stream = std::move(inflated);
    else
      r.stream = std::move(ms);
    r.stream->SetPosition(0);
    r.inflated = true;
  } catch (...) {
    r.stream.reset();
    r.error = std::current_exception();
  }
  return r;
}

TInflateAhead::TInflateAhead(int threads) {
  if (threads <= 0) threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, 3);
  for (int i = 0; i < threads; ++i) {
    fWorkers.push_back(std::make_unique<TWorker>(*this));
    fWorkers.back()->Start();
  }
}

TInflateAhead::~TInflateAhead() {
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
    fBytes += size;
  }
  fWork.notify_one();
}

TInflatedFile TInflateAhead::Take() {
  std::unique_lock lock(fMutex);
  fDone.wait(lock, [this] { return !fSlots.empty() && fSlots.front()->done; });
  std::shared_ptr<Slot> slot = std::move(fSlots.front());
  fSlots.pop_front();
  --fNext;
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

void TInflateAhead::Work() {
  for (;;) {
    std::shared_ptr<Slot> slot;
    {
      std::unique_lock lock(fMutex);
      fWork.wait(lock, [this] { return fStop || fNext < fSlots.size(); });
      if (fStop) return;
      slot = fSlots[fNext++];
    }
    // The stored bytes stay with the slot until it is taken (for the byte
    // count); the inflated copy is made from a shallow copy of them.
    TInflatedFile result = InflateStoredFile(slot->file);
    {
      std::lock_guard lock(fMutex);
      slot->result = std::move(result);
      slot->done = true;
    }
    fDone.notify_all();
  }
}

}  // namespace kesp
