/*
 * Keeps named memory streams for a limited time and within a memory limit. Entries sit in fSL in
 * insertion order, so index 0 is the oldest and goes first when the limit is exceeded; keys are
 * stored and looked up upper-cased. Public operations lock through TLocked on a recursive mutex,
 * which lets Add call MemorySize and other locking helpers while it holds the lock. The timer
 * starts with the first entry and stops when the list empties. Each Sweep frees expired entries
 * and appends a history record under a separate mutex.
 */
#include "render/cache/streamcache.h"

#include <QDateTime>

#include "printjob/streams.h"

namespace kesp {

namespace {

// Now as a TDateTime: days since 30 December 1899.
double NowDateTime() {
  // Built once; noon on 31 December 1899 gives 1.5.
  static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
  return epoch.msecsTo(QDateTime::currentDateTime()) / 86400000.0;
}

// Enter/Leave for one operation.
class TLocked {
 public:
  explicit TLocked(TCacheList& c) : fCache(c) { fCache.Enter(); }
  // Leave runs even when the operation throws, so the lock is released on every exit.
  ~TLocked() { fCache.Leave(); }

 private:
  TCacheList& fCache;
};

}  // namespace

long long TCacheObject::MemorySize() const { return fMemoryStream ? fMemoryStream->Size() : 0; }

// The timer is connected here but started only by Add.
TCacheList::TCacheList(QObject* parent) : QObject(parent), Now(NowDateTime) {
  fTimer.setInterval(fInterval);
  connect(&fTimer, &QTimer::timeout, this, &TCacheList::Sweep);
}

TCacheList::~TCacheList() { Clear(); }

void TCacheList::Enter() {
  fCriticalSection.lock();
  ++fCriticalCount;
}

void TCacheList::Leave() {
  --fCriticalCount;
  fCriticalSection.unlock();
}

int TCacheList::IndexOf(const QString& key) const {
  const QString k = key.toUpper();
  for (size_t i = 0; i < fSL.size(); ++i)
    if (fSL[i]->fKey == k) return static_cast<int>(i);
  return -1;
}

void TCacheList::FreeEntry(size_t index) {
  fSL.erase(fSL.begin() + static_cast<std::ptrdiff_t>(index));
  // An empty cache stops the timer, so no sweeps run until the next Add.
  if (fSL.empty()) fTimer.stop();
}

void TCacheList::EnforceLimit() {
  if (fMaxMemory < 0) return;
  while (!fSL.empty() && MemorySize() > fMaxMemory) FreeEntry(0);
}

TCacheObject* TCacheList::Add(const QString& key, std::unique_ptr<TMemoryStream> ms) {
  TLocked lock(*this);
  const int old = IndexOf(key);
  // The replaced entry is freed first so its memory does not count against the limit.
  if (old >= 0) FreeEntry(static_cast<size_t>(old));
  auto entry = std::make_unique<TCacheObject>();
  entry->fMemoryStream = ms ? std::move(ms) : std::make_unique<TMemoryStream>();
  // With the default life time of 5/1440 days, an entry expires five minutes after its last
  // access.
  entry->fEndTime = Now() + fLiveTime;
  entry->fCookieList = this;
  entry->fKey = key.toUpper();
  TCacheObject* result = entry.get();
  if (!fTimer.isActive()) fTimer.start(fInterval);
  fSL.push_back(std::move(entry));
  EnforceLimit();
  // EnforceLimit may have freed the new entry, so it is searched for again before being returned.
  for (const auto& e : fSL)
    if (e.get() == result) return result;
  return nullptr;
}

std::unique_ptr<TMemoryStream> TCacheList::CookieStream(const QString& key) {
  TLocked lock(*this);
  const int i = IndexOf(key);
  if (i < 0) return nullptr;
  TCacheObject& e = *fSL[static_cast<size_t>(i)];
  e.fEndTime = Now() + fLiveTime;
  if (e.fOneRead) {
    // The entry gives up its stream, so FreeEntry then destroys only the emptied entry.
    std::unique_ptr<TMemoryStream> own = std::move(e.fMemoryStream);
    own->SetPosition(0);
    FreeEntry(static_cast<size_t>(i));
    return own;
  }
  auto copy = std::make_unique<TMemoryStream>(e.fMemoryStream->View());
  copy->SetPosition(0);
  e.fEndTime = Now() + fLiveTime;
  return copy;
}

TMemoryStream* TCacheList::CookieStreamDirect(const QString& key) {
  TLocked lock(*this);
  const int i = IndexOf(key);
  if (i < 0) return nullptr;
  TCacheObject& e = *fSL[static_cast<size_t>(i)];
  e.fEndTime = Now() + fLiveTime;
  e.fMemoryStream->SetPosition(0);
  // The pointer stays valid only while the entry exists; a replacing Add, a sweep, the limit or
  // Clear destroys the stream.
  return e.fMemoryStream.get();
}

void TCacheList::Clear() {
  TLocked lock(*this);
  while (!fSL.empty()) {
    try {
      FreeEntry(fSL.size() - 1);
    } catch (...) {
      // an entry that cannot be freed is dropped anyway
    }
  }
}

void TCacheList::SetInterval(int ms) {
  fInterval = ms;
  fTimer.setInterval(ms);
}

void TCacheList::SetMaxMemory(long long bytes) {
  TLocked lock(*this);
  // An unchanged value returns without enforcing the limit.
  if (bytes == fMaxMemory) return;
  fMaxMemory = bytes;
  EnforceLimit();
}

double TCacheList::MemoryProzent() const {
  if (fMaxMemory <= 0) return 0;
  // A fraction, not a percent: 8 MiB used of the default 16 MiB gives 0.5.
  return double(MemorySize()) / double(fMaxMemory);
}

int TCacheList::Count() const {
  std::lock_guard<std::recursive_mutex> lock(fCriticalSection);
  return static_cast<int>(fSL.size());
}

long long TCacheList::MemorySize() const {
  std::lock_guard<std::recursive_mutex> lock(fCriticalSection);
  long long sum = 0;
  for (const auto& e : fSL) sum += e->MemorySize();
  return sum;
}

std::vector<TCacheHistorieObject> TCacheList::History() const {
  std::lock_guard<std::mutex> lock(fHistoryMutex);
  return fCacheHistorie;
}

void TCacheList::Sweep() {
  TLocked lock(*this);
  // Stopped while sweeping and restarted below only if entries remain.
  fTimer.stop();
  const double now = Now();
  // Backwards, so erasing entry i never shifts entries still to be checked.
  for (size_t i = fSL.size(); i-- > 0;)
    if (fSL[i]->fEndTime < now) FreeEntry(i);
  if (!fSL.empty()) fTimer.start(fInterval);
  TCacheHistorieObject h;
  h.MaxMem = fMaxMemory;
  h.AktMem = MemorySize();
  h.Time = now;
  h.Prozent = fMaxMemory != 0 ? double(h.AktMem) / double(fMaxMemory) * 100.0 : 0.0;
  std::lock_guard<std::mutex> hl(fHistoryMutex);
  fCacheHistorie.push_back(h);
}

}  // namespace kesp
