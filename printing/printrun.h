#pragma once
// The print run: the pages of a print plan go into one spool job on the
// process-wide printer object. Paper size and orientation change between
// pages inside the job, each page's tray sequence goes to the printer before
// the page starts, the page is drawn on the printer canvas (with the
// inserter marks of the job's mode on every front side), progress reaches
// the message interface, the spool-space watch runs alongside, and after
// spooling the job can be followed in the queue until CUPS reports it
// printed, cancelled or failed. When the queue gets page images (our PCL),
// worker threads draw the pages ahead and the run hands each finished image
// to the printer in turn; trays, sequences, events and progress stay on the
// calling thread in page order. No widgets: the print dialog and bwatool
// both drive it.
//
//   TPrintJobFollow follow;
//   TPrintRun run(job, follow);
//   run.Options.tracePrinting = 1;
//   TPrintRunState s = run.Execute(PlanPages(job, selection),
//                                  SpoolTitle(job.Title(), selection.pageCounts));
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "printing/jobfollow.h"
#include "printing/printselection.h"

namespace kesp {

class TDruckJob;
class TPage;
class TDriveControl;
class TZQPrintersMonitor;

// How a run ended, as far as the run and the scheduler can tell.
enum class TPrintRunState {
  Running,
  NothingToPrint,  // no printable page (or unreadable ranges): no spool job
  Failed,          // an error ended the run; the spool job was dropped
  Cancelled,       // the user cancelled (while spooling, or deleted the job)
  Spooled,         // spooled completely, not followed
  Completed,       // the queue reported the job printed completely
  Incomplete,      // printed, but fewer pages than were sent
  Aborted,         // the queue aborted or deleted the job
  Waiting,         // the job is still in the queue (paused, held, stopped printer)
  Unconfirmed,     // following ended without a word on the job's end
};

// German text of a state (bwatool, logs).
std::string PrintRunStateText(TPrintRunState state);
// The states that mean the job reached the printer completely.
inline bool PrintRunSucceeded(TPrintRunState s) { return s == TPrintRunState::Completed; }

struct TPrintRunOptions {
  // "\"NurVorschau\" Formulare mitdrucken?" (only when the box is enabled).
  bool printAllForms = false;
  // TracePrinting: 0 automatic (follow inside a remote session), 1 on, 2 off.
  int tracePrinting = 0;
  bool remoteSession = false;
  bool realPrinter = true;
  std::chrono::milliseconds monitorCycle{200};
  // Give up following after this long (0: no limit; the dialog's stop button ends it).
  std::chrono::milliseconds monitorLimit{0};
  // Poll interval of the job monitor threads the run makes itself.
  std::chrono::milliseconds monitorPoll{500};
  bool spaceWatch = true;
  // Folders the watch looks at; empty: the CUPS spool folder and the temporary folder.
  std::vector<std::string> spaceFolders;
  std::chrono::milliseconds spaceInterval{std::chrono::seconds(5)};
  // Threads drawing the pages ahead when the queue gets page images (our
  // PCL): 0 one per core, 1 every page on the calling thread. Pages of a
  // queue that takes documents (PDF) are always drawn on the calling thread.
  int drawThreads = 0;
};

// What the dialog shows besides the job record (TPrintJobFollow::View).
struct TPrintRunView {
  std::string caption;        // CapLabel
  std::string cancelCaption;  // BtnPrintCancel
  std::string progressText;   // Label17
  int progressMax = 0;        // Gauge1
  int progressPos = 0;
  bool statusPanelVisible = false;  // PreviewPanel
  bool spyButtonVisible = false;    // btnSpy "Überwachung beenden"
};

class TPrintRun {
 public:
  TPrintRun(TDruckJob& job, TPrintJobFollow& follow);
  ~TPrintRun();

  TPrintRunOptions Options;
  TPrintRunView View;
  // Called whenever View or the follow's View changed (the dialog repaints).
  std::function<void()> OnViewChanged;
  // Called once a second while following (the dialog comes to the front).
  std::function<void()> OnMonitorTick;
  // The job monitor whose reports reach the follow (the dialog's); without
  // one, a run that follows its job makes its own.
  TZQPrintersMonitor* Monitor = nullptr;

  // Runs the plan as one spool job named spoolTitle (a title starting with
  // "{" leaves the printer's title as it is). Errors are shown through the
  // message interface, never raised.
  TPrintRunState Execute(const TPrintPlan& plan, const std::string& spoolTitle);

  TPrintRunState State() const { return fState; }
  int JobId() const { return fJobId; }
  int PagesSent() const { return fPagesSent; }
  // Highest spool-space warning level seen during the run.
  int MaxWarnung() const { return fMaxWarnung; }
  // The spool-space watch of the running run (nullptr outside a run).
  TDriveControl* SpaceWatch() const { return fSpace.get(); }
  bool Follows() const;

 private:
  struct TAheadPage;
  void PrintPage(TPage& page, TAheadPage* ahead = nullptr);
  bool PrintAhead(const TPrintPlan& plan);
  void StepDone(const TPrintStep& step);
  void SetProgress(int position);
  void Changed();
  TPrintRunState FollowJob();
  TPrintRunState StateFromScheduler();

  TDruckJob& fJob;
  TPrintJobFollow& fFollow;
  std::unique_ptr<TDriveControl> fSpace;
  std::unique_ptr<TZQPrintersMonitor> fOwnMonitor;
  bool fSheetPending = true;
  int fSheetPages = 0;
  TPrintRunState fState = TPrintRunState::Running;
  int fJobId = -1;
  int fPagesSent = 0;
  int fMaxWarnung = 0;
  std::chrono::steady_clock::time_point fLastRecord{};
};

// Connects the page drawing to the process-wide printer object (TPagePrinter:
// the selected printer follows the pages' orientation and paper) and makes
// jobs measure their pages on the selected printer's canvas. Execute installs
// the link for its duration; the print dialog installs both for good.
void InstallPagePrinter();

// Gives the job a printer canvas (an information context) with the geometry
// of the process-wide printer's selected queue and paper, so that pages
// built from now on are measured as that printer prints them. Raises
// EPrinter when no printer can be selected.
void UsePrinterCanvas(TDruckJob& job);

// Presets the printer for an empty job: selects the queue of printerIndex,
// takes orientation 1 (portrait) or 2 (landscape) as the job's, clears the
// job, writes orientation (>= 0) and paper (>= 0; DMPAPER_USER with width
// and height in tenths of a millimetre) into the queue's job settings, and
// gives the job the printer canvas of that setup. Raises "Druckjob muss für
// PrinterSetPageSize leer sein." for a job with pages and "PrinterIndex muss
// >=0 sein" for a negative index.
void PrinterSetPageSize(TDruckJob& job, int printerIndex, int orientation, int paperSize,
                        int newWidth, int newHeight);

}  // namespace kesp
