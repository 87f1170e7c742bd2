// bwatool print: a print file to a CUPS queue without a window, followed
// in the queue until it is printed, cancelled or failed.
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

// The render hooks are installed before the job is loaded and drawn, in the same order as Load in
// the render commands.
int RunPrint(const TToolOptions& p) {
  InstallRenderHooks();
  TDruckJob job;
  LoadPrintFile(p.files.at(0).toStdString(), job);
  if (job.Count() == 0) throw ToolError{kExitUsage, "Der Druckjob enthält keine Seiten"};

  TKespPrinter& printer = Printer();
  const std::string queue = p.Value("printer").toStdString();
  // An unknown queue name fails before any printer state has been changed.
  const int index = printer.IndexOf(queue);
  if (index < 0) throw ToolError{kExitUsage, "Drucker \"" + queue + "\" nicht gefunden"};
  printer.SetPrinterIndex(index);
  // Settings of the queue for this call only; the stored ones stay.
  TQueueSettings& queueSettings = printer.QueueSettings();
  if (p.Has("treiber")) {
    const std::string driver = p.Value("treiber").trimmed().toStdString();  // not empty (parser)
    queueSettings.driverName = driver;
  }
  // Each --fach value must have the form NAME=WAHL. A non-empty choice is checked only when the
  // queue reports paper sources; an empty choice, or a queue without a list, passes unchecked. The
  // error message lists the choices the queue does know.
  for (const QString& f : p.Values("fach")) {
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
  // The pcl flag is stored in the queue settings and then applied to the printer with
  // ApplyQueueSettings.
  if (p.Has("pcl")) {
    queueSettings.pclPrinter = true;
    printer.ApplyQueueSettings();
  }
  if (p.Has("duplex")) printer.SetDuplex(true);  // raises for a printer without duplex
  // Missing sequences for the driver only produce a warning; printing goes on.
  if (SequencesMissingFor(job, printer.DriverName()))
    std::fprintf(stderr, "Warnung: %s (Treiber \"%s\"; --treiber wählt einen der Datei)\n",
                 NoSequencesText(queue).c_str(), Cp1252ToUtf8(printer.DriverName()).c_str());

  if (p.Has("marks")) {
    const int mode = InserterModeFromText(p.Value("marks").toStdString());
    // Unlike render, this rejects every negative mode, so -1 is not accepted here.
    if (mode < 0)
      throw ToolError{kExitUsage, "--marks erwartet 0..6 oder keine, kern686, fpi2000-2, "
                                  "kern686+fpi2000-2, ds62, hefter-wickelfalz, hefter-zfalz: " +
                                      p.Value("marks").toStdString()};
    job.FormularDoPrintSteuerCodes = mode;
  }

  TPrintSelection sel;
  // Every page count entry is marked as checked, so the selection starts with everything included.
  sel.pageCounts = PageCountEntries(job);
  for (auto& e : sel.pageCounts) e.checked = true;
  // --document selects a group, and its number must lie between 1 and the number of documents in
  // the job.
  if (p.Has("document")) job.SetGroup(IntOption(p, "document", 1, 1, job.AnzahlDokumente()));
  if (p.Has("pages")) {
    // With --document the page ranges apply to that one document (editPages); without it they
    // apply across all documents (editPagesAll).
    sel.choice = p.Has("document") ? TPrintChoice::ThisDocPages : TPrintChoice::AllDocPages;
    (p.Has("document") ? sel.editPages : sel.editPagesAll) = p.Value("pages").toStdString();
  } else {
    sel.choice = p.Has("document") ? TPrintChoice::ThisDocAll : TPrintChoice::AllDocuments;
    // --copies is used only when --pages is absent, and every document row gets the same number of
    // copies.
    if (p.Has("copies")) {
      sel.withDocumentRows = true;
      sel.rows = DocumentRows(job);
      const int copies = static_cast<int>(p.Number("copies", 1));
      for (auto& r : sel.rows) r.copies = copies;
    }
  }

  TPrintJobFollow follow;
  TPrintRun run(job, follow);
  run.Options.tracePrinting = 1;  // the final state is the point of the command
  // Without --timeout the monitoring limit is 300 seconds.
  run.Options.monitorLimit =
      std::chrono::seconds(p.Number("timeout", 300));
  // pages drawn ahead on this many threads (a raw queue); default one per core
  run.Options.drawThreads = static_cast<int>(p.Number("threads", 0));
  // The state returned by Execute decides the exit code below.
  const TPrintRunState state =
      run.Execute(PlanPages(job, sel), SpoolTitle(job.Title(), sel.pageCounts));

  std::printf("Drucker: %s\n", queue.c_str());
  std::printf("Treiber: %s\n", Cp1252ToUtf8(printer.DriverName()).c_str());
  // A job id is printed only when it is greater than 0.
  if (run.JobId() > 0) std::printf("Druckauftrag: %d\n", run.JobId());
  std::printf("Seiten gesendet: %d\n", run.PagesSent());
  if (!follow.View.status.empty()) std::printf("Letzte Meldung: %s\n", follow.View.status.c_str());
  std::printf("Ergebnis: %s\n", PrintRunStateText(state).c_str());
  // Any state that PrintRunSucceeded rejects ends with kExitPrintFailed, not with the usage code.
  return PrintRunSucceeded(state) ? kExitOk : kExitPrintFailed;
}

}  // namespace kesp::bwatool
