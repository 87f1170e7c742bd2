// bwatool print: a print file to a CUPS queue without a window, followed
// in the queue until it is printed, cancelled or failed.
#include <QCommandLineParser>
#include <chrono>
#include <cstdio>

#include "apps/bwatool/commands.h"
#include "apps/bwatool/tool.h"
#include "common/cp1252.h"
#include "device/kespprinter.h"
#include "printing/printrun.h"
#include "printing/printselection.h"
#include "device/sequences_printer.h"
#include "render/marks/marks.h"
#include "render/page/renderhooks.h"

namespace kesp::bwatool {

namespace {

int IntValue(const QCommandLineParser& p, const char* name, int min, int max) {
  bool ok = false;
  const int v = p.value(name).toInt(&ok);
  if (!ok || v < min || v > max)
    throw ToolError{kExitUsage, std::string("--") + name + " erwartet eine Zahl von " +
                                    std::to_string(min) + " bis " + std::to_string(max) + ": " +
                                    p.value(name).toStdString()};
  return v;
}

}  // namespace

int RunPrint(const QStringList& args) {
  const char* usage =
      "print DATEI --printer WARTESCHLANGE [--pages BEREICH] [--document N] [--copies N] "
      "[--marks MODUS] [--duplex] [--treiber NAME] [--fach NAME=WAHL]... [--pcl] [--timeout SEK]";
  QCommandLineParser p;
  p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  p.addOptions({{"printer", "CUPS-Warteschlange", "WARTESCHLANGE"},
                {"pages", "Seitenbereich (\"1-3, 7\")", "BEREICH"},
                {"document", "Dokument (1-basiert)", "N"},
                {"copies", "Exemplare je Dokument", "N"},
                {"marks", "Steuerzeichen-Modus", "MODUS"},
                {"duplex", "Duplexoption einschalten"},
                {"treiber", "Druckertreiber der Steuersequenzen für diesen Aufruf", "NAME"},
                {"fach", "Papierquelle der Warteschlange für ein Fach des Druckjobs", "NAME=WAHL"},
                {"pcl", "Warteschlange als PCL-Drucker: eigene PCL-Daten mit Fach je Seite"},
                {"timeout", "Überwachung höchstens SEK Sekunden", "SEK"}});
  if (!p.parse(QStringList{QStringLiteral("bwatool")} + args))
    throw ToolError{kExitUsage, p.errorText().toStdString() + "\nAufruf: bwatool " + usage};
  if (p.positionalArguments().size() != 1 || !p.isSet("printer"))
    throw ToolError{kExitUsage, std::string("Aufruf: bwatool ") + usage};
  if (p.isSet("pages") && p.isSet("copies"))
    throw ToolError{kExitUsage, "--copies gilt für ganze Dokumente, nicht mit --pages"};

  InstallRenderHooks();
  TDruckJob job;
  LoadPrintFile(p.positionalArguments().at(0).toStdString(), job);
  if (job.Count() == 0) throw ToolError{kExitUsage, "Der Druckjob enthält keine Seiten"};

  TKespPrinter& printer = Printer();
  const std::string queue = p.value("printer").toStdString();
  const int index = printer.IndexOf(queue);
  if (index < 0) throw ToolError{kExitUsage, "Drucker \"" + queue + "\" nicht gefunden"};
  printer.SetPrinterIndex(index);
  // Settings of the queue for this call only; the stored ones stay.
  TQueueSettings& queueSettings = printer.QueueSettings();
  if (p.isSet("treiber")) {
    const std::string driver = p.value("treiber").trimmed().toStdString();
    if (driver.empty()) throw ToolError{kExitUsage, "--treiber erwartet einen Druckertreiber"};
    queueSettings.driverName = driver;
  }
  for (const QString& f : p.values("fach")) {
    std::string tray, choice;
    if (!ParseTrayAssignment(f.toStdString(), tray, choice))
      throw ToolError{kExitUsage, "--fach erwartet NAME=WAHL: " + f.toStdString()};
    if (!choice.empty() && !printer.PaperSources().sources.empty() &&
        !printer.PaperSources().Find(choice)) {
      std::string known;
      for (const auto& s : printer.PaperSources().sources) known += (known.empty() ? "" : ", ") + s.choice;
      throw ToolError{kExitUsage, "Papierquelle \"" + choice + "\" gibt es bei \"" + queue +
                                      "\" nicht (" + known + ")"};
    }
    queueSettings.SetTrayChoice(tray, choice);
  }
  if (p.isSet("pcl")) {
    queueSettings.pclPrinter = true;
    printer.ApplyQueueSettings();
  }
  if (p.isSet("duplex")) printer.SetDuplex(true);  // raises for a printer without duplex
  if (SequencesMissingFor(job, printer.DriverName()))
    std::fprintf(stderr, "Warnung: %s (Treiber \"%s\"; --treiber wählt einen der Datei)\n",
                 NoSequencesText(queue).c_str(), Cp1252ToUtf8(printer.DriverName()).c_str());

  if (p.isSet("marks")) {
    const int mode = InserterModeFromText(p.value("marks").toStdString());
    if (mode < 0)
      throw ToolError{kExitUsage, "--marks erwartet 0..6 oder keine, kern686, fpi2000-2, "
                                  "kern686+fpi2000-2, ds62, hefter-wickelfalz, hefter-zfalz: " +
                                      p.value("marks").toStdString()};
    job.FormularDoPrintSteuerCodes = mode;
  }

  TPrintSelection sel;
  sel.pageCounts = PageCountEntries(job);
  for (auto& e : sel.pageCounts) e.checked = true;
  if (p.isSet("document")) job.SetGroup(IntValue(p, "document", 1, job.AnzahlDokumente()));
  if (p.isSet("pages")) {
    sel.choice = p.isSet("document") ? TPrintChoice::ThisDocPages : TPrintChoice::AllDocPages;
    (p.isSet("document") ? sel.editPages : sel.editPagesAll) = p.value("pages").toStdString();
  } else {
    sel.choice = p.isSet("document") ? TPrintChoice::ThisDocAll : TPrintChoice::AllDocuments;
    if (p.isSet("copies")) {
      sel.withDocumentRows = true;
      sel.rows = DocumentRows(job);
      const int copies = IntValue(p, "copies", 0, 999);
      for (auto& r : sel.rows) r.copies = copies;
    }
  }

  TPrintJobFollow follow;
  TPrintRun run(job, follow);
  run.Options.tracePrinting = 1;  // the final state is the point of the command
  run.Options.monitorLimit =
      std::chrono::seconds(p.isSet("timeout") ? IntValue(p, "timeout", 1, 86400) : 300);
  const TPrintRunState state =
      run.Execute(PlanPages(job, sel), SpoolTitle(job.Title(), sel.pageCounts));

  std::printf("Drucker: %s\n", queue.c_str());
  std::printf("Treiber: %s\n", Cp1252ToUtf8(printer.DriverName()).c_str());
  if (run.JobId() > 0) std::printf("Druckauftrag: %d\n", run.JobId());
  std::printf("Seiten gesendet: %d\n", run.PagesSent());
  if (!follow.View.status.empty()) std::printf("Letzte Meldung: %s\n", follow.View.status.c_str());
  std::printf("Ergebnis: %s\n", PrintRunStateText(state).c_str());
  return PrintRunSucceeded(state) ? kExitOk : kExitPrintFailed;
}

}  // namespace kesp::bwatool
