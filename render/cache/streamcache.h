#pragma once
// TCacheList: a keyed cache of memory streams with a memory limit, a life
// time and a periodic sweep (the reprint application keeps outside pictures
// in it). Keys are compared upper-cased. Every operation runs under a
// re-entrant lock (Enter/Leave). The sweep runs on a QTimer of the thread
// that created the cache.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kesp {

class TMemoryStream;
class TCacheList;

class TCacheObject {
 public:
  bool OneRead() const { return fOneRead; }
  void SetOneRead(bool v) { fOneRead = v; }
  double EndTime() const { return fEndTime; }  // TDateTime
  long long MemorySize() const;
  TMemoryStream* Stream() const { return fMemoryStream.get(); }

 private:
  friend class TCacheList;
  bool fOneRead = false;
  double fEndTime = 0;
  std::unique_ptr<TMemoryStream> fMemoryStream;
  TCacheList* fCookieList = nullptr;
  QString fKey;
};

// One record per sweep.
struct TCacheHistorieObject {
  long long MaxMem = 0;
  long long AktMem = 0;
  double Time = 0;      // TDateTime
  double Prozent = 0;   // AktMem / MaxMem * 100
};

class TCacheList : public QObject {
  Q_OBJECT
 public:
  explicit TCacheList(QObject* parent = nullptr);
  ~TCacheList() override;

  // Takes ms; replaces an entry with the same key; enforces the limit
  // (oldest first). nullptr when the new entry itself had to go.
  TCacheObject* Add(const QString& key, std::unique_ptr<TMemoryStream> ms);
  // A copy of the stream at position 0 (caller owns it); a OneRead entry
  // hands out its own stream once and is dropped. nullptr when unknown.
  std::unique_ptr<TMemoryStream> CookieStream(const QString& key);
  // The entry's own stream, rewound; the cache keeps it. nullptr when unknown.
  TMemoryStream* CookieStreamDirect(const QString& key);
  void Clear();
  void Enter();
  void Leave();

  // Days (TDateTime); default 5 minutes.
  double LiveTime() const { return fLiveTime; }
  void SetLiveTime(double days) { fLiveTime = days; }
  int Interval() const { return fInterval; }
  void SetInterval(int ms);
  long long MaxMemory() const { return fMaxMemory; }
  // A new value enforces the limit at once; negative: no limit.
  void SetMaxMemory(long long bytes);
  double MemoryProzent() const;
  int Count() const;
  long long MemorySize() const;
  QTimer* Timer() { return &fTimer; }
  std::vector<TCacheHistorieObject> History() const;

  // The sweep (the timer event): frees every expired entry.
  void Sweep();
  // The clock (TDateTime now); tests may replace it.
  std::function<double()> Now;

 private:
  void FreeEntry(size_t index);
  void EnforceLimit();
  int IndexOf(const QString& key) const;

  mutable std::recursive_mutex fCriticalSection;
  int fCriticalCount = 0;
  QTimer fTimer;
  double fLiveTime = 5.0 / (24 * 60);
  long long fMaxMemory = 16777216;
  int fInterval = 1000;
  std::vector<std::unique_ptr<TCacheObject>> fSL;
  mutable std::mutex fHistoryMutex;
  std::vector<TCacheHistorieObject> fCacheHistorie;
};

}  // namespace kesp
