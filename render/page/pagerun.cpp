/*
 * Draws a list of job pages on several threads while the text state each page carries to the next
 * is passed on in list order. The caller's thread first works out, for each position, whether the
 * page may change that state and which page it finds as the job's drawn page. Workers then claim
 * positions in order under one mutex; a position can be claimed once its entry state is known,
 * which comes either straight from the previous entry (page cannot change it) or from the previous
 * page's exit state once drawn. The caller's thread takes results strictly in order, calls done,
 * merges each page's state into one context and writes it back once all workers are joined.
 */
#include "render/page/pagerun.h"

#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <climits>
#include <string_view>
#include <thread>

#include "common/worklimits.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "printjob/page.h"
#include "render/canvas/backends.h"
#include "render/page/drawcontext.h"
#include "render/page/printercanvas.h"

namespace kesp {

namespace {

// A text whose codes may switch masked or inverse text or save a font height.
bool MayChangeTextState(std::string_view text) {
  // Texts without '<' are rejected at once. The match is a plain substring search on an
  // upper-cased copy, so a text such as "<b>Hawaii" also counts because it contains "II"; a false
  // true only makes the next page wait.
  if (text.find('<') == std::string_view::npos) return false;
  std::string up(text);
  for (char& ch : up)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  for (const char* code : {"S+", "S-", "SELST", "II", "H+", "H-"})
    if (up.find(code) != std::string::npos) return true;
  return false;
}

bool ComponentMayChange(const TPageComponent& c) {
  if (c.Typ() != kTypTextOut && c.Typ() != kTypTextOutFormated) return false;
  const auto& t = static_cast<const TTextOutComponent&>(c);
  const std::string_view raw = t.Text();
  if (MayChangeTextState(raw)) return true;
  // placeholders may bring codes of their own
  if (raw.find('#') != std::string_view::npos) {
    const std::string interpreted = InterpretComponentText(c, raw);
    if (MayChangeTextState(interpreted)) return true;
  }
  return false;
}

// The page, its document's repeatable components, its form and layer forms.
bool FormMayChange(TPage* form, TDruckJob* job, int depth, std::vector<const TPage*>& seen) {
  if (!form) return false;
  if (depth > limits::kMaxFormDepth) return false;
  if (std::find(seen.begin(), seen.end(), form) != seen.end()) return false;
  seen.push_back(form);
  for (const auto& c : form->Components())
    if (ComponentMayChange(*c)) return true;
  if (TPage* first = form->DokumentPage())
    for (const TPageComponent* c : first->RepeatableList())
      if (c && ComponentMayChange(*c)) return true;
  if (FormMayChange(form->Formular(), job, depth + 1, seen)) return true;
  if (job)
    for (int layer : form->FormularLayer()) {
      TPage* f = nullptr;
      try {
        f = job->Formular(layer);
      } catch (const std::exception&) {
        continue;
      }
      if (FormMayChange(f, job, depth + 1, seen)) return true;
    }
  return false;
}

// One page of the run.
struct TSlot {
  bool taken = false;
  bool ready = false;
  TPageOutput output;
  std::exception_ptr error;
  TCarriedTextState exitText;
  std::vector<std::string> fontNames;
};

}  // namespace

// At least one thread, also when Qt reports no core count.
int DefaultDrawThreads() { return std::max(1, QThread::idealThreadCount()); }

// The context is isolated and made current only for the search; a form page gets no drawn page.
bool PageMayChangeCarriedState(TPage& page) {
  TDruckJob* job = page.DruckJob();
  // the placeholders of the page's texts take this page's numbers
  TDrawContext context;
  context.job = job;
  context.drawPage = page.IsFormular() ? nullptr : &page;
  context.links = CurrentRenderLinks();
  context.isolated = true;
  TDrawContextScope scope(context);
  std::vector<const TPage*> seen;
  return FormMayChange(&page, job, 0, seen);
}

// The range is clipped to the job, and an empty range returns without calling make or done;
// positions from the list overload are turned back into job indexes by adding first.
void DrawPagesInOrder(TDruckJob& job, int first, int last, const TPageRunOptions& options,
                      const std::function<TPageOutput(TPage& page, int index)>& make,
                      const std::function<void(int index, TPageOutput& output)>& done,
                      TDrawCookie* cookie) {
  first = std::max(first, 0);
  last = std::min(last, job.Count() - 1);
  if (first > last) return;
  std::vector<int> pages;
  pages.reserve(static_cast<size_t>(last - first + 1));
  for (int i = first; i <= last; ++i) pages.push_back(i);
  DrawPagesInOrder(
      job, pages, options, [&](TPage& page, int k) { return make(page, first + k); },
      [&](int k, TPageOutput& output) { done(first + k, output); }, cookie);
}

void DrawPagesInOrder(TDruckJob& job, const std::vector<int>& pages, const TPageRunOptions& options,
                      const std::function<TPageOutput(TPage& page, int position)>& make,
                      const std::function<void(int position, TPageOutput& output)>& done,
                      TDrawCookie* cookie) {
  // Every index is checked before any page is drawn, so a bad list draws nothing.
  for (int index : pages)
    if (index < 0 || index >= job.Count()) throw std::out_of_range("page index outside the job");
  if (pages.empty()) return;
  const int count = static_cast<int>(std::min<size_t>(pages.size(), INT_MAX));
  auto pageAt = [&](int k) -> TPage& { return *job.Pages(pages[static_cast<size_t>(k)]); };
  int threads = options.threads > 0 ? options.threads : DefaultDrawThreads();
  // For example 3 pages with 16 threads requested run on 3 threads; never more than 64.
  threads = std::clamp(threads, 1, std::min(count, 64));

  // A single thread calls make and done alternately without copying contexts and checks the cookie
  // before each page.
  if (threads == 1) {
    // one after another on this thread, exactly as single drawings
    for (int k = 0; k < count; ++k) {
      if (cookie && cookie->Aborted()) throw TDrawCancelled{};
      TPageOutput out = make(pageAt(k), k);
      done(k, out);
      if (cookie) cookie->AddProgress();
    }
    return;
  }

  // ---- set up on the caller's thread
  const TDrawContext base = TDrawContext::FromProcess(&job);
  JobPrinterCanvas(job);  // made here, copied by the workers
  std::vector<char> mayChange(static_cast<size_t>(count));
  // the page each drawing finds as the job's drawn page
  std::vector<TPage*> drawnBefore(static_cast<size_t>(count));
  {
    TPage* drawn = base.drawPage;
    for (int k = 0; k < count; ++k) {
      TPage& page = pageAt(k);
      mayChange[static_cast<size_t>(k)] = PageMayChangeCarriedState(page);
      drawnBefore[static_cast<size_t>(k)] = drawn;
      if (!page.IsFormular()) drawn = &page;
    }
  }
  const int ahead = options.ahead > 0 ? options.ahead : 4 * threads;

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<TSlot> results(static_cast<size_t>(count));
  // entry text state of each page, once known
  std::vector<std::optional<TCarriedTextState>> entry(static_cast<size_t>(count));
  // Only the first position's entry state is known at the start; nextTake is the next position to
  // claim and nextHand the next to hand back.
  entry[0] = base.text;
  int nextTake = 0, nextHand = 0;
  bool stop = false;
  std::atomic<bool> abort{false};

  std::exception_ptr workerFailure;  // a worker that could not go on at all

  // Each worker makes its measuring canvas under the mutex because MakeMeasureCanvasLike reads the
  // job's printer canvas.
  auto work = [&] {
    std::unique_ptr<TKCanvas> measure;
    {
      std::lock_guard<std::mutex> lock(mutex);
      measure = MakeMeasureCanvasLike(job);
    }
    TDrawCancelScope stopFlag(&abort);
    for (;;) {
      int k;
      TCarriedTextState text;
      {
        std::unique_lock<std::mutex> lock(mutex);
        // Example with ahead 8: while nextHand is 2, positions up to 9 can be claimed, and only
        // when their entry state is already set.
        changed.wait(lock, [&] {
          return stop || nextTake >= count ||
                 (entry[static_cast<size_t>(nextTake)] && nextTake - nextHand < ahead);
        });
        if (stop || nextTake >= count) return;
        k = nextTake++;
        text = *entry[static_cast<size_t>(k)];
        results[static_cast<size_t>(k)].taken = true;
        // a page that cannot change the state hands it on at once
        if (!mayChange[static_cast<size_t>(k)] && k + 1 < count) entry[static_cast<size_t>(k + 1)] = text;
      }
      changed.notify_all();
      TDrawContext context;
      context.job = &job;
      context.drawPage = drawnBefore[static_cast<size_t>(k)];
      context.settings = base.settings;
      context.printing = base.printing;
      // no printer link: drawings on other threads never align the printer
      context.measureCanvas = measure.get();
      context.links = base.links;
      context.text = text;
      context.isolated = true;
      // make runs outside the lock into a local slot; only the copy into results is locked.
      TSlot result;
      try {
        TDrawContextScope scope(context);
        result.output = make(pageAt(k), k);
      } catch (...) {
        result.error = std::current_exception();
      }
      // Errors the drawing collected on its cookie are passed back as warnings of the page.
      for (std::string& e : context.cookie->TakeErrors()) result.output.warnings.push_back(std::move(e));
      result.exitText = context.text;
      result.fontNames = std::move(context.fontNames);
      {
        std::lock_guard<std::mutex> lock(mutex);
        TSlot& s = results[static_cast<size_t>(k)];
        s.output = std::move(result.output);
        s.error = result.error;
        s.exitText = result.exitText;
        s.fontNames = std::move(result.fontNames);
        s.ready = true;
        // An entry already set early on claiming is kept.
        if (k + 1 < count && !entry[static_cast<size_t>(k + 1)]) entry[static_cast<size_t>(k + 1)] = s.exitText;
      }
      changed.notify_all();
    }
  };
  // An exception outside make stops every worker; only the first is kept, and the caller's thread
  // rethrows it when the page it waits for never becomes ready.
  auto worker = [&] {
    try {
      work();
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!workerFailure) workerFailure = std::current_exception();
        stop = true;
      }
      changed.notify_all();
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(threads));
  // Used on success and on failure, so no worker outlives the locals it holds by reference; abort
  // reaches drawings in progress through their cancel scope.
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    abort = true;
    changed.notify_all();
    for (std::thread& t : pool)
      if (t.joinable()) t.join();
    pool.clear();
  };

  // the carried state as the pages handed back so far leave it
  TDrawContext carried = base;
  std::exception_ptr failure;
  try {
    for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (; nextHand < count;) {
      TSlot slot;
      {
        std::unique_lock<std::mutex> lock(mutex);
        // Wakes for the next page in order, for the cookie's stop, or for a failed worker.
        changed.wait(lock, [&] {
          return results[static_cast<size_t>(nextHand)].ready || (cookie && cookie->Aborted()) ||
                 workerFailure;
        });
        if (cookie && cookie->Aborted()) throw TDrawCancelled{};
        if (!results[static_cast<size_t>(nextHand)].ready) std::rethrow_exception(workerFailure);
        slot = std::move(results[static_cast<size_t>(nextHand)]);
        // The slot is emptied so the image of a handed-back page is not kept.
        results[static_cast<size_t>(nextHand)] = TSlot{};
      }
      TPage& page = pageAt(nextHand);
      // The page's drawn page, exit state and font names are merged before its error is rethrown,
      // so the written-back state includes the failing page.
      if (!page.IsFormular()) carried.drawPage = &page;
      carried.text = slot.exitText;
      for (std::string& f : slot.fontNames) carried.fontNames.push_back(std::move(f));
      if (slot.error) std::rethrow_exception(slot.error);
      done(nextHand, slot.output);
      if (cookie) cookie->AddProgress();
      {
        std::lock_guard<std::mutex> lock(mutex);
        // nextHand is raised under the lock because the workers' wait condition reads it; the
        // notify lets workers held by the ahead limit continue.
        ++nextHand;
      }
      changed.notify_all();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Workers are joined and the carried state written back before any failure is thrown again.
  finish();
  carried.WriteBack();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kesp
