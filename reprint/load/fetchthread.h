#pragma once
// Fetching the stored print files of the documents on a thread of its own.
// The thread opens a second connection to the client database (the same
// database, user, password and options as the loader's) and fetches the
// documents in key order, a bounded number ahead of the one the loading
// loop reads into the job; delivered print files go straight on to the
// inflater. While there is no room to fetch further, the thread inflates
// files nobody has started. So the database, the inflating and the reading
// into the job work at the same time.
//
// When the second connection cannot be opened nothing is fetched
// (WaitForConnection() is false) and the loader fetches on its own
// connection.
#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/bc_thread.h"
#include "reprint/documentfetch.h"

namespace kesp {

class TInflateAhead;

// One document as the loading loop gets it.
struct TFetchedDocument {
  qint32 key = 0;
  TDocumentData data;     // the print file stays here when it was not handed in
  bool handedIn = false;  // the print file went to the inflater (in key order)
  std::exception_ptr error;  // fetching failed: the run ends at this document
};

class TFetchThread {
 public:
  // inflater may be nullptr (print files stay in the documents). At most
  // ahead documents and, with the inflater's pending files, aheadBytes of
  // stored print files wait for the loop.
  TFetchThread(const QSqlDatabase& db, std::vector<qint32> keys, TInflateAhead* inflater, int ahead,
               int64_t aheadBytes);
  ~TFetchThread();  // stops, waits for the thread and closes its connection
  TFetchThread(const TFetchThread&) = delete;
  TFetchThread& operator=(const TFetchThread&) = delete;

  // Waits until the thread has opened its connection or failed to, calling
  // whileWaiting about every 50 ms (a server may take long to answer); true
  // when it fetches.
  bool WaitForConnection(const std::function<void()>& whileWaiting = {});
  // Why the second connection could not be opened (empty when it was).
  QString OpenError() const;

  // The next document in key order (only while documents are left). Waits
  // for the thread; meanwhile whileWaiting is called about every 50 ms, and
  // when stopWaiting says so the document comes back with ELoadCancelled as
  // its error instead.
  TFetchedDocument Take(const std::function<void()>& whileWaiting = {},
                        const std::function<bool()>& stopWaiting = {});
  // Stops fetching after the document being fetched.
  void Cancel();

 private:
  void Work();
  void FetchAll(QSqlDatabase db);
  bool RoomAhead() const;  // with fMutex held

  const QString fSource;  // name of the loader's connection
  const std::vector<qint32> fKeys;
  TInflateAhead* const fInflater;
  const size_t fAhead;
  const int64_t fAheadBytes;

  mutable std::mutex fMutex;
  // The thread waits for room, the loop for documents. Once the queue is
  // full the thread sleeps until half of it was taken, so that the two do
  // not wake each other for every document.
  std::condition_variable fRoom;      // room ahead, or stop
  std::condition_variable fArrived;   // a document came, the connection opened, or the end
  bool fThreadWaits = false;          // the thread sleeps for room
  bool fLoopWaits = false;            // the loop sleeps for a document
  std::deque<TFetchedDocument> fReady;
  int64_t fReadyBytes = 0;  // print files waiting in fReady
  bool fOpened = false;     // the thread tried to open its connection
  bool fRunning = false;
  bool fFinished = false;   // nothing more will come
  bool fStop = false;
  QString fOpenError;
  std::unique_ptr<TRunThread> fWorker;  // last: stopped first
};

}  // namespace kesp
