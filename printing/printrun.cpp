#include "printing/printrun.h"

#include <QCoreApplication>
#include <QPainter>
#include <algorithm>
#include <unordered_map>

#include "common/errors.h"
#include "common/shutdown.h"
#include "common/userio.h"
#include "device/jobinfo.h"
#include "printing/jobmonitor.h"
#include "printing/jobstate.h"
#include "device/kespprinter.h"
#include "device/sequences_printer.h"
#include "printing/spacewatch.h"
#include "printjob/druckjob.h"
#include "render/canvas/backends.h"
#include "render/marks/page_marks.h"
#include "render/marks/page_sheet.h"
#include "render/page/drawcontext.h"
#include "render/page/pagedraw.h"
#include "render/page/pagerun.h"
#include "render/page/printercanvas.h"

namespace kesp {
namespace {

const char* const kUserAbort = "Abbruch durch Anwender";

void SetPaperOf(const TPage& page);

class TKespPagePrinter : public TPagePrinter {
 public:
  bool Printing() const override { return Printer().Printing(); }
  // The selected printer follows the page's orientation, and outside a run
  // its paper too (the run sets both before each sheet starts). Nothing
  // happens before a printer was selected: drawing never chooses one.
  void AlignToPage(const TPage& page) override {
    TKespPrinter& printer = Printer();
    if (!printer.Selected()) return;
    try {
      if (printer.Orientation() != page.Orientation()) printer.SetOrientation(page.Orientation());
      if (!printer.Printing()) SetPaperOf(page);
    } catch (const std::exception&) {
      // a printer without job settings keeps its own
    }
  }
};

// Installs the page printer link for a scope, restoring the previous one.
class TPagePrinterScope {
 public:
  TPagePrinterScope() : fPrev(PagePrinter()) { SetPagePrinter(&Link()); }
  ~TPagePrinterScope() { SetPagePrinter(fPrev); }
  static TKespPagePrinter& Link() {
    static TKespPagePrinter link;
    return link;
  }

