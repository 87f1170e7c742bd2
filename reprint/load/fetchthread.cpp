#include "reprint/load/fetchthread.h"

#include <QAtomicInt>
#include <QSqlError>
#include <chrono>

#include "common/shutdown.h"
#include "common/worklimits.h"
#include "reprint/load/inflateahead.h"

namespace kesp {

namespace {

QString NextFetchConnectionName() {
  static QAtomicInt counter;
  return QStringLiteral("kesp_fetch_%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

}  // namespace

TFetchThread::TFetchThread(const QSqlDatabase& db, std::vector<qint32> keys, TInflateAhead* inflater, int ahead,
                           int64_t aheadBytes)
    : fSource(db.connectionName()),
      fKeys(std::move(keys)),
      fInflater(inflater),
      fAhead(static_cast<size_t>(std::max(1, ahead))),
      fAheadBytes(std::max<int64_t>(1, aheadBytes)) {
  if (fSource.isEmpty() || !db.isValid()) {
    fOpenError = QStringLiteral("keine benannte Verbindung");
    fOpened = true;
    return;
  }
  // The connection is opened on the thread: a connection belongs to the
  // thread that made it.
  fWorker = std::make_unique<TRunThread>("TFetchThread", [this] { Work(); });
  fWorker->Start();
}

bool TFetchThread::WaitForConnection(const std::function<void()>& whileWaiting) {
  std::unique_lock lock(fMutex);
  while (!fOpened) {
    if (fArrived.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout && !fOpened &&
        whileWaiting) {
      lock.unlock();
      whileWaiting();
      lock.lock();
    }
  }
  return fRunning;
}

QString TFetchThread::OpenError() const {
  std::lock_guard lock(fMutex);
  return fOpenError;
}

TFetchThread::~TFetchThread() {
  Cancel();
  fWorker.reset();
}

void TFetchThread::Cancel() {
  {
    std::lock_guard lock(fMutex);
    fStop = true;
  }
  fRoom.notify_all();
}

bool TFetchThread::RoomAhead() const {
  if (fStop) return false;
  if (fReady.size() >= fAhead) return false;
  const int64_t pending = fInflater ? fInflater->PendingBytes() : 0;
  return fReady.empty() || fReadyBytes + pending < fAheadBytes;
}

void TFetchThread::Work() {
  const QString name = NextFetchConnectionName();
  {
    QSqlDatabase db = QSqlDatabase::cloneDatabase(fSource, name);
    bool opened = db.isValid() && db.open();
    // The client library puts its own SIGTERM/SIGINT handlers in place.
    RetakeShutdownSignals();
    // One transaction for the whole run, as on the loader's connection: a
    // transaction of its own for every document would cost more than the
    // fetching.
    if (opened && !db.transaction()) {
      db.close();
      opened = false;
    }
    {
      std::lock_guard lock(fMutex);
      fOpened = true;
      fRunning = opened;
      if (!opened) fOpenError = db.lastError().text();
    }
    fArrived.notify_all();
    if (opened) {
      FetchAll(db);
      db.rollback();
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
}

void TFetchThread::FetchAll(QSqlDatabase db) {
  std::unique_ptr<TDocumentFetcher> fetcher;
  for (size_t next = 0; next < fKeys.size();) {
    {
      std::unique_lock lock(fMutex);
      // Rather than wait for room, this thread inflates what nobody has
      // started yet (the newest first; the loop inflates the oldest when
      // it needs them): so it keeps its processor busy without a worker
      // thread that would take turns with it.
      while (!fStop && !RoomAhead() && fInflater) {
        lock.unlock();
        const bool inflated = fInflater->InflateNewest();
        lock.lock();
        if (!inflated) break;
      }
      if (!fStop && fReady.size() >= fAhead) {
        fThreadWaits = true;
        fRoom.wait(lock, [this] { return fStop || fReady.size() <= fAhead / 2; });
        fThreadWaits = false;
      }
      // The inflater's pending bytes go down without a word to this
      // thread: while only they are in the way, look again shortly.
      while (!fStop && !RoomAhead()) fRoom.wait_for(lock, std::chrono::milliseconds(2));
      if (fStop) break;
    }
    TFetchedDocument d;
    d.key = fKeys[next++];
    try {
      if (!fetcher) fetcher = std::make_unique<TDocumentFetcher>(db);
      d.data = fetcher->Fetch(d.key);
      if (fInflater && d.data.errorCode == 0 && !d.data.blob.isEmpty()) {
        fInflater->Put(std::move(d.data.blob));
        d.data.blob = QByteArray();
        d.handedIn = true;
      }
    } catch (...) {
      d.error = std::current_exception();
    }
    const bool failed = static_cast<bool>(d.error);
    bool wake = false;
    {
      std::lock_guard lock(fMutex);
      fReadyBytes += d.data.blob.size();
      fReady.push_back(std::move(d));
      // A waiting loop is woken once a few documents are there (waking a
      // thread on another processor costs about as much as fetching).
      wake = fLoopWaits && (failed || fReady.size() >= std::max<size_t>(1, fAhead / 4));
    }
    if (wake) fArrived.notify_one();
    if (failed) break;  // the run ends at this document
  }
  {
    std::lock_guard lock(fMutex);
    fFinished = true;
  }
  fArrived.notify_all();
}

TFetchedDocument TFetchThread::Take(const std::function<void()>& whileWaiting,
                                    const std::function<bool()>& stopWaiting) {
  std::unique_lock lock(fMutex);
  while (fReady.empty()) {
    if (fFinished || (fOpened && !fRunning)) {
      // Nothing more comes (stopped): the loop asked beyond what was fetched.
      TFetchedDocument d;
      d.error = std::make_exception_ptr(ELoadCancelled());
      return d;
    }
    fLoopWaits = true;
    const std::cv_status waited = fArrived.wait_for(lock, std::chrono::milliseconds(50));
    fLoopWaits = false;
    if (waited == std::cv_status::timeout && fReady.empty()) {
      lock.unlock();
      if (whileWaiting) whileWaiting();
      const bool stop = stopWaiting && stopWaiting();
      lock.lock();
      if (stop && fReady.empty()) {
        TFetchedDocument d;
        d.error = std::make_exception_ptr(ELoadCancelled());
        return d;
      }
    }
  }
  TFetchedDocument d = std::move(fReady.front());
  fReady.pop_front();
  fReadyBytes -= d.data.blob.size();
  const bool wake = fThreadWaits && fReady.size() <= fAhead / 2;
  lock.unlock();
  if (wake) fRoom.notify_one();
  return d;
}

}  // namespace kesp
