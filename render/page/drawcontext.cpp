/*
 * Keeps a per-thread pointer to the drawing context in force and lets the drawing routines read
 * settings, printer, text state, font names, first-text marks and errors through it. When no
 * context is current, or the current one belongs to another job, they fall back to the
 * process-wide values and the job's own fields. TDrawContextScope installs a context and restores
 * the previous one on exit, so scopes nest. FromProcess copies process and job state into a
 * context, and WriteBack copies it out again. Isolated contexts keep font names and first-text
 * marks to themselves instead of writing to the shared page and job.
 */
#include "render/page/drawcontext.h"

#include <algorithm>
#include <utility>

#include "printjob/druckjob.h"
#include "printjob/page.h"
#include "render/page/printercanvas.h"
#include "render/text/textstate.h"

namespace kesp {

namespace {

thread_local TDrawContext* tContext = nullptr;
// Errors of drawings with no current context, or whose context has no cookie, are kept here once
// each until TakeLastDrawErrors.
thread_local std::vector<std::string> tLastErrors;

}  // namespace

void TDrawCookie::AddError(const std::string& text) {
  // The count rises before the duplicate check, so two calls with the same text give ErrorCount 2
  // but one entry in Errors().
  fErrorCount.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(fMutex);
  if (std::find(fErrors.begin(), fErrors.end(), text) == fErrors.end()) fErrors.push_back(text);
}

std::vector<std::string> TDrawCookie::Errors() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fErrors;
}

std::vector<std::string> TDrawCookie::TakeErrors() {
  std::lock_guard<std::mutex> lock(fMutex);
  // Leaves the list empty, so a second take returns nothing.
  return std::exchange(fErrors, {});
}

TDrawContext TDrawContext::FromProcess(TDruckJob* job) {
  TDrawContext c;
  c.job = job;
  c.drawPage = job ? job->fActualDrawPage : nullptr;
  c.settings = DrawSettings();
  c.printer = PagePrinter();
  c.printing = c.printer && c.printer->Printing();
  c.links = RenderLinks();
  c.text.sensible = job && job->fSensible;
  ProcessTextState(c.text.inverse, c.text.savedHeight);
  return c;
}

void TDrawContext::WriteBack() const {
  if (job) {
    job->fSensible = text.sensible;
    job->fActualDrawPage = drawPage;
    for (const std::string& name : fontNames) job->FontList().Add(name);
  }
  SetProcessTextState(text.inverse, text.savedHeight);
}

TDrawContext* CurrentDrawContext() { return tContext; }

namespace {

// A stop flag set up around the drawing (the viewer's) stays in force, and
// with it the way the drawing gives way; otherwise the cookie's flag.
const std::atomic<bool>* StopFlagFor(TDrawContext& context) {
  // The cookie is created if it was reset, so its flag's address stays valid for the scope that
  // keeps it.
  if (!context.cookie) context.cookie = std::make_shared<TDrawCookie>();
  const std::atomic<bool>* outer = TDrawCancelScope::Active();
  return outer ? outer : context.cookie->AbortFlag();
}

const TDrawPause* PauseFor() {
  return TDrawCancelScope::Active() ? TDrawCancelScope::ActivePause() : nullptr;
}

}  // namespace

TDrawContextScope::TDrawContextScope(TDrawContext& context)
    : fPrevious(tContext), fCancel(StopFlagFor(context), PauseFor()) {
  tContext = &context;
}

TDrawContextScope::~TDrawContextScope() { tContext = fPrevious; }

const TDrawSettings& CurrentDrawSettings() {
  const TDrawContext* c = tContext;
  return c ? c->settings : DrawSettings();
}

const TRenderLinks& CurrentRenderLinks() {
  const TDrawContext* c = tContext;
  return c ? c->links : RenderLinks();
}

TPagePrinter* CurrentPagePrinter() {
  const TDrawContext* c = tContext;
  return c ? c->printer : PagePrinter();
}

bool CurrentlyPrinting() {
  const TDrawContext* c = tContext;
  return c ? c->printing : PrinterPrinting();
}

TKCanvas& CurrentMeasureCanvas(TDruckJob& job) {
  const TDrawContext* c = tContext;
  // The context's canvas serves only its own job, and other jobs measure on their printer canvas.
  if (c && c->measureCanvas && c->job == &job) return *c->measureCanvas;
  return JobPrinterCanvas(job);
}

TPage* CurrentDrawnPage(const TDruckJob& job) {
  const TDrawContext* c = tContext;
  if (c && c->job == &job) return c->drawPage;
  return job.fActualDrawPage;
}

bool SensibleText(const TDruckJob* job) {
  if (!job) return false;
  const TDrawContext* c = tContext;
  if (c && c->job == job) return c->text.sensible;
  return job->fSensible;
}

void SetSensibleText(TDruckJob* job, bool on) {
  if (!job) return;
  TDrawContext* c = tContext;
  if (c && c->job == job) c->text.sensible = on;
  else job->fSensible = on;
}

void NoteFontName(TDruckJob* job, const std::string& name) {
  if (!job) return;
  TDrawContext* c = tContext;
  // Only isolated contexts hold names back, once each. WriteBack later adds every held name to the
  // job's font list.
  if (c && c->job == job && c->isolated) {
    if (std::find(c->fontNames.begin(), c->fontNames.end(), name) == c->fontNames.end())
      c->fontNames.push_back(name);
    return;
  }
  job->FontList().Add(name);
}

bool PageFirstTextOut(const TPage& page) {
  const TDrawContext* c = tContext;
  if (c && c->isolated)
    return std::find(c->firstTextOut.begin(), c->firstTextOut.end(), &page) != c->firstTextOut.end();
  return page.FirstTextOut();
}

void SetPageFirstTextOut(TPage& page, bool on) {
  TDrawContext* c = tContext;
  if (c && c->isolated) {
    auto it = std::find(c->firstTextOut.begin(), c->firstTextOut.end(), &page);
    if (on && it == c->firstTextOut.end()) c->firstTextOut.push_back(&page);
    else if (!on && it != c->firstTextOut.end()) c->firstTextOut.erase(it);
    return;
  }
  page.SetFirstTextOut(on);
}

void ReportDrawError(const std::string& text) {
  // A context whose cookie is null sends its errors to the thread-local list, like a drawing
  // without a context.
  if (TDrawContext* c = tContext; c && c->cookie) c->cookie->AddError(text);
  else if (std::find(tLastErrors.begin(), tLastErrors.end(), text) == tLastErrors.end())
    tLastErrors.push_back(text);
}

std::vector<std::string> TakeLastDrawErrors() { return std::exchange(tLastErrors, {}); }

void KeepLastDrawErrors(TDrawCookie& cookie) {
  for (std::string& e : cookie.TakeErrors())
    if (std::find(tLastErrors.begin(), tLastErrors.end(), e) == tLastErrors.end())
      tLastErrors.push_back(std::move(e));
}

}  // namespace kesp