 private:
  TPagePrinter* fPrev;
};

void ProcessAllEvents() {
  UI().ProcessEvents();
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

TKDeviceGeometry GeometryOf(const TPrinterMetrics& m) {
  TKDeviceGeometry g;
  g.dpiX = m.dpiX;
  g.dpiY = m.dpiY;
  g.physicalWidth = m.physicalWidth;
  g.physicalHeight = m.physicalHeight;
  g.offsetX = m.offsetX;
  g.offsetY = m.offsetY;
  g.horzRes = m.pageWidth;
  g.vertRes = m.pageHeight;
  return g;
}

void SetPaperOf(const TPage& page) {
  const TPagePaperDimension& d = page.PaperDimension();
  Printer().SetPageSize(d.PaperFormat(), d.PaperWidth(), d.PaperHeight());
}

// Two measures draw a page alike (the paper source makes no difference).
bool SameDrawing(const TPrinterMetrics& a, const TPrinterMetrics& b) {
  return GeometryOf(a) == GeometryOf(b) && a.horzSize == b.horzSize && a.vertSize == b.vertSize;
}

// Images of the pages drawn ahead, at most this many bytes at a time.
constexpr qint64 kAheadBytes = qint64(256) << 20;

}  // namespace

void InstallPagePrinter() {
  SetPagePrinter(&TPagePrinterScope::Link());
  // Jobs measure their pages on the selected printer (the default printer
  // when none is selected yet and there is one).
  SetPrinterCanvasMaker([]() -> std::unique_ptr<TKCanvas> {
    TKespPrinter& printer = Printer();
    if (!printer.Selected() && printer.CurrentDriverName().empty() && !printer.Selected())
      return nullptr;
    try {
      return std::make_unique<TKPrinterCanvas>(GeometryOf(printer.Metrics()));
    } catch (const std::exception&) {
      return nullptr;
    }
  });
}

void UsePrinterCanvas(TDruckJob& job) {
  SetJobPrinterCanvas(job, std::make_unique<TKPrinterCanvas>(GeometryOf(Printer().Metrics())));
}

void PrinterSetPageSize(TDruckJob& job, int printerIndex, int orientation, int paperSize,
                        int newWidth, int newHeight) {
  if (job.Count() > 0) throw EKespError("Druckjob muss für PrinterSetPageSize leer sein.");
  if (printerIndex < 0) throw EKespError("PrinterIndex muss >=0 sein");
  TKespPrinter& printer = Printer();
  printer.SetPrinterIndex(printerIndex);
  if (orientation == DMORIENT_PORTRAIT || orientation == DMORIENT_LANDSCAPE)
    job.SetOrientation(orientation == DMORIENT_LANDSCAPE ? poLandscape : poPortrait);
  job.Clear();
  TDeviceMode* mode = printer.DeviceMode();
  if (!mode) throw EPrinter("Operation auf ausgewähltem Drucker nicht verfügbar");
  if (orientation >= 0) {
    mode->dmOrientation = static_cast<int16_t>(orientation);
    mode->dmFields |= DM_ORIENTATION;
  }
  if (paperSize >= 0) {
    mode->dmPaperSize = static_cast<int16_t>(paperSize);
    mode->dmFields |= DM_PAPERSIZE;
    if (paperSize == DMPAPER_USER && newWidth >= 0 && newHeight >= 0) {
      mode->dmPaperWidth = static_cast<int16_t>(std::min(newWidth, 32767));
      mode->dmPaperLength = static_cast<int16_t>(std::min(newHeight, 32767));
      mode->dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
    }
  }
  printer.SetPrinterIndex(printerIndex);
  // Pages built from now on are measured on this printer, paper and orientation.
  UsePrinterCanvas(job);
}

std::string PrintRunStateText(TPrintRunState s) {
  switch (s) {
    case TPrintRunState::Running: return "Druck läuft";
    case TPrintRunState::NothingToPrint: return "Nichts zu Drucken!";
    case TPrintRunState::Failed: return "Druck fehlgeschlagen";
    case TPrintRunState::Cancelled: return "Druck abgebrochen durch Anwender";
    case TPrintRunState::Spooled: return "Druckauftrag übergeben (nicht überwacht)";
    case TPrintRunState::Completed: return "Druck komplett";
    case TPrintRunState::Incomplete: return "Der Druck wurde abgebrochen oder ist nicht komplett!";
    case TPrintRunState::Aborted: return "Der Druckauftrag wurde abgebrochen!";
    case TPrintRunState::Waiting: return "Druckauftrag wartet noch in der Warteschlange";
    case TPrintRunState::Unconfirmed: return "Ende des Druckauftrags nicht bestätigt";
  }
  return {};
}

// A page drawn ahead on a worker: its image (null when it was not drawn
// there), the text state and drawn page it started from, and the measures
// it was drawn with.
struct TPrintRun::TAheadPage {
  QImage image;
  bool drawn = false;
  TCarriedTextState entryText;
  TPage* entryPage = nullptr;
  TPrinterMetrics metrics;
};

TPrintRun::TPrintRun(TDruckJob& job, TPrintJobFollow& follow) : fJob(job), fFollow(follow) {}

TPrintRun::~TPrintRun() = default;

bool TPrintRun::Follows() const {
  return Options.tracePrinting == 1 || (Options.tracePrinting == 0 && Options.remoteSession) ||
         !Options.realPrinter;
}

void TPrintRun::Changed() {
  if (OnViewChanged) {
    try {
      OnViewChanged();
    } catch (...) {
      // a failing display does not stop the run
    }
  }
}

void TPrintRun::SetProgress(int position) {
  if (position == View.progressPos && !View.progressText.empty()) return;
  View.progressPos = position;
  std::string text = "Druckfortschritt";
  if (position != 0 && View.progressMax > 0) {
    const double pct = std::clamp(double(position) / View.progressMax * 100.0, 0.0, 100.0);
    text = "Druckfortschritt " + FormatNumberDE(pct, 1) + " %";
  }
  View.progressText = text;
  if (View.progressMax > 0) UI().Progress(std::clamp(double(position) / View.progressMax, 0.0, 1.0));
  Changed();
}

void TPrintRun::PrintPage(TPage& page, TAheadPage* ahead) {
  TKespPrinter& printer = Printer();
  ++fFollow.fTotalPages;
  if (!printer.Printing()) {
    SetPaperOf(page);
    printer.SetTray(page.PageBins().SEQUENZNAME);
    printer.BeginDoc_1();
    printer.StartDoc_1();
    fSheetPages = 0;
    fJobId = printer.JobID();
  }
  if (fFollow.fPrintCancel || ShutdownPending()) throw EKespError(kUserAbort);
  if (!printer.Printing()) throw EPrinter("Der Drucker druckt aktuell nicht");
  // The job record is read at most twice a second (a request to the scheduler).
  const auto now = std::chrono::steady_clock::now();
  if (now - fLastRecord >= std::chrono::milliseconds(500)) {
    fLastRecord = now;
    fFollow.ShowJobRecord(printer.JobID());
  }
  if (fSheetPending) {
    SetPaperOf(page);
    printer.SetOrientation(page.Orientation());
    printer.SetTray(page.PageBins().SEQUENZNAME);
    fJob.OutBeforePrintPage2Event(page);
    if (!page.PageBins().SEQUENZNAME.empty())
      OutESCToHandle(printer, fJob.PrinterDeviceSequenzes(), page.PageBins().SEQUENZNAME);
    printer.NewPage_1();
    fSheetPages = 0;
    fJob.DoubleSiteNummer = 1;
    fSheetPending = false;
  }
  ++fSheetPages;
  const TPrinterMetrics m = printer.Metrics();
  // A page drawn ahead for exactly these measures goes to the printer as it is.
  const bool handed = ahead && !ahead->image.isNull() && SameDrawing(m, ahead->metrics) &&
                      printer.SpoolSink() && printer.SpoolSink()->TakePageImage(ahead->image);
  if (!handed) {
    if (QPainter* painter = printer.Canvas()) {
      TKPrinterCanvas canvas(painter, GeometryOf(m));
      if (ahead && ahead->drawn) {
        // Drawn again here from the state the worker started from; the
        // state it left is already carried on.
        TDrawContext context = TDrawContext::FromProcess(&fJob);
        context.text = ahead->entryText;
        context.drawPage = ahead->entryPage;
        context.isolated = true;
        {
          TDrawContextScope scope(context);
          DrawToCanvas(page, canvas, m.horzSize, m.vertSize, false);
        }
        KeepLastDrawErrors(*context.cookie);
      } else {
        DrawToCanvas(page, canvas, m.horzSize, m.vertSize, false);
      }
    }
  }
  printer.EndPage_1();
  ++fPagesSent;
  fJob.OutAfterPrintPage2Event(page);
  fSheetPending = true;
  View.statusPanelVisible = true;
}

TPrintRunState TPrintRun::Execute(const TPrintPlan& plan, const std::string& spoolTitle) {
  fState = TPrintRunState::Running;
  fJobId = -1;
  fPagesSent = 0;
  fMaxWarnung = 0;
  View = TPrintRunView{};
  View.caption = "Druckaufbereitung...";
  View.cancelCaption = "Druckaufbereitung Abbrechen";
  fFollow.ThisJobID = -1;
  fFollow.fTotalPages = 0;
  fFollow.fPrintCancel = false;
  fFollow.fResultStatus = -1;
  fFollow.fWasCompleted = false;
  fFollow.CancelSpy = false;
  fFollow.View.cancelEnabled = true;
  Changed();

  if (!plan.errors.empty()) {
    for (const std::string& e : plan.errors) ShowError(e);
    fState = TPrintRunState::NothingToPrint;
    return fState;
  }

  if (Options.spaceWatch) {
    fSpace = std::make_unique<TDriveControl>(Options.spaceFolders, Options.spaceInterval);
    fSpace->Start();
  }
  if (Follows() && !Monitor) {
    fOwnMonitor = std::make_unique<TZQPrintersMonitor>(nullptr, Options.monitorPoll);
    Monitor = fOwnMonitor.get();
  }
  if (fOwnMonitor) {
    auto handler = [this](TZQJobInformation& info) { fFollow.JobNotification(info); };
    fOwnMonitor->OnNewJob = handler;
    fOwnMonitor->OnJobChange = handler;
    fOwnMonitor->OnJobComplete = handler;
    fOwnMonitor->SetActive(true);
  }

  TPagePrinterScope link;
  bool failed = false, cancelled = false;
  try {
    fJob.DoubleSite = false;
    fJob.DoubleSiteNummer = 0;
    Printer().SetOrientation(fJob.Orientation());
    // The pages choose their paper sources from none: a source left from an
    // earlier run would print the first pages from a tray they never named
    // (and the sheet numbering starts from none too).
    Printer().SetMediaSource({});
    if (spoolTitle.empty() || spoolTitle[0] != '{') Printer().SetTitle(spoolTitle);
    fSheetPending = true;
    fJob.FormularDoPrintAll = Options.printAllForms;
    View.progressMax = plan.progressMax;
    SetProgress(0);
    if (!PrintAhead(plan)) {
      for (const TPrintStep& step : plan.steps) {
        if (step.page) PrintPage(*step.page);
        StepDone(step);
      }
    }
  } catch (const std::exception& e) {
    failed = true;
    cancelled = fFollow.fPrintCancel || std::string(e.what()) == kUserAbort;
    if (!ShutdownPending()) ShowError(e.what());
    try {
      if (Printer().Printing()) Printer().Abort();
    } catch (...) {
    }
  }
  fJob.FormularDoPrintAll = false;
  if (fSpace) fSpace->Poll();  // the space at the end of spooling counts too

  if (failed) {
    // The spool job was dropped: nothing to follow.
    fState = cancelled ? TPrintRunState::Cancelled : TPrintRunState::Failed;
  } else if (!Printer().Printing()) {
    ShowError("Nichts zu Drucken!");
    fState = TPrintRunState::NothingToPrint;
  } else {
    fJobId = Printer().JobID();
    try {
      Printer().EndDoc_1();
      fState = Follows() ? FollowJob() : TPrintRunState::Spooled;
    } catch (const std::exception& e) {
      ShowError(e.what());
      fState = TPrintRunState::Failed;
    }
  }

  if (fSpace) {
    fMaxWarnung = fSpace->MaxWarnung();
    if (fMaxWarnung > 1) ShowWarning(kSpoolSpaceWarning);
    fSpace->ResetWarning();
    fSpace.reset();
  }
  if (fOwnMonitor) {
    Monitor = nullptr;
    fOwnMonitor.reset();
  }
  UI().Progress(0);
  Changed();
  return fState;
}

void TPrintRun::StepDone(const TPrintStep& step) {
  SetProgress(step.progressAfter);
  ProcessAllEvents();
}

bool TPrintRun::PrintAhead(const TPrintPlan& plan) {
  int threads = Options.drawThreads > 0 ? Options.drawThreads : DefaultDrawThreads();
  if (threads < 2) return false;
  // Handlers of the page events may change the pages still to come.
  if (fJob.OnBeforePrintPage2 || fJob.OnAfterPrintPage2) return false;
  std::unordered_map<const TPage*, int> indexOf;
  for (int i = 0; i < fJob.Count(); ++i) indexOf.emplace(fJob.Pages(i), i);
  std::vector<int> pages;
  std::vector<size_t> stepOf;
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    TPage* page = plan.steps[i].page;
    if (!page) continue;
    const auto found = indexOf.find(page);
    if (found == indexOf.end()) return false;  // not a page of the job
    pages.push_back(found->second);
    stepOf.push_back(i);
  }
  if (pages.size() < 2) return false;
  TKespPrinter& printer = Printer();
  std::shared_ptr<TSpoolSink> sink;
  try {
    sink = printer.NextJobSink();
  } catch (const std::exception&) {
    return false;  // the run on this thread reports it
  }
  // The measures each page will be printed with, as far as they can be told
  // now; a page whose measures turn out different is drawn again in turn.
  std::vector<TPrinterMetrics> metrics;
  metrics.reserve(pages.size());
  qint64 largest = 0;
  for (int index : pages) {
    const TPage& page = *fJob.Pages(index);
    const TPagePaperDimension& d = page.PaperDimension();
    metrics.push_back(printer.MetricsForPage(d.PaperFormat(), d.PaperWidth(), d.PaperHeight(),
                                             page.Orientation()));
    largest = std::max(largest, qint64(metrics.back().pageWidth) * metrics.back().pageHeight);
  }
  const QImage probe = sink->BlankPageImage(metrics.front());
  if (probe.isNull()) return false;  // the sink records vectors
  const qint64 pageBytes = std::max<qint64>(1, largest * std::max(1, probe.depth() / 8));
  const int ahead =
      static_cast<int>(std::clamp<qint64>(kAheadBytes / pageBytes, 1, qint64(2) * threads));
  threads = std::min(threads, ahead);
  if (threads < 2) return false;

