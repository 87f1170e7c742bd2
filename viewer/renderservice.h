#pragma once
// Page images drawn by a worker thread. Viewers tell the service which page
// images they want (replacing what they wanted before); the worker draws
// the most urgent one whenever the user-interface thread sleeps (see
// rendergate.h) and hands the image back on the user-interface thread.
//
// One service per process with a worker per core (at most four); the
// workers draw different pages side by side while the user-interface thread
// sleeps. Errors a drawing went on after are shown on the user-interface
// thread when its image is handed back.
#include <QImage>
#include <QObject>
#include <QSize>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kesp {

class TPage;
class TPageRenderThread;

struct TRenderRequest {
  TPage* page = nullptr;
  QSize size;             // device pixels of the whole page
  int smooth = 1;         // > 1: drawn that many times larger and shrunk smoothly
  int priority = 0;       // lower first
  int channel = 0;        // the client's own kind (page area, thumbnails ...)
  uint64_t generation = 0;  // the client's drawing state when asked
  int attempts = 0;         // drawings stopped for the user interface so far
};

class TRenderClient {
 public:
  virtual ~TRenderClient() = default;
  // On the worker while the user interface sleeps: may the client's job be read now?
  virtual bool RenderAllowed() const { return true; }
  // On the user-interface thread: the image of a request (null when the
  // page could not be drawn at all).
  virtual void RenderDone(const TRenderRequest& request, const QImage& image) = 0;
};

class TRenderService : public QObject {
 public:
  // The process's service, shared by the viewers that use it; the worker
  // stops when the last user lets go.
  static std::shared_ptr<TRenderService> Acquire();
  ~TRenderService() override;

  // ---- user-interface thread
  void Register(TRenderClient* client);
  // Drops everything pending or done for the client.
  void Unregister(TRenderClient* client);
  // Replaces what the client wants on a channel.
  void SetWanted(TRenderClient* client, int channel, std::vector<TRenderRequest> requests);
  // Forgets requests and results for a page (it is being released).
  void ForgetPage(TRenderClient* client, TPage* page);
  // Forgets everything of the client (its job is being cleared).
  void ForgetAll(TRenderClient* client);
  int PendingCount() const;
  // Images drawn so far (statistics).
  uint64_t RenderedCount() const { return fRendered.load(); }

  // Draws a page image on the calling thread (the worker's drawing, also
  // used for synchronous drawing on the user-interface thread). errors
  // (optional) receives the errors the drawing went on after; the service
  // shows those of its worker on the user-interface thread.
  static QImage DrawPageImage(TPage& page, QSize size, int smooth,
                              const std::atomic<bool>* cancel = nullptr,
                              std::vector<std::string>* errors = nullptr);

 private:
  friend class TPageRenderThread;
  struct TPending {
    TRenderClient* client;
    TRenderRequest request;
  };
  struct TDone {
    TRenderClient* client;
    TRenderRequest request;
    QImage image;
    std::vector<std::string> errors;
  };
  TRenderService();
  void Deliver();
  // Worker: takes the most urgent allowed request (under the gate).
  bool TakeNext(TPending& out);
  void Finished(TDone done);
  void WakeWorker();
  // Worker: the page is no longer being drawn.
  void Drawn(TPage* page);
  static int WorkerCount();

  // Changed by the user-interface thread only while it holds the gate; the
  // workers (holding it together) take from it under fQueueMutex.
  std::vector<TPending> fQueue;
  std::vector<TPage*> fDrawing;  // pages the workers draw now
  std::mutex fQueueMutex;
  std::vector<TRenderClient*> fClients;
  mutable std::mutex fDoneMutex;
  std::vector<TDone> fDone;
  bool fDeliveryPosted = false;
  std::mutex fWakeMutex;
  std::condition_variable fWake;
  uint64_t fWakeEpoch = 0;
  std::atomic<uint64_t> fRendered{0};
  std::vector<std::unique_ptr<TPageRenderThread>> fThreads;
};

}  // namespace kesp
