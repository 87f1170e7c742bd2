#include "viewer/renderservice.h"

#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <shared_mutex>
#include <thread>

#include "common/bc_thread.h"
#include "common/userio.h"
#include "printjob/druckjob.h"
#include "printjob/page.h"
#include "render/canvas/backends.h"
#include "render/page/drawcontext.h"
#include "render/page/pagedraw.h"
#include "render/page/printercanvas.h"
#include "render/pictures/smoothstretch.h"
#include "viewer/document/rendergate.h"

namespace kesp {

namespace {

// A bitmap canvas whose drawing calls stop (TRenderCancelled) once the
// user-interface thread wants the gate back.
class TCancellableCanvas : public TKImageCanvas {
 public:
  TCancellableCanvas(QImage* image, int dpi, const std::atomic<bool>* cancel)
      : TKImageCanvas(image, dpi), fCancel(cancel) {}

  void TextOut(int x, int y, const QString& text) override {
    Check();
    TKImageCanvas::TextOut(x, y, text);
  }
  void LineTo(int x, int y) override {
    Check();
    TKImageCanvas::LineTo(x, y);
  }
  void Polyline(const QPolygon& p) override {
    Check();
    TKImageCanvas::Polyline(p);
  }
  void Polygon(const QPolygon& p) override {
    Check();
    TKImageCanvas::Polygon(p);
  }
  void Rectangle(int l, int t, int r, int b) override {
    Check();
    TKImageCanvas::Rectangle(l, t, r, b);
  }
  void RoundRect(int l, int t, int r, int b, int w, int h) override {
    Check();
    TKImageCanvas::RoundRect(l, t, r, b, w, h);
  }
  void Ellipse(int l, int t, int r, int b) override {
    Check();
    TKImageCanvas::Ellipse(l, t, r, b);
  }
  void FillRect(const TKRect& r) override {
    Check();
    TKImageCanvas::FillRect(r);
  }
  bool PatBlt(int x, int y, int w, int h, std::uint32_t rop) override {
    Check();
    return TKImageCanvas::PatBlt(x, y, w, h, rop);
  }
  void StretchDraw(const TKRect& dest, const QImage& image, bool smooth) override {
    Check();
    TKImageCanvas::StretchDraw(dest, image, smooth);
  }
  int StretchDIBits(const TKRect& dest, const QRect& src, const QImage& image,
                    std::uint32_t rop) override {
    Check();
    return TKImageCanvas::StretchDIBits(dest, src, image, rop);
  }
  bool AlphaBlend(const TKRect& dest, const QImage& image, const QRect& src, int alpha,
                  bool perPixel) override {
    Check();
    return TKImageCanvas::AlphaBlend(dest, image, src, alpha, perPixel);
  }

 private:
  void Check() const {
    if (fCancel && fCancel->load(std::memory_order_relaxed)) throw TRenderCancelled{};
  }
  const std::atomic<bool>* fCancel;
};

std::weak_ptr<TRenderService>& ServiceSlot() {
  static std::weak_ptr<TRenderService> slot;
  return slot;
}

}  // namespace

class TPageRenderThread : public Tbc_Thread {
 public:
  TPageRenderThread(TRenderService* service, TModelGate* gate)
      : Tbc_Thread("TPageRenderThread"), fService(service), fGate(gate) {}

