// nachdruck: the reprint application. Without options it opens the main
// window; "--open ..." opens it and walks the wizard with the given
// selection; "--batch ..." reprints without a window, "--create-demo DIR"
// makes the demo databases, "--tabelle ..." writes a table of a SELECT,
// "--update ..." updates the program files without a window.
//
// SIGTERM, SIGINT and SIGHUP end it cleanly: loading and printing stop at
// the next document or page, open windows close, temporary and parked
// files are deleted, the connections are closed; the exit code is then
// 128 + the signal's number. A lost display ends it with code 1, the
// temporary files deleted too.
#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "apps/common/gui/kespstartup_gui.h"
#include "common/appparams.h"
#include "common/formfont.h"
#include "common/settings.h"
#include "common/shutdown.h"
#include "common/startup.h"
#include "common/userio.h"
#include "reprint/ui/mainform.h"
#include "reprint/ui/uifont.h"
#include "printjob/streams.h"
#include "tables/ui/gridsave.h"
#include "termserv/bridge.h"

#include "apps/nachdruck/createdemo.h"
#include "reprint/load/batchmode.h"
#include "tables/cli/tablecli.h"
#include "tables/reprintui/reprintgrids.h"
#include "update/headless.h"
#include "update/ui/nachdruckupdate.h"
#include "update/updatesettings.h"

namespace {

bool Has(int argc, char** argv, const char* option) {
  for (int i = 1; i < argc; ++i)
    if (qstrcmp(argv[i], option) == 0) return true;
  return false;
}

const char kUsage[] =
    "Aufruf: nachdruck [SERVER ORDNER] [/NAME:Wert ...]\n"
    "        nachdruck --batch --client NUMMER --date-kind document|created --from DATUM --to DATUM\n"
    "                  --order 0|1 --out DATEI.bwa [--pdf DATEI.pdf] [weitere Optionen]\n"
    "        nachdruck --open --client NUMMER ... (Auswahl wie bei --batch, ohne --out)\n"
    "        nachdruck --tabelle (--master DB --client NUMMER | --db DB) --sql \"SELECT ...\"\n"
    "                  [--titel TEXT] --out DATEI.xls|.csv|.txt|.bwa|.pdf\n"
    "        nachdruck --update --url URL [--basis ORDNER] [--app NAME] [--liste]\n"
    "        nachdruck --create-demo ORDNER\n"
    "\n"
    "Ohne Optionen öffnet nachdruck das Fenster für den Nachdruck von Dokumenten aus dem\n"
    "KESP-Archiv (Mandant, Zeitraum, Nutzer, Dokumenttypen, Sortierung) mit dem Druckbetrachter.\n"
    "\n"
    "  --batch          Nachdruck ohne Fenster: lädt die Dokumente eines Zeitraums in eine\n"
    "                   Druckdatei (--out) und auf Wunsch ein PDF (--pdf);\n"
    "                   \"nachdruck --batch\" ohne weitere Angaben nennt alle Optionen\n"
    "  --open           öffnet das Fenster und geht den Assistenten mit der Auswahl durch\n"
    "  --tabelle        schreibt das Ergebnis einer SELECT-Abfrage als Tabelle\n"
    "  --update         aktualisiert die Programmdateien vom Updateserver (ohne Fenster)\n"
    "  --create-demo    legt Demo-Datenbanken im ORDNER an\n"
    "  -h, --help       diese Hilfe\n"
    "\n"
    "Das Fenster braucht eine grafische Oberfläche (DISPLAY oder WAYLAND_DISPLAY).\n";

// Without a window: the demo databases, a batch reprint or a table.
enum class TNoWindow { Demo, Batch, Tables };

int RunNonInteractive(int argc, char** argv, TNoWindow what) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  kesp::TKespStartupOptions options;
  options.shutdownWatch = true;
  options.renderHooks = true;
  options.messages = kesp::TStartupMessages::Terminal;  // messages on stderr, questions take their default
  const kesp::TKespStartup startup(std::move(options));
  QStringList args = app.arguments();
  args.removeFirst();
  switch (what) {
    case TNoWindow::Demo: return kesp::RunCreateDemoMain(args);
    case TNoWindow::Tables: return kesp::RunTableMain(args, QCoreApplication::applicationFilePath());
    case TNoWindow::Batch: break;
  }
  return kesp::RunBatchMain(args, QCoreApplication::applicationFilePath());
}

int RunWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList arguments = app.arguments();
  arguments[0] = QCoreApplication::applicationFilePath();

  std::optional<kesp::TBatchOptions> selection;
  const int open = static_cast<int>(arguments.indexOf(QStringLiteral("--open")));
  if (open > 0) {
    QString error;
    selection = kesp::ParseBatchOptions(arguments.mid(1), error, true);
    if (!selection) {
      std::fprintf(stderr, "%s\n%s\n", error.toLocal8Bit().constData(),
                   kesp::BatchUsage().replace(QLatin1String("--batch"), QLatin1String("--open")).toLocal8Bit().constData());
      return kesp::kBatchBadInput;
    }
    arguments = QStringList{arguments[0]} + selection->startParams;
  }
  kesp::TApplicationParamList& params =
      kesp::TApplicationParamList::Init(arguments, kesp::TApplicationParamList::IniPathFor(arguments[0]));
  // the print dialog takes the reprint windows' font settings
  kesp::SetFormFontHook([](QWidget* w) { kesp::ApplyUiFont(w, QString(), -1); });
  // shutdown watch, render hooks, message boxes, the print dialog behind the
  // viewer's print commands, the workstation bridge (before the viewer
  // exists: it offers the workstation commands), in this order
  const kesp::TKespStartup startup(kesp::GuiProgram(
      {.shutdownWatch = true, .printDialog = true, .workstationBridge = true}));
  QObject::connect(startup.ShutdownWatch(), &kesp::TShutdownWatch::ShutdownRequested, &app, [](int) {
    // Loops that run (loading, printing) stop at their next safe point on
    // their own; every window and dialog closes, every event loop ends.
    QApplication::closeAllWindows();
    QCoreApplication::exit(kesp::ShutdownExitCode());
  });
  // the grids' workstation exports go through the same bridge
  kesp::TDBGridSave::SetWorkstationBridge(
      [](const QByteArray& data, const QString& clientName, int execute) {
        kesp::TMemoryViewStream stream(data.constData(), data.size());
        kesp::SendStreamToWorkstation(stream, clientName, execute);
      },
      [] { return kesp::BridgeAvailable(); });
  int code = 0;
  {
    kesp::TRegistrySettings settings;
    {
      kesp::TRegistrySettings updateSettings(QStringLiteral("Software\\KESP Software"));
      kesp::SeedUpdateAddress(updateSettings);
    }
    kesp::TForm1 form(params, settings, {}, nullptr, selection ? selection->master : QString());
    form.OnVersionUpdate = [](QWidget* parent) { kesp::TNachDruckUpdate::Execute(parent); };
    kesp::InstallGridExports(form);  // export pop-up menu on the window's grids
    form.showMaximized();
    if (selection) QTimer::singleShot(0, &form, [&form, &selection] { form.OpenSelection(*selection); });
    code = kesp::ShutdownPending() ? kesp::ShutdownExitCode() : app.exec();
    // the form closes its connections and the viewer writes its settings here
  }
  return kesp::ShutdownPending() ? kesp::ShutdownExitCode() : code;
}

}  // namespace

int main(int argc, char** argv) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  if (kesp::WantsHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The render hooks load the fonts: only once the application object exists.
  const bool batch = Has(argc, argv, "--batch");
  const bool demo = Has(argc, argv, "--create-demo");
  if (Has(argc, argv, "--update")) {  // headless update, no window
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    return kesp::RunUpdateMain(args);
  }
  // Tables from the command line ("--tabelle ...", see tables/tablecli.h).
  const bool tables = Has(argc, argv, "--tabelle");
  if (!tables && !batch && !demo && !kesp::DisplayAvailable()) {
    std::fputs("nachdruck: Keine grafische Oberfläche gefunden (DISPLAY ist nicht gesetzt), das Fenster "
               "kann nicht geöffnet werden.\n"
               "Ohne Oberfläche druckt \"nachdruck --batch ...\" nach; \"nachdruck --help\" nennt die "
               "Aufrufe.\n",
               stderr);
    return 2;
  }
  const int code = tables  ? RunNonInteractive(argc, argv, TNoWindow::Tables)
                   : demo  ? RunNonInteractive(argc, argv, TNoWindow::Demo)
                   : batch ? RunNonInteractive(argc, argv, TNoWindow::Batch)
                           : RunWindow(argc, argv);
  // No exit handlers: the Firebird client library's can hang the end.
  kesp::FinishProcess(kesp::ShutdownPending() ? kesp::ShutdownExitCode() : code);
}
