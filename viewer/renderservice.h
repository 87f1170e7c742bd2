#pragma once
// Page images drawn by a worker thread. Viewers tell the service which page
// images they want (replacing what they wanted before); the worker draws
// the most urgent one whenever the user-interface thread sleeps (see
// rendergate.h) and hands the image back on the user-interface thread.
//
// One service per process with a worker per core (at most four); the
// workers draw different pages side by side while the user-interface thread
// sleeps. A drawing gives way whenever the user-interface thread wakes and
// goes on afterwards (see rendergate.h), so it may still be under way while
// the viewer changes what it wants: a page forgotten meanwhile is neither
// handed back nor asked again. Errors a drawing went on after are shown on
// the user-interface thread when its image is handed back.
#include <QImage>
#include <QObject>
#include <QSize>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kesp {

class TPage;
class TPageRenderThread;
struct TDrawPause;

struct TRenderRequest {
  TPage* page = nullptr;
  QSize size;             // device pixels of the whole page
  int smooth = 1;         // > 1: drawn that many times larger and shrunk smoothly
  int priority = 0;       // lower first
  int channel = 0;        // the client's own kind (page area, thumbnails ...)
  uint64_t generation = 0;  // the client's drawing state when asked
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
  // Requests waiting, being drawn or waiting to be handed back.
  int PendingCount() const;
  // Images drawn so far (statistics).
  uint64_t RenderedCount() const { return fRendered.load(); }

  // Draws a page image on the calling thread (the worker's drawing, also
  // used for synchronous drawing on the user-interface thread). errors
  // (optional) receives the errors the drawing went on after; the service
  // shows those of its worker on the user-interface thread.
  // pause (optional): how the drawing gives way in the middle.
  static QImage DrawPageImage(TPage& page, QSize size, int smooth,
                              const std::atomic<bool>* cancel = nullptr,
                              std::vector<std::string>* errors = nullptr,
                              const TDrawPause* pause = nullptr);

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
  // A request a worker is drawing; forgotten once the client no longer
  // wants it (ForgetPage, ForgetAll, Unregister, SetWanted without it).
  struct TDrawing {
    TRenderClient* client;
    TRenderRequest request;
    bool forgotten = false;
  };
  // Worker: takes the most urgent allowed request (under the gate).
  bool TakeNext(TPending& out);
  void Finished(TDone done);
  void WakeWorker();
  // Worker: the request is no longer being drawn; false when it was
  // forgotten meanwhile (its image is not wanted, nor a second try). Takes
  // over what was asked for the same image meanwhile.
  bool Drawn(TPending& job);
  // Worker, holding the gate: the request was forgotten while it was drawn.
  bool Forgotten(const TPending& job);
  // User-interface thread: marks the drawings under way that match.
  template <typename F>
  void ForgetDrawing(F&& match);
  static int WorkerCount();

  // Changed by the user-interface thread only while it holds the gate; the
  // workers (holding it together) take from it under fQueueMutex.
  std::vector<TPending> fQueue;
  std::vector<TDrawing> fDrawing;  // what the workers draw now
  mutable std::mutex fQueueMutex;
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