 protected:
  void Execute() override {
    while (!Terminated()) {
      uint64_t epoch;
      {
        std::lock_guard<std::mutex> lock(fService->fWakeMutex);
        epoch = fService->fWakeEpoch;
      }
      bool worked = false;
      if (fGate->GuiWaiting()) {
        // the user interface wants the gate back: let it have its turn
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      {
        // Blocks while the user-interface thread runs.
        std::shared_lock<std::shared_timed_mutex> gate(fGate->Mutex());
        if (Terminated()) break;
        if (fGate->GuiWaiting()) continue;
        TRenderService::TPending job;
        if (fService->TakeNext(job)) {
          worked = true;
          // At the drawing's poll points: give way while the user interface
          // runs, and go on only when the page is still wanted and the job
          // unchanged.
          const TDrawPause pause{&fGate->GateWanted(), [&] {
            if (!fGate->GiveWay(gate) || Terminated() || fService->Forgotten(job))
              throw TRenderCancelled{};
          }};
          bool finished = false;
          QImage image;
          std::vector<std::string> errors;
          try {
            image = TRenderService::DrawPageImage(*job.request.page, job.request.size, job.request.smooth,
                                                  &fGate->CancelRequested(), &errors, &pause);
            finished = true;
          } catch (const TRenderCancelled&) {
            // asked again later, unless the viewer has changed its mind
          } catch (...) {
            finished = true;  // no image: the page cannot be drawn
            image = QImage();
          }
          if (fService->Drawn(job)) {
            if (finished) {
              fService->Finished({job.client, job.request, std::move(image), std::move(errors)});
            } else {
              std::lock_guard<std::mutex> lock(fService->fQueueMutex);
              fService->fQueue.push_back(job);
            }
          }
        }
      }
      if (!worked) {
        std::unique_lock<std::mutex> lock(fService->fWakeMutex);
        fService->fWake.wait_for(lock, std::chrono::milliseconds(100), [&] {
          return Terminated() || fService->fWakeEpoch != epoch;
        });
      }
    }
  }

 private:
  TRenderService* fService;
  TModelGate* fGate;
};

std::shared_ptr<TRenderService> TRenderService::Acquire() {
  std::shared_ptr<TRenderService> s = ServiceSlot().lock();
  if (!s) {
    s.reset(new TRenderService);
    ServiceSlot() = s;
  }
  return s;
}

TRenderService::TRenderService() {
  TModelGate& gate = TModelGate::Instance();
  for (int i = 0; i < WorkerCount(); ++i) {
    fThreads.push_back(std::make_unique<TPageRenderThread>(this, &gate));
    fThreads.back()->Start();
  }
}

TRenderService::~TRenderService() {
  for (auto& t : fThreads) t->Terminate();
  WakeWorker();
  // The workers may wait for the gate: lend it until they are gone.
  TModelGate::Instance().RunLent([this] {
    for (auto& t : fThreads) t->WaitFor();
  });
  fThreads.clear();
}

int TRenderService::WorkerCount() { return std::clamp(QThread::idealThreadCount(), 1, 4); }

bool TRenderService::Drawn(TPending& job) {
  std::lock_guard<std::mutex> lock(fQueueMutex);
  auto it = std::find_if(fDrawing.begin(), fDrawing.end(), [&](const TDrawing& d) {
    return d.client == job.client && d.request.page == job.request.page;
  });
  if (it == fDrawing.end()) return false;
  const bool wanted = !it->forgotten;
  job.request = it->request;  // asked again meanwhile: the newer priority and state
  fDrawing.erase(it);
  return wanted;
}

bool TRenderService::Forgotten(const TPending& job) {
  std::lock_guard<std::mutex> lock(fQueueMutex);
  for (const TDrawing& d : fDrawing)
    if (d.client == job.client && d.request.page == job.request.page) return d.forgotten;
  return true;
}

template <typename F>
void TRenderService::ForgetDrawing(F&& match) {
  std::lock_guard<std::mutex> lock(fQueueMutex);
  for (TDrawing& d : fDrawing)
    if (match(d)) d.forgotten = true;
}

void TRenderService::WakeWorker() {
  {
    std::lock_guard<std::mutex> lock(fWakeMutex);
    ++fWakeEpoch;
  }
  fWake.notify_all();
}

void TRenderService::Register(TRenderClient* client) {
  if (std::find(fClients.begin(), fClients.end(), client) == fClients.end())
    fClients.push_back(client);
}

void TRenderService::Unregister(TRenderClient* client) {
  ForgetAll(client);
  fClients.erase(std::remove(fClients.begin(), fClients.end(), client), fClients.end());
}

void TRenderService::SetWanted(TRenderClient* client, int channel,
                               std::vector<TRenderRequest> requests) {
  // A drawing under way for the same image goes on (with the new request's
  // priority and state); others of the channel are no longer wanted.
  {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    for (TDrawing& d : fDrawing) {
      if (d.client != client || d.request.channel != channel || d.forgotten) continue;
      auto same = std::find_if(requests.begin(), requests.end(), [&](const TRenderRequest& r) {
        return r.page == d.request.page && r.size == d.request.size && std::clamp(r.smooth, 1, 4) ==
               std::clamp(d.request.smooth, 1, 4);
      });
      if (same == requests.end()) {
        d.forgotten = true;
        continue;
      }
      d.request = *same;
      d.request.channel = channel;
      requests.erase(same);
    }
  }
  fQueue.erase(std::remove_if(fQueue.begin(), fQueue.end(),
                              [&](const TPending& p) {
                                return p.client == client && p.request.channel == channel;
                              }),
               fQueue.end());
  for (TRenderRequest& r : requests) {
    r.channel = channel;
    if (r.page && r.size.width() > 0 && r.size.height() > 0) fQueue.push_back({client, r});
  }
  WakeWorker();
}

void TRenderService::ForgetPage(TRenderClient* client, TPage* page) {
  ForgetDrawing([&](const TDrawing& d) { return d.client == client && d.request.page == page; });
  fQueue.erase(std::remove_if(fQueue.begin(), fQueue.end(),
                              [&](const TPending& p) { return p.client == client && p.request.page == page; }),
               fQueue.end());
  std::lock_guard<std::mutex> lock(fDoneMutex);
  fDone.erase(std::remove_if(fDone.begin(), fDone.end(),
                             [&](const TDone& d) { return d.client == client && d.request.page == page; }),
              fDone.end());
}

void TRenderService::ForgetAll(TRenderClient* client) {
  ForgetDrawing([&](const TDrawing& d) { return d.client == client; });
  fQueue.erase(std::remove_if(fQueue.begin(), fQueue.end(),
                              [&](const TPending& p) { return p.client == client; }),
               fQueue.end());
  std::lock_guard<std::mutex> lock(fDoneMutex);
  fDone.erase(std::remove_if(fDone.begin(), fDone.end(), [&](const TDone& d) { return d.client == client; }),
              fDone.end());
}

int TRenderService::PendingCount() const {
  // a drawing that gave way to the user interface is still pending
  size_t drawing = 0;
  {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    drawing = static_cast<size_t>(std::count_if(fDrawing.begin(), fDrawing.end(),
                                                [](const TDrawing& d) { return !d.forgotten; }));
  }
  std::lock_guard<std::mutex> lock(fDoneMutex);
  return static_cast<int>(fQueue.size() + drawing + fDone.size());
}

bool TRenderService::TakeNext(TPending& out) {
  std::lock_guard<std::mutex> lock(fQueueMutex);
  auto best = fQueue.end();
  for (auto it = fQueue.begin(); it != fQueue.end(); ++it) {
    if (best != fQueue.end() && it->request.priority >= best->request.priority) continue;
    // a page is drawn by one worker at a time (its text positions)
    if (std::any_of(fDrawing.begin(), fDrawing.end(),
                    [&](const TDrawing& d) { return d.request.page == it->request.page; }))
      continue;
    if (!it->client->RenderAllowed()) continue;
    best = it;
  }
  if (best == fQueue.end()) return false;
  out = *best;
  fQueue.erase(best);
  fDrawing.push_back({out.client, out.request});
  return true;
}

void TRenderService::Finished(TDone done) {
  ++fRendered;
  std::lock_guard<std::mutex> lock(fDoneMutex);
  fDone.push_back(std::move(done));
  if (!fDeliveryPosted) {
    fDeliveryPosted = true;
    QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection);
  }
}

void TRenderService::Deliver() {
  std::vector<TDone> done;
  {
    std::lock_guard<std::mutex> lock(fDoneMutex);
    done.swap(fDone);
    fDeliveryPosted = false;
  }
  std::vector<std::string> errors;
  for (TDone& d : done) {
    if (std::find(fClients.begin(), fClients.end(), d.client) == fClients.end()) continue;
    for (std::string& e : d.errors)
      if (std::find(errors.begin(), errors.end(), e) == errors.end()) errors.push_back(std::move(e));
    try {
      d.client->RenderDone(d.request, d.image);
    } catch (...) {
      // errors of painting are swallowed
    }
  }
  // What the drawings went on after (a picture that could not be smoothed),
  // told here on the user-interface thread, never by the worker.
  for (const std::string& e : errors) ShowError(e);
}

QImage TRenderService::DrawPageImage(TPage& page, QSize size, int smooth,
                                     const std::atomic<bool>* cancel,
                                     std::vector<std::string>* errors, const TDrawPause* pause) {
  if (size.width() < 1 || size.height() < 1) return QImage();
  smooth = std::clamp(smooth, 1, 4);
  // Huge papers at a high zoom: no smoothing, and beyond the pixel budget
  // the page is drawn at a lower resolution and enlarged.
  const double area = double(size.width()) * size.height();
  if (area * smooth * smooth > double(limits::kMaxRenderPixels)) smooth = 1;
  QSize big = size * smooth;
  if (area > double(limits::kMaxRenderPixels)) {
    const double f = std::sqrt(double(limits::kMaxRenderPixels) / area);
    big = QSize(std::max(1, int(size.width() * f)), std::max(1, int(size.height() * f)));
  }
  QImage image(big, QImage::Format_RGB32);
  if (image.isNull()) return image;
  image.fill(Qt::white);
  const int fw = std::max(1, page.FullPageWidth());
  const int dpi = std::max(1, static_cast<int>(big.width() * 254.0 / fw + 0.5));
  TDrawCancelScope stopFlag(cancel, pause);
  // Workers draw side by side: each drawing has a context of its own, taken
  // from the job and the process and written back one at a time (in the
  // order the drawings end, as the pages are drawn in no particular order).
  static std::mutex carried;
  TDruckJob* job = page.DruckJob();
  TDrawContext context;
  std::unique_ptr<TKCanvas> measure;
  {
    std::lock_guard<std::mutex> lock(carried);
    context = TDrawContext::FromProcess(job);
    if (job && job->ExactScale()) measure = MakeMeasureCanvasLike(*job);
  }
  context.isolated = true;
  context.measureCanvas = measure.get();
  // A drawing that stopped leaves nothing behind: what it carried is
  // incomplete, and after giving way its job may be gone.
  struct TWriteBack {
    TDrawContext& c;
    bool stopped = false;
    ~TWriteBack() {
      if (stopped) return;
      std::lock_guard<std::mutex> lock(carried);
      c.WriteBack();
    }
  } writeBack{context};
  try {
    TDrawContextScope scope(context);
    TCancellableCanvas canvas(&image, dpi, cancel);
    DrawToCanvas(page, canvas, big.width(), big.height(), true);
  } catch (const TRenderCancelled&) {
    writeBack.stopped = true;
    throw;
  } catch (...) {
    // a component that cannot be drawn ends the drawing; what was drawn stays
  }
  std::vector<std::string> drawErrors = context.cookie->TakeErrors();
  if (errors) *errors = std::move(drawErrors);
  if (smooth > 1) image = SmoothStretch(image, size);
  else if (big != size) image = image.scaled(size);
  return image;
}

}  // namespace kesp
