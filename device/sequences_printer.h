#pragma once
// The printer control sequences of a job and the current printer: sending a
// tray's sequence before a page starts, its text for display, and the sheet
// numbering with the current printer's driver.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/sequences_sheets.h"

namespace kesp {

class TKespPrinter;
class TPrinterDeviceSequenzes;
class TDruckJob;

// The driver name of the selected printer of the process-wide printer
// object; empty when there is no printer (every lookup then finds nothing).
std::string CurrentDriverName();
// The selected printer's tray table as the sheet numbering takes it (null
// when the queue gets no paper source commands of ours, see
// TKespPrinter::SheetTrays).
std::shared_ptr<const TSheetTrays> CurrentSheetTrays();
// The driver name of a printer queue; an empty name takes the default
// printer. Raises EPrinter when there is no such printer.
std::string DriverNameOfPrinter(const std::string& queue);
// The tray table of a printer queue as the sheet numbering takes it (see
// CurrentSheetTrays); raises as DriverNameOfPrinter.
std::shared_ptr<const TSheetTrays> SheetTraysOfPrinter(const std::string& queue);

// Sends the sequence of binName for the printer's driver as raw bytes into
// its open job (to be called after the previous page has ended and before
// the next one starts). Nothing is sent without a table, an entry, or raw
// data support. A sequence of more than 1025 bytes raises
// EEscSequenceTooLong. Returns the bytes sent.
int OutESCToHandle(TKespPrinter& printer, const TPrinterDeviceSequenzes* table,
                   std::string_view binName);

// The sequence for display (UTF-8): the stored text followed by "\r";
// "\rDrucker unterstützt kein ESC" before that "\r" when the printer takes no
// raw data, and a note when the sequence is too long to be sent; without an
// entry: driver name, blank, bin name and " nicht gefunden!".
std::string OutESCToHandleText(TKespPrinter& printer, const TPrinterDeviceSequenzes* table,
                               std::string_view binName);

// The job carries control sequences, but none for this driver (code page 1252).
bool SequencesMissingFor(const TDruckJob& job, std::string_view driverName);
// The driver names the job's sequence table holds (code page 1252).
std::vector<std::string> JobDriverNames(const TDruckJob& job);
// "Keine Steuersequenzen für Drucker %s" for a queue.
std::string NoSequencesText(const std::string& queue);

// The page operations with the current printer's driver; the sheets also
// follow its tray table.
std::string GetESCSequenz(const TPage& page);
bool GetESCTrayChange(const TPage& page);
int GetESCDupexChange(const TPage& page);
TBlattInfo GetBlatt(const TPage& page);
TBlattInfo GetLastBlatt(const TPage& page);
int GetBlattGesamt(const TPage& page);
int GetBlattGesamtNegativ(const TPage& page);
TSheetCounters GetSheetCounters(const TPage& page);

}  // namespace kesp
