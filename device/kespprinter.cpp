/*
 * Implements the process-wide CUPS printer object: it loads the queue list from CUPS, selects a
 * queue by index, by name or as the CUPS default, and reads that queue's info and office settings
 * into a device mode. Most getters call PrinterIndex first, so the default printer is chosen on
 * first use. A job runs BeginDoc_1, StartDoc_1, then NewPage_1/EndPage_1 pairs, then EndDoc_1 or
 * Abort. During a job, setting changes go to fJobMode, a copy of the device mode, and reach the
 * following pages. Job records are read back from CUPS with an IPP Get-Jobs request.
 */
#include "device/kespprinter.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "common/cp1252.h"
#include "common/userio.h"
#include "device/cups_ipp.h"
#include "device/pcl_sink.h"
#include "device/pdf_sink.h"
#include "device/spool_device.h"

namespace kesp {
namespace {

// User-facing texts of EPrinter. CheckPrinting raises kNotPrinting when a step needs a running job
// and kPrinting when a step must not run during one.
const char* kNotPrinting = "Der Drucker druckt aktuell nicht";
const char* kPrinting = "Der Druckvorgang läuft";
const char* kInvalidPrinter = "Der ausgewählte Drucker ist ungültig";
const char* kIndexRange = "Druckerindex außerhalb des zulässigen Bereichs";
const char* kNoDefault = "Zur Zeit ist kein Standard-Drucker gewählt";
const char* kNotAvailable = "Operation auf ausgewähltem Drucker nicht verfügbar";

// Converts tenths of a millimetre to dots, since one inch is 254 tenths. Example: A4 width 2100 at
// 300 dpi gives 2100*300/254 = 2480.3, rounded to 2480.
int Px(int tenthsMm, int dpi) { return static_cast<int>(std::lround(tenthsMm * dpi / 254.0)); }

// PCL logical page offset from the paper's left edge, in dots at 300 dpi.
int PclLogicalOffset(bool metric, bool landscape) {
  // Metric paper (as PaperFormat reports it) takes the smaller offset in each orientation.
  // MetricsFor scales the result from 300 dpi to the job's resolution.
  if (landscape) return metric ? 59 : 60;
  return metric ? 71 : 75;
}

// Appends and keeps the order, so StartDoc_1 hands the options to CUPS in the order they were
// added.
void AddOption(std::vector<std::pair<std::string, std::string>>& opts, const std::string& name,
               const std::string& value) {
  opts.emplace_back(name, value);
}

}  // namespace

// The driver argument is ignored. An entry with an empty Port matches any port: {"", "laser", ""}
// matches device "laser" with any port given.
bool TKespPrinterDevice::IsEqual(const std::string&, const std::string& device,
                                 const std::string& port) const {
  if (Device != device) return false;
  return Port.empty() || Port == port;
}

TKespPrinter::TKespPrinter() = default;

// Destructors must not throw, so a failing Abort during shutdown is swallowed rather than ending
// the process.
TKespPrinter::~TKespPrinter() {
  try {
    if (fPrinting) Abort();
  } catch (...) {
  }
}

// Function-local static, built on the first call. Its destructor runs at program exit and aborts
// any job still running.
TKespPrinter& Printer() {
  static TKespPrinter printer;
  return printer;
}

// Raises unless fPrinting equals value. When a job was expected but none runs, the message is
// kNotPrinting.
void TKespPrinter::CheckPrinting(bool value) {
  if (fPrinting != value) throw EPrinter(value ? kNotPrinting : kPrinting);
}

// --- printer selection -------------------------------------------------------

const std::vector<std::string>& TKespPrinter::Printers() {
  // The list is cached; only Refresh clears fPrintersLoaded.
  if (fPrintersLoaded) return fPrinters;
  cups_dest_t* dests = nullptr;
  int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  // Zero destinations count as an error only when CUPS reports a failure other than not-found.
  // Not-found means there are no queues and yields an empty list.
  if (n == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING &&
      cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
    std::string err = cupsx::LastError();
    // Both lists are cleared before throwing. fPrintersLoaded stays false, so the next call asks
    // CUPS again.
    fPrinters.clear();
    fDevices.clear();
    throw EPrinter(err);
  }
  fPrinters.clear();
  fDevices.clear();
  for (int i = 0; i < n; ++i) {
    // Instance entries are skipped, so each queue appears once and fPrinters and fDevices stay
    // index-parallel.
    if (dests[i].instance) continue;
    fPrinters.emplace_back(dests[i].name);
    // Driver and Port stay empty here; LoadQueue or DriverName fill them from the queue info.
    fDevices.push_back({"", dests[i].name, ""});
  }
  cupsFreeDests(n, dests);
  fPrintersLoaded = true;
  return fPrinters;
}

const TKespPrinterDevice& TKespPrinter::PrinterDevice(int index) {
  Printers();
  // Printers() above makes sure the list is loaded before the bounds check.
  if (index < 0 || index >= static_cast<int>(fDevices.size())) throw EPrinter(kIndexRange);
  return fDevices[index];
}

// Compares against the queue names in fDevices, not the display texts, because SetPrinter can add
// texts that carry " an <port>". The first case-insensitive match wins.
int TKespPrinter::IndexOf(const std::string& queue) {
  const auto& list = Printers();
  for (size_t i = 0; i < list.size(); ++i)
    if (strcasecmp(fDevices[i].Device.c_str(), queue.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

int TKespPrinter::PrinterIndex() {
  // Choosing the default can raise EPrinter when CUPS has no default or the default is not in the
  // list.
  if (fPrinterIndex == -1) SelectDefault();
  return fPrinterIndex;
}

// Not allowed during a job. The font cache is dropped even when the same index is given again.
void TKespPrinter::SetPrinterIndex(int index) {
  CheckPrinting(false);
  if (index == -1) {
    SelectDefault();
    return;
  }
  if (index < 0 || index >= static_cast<int>(Printers().size())) throw EPrinter(kIndexRange);
  fFonts.clear();
  fFontsLoaded = false;
  // Reselecting the loaded queue returns early, so changes made through DeviceMode survive. Any
  // other index runs LoadQueue, which resets the job settings to the queue defaults.
  if (index == fPrinterIndex && fQueueLoaded) return;  // keeps the job settings
  fPrinterIndex = index;
  LoadQueue();
}

void TKespPrinter::SelectDefault() {
  // A null name asks CUPS for its default destination. The name is copied before the destination
  // is freed.
  cups_dest_t* d = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!d) throw EPrinter(kNoDefault);
  std::string name = d->name;
  cupsFreeDests(1, d);
  Printers();
  int idx = IndexOf(name);
  if (idx < 0) throw EPrinter(kNoDefault);
  // Goes through SetPrinter with no mode, so the queue defaults become the job settings.
  SetPrinter(fDevices[idx].Device, "", "", nullptr);
}

// During a job only the font cache and the fNoDefault mark are dropped. Otherwise the list is
// reloaded and the selection is found again by queue name, because indexes can shift.
void TKespPrinter::Refresh() {
  fFonts.clear();
  fFontsLoaded = false;
  fNoDefault = false;
  if (fPrinting) return;  // the list is kept while a job runs
  std::string selected = fPrinterIndex >= 0 && fPrinterIndex < static_cast<int>(fDevices.size())
                             ? fDevices[fPrinterIndex].Device
                             : std::string();
  fPrinters.clear();
  fDevices.clear();
  fPrintersLoaded = false;
  if (!selected.empty()) {
    try {
      // IndexOf reloads the list through Printers(), which raises when CUPS fails. That case is
      // treated like a vanished queue.
      fPrinterIndex = IndexOf(selected);
    } catch (...) {
      fPrinterIndex = -1;
    }
    // When the queue is gone, the selection is reset to -1 and marked unloaded, so the next
    // PrinterIndex chooses the default again.
    if (fPrinterIndex < 0) {
      fPrinterIndex = -1;
      fHasDeviceMode = false;
      fQueueLoaded = false;
    }
  }
}

void TKespPrinter::SetPrinter(const std::string& device, const std::string& driver,
                              const std::string& port, const TDeviceMode* mode) {
  CheckPrinting(false);
  fFonts.clear();
  fFontsLoaded = false;
  Printers();
  int found = -1;
  for (size_t i = 0; i < fDevices.size(); ++i)
    if (fDevices[i].IsEqual(driver, device, port)) {
      found = static_cast<int>(i);
      break;
    }
  // An unknown device is appended as a new entry. Its display text is the device, or "device an
  // port" when a port is given, cut to 511 characters by the buffer.
  if (found < 0) {
    fDevices.push_back({driver, device, port});
    char text[512];
    if (port.empty())
      std::snprintf(text, sizeof text, "%s", device.c_str());
    else
      std::snprintf(text, sizeof text, "%s an %s", device.c_str(), port.c_str());
    fPrinters.emplace_back(text);
    found = static_cast<int>(fDevices.size()) - 1;
  } else if (!port.empty()) {
    // A known entry takes a newly given port; an empty port keeps the stored one.
    fDevices[found].Port = port;
  }
  fPrinterIndex = found;
  fHasDeviceMode = false;
  LoadQueue();
  // The given mode is copied after LoadQueue, which overwrites fDeviceMode with the queue
  // defaults. It is only kept when the queue info could be read.
  if (mode && fQueueLoaded) {
    fDeviceMode = *mode;
    fHasDeviceMode = true;
  }
}

void TKespPrinter::GetPrinter(std::string& device, std::string& driver, std::string& port,
                              TDeviceMode*& mode) {
  const TKespPrinterDevice& d = PrinterDevice(PrinterIndex());
  device = d.Device;
  driver = d.Driver;
  port = d.Port;
  // The pointer refers to the object's own fDeviceMode and is null when no device mode is loaded.
  mode = fHasDeviceMode ? &fDeviceMode : nullptr;
}

void TKespPrinter::LoadQueue() {
  // Precondition: fPrinterIndex is a valid index into fDevices. All per-queue state is reset
  // first, so a failed read leaves fQueueLoaded and fHasDeviceMode false, and BeginDoc_1 and
  // NextJobSink then raise kInvalidPrinter.
  fQueueLoaded = false;
  fHasDeviceMode = false;
  fNoDefault = false;
  fSourcesLoaded = false;
  fSources = {};
  TKespPrinterDevice& dev = fDevices[fPrinterIndex];
  fSettings = ReadQueueSettings(dev.Device);
  TQueueInfo q;
  if (!ReadQueueInfo(dev.Device, q)) {
    fQueue = TQueueInfo{};
    fQueue.name = dev.Device;
    return;
  }
  fQueue = std::move(q);
  fQueueLoaded = true;
  // The queue's own raw flag is kept apart, because ApplyQueueSettings overwrites fQueue.raw with
  // it ORed with the PCL mark. Without the copy, clearing the mark could not turn raw mode off
  // again.
  fQueueRaw = fQueue.raw;
  ApplyQueueSettings();
  if (dev.Driver.empty()) dev.Driver = fQueue.makeAndModel;
  if (dev.Port.empty()) dev.Port = fQueue.deviceUri;
  // Job settings from the queue's defaults.
  TDeviceMode m;
  // A4 stays the paper when the queue's media default matches none of the listed codes.
  m.dmPaperSize = DMPAPER_A4;
  for (int code : {DMPAPER_A4, DMPAPER_LETTER, DMPAPER_LEGAL, DMPAPER_EXECUTIVE, DMPAPER_A3,
                   DMPAPER_A5, DMPAPER_A6, DMPAPER_B5, DMPAPER_LEDGER, DMPAPER_ENV_10,
                   DMPAPER_ENV_DL, DMPAPER_ENV_C5, DMPAPER_ENV_B5, DMPAPER_ENV_MONARCH}) {
    auto f = PaperFormat(code);
    if (f && fQueue.mediaDefault == f->ippName) {
      m.dmPaperSize = static_cast<int16_t>(code);
      break;
    }
  }
  // Clamped to 1..9999; a queue default of 0 gives 1 copy.
  m.dmCopies = static_cast<int16_t>(std::clamp(fQueue.copiesDefault, 1, 9999));
  // Long edge maps to DMDUP_VERTICAL and short edge to DMDUP_HORIZONTAL. Any other value leaves
  // DM_DUPLEX unset, which means one-sided.
  if (fQueue.sidesDefault == "two-sided-long-edge") {
    m.dmFields |= DM_DUPLEX;
    m.dmDuplex = DMDUP_VERTICAL;
  } else if (fQueue.sidesDefault == "two-sided-short-edge") {
    m.dmFields |= DM_DUPLEX;
    m.dmDuplex = DMDUP_HORIZONTAL;
  }
  // Both fields take the queue dpi; MetricsFor reads them as the X and Y resolution.
  m.dmPrintQuality = m.dmYResolution = static_cast<int16_t>(fQueue.dpi);
  fDeviceMode = m;
  fHasDeviceMode = true;
}

std::string TKespPrinter::PrinterName() { return PrinterDevice(PrinterIndex()).Device; }

std::string TKespPrinter::DriverName() {
  int idx = PrinterIndex();
  // The office's driver name wins and is converted from UTF-8 to code page 1252. PrinterIndex
  // above may select the default or raise.
  if (!fSettings.driverName.empty()) return Utf8ToCp1252(fSettings.driverName);
  TKespPrinterDevice& d = fDevices[idx];
  // Make-and-model is read once and cached in the list entry.
  if (d.Driver.empty()) {
    TQueueInfo q;
    if (ReadQueueInfo(d.Device, q)) d.Driver = q.makeAndModel;
  }
  return d.Driver;
}

std::string TKespPrinter::CurrentDriverName() {
  // fNoDefault is only set while nothing is selected, so a failed default choice is not retried on
  // every page. Refresh and LoadQueue clear it.
  if (fPrinterIndex == -1 && fNoDefault) return {};
  try {
    return DriverName();
  } catch (const std::exception&) {
    if (fPrinterIndex == -1) fNoDefault = true;
    return {};
  }
}

const TQueueInfo& TKespPrinter::QueueInfo() {
  // Called only for its effect of choosing the default printer when none is selected yet.
  PrinterIndex();
  return fQueue;
}

TQueueSettings& TKespPrinter::QueueSettings() {
  PrinterIndex();
  return fSettings;
}

// Stored under the selected queue name; raises when no printer can be selected.
void TKespPrinter::StoreQueueSettings() { WriteQueueSettings(PrinterName(), QueueSettings()); }

void TKespPrinter::ApplyQueueSettings() {
  // Not allowed during a job, so raw mode cannot change under an open spool document.
  CheckPrinting(false);
  // A queue marked as PCL printer takes our own PCL as raw data, like a raw
  // queue: per-page trays, paper sizes and the job's control sequences reach
  // the printer as they stand.
  fQueue.raw = fQueueRaw || fSettings.pclPrinter;
  // In raw mode duplex is written into our own PCL data, so it is always offered.
  if (fQueue.raw) fQueue.duplexSupported = true;
}

const TQueueSources& TKespPrinter::PaperSources() {
  PrinterIndex();
  // Loaded on first use and reset by LoadQueue. It stays empty when the queue info could not be
  // read.
  if (!fSourcesLoaded && fQueueLoaded) {
    fSources = ReadQueueSources(fQueue.name);
    fSourcesLoaded = true;
  }
  return fSources;
}

std::string TKespPrinter::TrayChoice(const std::string& trayName, bool* known) {
  TQueueSettings& settings = QueueSettings();
  // The tray name is converted from code page 1252 to UTF-8 before the lookup.
  return TrayChoiceFor(settings, PaperSources(), Cp1252ToUtf8(trayName), known);
}

std::shared_ptr<const TSheetTrays> TKespPrinter::SheetTrays() {
  if (fPrinterIndex == -1 && fNoDefault) return nullptr;
  try {
    PrinterIndex();
  } catch (const std::exception&) {
    if (fPrinterIndex == -1) fNoDefault = true;
    return nullptr;
  }
  // The lock guards the cached pointer. A new object is built instead of changing the old one, so
  // callers holding an earlier pointer keep an unchanged table.
  std::lock_guard<std::mutex> guard(fSheetTraysLock);
  if (!fQueueLoaded || !fQueue.raw) return nullptr;
  const TQueueSources& sources = PaperSources();
  // Rebuilt when the queue name, the tray table or the sources differ from the cached ones.
  if (!fSheetTrays || fSheetTrays->queue != fQueue.name ||
      fSheetTrays->settings.trays != fSettings.trays || !(fSheetTrays->sources == sources)) {
    auto t = std::make_shared<TSheetTrays>();
    t->queue = fQueue.name;
    t->settings.trays = fSettings.trays;
    t->sources = sources;
    t->MakeKey();
    fSheetTrays = std::move(t);
  }
  return fSheetTrays;
}

void TKespPrinter::SetTray(const std::string& trayName) {
  if (trayName.empty()) return;
  bool known = false;
  const std::string choice = TrayChoice(trayName, &known);
  // Applied only for a recognised tray. A known tray with an empty choice clears the source,
  // leaving it to the printer.
  if (known) SetMediaSource(choice);
}

// --- raw data ----------------------------------------------------------------

bool TKespPrinter::QueryEscSupport(int escape) {
  if (escape == QUERYESCSUPPORT) return true;
  // The raw flag includes the queue's PCL mark. QueueInfo may select the default first.
  if (escape == PASSTHROUGH) return QueueInfo().raw;
  return false;
}

int TKespPrinter::PassThrough(const std::string& bytes) {
  // The checks run in order: an unsupported queue returns 0 even outside a job; an oversized
  // buffer (1026 bytes or more) returns 0 without writing; a failed write raises with the spool's
  // message.
  if (!QueryEscSupport(PASSTHROUGH)) return 0;
  if (!fPrinting || !fSpool) throw EPrinter(kNotPrinting);
  if (bytes.size() > kMaxPassThrough) return 0;
  if (fSpool->write(bytes.data(), static_cast<qint64>(bytes.size())) < 0)
    throw EPrinter(fSpool->Failure());
  return static_cast<int>(bytes.size());
}

// --- job settings --------------------------------------------------------------

TDeviceMode* TKespPrinter::DeviceMode() {
  PrinterIndex();
  // Null when the queue info could not be read at selection time.
  return fHasDeviceMode ? &fDeviceMode : nullptr;
}

unsigned TKespPrinter::Capabilities() {
  TDeviceMode* m = DeviceMode();
  if (!m) return 0;
  unsigned c = 0;
  // Each capability is reported only when its field is marked in dmFields.
  if (m->dmFields & DM_ORIENTATION) c |= pcOrientation;
  if (m->dmFields & DM_COPIES) c |= pcCopies;
  if (m->dmFields & DM_COLLATE) c |= pcCollation;
  return c;
}

int TKespPrinter::Copies() {
  TDeviceMode* m = DeviceMode();
  if (!m) throw EPrinter(kNotAvailable);
  return m->dmCopies;
}

void TKespPrinter::SetCopies(int copies) {
  TDeviceMode* m = DeviceMode();
  if (!m) throw EPrinter(kNotAvailable);
  // Clamped to 1..9999 (0 gives 1, 20000 gives 9999). DM_COPIES is marked so that Capabilities
  // reports pcCopies.
  m->dmCopies = static_cast<int16_t>(std::clamp(copies, 1, 9999));
  m->dmFields |= DM_COPIES;
}

TPrinterOrientation TKespPrinter::Orientation() {
  // Inside a job this reads the orientation of the next page. Any value other than portrait reads
  // as landscape.
  const TDeviceMode* m = fPrinting ? &fJobMode : DeviceMode();
  if (!m) throw EPrinter(kNotAvailable);
  return m->dmOrientation == DMORIENT_PORTRAIT ? poPortrait : poLandscape;
}

void TKespPrinter::SetOrientation(TPrinterOrientation orientation) {
  if (fPrinting) {
    // Inside a job this goes through SetOrientationEx, which validates the value and counts a
    // device reset.
    SetOrientationEx(orientation == poPortrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE);
    return;
  }
  TDeviceMode* m = DeviceMode();
  if (!m) throw EPrinter(kNotAvailable);
  m->dmOrientation = orientation == poPortrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  m->dmFields |= DM_ORIENTATION;
}

void TKespPrinter::ApplyPageSize(TDeviceMode& m, int paperSize, int newWidth, int newHeight) {
  // The custom width and length flags are cleared first, so a standard paper code keeps no stale
  // custom size.
  m.dmFields &= ~(DM_PAPERWIDTH | DM_PAPERLENGTH);
  m.dmFields |= DM_PAPERSIZE;
  m.dmPaperSize = static_cast<int16_t>(paperSize);
  // Sizes are used only for DMPAPER_USER and are capped at 32767 tenths of a millimetre. A
  // negative value keeps the old number but leaves its flag cleared. Example: (USER, 2100, -1)
  // sets the width and clears the length flag.
  if (paperSize == DMPAPER_USER) {
    if (newWidth >= 0) {
      m.dmPaperWidth = static_cast<int16_t>(std::min(newWidth, 32767));
      m.dmFields |= DM_PAPERWIDTH;
    }
    if (newHeight >= 0) {
      m.dmPaperLength = static_cast<int16_t>(std::min(newHeight, 32767));
      m.dmFields |= DM_PAPERLENGTH;
    }
  }
}

void TKespPrinter::SetPageSize(int paperSize, int newWidth, int newHeight) {
  if (fPrinting) {
    SetPageSizeEx(paperSize, newWidth, newHeight);
    return;
  }
  TDeviceMode* m = DeviceMode();
  if (!m) throw EPrinter(kNotAvailable);
  ApplyPageSize(*m, paperSize, newWidth, newHeight);
}

void TKespPrinter::SetPageSizeEx(int paperSize, int newWidth, int newHeight) {
  if (!fPrinting) throw EKespError("Kein Druckauftrag begonnen.");
  // The change is applied to a copy so a real change can be detected. fDeviceResets counts only
  // page setups that actually differ.
  TDeviceMode copy = fJobMode;
  ApplyPageSize(copy, paperSize, newWidth, newHeight);
  if (!(copy == fJobMode)) {
    fJobMode = copy;
    ++fDeviceResets;
  }
}

void TKespPrinter::SetOrientationEx(int orientation) {
  if (!fPrinting) throw EKespError("Kein Druckauftrag begonnen.");
  // The same orientation returns before validation, so repeating the current value never raises.
  if (fJobMode.dmOrientation == orientation) return;
  if (orientation != DMORIENT_PORTRAIT && orientation != DMORIENT_LANDSCAPE) {
    char text[80];
    std::snprintf(text, sizeof text, "Ungültige Seitenausrichtung (%d).", orientation);
    throw EKespError(text);
  }
  fJobMode.dmOrientation = static_cast<int16_t>(orientation);
  fJobMode.dmFields |= DM_ORIENTATION;
  ++fDeviceResets;
}

TDuplexState TKespPrinter::DuplexState() {
  TDuplexState s;
  TDeviceMode* m = DeviceMode();
  // With no device mode, every field stays false.
  if (!m) return s;
  s.supported = fQueue.duplexSupported;
  s.on = (m->dmFields & DM_DUPLEX) && m->dmDuplex != DMDUP_SIMPLEX;
  s.longEdge = m->dmDuplex == DMDUP_VERTICAL;
  return s;
}

void TKespPrinter::SetDuplex(bool on) {
  TDuplexState s = DuplexState();
  if (s.on == on) return;
  // Switching on without queue support raises. Switching on always chooses long-edge binding.
  if (on && !s.supported) throw EKespError("Duplex wird vom Drucker nicht unterstützt");
  TDeviceMode* m = DeviceMode();
  if (!m) return;
  if (on) {
    m->dmFields |= DM_DUPLEX;
    m->dmDuplex = DMDUP_VERTICAL;
  } else {
    m->dmFields &= ~DM_DUPLEX;
    m->dmDuplex = DMDUP_SIMPLEX;
  }
}

void TKespPrinter::SetMediaSource(const std::string& source) {
  // Inside a job this changes fJobMode, so only following pages report the new source in their
  // metrics.
  TDeviceMode* m = fPrinting ? &fJobMode : DeviceMode();
  if (!m) throw EPrinter(kNotAvailable);
  m->mediaSource = source;
  if (source.empty())
    m->dmFields &= ~DM_DEFAULTSOURCE;
  else
    m->dmFields |= DM_DEFAULTSOURCE;
}

// --- measures ------------------------------------------------------------------

TPrinterMetrics TKespPrinter::MetricsFor(const TDeviceMode& m) {
  TPrinterMetrics r;
  r.paperCode = m.dmPaperSize;
  r.landscape = m.dmOrientation == DMORIENT_LANDSCAPE;
  // Landscape swaps width and height. Example: A4 portrait at 300 dpi is 2480 x 3508 dots.
  int w = m.PaperWidth(), h = m.PaperHeight();
  r.paperWidth = r.landscape ? h : w;
  r.paperHeight = r.landscape ? w : h;
  // The mode's resolution is used when set, else the queue dpi.
  r.dpiX = m.dmPrintQuality > 0 ? m.dmPrintQuality : fQueue.dpi;
  r.dpiY = m.dmYResolution > 0 ? m.dmYResolution : fQueue.dpi;
  r.physicalWidth = Px(r.paperWidth, r.dpiX);
  r.physicalHeight = Px(r.paperHeight, r.dpiY);
  int left = 0, top = 0, right = 0, bottom = 0;  // pixels
  if (fQueue.raw) {
    // Our own PCL: the printable area is the PCL logical page.
    auto f = PaperFormat(m.dmPaperSize);
    bool metric = f ? f->metric : true;
    // In raw mode only left and right get the PCL offset, scaled to the resolution, while top and
    // bottom stay 0. Example: metric portrait at 600 dpi gives 71*600/300 = 142.
    left = right = PclLogicalOffset(metric, r.landscape) * r.dpiX / 300;
  } else if (const TMediaMargins* mm = fQueue.MarginsFor(w * 10, h * 10)) {
    // hundredths of a millimetre; landscape turns the paper a quarter to the left
    auto px = [](int hmm, int dpi) { return static_cast<int>(std::lround(hmm * dpi / 2540.0)); };
    if (r.landscape) {
      left = px(mm->top, r.dpiX);
      right = px(mm->bottom, r.dpiX);
      top = px(mm->right, r.dpiY);
      bottom = px(mm->left, r.dpiY);
    } else {
      left = px(mm->left, r.dpiX);
      right = px(mm->right, r.dpiX);
      top = px(mm->top, r.dpiY);
      bottom = px(mm->bottom, r.dpiY);
    }
  }
  r.offsetX = left;
  r.offsetY = top;
  // At least 1 dot, so callers never get a zero or negative page.
  r.pageWidth = std::max(1, r.physicalWidth - left - right);
  r.pageHeight = std::max(1, r.physicalHeight - top - bottom);
  if (!m.mediaSource.empty() && fQueueLoaded)
    if (const TPaperSource* s = PaperSources().Find(m.mediaSource)) r.paperSource = s->pclSource;
  // Size in millimetres; a page of 2338 dots at 300 dpi gives 2338*25.4/300 = 197.9, rounded to
  // 198.
  r.horzSize = static_cast<int>(std::lround(r.pageWidth * 25.4 / r.dpiX));
  r.vertSize = static_cast<int>(std::lround(r.pageHeight * 25.4 / r.dpiY));
  return r;
}

TPrinterMetrics TKespPrinter::Metrics() {
  if (fPrinting) return MetricsFor(fJobMode);
  TDeviceMode* m = DeviceMode();
  // Without a device mode, the measures come from a default-constructed mode.
  return MetricsFor(m ? *m : TDeviceMode{});
}

TPrinterMetrics TKespPrinter::MetricsForPage(int paperSize, int newWidth, int newHeight,
                                             TPrinterOrientation orientation) {
  const TDeviceMode* current = fPrinting ? &fJobMode : DeviceMode();
  // Works on a copy, so neither fJobMode nor the device mode changes.
  TDeviceMode m = current ? *current : TDeviceMode{};
  ApplyPageSize(m, paperSize, newWidth, newHeight);
  m.dmOrientation = orientation == poPortrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  m.dmFields |= DM_ORIENTATION;
  return MetricsFor(m);
}

const std::vector<std::string>& TKespPrinter::Fonts() {
  if (!fFontsLoaded) {
    fFonts.clear();
    // The font database is only read inside a GUI application; otherwise the list stays empty but
    // is still marked loaded.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      for (const QString& f : QFontDatabase::families()) fFonts.push_back(f.toStdString());
    fFontsLoaded = true;
  }
  return fFonts;
}

// --- job protocol ----------------------------------------------------------------

void TKespPrinter::SetSpoolSink(std::shared_ptr<TSpoolSink> sink) {
  // Not allowed during a job. Clearing fSinkChosen means CloseSpool keeps this sink after the job.
  CheckPrinting(false);
  fSink = std::move(sink);
  fSinkChosen = false;
}

QPainter* TKespPrinter::Canvas() { return fSink ? fSink->Painter() : nullptr; }

std::shared_ptr<TSpoolSink> TKespPrinter::DefaultSink() const {
  // Each call makes a new sink: PCL for raw queues, PDF otherwise.
  if (fQueue.raw) return std::make_shared<TPclSpoolSink>();
  return std::make_shared<TPdfSpoolSink>();
}

std::shared_ptr<TSpoolSink> TKespPrinter::NextJobSink() {
  // A set sink is returned as is. Otherwise a fresh default is made and not stored.
  if (fSink) return fSink;
  PrinterIndex();
  if (!fQueueLoaded || !fHasDeviceMode) throw EPrinter(kInvalidPrinter);
  return DefaultSink();
}

void TKespPrinter::BeginDoc_1() {
  CheckPrinting(false);
  PrinterIndex();
  if (!fQueueLoaded || !fHasDeviceMode) throw EPrinter(kInvalidPrinter);
  if (!fSink) {
    fSink = DefaultSink();
    fSinkChosen = true;
  }
  // From here on, setting changes go to fJobMode. No CUPS job exists yet; StartDoc_1 creates it.
  fJobMode = fDeviceMode;
  fPrinting = true;
  fAborted = false;
  fPageOpen = false;
  fPageNumber = 0;
}

void TKespPrinter::StartDoc_1() {
  CheckPrinting(true);
  fPageNumber = 0;
  std::string title = fTitle.empty() ? "(unbekannt)" : fTitle;
  std::vector<std::pair<std::string, std::string>> opts;
  // Copies are sent only above 1. For a raw queue, sides, media and resolution are not sent,
  // because our PCL carries them.
  if (fJobMode.dmCopies > 1) AddOption(opts, "copies", std::to_string(fJobMode.dmCopies));
  if (!fQueue.raw) {
    bool duplex = (fJobMode.dmFields & DM_DUPLEX) && fJobMode.dmDuplex != DMDUP_SIMPLEX;
    AddOption(opts, "sides",
              !duplex ? "one-sided"
                      : (fJobMode.dmDuplex == DMDUP_HORIZONTAL ? "two-sided-short-edge"
                                                               : "two-sided-long-edge"));
    // The CUPS filters print a whole job on one paper: that of the first page.
    AddOption(opts, "media",
              IppMediaName(fJobMode.dmPaperSize, fJobMode.PaperWidth(), fJobMode.PaperHeight()));
    // The resolution is sent only when it differs from the queue default.
    if (fJobMode.dmYResolution > 0 && fJobMode.dmYResolution != fQueue.dpi)
      AddOption(opts, "printer-resolution", std::to_string(fJobMode.dmYResolution) + "dpi");
  }
  // A driver queue prints the whole job from this source (the first page's
  // tray); a queue taking our PCL gets each page's tray in the data.
  if (!fJobMode.mediaSource.empty() && !fQueue.raw)
    AddOption(opts, PaperSources().fromPpd ? "InputSlot" : "media-source", fJobMode.mediaSource);
  int num = 0;
  cups_option_t* options = nullptr;
  for (const auto& [name, value] : opts)
    num = cupsAddOption(name.c_str(), value.c_str(), num, &options);
  // Creating the spool device can raise. The option array is freed on both paths.
  try {
    fSpool = std::make_unique<TCupsSpoolDevice>(fQueue.name, title, fSink->DocumentFormat(), num,
                                                options);
  } catch (...) {
    cupsFreeOptions(num, options);
    throw;
  }
  cupsFreeOptions(num, options);
  // The job id is kept after the job closes, so JobInfo() can still find the job.
  fJobID = fSpool->JobId();
  TSpoolJobSetup setup;
  setup.title = title;
  setup.copies = fJobMode.dmCopies;
  // Short edge gives 2 and long edge gives 1; one-sided leaves the setup's default.
  if ((fJobMode.dmFields & DM_DUPLEX) && fJobMode.dmDuplex != DMDUP_SIMPLEX)
    setup.duplex = fJobMode.dmDuplex == DMDUP_HORIZONTAL ? 2 : 1;
  setup.firstPage = MetricsFor(fJobMode);
  fSink->BeginDocument(*fSpool, setup);
}

void TKespPrinter::NewPage_1() {
  CheckPrinting(true);
  if (!fSpool) throw EPrinter(kNotPrinting);
  // An open page is closed first, so calling this twice in a row never nests pages.
  if (fPageOpen) EndPage_1();
  ++fPageNumber;
  fPageOpen = true;
  // Measures come from fJobMode now, so an SetPageSizeEx call made before this call shapes this
  // page.
  fSink->BeginPage(MetricsFor(fJobMode));
}

void TKespPrinter::EndPage_1() {
  CheckPrinting(true);
  // Does nothing when no page is open. After each page a spool failure raises, stopping the job
  // early.
  if (!fPageOpen) return;
  fPageOpen = false;
  fSink->EndPage();
  if (fSpool && !fSpool->Failure().empty()) throw EPrinter(fSpool->Failure());
  UI().ProcessEvents();
}

// Resets the job state and destroys the spool device. The sink is dropped only when BeginDoc_1
// picked it; fJobID stays.
void TKespPrinter::CloseSpool() {
  fPrinting = false;
  fAborted = false;
  fPageOpen = false;
  fPageNumber = 0;
  fSpool.reset();
  if (fSinkChosen) {
    fSink.reset();
    fSinkChosen = false;
  }
}

void TKespPrinter::EndDoc_1() {
  // Does nothing when no job runs.
  if (!fPrinting) return;
  if (!fAborted && fSpool) {
    try {
      fSink->EndDocument();
      // A job that spooled nothing is cancelled, so no empty job reaches the queue.
      if (fSpool->Written() == 0) {
        fSpool->Cancel();  // nothing was spooled: no empty job in the queue
      } else {
        if (!fSpool->Failure().empty()) throw EPrinter(fSpool->Failure());
        fSpool->Finish();
      }
    } catch (...) {
      // On any failure the CUPS job is cancelled and the state is closed before rethrowing, so the
      // object never stays in printing state.
      if (fSpool) fSpool->Cancel();
      CloseSpool();
      throw;
    }
  }
  CloseSpool();
}

void TKespPrinter::Abort() {
  CheckPrinting(true);
  try {
    // Errors from the sink are swallowed so that the spool is still cancelled and closed.
    if (fSink) fSink->AbortDocument();
  } catch (...) {
  }
  if (fSpool) fSpool->Cancel();
  fAborted = true;
  CloseSpool();
}

void TKespPrinter::BeginDoc() {
  BeginDoc_1();
  // A failure after BeginDoc_1 aborts the job, which cancels any CUPS job already created. A
  // failure inside BeginDoc_1 leaves no job running.
  try {
    StartDoc_1();
    NewPage_1();
  } catch (...) {
    Abort();
    throw;
  }
}

void TKespPrinter::NewPage() {
  EndPage_1();
  NewPage_1();
}

void TKespPrinter::EndDoc() {
  // EndPage_1 runs only when a page is open; EndDoc_1 returns quietly outside a job.
  if (fPrinting && fPageOpen) EndPage_1();
  EndDoc_1();
}

// --- job records -------------------------------------------------------------------

TJobInfo TKespPrinter::JobInfo() { return JobInfo(fJobID); }

TJobInfo TKespPrinter::JobInfo(int jobId) {
  // fJobID is 0 before the first job, which gives the empty record.
  if (jobId <= 0) return {};
  std::string queue;
  try {
    // When no printer can be selected, the empty record is returned instead of raising.
    queue = PrinterName();
  } catch (...) {
    return {};
  }
  return JobInfoOf(queue, jobId);
}

TJobInfo TKespPrinter::JobInfoOf(const std::string& queue, int jobId) {
  TJobInfo none;
  if (jobId <= 0) return none;
  auto http = cupsx::Connect();
  if (!http) return none;
  ipp_t* req = cupsx::NewRequest(IPP_OP_GET_JOBS, cupsx::PrinterUri(queue));
  // Only not-completed jobs are listed, so finished jobs give the empty record.
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
  cupsx::AddRequestedAttributes(
      req, {"job-id", "job-name", "job-originating-user-name", "job-originating-host-name",
            "job-state", "job-state-reasons", "job-printer-state-message", "job-k-octets",
            "job-impressions", "job-impressions-completed", "job-priority", "time-at-creation",
            "document-format", "copies", "media", "sides", "media-source"});
  cupsx::IppPtr resp = cupsx::DoRequest(http.get(), req);
  if (!resp || ippGetStatusCode(resp.get()) > IPP_STATUS_OK_CONFLICTING) return none;
  auto jobs = cupsx::Groups(resp.get(), IPP_TAG_JOB);
  for (size_t i = 0; i < jobs.size(); ++i) {
    ipp_t* j = jobs[i].get();
    if (cupsx::Integer(j, "job-id") != jobId) continue;
    TJobInfo r;
    r.JobId = jobId;
    r.PrinterName = queue;
    r.Document = cupsx::String(j, "job-name");
    r.UserName = cupsx::String(j, "job-originating-user-name");
    r.NotifyName = r.UserName;
    r.MachineName = cupsx::String(j, "job-originating-host-name");
    r.Datatype = cupsx::String(j, "document-format");
    r.StatusText = cupsx::String(j, "job-printer-state-message");
    r.CupsState = cupsx::Integer(j, "job-state");
    r.JobReasons = cupsx::Strings(j, "job-state-reasons");
    r.Priority = static_cast<uint32_t>(cupsx::Integer(j, "job-priority"));
    // Position is the job's 1-based place in the order CUPS returned the jobs.
    r.Position = static_cast<uint32_t>(i + 1);
    r.TotalPages = static_cast<uint32_t>(cupsx::Integer(j, "job-impressions"));
    r.PagesPrinted = static_cast<uint32_t>(cupsx::Integer(j, "job-impressions-completed"));
    // Kilobytes times 1024: 12 gives 12288 bytes.
    r.Size = static_cast<uint32_t>(cupsx::Integer(j, "job-k-octets")) * 1024u;
    r.Submitted = cupsx::Integer(j, "time-at-creation");
    std::string params;
    for (const char* name : {"copies", "media", "sides", "media-source"}) {
      ipp_attribute_t* a = ippFindAttribute(j, name, IPP_TAG_ZERO);
      if (!a) continue;
      char value[256];
      // Each value is cut to 255 characters. Parameters then read like "copies=2 sides=one-sided".
      ippAttributeString(a, value, sizeof value);
      if (!params.empty()) params += ' ';
      params += std::string(name) + "=" + value;
    }
    r.Parameters = params;
    TQueueInfo q;
    if (ReadQueueInfo(queue, q)) r.DriverName = q.makeAndModel;
    // The printer state is read fresh for each record. If reading fails, q keeps its defaults.
    r.Status = CupsJobStatusBits(r.CupsState, r.JobReasons, q.state, q.stateReasons);
    return r;
  }
  return none;
}

bool TKespPrinter::DeleteJob(int jobId) {
  if (jobId <= 0) return false;
  std::string queue;
  try {
    queue = PrinterName();
  } catch (...) {
    return false;
  }
  // Passing 0 cancels the job rather than purging it. Any status up to OK_CONFLICTING counts as
  // success.
  return cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), jobId, 0) <= IPP_STATUS_OK_CONFLICTING;
}

}  // namespace kesp