  // The workers never ask the printer object: the inserter marks get the
  // driver name and the tray table read here.
  const std::string driver = CurrentDriverName();
  const std::shared_ptr<const TSheetTrays> trays = CurrentSheetTrays();
  auto marks = [driver, trays](TKCanvas& canvas, const TPage& page) {
    const TPageMarkInfo geometry = PageMarkGeometry(page);
    if (!geometry.Ordinary || geometry.Mode < 1) return;
    OutKuvertiersteuerzeichenForPage(canvas, page, geometry.Mode, driver,
                                     CurrentDrawSettings().DiagnosticOverlay, trays.get());
  };

  std::vector<TAheadPage> drawn(pages.size());
  auto make = [&](TPage& page, int k) {
    TPageOutput out;
    TDrawContext* context = CurrentDrawContext();
    if (!context) return out;  // drawn on this thread when its turn comes
    TAheadPage& a = drawn[static_cast<size_t>(k)];
    a.drawn = true;
    a.entryText = context->text;
    a.entryPage = context->drawPage;
    a.metrics = metrics[static_cast<size_t>(k)];
    context->printing = true;
    if (context->links.DrawInserterMarks) context->links.DrawInserterMarks = marks;
    QImage image = sink->BlankPageImage(a.metrics);
    {
      QPainter painter(&image);
      sink->PreparePainter(painter);
      TKPrinterCanvas canvas(&painter, GeometryOf(a.metrics));
      DrawToCanvas(page, canvas, a.metrics.horzSize, a.metrics.vertSize, false);
    }
    out.size = image.size();
    out.image = std::move(image);
    return out;
  };
  size_t next = 0;  // the next step of the plan
  auto done = [&](int k, TPageOutput& out) {
    for (; next < stepOf[static_cast<size_t>(k)]; ++next) StepDone(plan.steps[next]);
    if (!out.warnings.empty()) {
      TDrawCookie errors;
      for (const std::string& w : out.warnings) errors.AddError(w);
      KeepLastDrawErrors(errors);
    }
    TAheadPage& a = drawn[static_cast<size_t>(k)];
    a.image = std::move(out.image);
    PrintPage(*plan.steps[next].page, &a);
    a = TAheadPage{};
    StepDone(plan.steps[next]);
    ++next;
  };
  DrawPagesInOrder(fJob, pages, TPageRunOptions{threads, ahead}, make, done);
  for (; next < plan.steps.size(); ++next) StepDone(plan.steps[next]);
  return true;
}

TPrintRunState TPrintRun::FollowJob() {
  fFollow.ThisJobID = fJobId;
  fFollow.CancelSpy = false;
  View.spyButtonVisible = true;
  View.cancelCaption = "Drucken Abbrechen";
  View.caption = "Drucken ...";
  Changed();
  const auto start = std::chrono::steady_clock::now();
  fFollow.Monitor(
      [this, start] {
        ProcessAllEvents();
        if (ShutdownPending()) fFollow.CancelSpy = true;  // the program ends: stop following
        if (OnMonitorTick) OnMonitorTick();
        if (Options.monitorLimit.count() > 0 &&
            std::chrono::steady_clock::now() - start >= Options.monitorLimit)
          fFollow.CancelSpy = true;
        if (fFollow.View.progressMax > 0) {
          if (View.progressMax != fFollow.View.progressMax) View.progressText.clear();
          View.progressMax = fFollow.View.progressMax;
          SetProgress(fFollow.View.progressPos);
        }
        Changed();
      },
      Options.monitorCycle);
  // Reports queued during the last cycle still count.
  ProcessAllEvents();
  View.spyButtonVisible = false;
  Changed();
  switch (fFollow.fResultStatus) {
    case 1: return TPrintRunState::Completed;
    case 0: return TPrintRunState::Incomplete;
    case 3: return fFollow.fPrintCancel ? TPrintRunState::Cancelled : TPrintRunState::Aborted;
    default: break;
  }
  if (fFollow.fPrintCancel) return TPrintRunState::Cancelled;
  return StateFromScheduler();
}

TPrintRunState TPrintRun::StateFromScheduler() {
  const TCupsJobState s = ReadCupsJobState(fJobId);
  switch (s.state) {
    case kCupsJobCompleted: return TPrintRunState::Completed;
    case kCupsJobCanceled:
    case kCupsJobAborted: return TPrintRunState::Aborted;
    case kCupsJobPending:
    case kCupsJobHeld:
    case kCupsJobProcessing:
    case kCupsJobStopped: return TPrintRunState::Waiting;
    default: return TPrintRunState::Unconfirmed;
  }
}

}  // namespace kesp
