/*
 * Links a print job's sequence tables to the process-wide printer or to a named queue. It finds
 * the driver name and tray table to use, sends or displays a tray's sequence, and tells whether a
 * job lacks sequences for a driver. It also forwards the page operations with the current driver.
 * DriverOf and RawSupported turn printer exceptions into an empty driver or no raw support, so
 * those paths fail soft, while naming an unknown queue raises EPrinter.
 */
#include "device/sequences_printer.h"

#include "common/cp1252.h"
#include "device/escape_bytes.h"
#include "device/kespprinter.h"
#include "printjob/druckjob.h"
#include "printjob/sequences.h"

#include <cstdio>

namespace kesp {

namespace {

std::string DriverOf(TKespPrinter& printer) {
  try {
    // An empty name matches no driver of a table, so every lookup then comes back not found.
    return printer.DriverName();
  } catch (const std::exception&) {
    return {};  // no printer: no sequence is found
  }
}

bool RawSupported(TKespPrinter& printer) {
  try {
    return printer.QueryEscSupport(PASSTHROUGH);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string CurrentDriverName() { return Printer().CurrentDriverName(); }

std::shared_ptr<const TSheetTrays> CurrentSheetTrays() { return Printer().SheetTrays(); }

namespace {

void SelectQueue(TKespPrinter& printer, const std::string& queue) {
  if (queue.empty()) {
    // Index -1 stands for the default printer, which an empty queue name selects.
    printer.SetPrinterIndex(-1);
  } else {
    const int index = printer.IndexOf(queue);
    if (index < 0) throw EPrinter("Drucker \"" + queue + "\" nicht gefunden");
    printer.SetPrinterIndex(index);
  }
}

}  // namespace

std::string DriverNameOfPrinter(const std::string& queue) {
  // A local printer object leaves the process-wide printer's selection untouched.
  TKespPrinter printer;
  SelectQueue(printer, queue);
  return printer.DriverName();
}

std::shared_ptr<const TSheetTrays> SheetTraysOfPrinter(const std::string& queue) {
  TKespPrinter printer;
  SelectQueue(printer, queue);
  return printer.SheetTrays();
}

int OutESCToHandle(TKespPrinter& printer, const TPrinterDeviceSequenzes* table,
                   std::string_view binName) {
  if (!table) return 0;
  std::string sequence;
  // An error while looking the entry up counts as a missing entry.
  try {
    if (!FindSequenz(*table, DriverOf(printer), binName, &sequence)) return 0;
  } catch (const std::exception&) {
    return 0;
  }
  return OutEscapeSequence(printer, sequence, binName);
}

std::string OutESCToHandleText(TKespPrinter& printer, const TPrinterDeviceSequenzes* table,
                               std::string_view binName) {
  // Read once, so the not-found text names the same driver the lookup used.
  const std::string driver = DriverOf(printer);
  std::string sequence;
  if (!table || !FindSequenz(*table, driver, binName, &sequence))
    return Cp1252ToUtf8(driver) + " " + Cp1252ToUtf8(binName) + " nicht gefunden!";
  std::string text = Cp1252ToUtf8(sequence);
  if (!RawSupported(printer)) text += "\rDrucker unterstützt kein ESC";
  // Counts the bytes the escape notation stands for, not the characters of the text.
  const size_t bytes = EscNotationByteCount(sequence);
  if (bytes > kMaxPassThrough)
    text += "\rSequenz zu lang: " + std::to_string(bytes) + " Bytes (höchstens 1025)";
  return text + "\r";
}

bool SequencesMissingFor(const TDruckJob& job, std::string_view driverName) {
  const TPrinterDeviceSequenzes* t = job.PrinterDeviceSequenzes();
  // A job with no sequences at all never counts as missing any.
  if (!t || t->SequenceCount() == 0) return false;
  for (const auto& d : t->PrintDriverList())
    if (d == driverName) return false;
  return true;
}

std::vector<std::string> JobDriverNames(const TDruckJob& job) {
  const TPrinterDeviceSequenzes* t = job.PrinterDeviceSequenzes();
  return t ? t->PrintDriverList() : std::vector<std::string>{};
}

std::string NoSequencesText(const std::string& queue) {
  char text[512];
  std::snprintf(text, sizeof text, "Keine Steuersequenzen für Drucker %s", queue.c_str());
  return text;
}

// Each wrapper reads the current driver anew, so it follows whatever printer is selected at the
// time of the call.
std::string GetESCSequenz(const TPage& page) { return GetESCSequenz(page, CurrentDriverName()); }
bool GetESCTrayChange(const TPage& page) { return GetESCTrayChange(page, CurrentDriverName()); }
int GetESCDupexChange(const TPage& page) { return GetESCDupexChange(page, CurrentDriverName()); }
TSheetCounters GetSheetCounters(const TPage& page) {
  // The shared pointer keeps the tray table alive while the numbering uses it.
  const auto trays = CurrentSheetTrays();
  return GetSheetCounters(page, CurrentDriverName(), trays.get());
}
// These fetch the full counters each time; the job's cached numbering keeps repeated calls cheap.
TBlattInfo GetBlatt(const TPage& page) { return GetSheetCounters(page).Blatt; }
TBlattInfo GetLastBlatt(const TPage& page) { return GetSheetCounters(page).LastBlatt; }
int GetBlattGesamt(const TPage& page) { return GetSheetCounters(page).BlattGesamt; }
int GetBlattGesamtNegativ(const TPage& page) { return GetSheetCounters(page).BlattGesamtNegativ; }

}  // namespace kesp
