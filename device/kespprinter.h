#pragma once
// The process-wide printer object over CUPS. It keeps the list of queues, the
// selected queue with its job settings (device mode), and the state of one
// spool job. The job protocol is split into steps (prepare, start document,
// start page, end page, end document, abort) so that paper size and
// orientation can change between pages of one CUPS job and raw printer
// commands can be sent between pages.
//
// Spool data: a TSpoolSink turns the pages into the document's bytes. Queues
// that take documents get one PDF (TPdfSpoolSink); a raw queue gets the
// printer language written by the sink (TPclSpoolSink), and only a raw queue
// takes pass-through bytes (PassThrough) between pages.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/errors.h"
#include "device/devicemode.h"
#include "device/jobinfo.h"
#include "device/metrics.h"
#include "device/queueinfo.h"
#include "device/queuesettings.h"
#include "device/spool_sink.h"
#include "common/printerorientation.h"

namespace kesp {

class TCupsSpoolDevice;

// Errors of the printer object.
class EPrinter : public EKespError {
 public:
  using EKespError::EKespError;
};

enum TPrinterCapability : unsigned { pcCopies = 1, pcOrientation = 2, pcCollation = 4 };

// Escape numbers for QueryEscSupport.
enum : int { QUERYESCSUPPORT = 8, PASSTHROUGH = 19 };

// Most bytes one pass-through call takes.
constexpr size_t kMaxPassThrough = 1025;

// One entry of the printer list: the queue name is the device.
struct TKespPrinterDevice {
  std::string Driver;  // printer-make-and-model, looked up on first use
  std::string Device;  // queue name
  std::string Port;    // device URI, looked up on first use
  // Device names equal and, when this entry has a port, ports equal.
  bool IsEqual(const std::string& driver, const std::string& device, const std::string& port) const;
};

struct TDuplexState {
  bool supported = false;
  bool on = false;
  bool longEdge = false;
};

class TKespPrinter {
 public:
  TKespPrinter();
  ~TKespPrinter();
  TKespPrinter(const TKespPrinter&) = delete;
  TKespPrinter& operator=(const TKespPrinter&) = delete;

  // --- printer selection ---
  // Display names of the queues (their names), built once.
  const std::vector<std::string>& Printers();
  const TKespPrinterDevice& PrinterDevice(int index);
  // −1 before the first selection; reading it then selects the default printer.
  int PrinterIndex();
  // −1 selects the default printer; other values outside the list raise.
  void SetPrinterIndex(int index);
  // A printer is selected (reading PrinterIndex would not choose the default).
  bool Selected() const { return fPrinterIndex >= 0; }
  // Index of the queue with this name (case-insensitive), −1 when unknown.
  int IndexOf(const std::string& queue);
  // Drops the printer list and the font list (new queues become visible).
  void Refresh();
  // Selects device (a queue name); mode nullptr takes the queue's defaults.
  void SetPrinter(const std::string& device, const std::string& driver, const std::string& port,
                  const TDeviceMode* mode);
  void GetPrinter(std::string& device, std::string& driver, std::string& port,
                  TDeviceMode*& mode);
  // Queue name of the selected printer.
  std::string PrinterName();
  // The driver name by which printer sequences are looked up (code page
  // 1252, as the job's sequence table stores names): the driver name set for
  // the queue (QueueSettings), else the queue's printer-make-and-model
  // ("Local Raw Printer" for a raw queue).
  std::string DriverName();
  // DriverName of the selected printer; empty when no printer can be
  // selected. A failed choice of the default printer is not tried again
  // until Refresh or a new selection (page drawing asks on every page).
  std::string CurrentDriverName();
  // What the selected queue says about itself (read on selection).
  const TQueueInfo& QueueInfo();
  // The office's settings of the selected queue (read on selection). Changes
  // hold for this process until another queue is selected; StoreQueueSettings
  // keeps them, ApplyQueueSettings puts a changed PCL mark into effect.
  TQueueSettings& QueueSettings();
  void StoreQueueSettings();
  void ApplyQueueSettings();
  // Paper sources of the selected queue (read on first use).
  const TQueueSources& PaperSources();
  // The paper source for a job's tray name (code page 1252): the queue's
  // table entry, else the source matching by name or number; empty when
  // neither names one (known, when given, tells whether one of them did: an
  // entry may leave the tray to the printer with an empty choice).
  std::string TrayChoice(const std::string& trayName, bool* known = nullptr);
  // The following pages (or, outside a job, the job to come) take paper
  // from the source of this tray; an empty name changes nothing.
  void SetTray(const std::string& trayName);
  // What the sheet numbering needs of the selected queue's tray table: null
  // when the queue does not take our own PCL (a driver queue prints the job
  // from one tray) or no printer can be selected. Made again when the queue,
  // its tray table or its PCL mark changed.
  std::shared_ptr<const TSheetTrays> SheetTrays();

  // --- raw data ---
  // PASSTHROUGH is supported exactly when the queue takes raw data;
  // QUERYESCSUPPORT itself is always supported.
  bool QueryEscSupport(int escape);
  bool AcceptsRaw() { return QueueInfo().raw; }
  // Writes bytes verbatim into the open spool document (a raw queue, between
  // pages). Returns the count written; 0 when the queue takes no raw data or
  // the bytes are more than kMaxPassThrough.
  int PassThrough(const std::string& bytes);

