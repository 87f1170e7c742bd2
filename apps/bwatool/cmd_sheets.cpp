// bwatool sheets DATEI: the sheet numbering of the pages from the printer
// control sequences the file carries, as the print run counts them.
#include <algorithm>
#include <cstdio>

#include "apps/bwatool/commands.h"
#include "apps/bwatool/tool.h"
#include "common/cp1252.h"
#include "device/sequences_printer.h"
#include "printjob/druckjob.h"

namespace kesp::bwatool {

namespace {

// UTF-8 text padded with blanks to width characters (printf counts bytes).
std::string Padded(const std::string& utf8, int width) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. For example, "Fach
  // ä" is 7 bytes but 6 characters, so width 20 adds 14 blanks. Longer text is not cut.
  int chars = 0;
  for (unsigned char c : utf8) chars += (c & 0xC0) != 0x80;
  return utf8 + std::string(size_t(std::max(0, width - chars)), ' ');
}

const char* DuplexText(int d) {
  // Every value other than kDuplexOn and kDuplexOff, kDuplexNoChange included, shows as "-".
  return d == kDuplexOn ? "EIN" : d == kDuplexOff ? "AUS" : "-";
}

}  // namespace

int RunSheets(const TToolOptions& parser) {
  const QString driverOpt = QStringLiteral("treiber"), printerOpt = QStringLiteral("drucker"),
                jsonOpt = QStringLiteral("json");
  const std::string file = Arg(parser.files, 0);
  TDruckJob job;
  LoadPrintFile(file, job);

  // The driver whose sequences count: given, of a printer queue, or the
  // first one the file names.
  std::string driver;  // code page 1252, as stored
  std::string source;
  std::shared_ptr<const TSheetTrays> trays;  // a queue's paper source commands
  // The order of precedence is --treiber, then --drucker, then the file's first driver; with none
  // of these the driver stays empty.
  if (parser.Has(driverOpt)) {
    driver = Utf8ToCp1252(parser.Value(driverOpt).toStdString());
    source = "angegeben";
  } else if (parser.Has(printerOpt)) {
    const std::string queue = parser.Value(printerOpt).toStdString();
    try {
      driver = Utf8ToCp1252(DriverNameOfPrinter(queue));
      // Trays are set only in this branch; in every other case trays.get() passes nullptr to
      // SheetNumbering.
      trays = SheetTraysOfPrinter(queue);
    } catch (const std::exception& e) {
      throw ToolError{kExitUsage, e.what()};
    }
    source = "Drucker " + queue;
  } else if (const auto* t = job.PrinterDeviceSequenzes(); t && !t->PrintDriverList().empty()) {
    driver = t->PrintDriverList().front();
    source = "erster Treiber der Datei";
  } else {
    source = "keine Sequenzen in der Datei";
  }

  const auto sheets = SheetNumbering(job, driver, trays.get());
  // The job total is the last entry's BlattGesamt, and 0 when there are no sheets.
  const int total = sheets.empty() ? 0 : sheets.back().BlattGesamt;

  if (parser.Has(jsonOpt)) {
    JsonWriter w;
    w.BeginObject();
    w.Key("file");
    w.Value(file);
    w.Key("driver");
    w.Ansi(driver);
    w.Key("driverSource");
    w.Value(source);
    w.Key("sheets");
    w.Value(total);
    w.Key("pages");
    w.BeginArray();
    for (const auto& s : sheets) {
      w.BeginObject();
      w.Key("page");
      w.Value(s.PageIndex + 1);
      w.Key("document");
      w.Value(s.Document);
      w.Key("documentPage");
      w.Value(s.DocumentSeite);
      w.Key("sheet");
      w.Value(int(s.Blatt.Blatt));
      w.Key("front");
      w.Value(s.Blatt.Vorderseite);
      w.Key("lastSheet");
      w.Value(int(s.LastBlatt.Blatt));
      w.Key("jobSheet");
      w.Value(s.BlattGesamt);
      w.Key("jobSheetsLeft");
      w.Value(s.BlattGesamtNegativ);
      w.Key("bin");
      w.Ansi(s.BinName);
      w.Key("sequence");
      w.Ansi(s.Sequenz);
      w.Key("paperSource");
      w.Value(s.PaperSource);
      w.Key("trayChange");
      w.Value(s.TrayChange);
      w.Key("duplex");
      // null means no duplex command; otherwise true means on and false means off.
      if (s.DuplexChange == kDuplexNoChange)
        w.Null();
      else
        w.Value(s.DuplexChange == kDuplexOn);
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    std::printf("%s\n", w.Text().c_str());
    return kExitOk;
  }

  std::printf("Datei:    %s\n", file.c_str());
  std::printf("Treiber:  %s (%s)\n", driver.empty() ? "-" : Cp1252ToUtf8(driver).c_str(),
              source.c_str());
  std::printf("Blätter:  %d in %d Dokumenten, %d Seiten\n\n", total, job.AnzahlDokumente(),
              job.Count());
  // The header widths match the row format below. The tray name is padded with Padded, because
  // %-20s would count bytes, not characters.
  std::printf("%6s %5s %8s %6s %-9s %9s %6s  %-7s %-6s %-20s %s\n", "Seite", "Dok", "DokSeite",
              "Blatt", "Seite", "Blatt Job", "Rest", "Schacht", "Duplex", "Schachtname",
              "Sequenz");
  for (const auto& s : sheets) {
    std::printf("%6d %5d %8d %6d %-9s %9d %6d  %-7s %-6s %s %s\n", s.PageIndex + 1, s.Document,
                s.DocumentSeite, int(s.Blatt.Blatt),
                s.Blatt.Vorderseite ? "vorne" : "hinten", s.BlattGesamt, s.BlattGesamtNegativ,
                s.TrayChange ? "Wechsel" : "-", DuplexText(s.DuplexChange),
                Padded(s.BinName.empty() ? "-" : Cp1252ToUtf8(s.BinName), 20).c_str(),
                s.Sequenz.empty() ? "-" : Cp1252ToUtf8(s.Sequenz).c_str());
  }
  return kExitOk;
}

}  // namespace kesp::bwatool
