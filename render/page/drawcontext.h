#pragma once
// Everything one drawing of a page needs, in one object: the page being
// drawn (its numbers feed the placeholders), a copy of the drawing settings,
// the printer link and whether a print run is on, the canvas texts are
// measured on, the links to placeholders, barcodes, marks and sheet facts,
// the text state carried from one drawing to the next, and the cookie (stop
// flag, progress, errors).
//
// DrawToCanvas makes the context current on its thread for the time of the
// drawing; the drawing routines (texts, codes, pictures, decorations) read
// the current context instead of process-wide values. Without a context of
// its own a drawing takes one from the process and the job (DrawSettings(),
// PagePrinter(), RenderLinks(), the job's fSensible and drawn page) and
// writes the carried state back afterwards, so drawings one after another
// behave as before. Pages drawn on several threads each get a context of
// their own, made on the caller's thread (see pagerun.h).
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/worklimits.h"
#include "render/page/drawsettings.h"
#include "render/page/renderlinks.h"

namespace kesp {

class TDruckJob;
class TKCanvas;
class TPage;
class TPagePrinter;

// Stop flag, progress and errors of one drawing or of a run of drawings on
// several threads. The drawing polls the stop flag (components, forms,
// metafile records, picture decoding) and ends with TDrawCancelled on its
// own thread; errors the renderer meets but does not stop for are kept here
// for the caller, who shows them on its own thread.
class TDrawCookie {
 public:
  void Abort() { fAbort.store(true, std::memory_order_relaxed); }
  bool Aborted() const { return fAbort.load(std::memory_order_relaxed); }
  const std::atomic<bool>* AbortFlag() const { return &fAbort; }

  void AddProgress(int pages = 1) { fProgress.fetch_add(pages, std::memory_order_relaxed); }
  int Progress() const { return fProgress.load(std::memory_order_relaxed); }

  // An error text (kept once; the count grows with every call).
  void AddError(const std::string& text);
  int ErrorCount() const { return fErrorCount.load(std::memory_order_relaxed); }
  std::vector<std::string> Errors() const;
  std::vector<std::string> TakeErrors();

 private:
  std::atomic<bool> fAbort{false};
  std::atomic<int> fProgress{0};
  std::atomic<int> fErrorCount{0};
  mutable std::mutex fMutex;
  std::vector<std::string> fErrors;
};

// Text state that lives on from one drawing to the next: masked text (the
// job's fSensible, <S+>/<S->), inverse text (<SELST> until an <II..> is
// drawn) and the font height saved by <H+>.
struct TCarriedTextState {
  bool sensible = false;
  bool inverse = false;
  int savedHeight = 0;
  bool operator==(const TCarriedTextState&) const = default;
};

class TDrawContext {
 public:
  // What a drawing of a page of this job finds in the process and the job
  // right now (the job may be null). Call on the thread that owns that state.
  static TDrawContext FromProcess(TDruckJob* job);
  // Writes the carried state back: the job's fSensible and drawn page, the
  // process's inverse text and saved height, the fonts named while drawing.
  void WriteBack() const;

  TDruckJob* job = nullptr;
  // The page being drawn (the job's fActualDrawPage): the placeholders' numbers.
  TPage* drawPage = nullptr;
  TDrawSettings settings;
  TPagePrinter* printer = nullptr;
  bool printing = false;
  // Texts are measured on this canvas (ExactScale, justified text); null:
  // the job's printer canvas.
  TKCanvas* measureCanvas = nullptr;
  TRenderLinks links;
  TCarriedTextState text;
  // Pages drawn on several threads at once: the shared page and job objects
  // are only read; the first-text marks and the fonts named by <FONT..>
  // stay in the context until the caller takes them over.
  bool isolated = false;
  std::vector<const TPage*> firstTextOut;
  std::vector<std::string> fontNames;
  // Never null while the context is current.
  std::shared_ptr<TDrawCookie> cookie = std::make_shared<TDrawCookie>();
};

// The context of the drawing on this thread (null outside a drawing).
TDrawContext* CurrentDrawContext();

// Makes a context current on this thread (with its cookie's stop flag).
class TDrawContextScope {
 public:
  explicit TDrawContextScope(TDrawContext& context);
  ~TDrawContextScope();
  TDrawContextScope(const TDrawContextScope&) = delete;
  TDrawContextScope& operator=(const TDrawContextScope&) = delete;

 private:
  TDrawContext* fPrevious;
  TDrawCancelScope fCancel;
};

// ---- what the drawing routines read: the current context, or the process
// and the job when no drawing is on
const TDrawSettings& CurrentDrawSettings();
const TRenderLinks& CurrentRenderLinks();
TPagePrinter* CurrentPagePrinter();
bool CurrentlyPrinting();
// The canvas texts of the job are measured on.
TKCanvas& CurrentMeasureCanvas(TDruckJob& job);
// The job's page being drawn (placeholders).
TPage* CurrentDrawnPage(const TDruckJob& job);
bool SensibleText(const TDruckJob* job);
void SetSensibleText(TDruckJob* job, bool on);
// A font named by a <FONT..> code (the job's font list).
void NoteFontName(TDruckJob* job, const std::string& name);
// The page's first-text mark (cleared before the page's components).
bool PageFirstTextOut(const TPage& page);
void SetPageFirstTextOut(TPage& page, bool on);
// An error the drawing goes on after (kept in the cookie; outside a
// drawing it waits for TakeLastDrawErrors).
void ReportDrawError(const std::string& text);
// The errors of the drawings on this thread that took their context from
// the process (cleared by the call).
std::vector<std::string> TakeLastDrawErrors();
// Moves a cookie's errors to those TakeLastDrawErrors gives.
void KeepLastDrawErrors(TDrawCookie& cookie);

}  // namespace kesp