  // --- job settings ---
  TDeviceMode* DeviceMode();
  unsigned Capabilities();
  int Copies();
  void SetCopies(int copies);
  TPrinterOrientation Orientation();
  void SetOrientation(TPrinterOrientation orientation);
  // Outside a job: paper code, and for DMPAPER_USER width and height (tenths of
  // a millimetre, ignored when negative). Inside a job: SetPageSizeEx.
  void SetPageSize(int paperSize, int newWidth, int newHeight);
  // Inside a job: the next page gets this paper / orientation (1 portrait, 2 landscape).
  void SetPageSizeEx(int paperSize, int newWidth, int newHeight);
  void SetOrientationEx(int orientation);
  TDuplexState DuplexState();
  void SetDuplex(bool on);
  // Paper source of the job (an InputSlot choice or IPP media-source of the
  // queue); empty = printer's choice. Inside a job: from the next page on.
  void SetMediaSource(const std::string& source);

  // --- measures (of the page being printed, else of the job settings) ---
  TPrinterMetrics Metrics();
  // The measures of a page that gets this paper (as SetPageSize) and
  // orientation on top of the present settings (the job's page to come
  // inside a job, else the job settings); nothing changes.
  TPrinterMetrics MetricsForPage(int paperSize, int newWidth, int newHeight,
                                 TPrinterOrientation orientation);
  int PageWidth() { return Metrics().pageWidth; }
  int PageHeight() { return Metrics().pageHeight; }
  // Font families the pages can use (those of the system; empty without a GUI application).
  const std::vector<std::string>& Fonts();

  // --- job protocol ---
  const std::string& Title() const { return fTitle; }
  void SetTitle(const std::string& title) { fTitle = title; }
  // The sink for the next job; without one, BeginDoc_1 picks TPclSpoolSink
  // for a raw queue and TPdfSpoolSink otherwise.
  void SetSpoolSink(std::shared_ptr<TSpoolSink> sink);
  TSpoolSink* SpoolSink() const { return fSink.get(); }
  // The kind of sink the next job writes with: the sink set, else a new
  // one of the kind BeginDoc_1 picks for the selected queue (not kept; ask
  // it what it makes of pages, e.g. BlankPageImage). Raises EPrinter when
  // no printer can be selected.
  std::shared_ptr<TSpoolSink> NextJobSink();
  // Painter of the open page (see TSpoolSink::Painter).
  QPainter* Canvas();

  void BeginDoc_1();
  void StartDoc_1();
  void NewPage_1();
  void EndPage_1();
  void EndDoc_1();
  void Abort();
  // Classic steps: BeginDoc = BeginDoc_1 + StartDoc_1 + NewPage_1;
  // NewPage = EndPage_1 + NewPage_1; EndDoc = EndPage_1 + EndDoc_1.
  void BeginDoc();
  void NewPage();
  void EndDoc();

  bool Printing() const { return fPrinting; }
  bool Aborted() const { return fAborted; }
  int PageNumber() const { return fPageNumber; }
  int JobID() const { return fJobID; }
  // How often a page setup change inside the running job took effect.
  int DeviceResets() const { return fDeviceResets; }

  // Record of the current job, of any job id on the selected queue, or on a
  // named queue. No record (JobId kNoJobRecord) when the id is <= 0 or the
  // job is not (any more) waiting or printing in that queue.
  TJobInfo JobInfo();
  TJobInfo JobInfo(int jobId);
  static TJobInfo JobInfoOf(const std::string& queue, int jobId);
  uint32_t JobSize() { return JobInfo().Size; }
  // Deletes a job from the selected queue; false when CUPS refuses.
  bool DeleteJob(int jobId);

 private:
  void CheckPrinting(bool value);
  void SelectDefault();
  void LoadQueue();
  TPrinterMetrics MetricsFor(const TDeviceMode& mode);
  void CloseSpool();
  void ApplyPageSize(TDeviceMode& mode, int paperSize, int newWidth, int newHeight);
  std::shared_ptr<TSpoolSink> DefaultSink() const;

  std::vector<std::string> fPrinters;
  std::vector<TKespPrinterDevice> fDevices;
  bool fPrintersLoaded = false;
  int fPrinterIndex = -1;
  TDeviceMode fDeviceMode;
  bool fHasDeviceMode = false;
  TQueueInfo fQueue;
  bool fQueueLoaded = false;
  bool fQueueRaw = false;  // the queue itself is raw (not only marked as PCL printer)
  TQueueSettings fSettings;
  TQueueSources fSources;
  bool fSourcesLoaded = false;
  std::shared_ptr<const TSheetTrays> fSheetTrays;
  std::mutex fSheetTraysLock;
  bool fNoDefault = false;  // choosing the default printer failed
  std::vector<std::string> fFonts;
  bool fFontsLoaded = false;

  std::string fTitle;
  bool fPrinting = false;
  bool fAborted = false;
  bool fPageOpen = false;
  int fPageNumber = 0;
  int fJobID = 0;
  int fDeviceResets = 0;
  TDeviceMode fJobMode;  // settings of the page to come, inside a job
  std::shared_ptr<TSpoolSink> fSink;
  bool fSinkChosen = false;  // the sink was picked by BeginDoc_1
  std::unique_ptr<TCupsSpoolDevice> fSpool;
};

// The process-wide printer object, created on first use.
TKespPrinter& Printer();

}  // namespace kesp
