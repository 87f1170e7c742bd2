#pragma once
// Inflating the stored print files of the documents ahead of the loading
// loop. The loop fetches a few documents ahead and hands their print files
// to worker threads; while the loop reads one document into the job, the
// next ones are inflated on the other processors. Results come back in the
// order the files were handed in.
#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/bc_thread.h"
#include "printjob/streams.h"
#include "reprint/load/picturekeys.h"

namespace kesp {

struct TInflatedFile {
  // The print file, ready for reading: an inflated body when `inflated`,
  // otherwise the file as stored (a container of several bodies, which the
  // job inflates itself). nullptr when the file could not be inflated.
  std::unique_ptr<TStream> stream;
  bool inflated = false;
  std::exception_ptr error;  // why inflating failed (a broken zlib stream)
  // Keys of the body's shared picture records (TPictureKeys), for
  // TDruckJob::LoadInflatedBody; empty when not looked at.
  std::vector<TPictureKey> pictureKeys;
};

class TInflateAhead {
 public:
  // threads < 0: one per processor beyond the first, at least one, at most
  // three; 0: none (the threads that hand files in and take them inflate).
  explicit TInflateAhead(int threads = -1);
  ~TInflateAhead();  // stops and waits; files not taken are dropped
  TInflateAhead(const TInflateAhead&) = delete;
  TInflateAhead& operator=(const TInflateAhead&) = delete;

  // More worker threads.
  void AddWorkers(int threads);
  // Hands in a stored print file (not empty).
  void Put(QByteArray file);
  // Inflates, on the calling thread, the newest file nobody has started;
  // false when there is none (or the inflating was cancelled).
  bool InflateNewest();
  // The oldest file handed in and not taken yet; waits until it is inflated,
  // meanwhile inflating files no worker has started yet (below the size
  // that goes to a temporary file) and, while that file is one of those
  // large ones, calling whileWaiting about every 50 ms. Only when
  // Pending() > 0.
  TInflatedFile Take(const std::function<void()>& whileWaiting = {});
  // Stops the inflating: the file being inflated and every later one come
  // back with ELoadCancelled as their error.
  void Cancel() { fCancel.store(true); }
  int Pending() const;
  // Bytes handed in and not taken yet (stored sizes).
  int64_t PendingBytes() const;

 private:
  void Work();

  struct Slot;
  void Inflate(const std::shared_ptr<Slot>& slot);
  struct Slot {
    QByteArray file;
    TInflatedFile result;
    bool started = false;
    bool done = false;
  };
  // The first slot not started, from the oldest (fromBack false) or the
  // newest; nullptr when there is none. With fMutex held.
  std::shared_ptr<Slot> StartSlot(bool fromBack);
  mutable std::mutex fMutex;
  std::condition_variable fWork;  // a file was handed in, or stop
  std::condition_variable fDone;  // a file was inflated
  std::deque<std::shared_ptr<Slot>> fSlots;  // handed in, not taken
  size_t fUnstarted = 0;                     // slots not started
  int64_t fBytes = 0;
  bool fStop = false;
  std::atomic<bool> fCancel{false};
  TPictureKeys fPictureKeys;
  std::vector<std::unique_ptr<TRunThread>> fWorkers;  // last: stopped first
};

// Reads a stored print file as the job does: a container stays as it is,
// a single body is inflated (into memory, or a temporary file above the
// size limit), data that are not a zlib stream are a plain body. With
// pictures, the picture records of a body in memory get their keys.
TInflatedFile InflateStoredFile(QByteArray file, TPictureKeys* pictures = nullptr);

}  // namespace kesp
