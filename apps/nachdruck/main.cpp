// nachdruck: the reprint application. Without options it opens the main
// window; "--batch ..." reprints without a window, "--create-demo DIR" makes
// the demo databases.
#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <cstdio>

#include "common/appparams.h"
#include "common/settings.h"
#include "common/startup.h"
#include "common/userio.h"
#include "reprint/ui/mainform.h"
#include "printjob/streams.h"
#include "tables/ui/gridsave.h"
#include "termserv/bridge.h"
#include "termserv/viewerbridge.h"
#include "viewer/dialoguserio.h"

#include "apps/nachdruck/createdemo.h"
#include "reprint/load/batchmode.h"
#include "tables/tablecli.h"
#include "tables/ui/reprintgrids.h"
#include "render/page/renderhooks.h"
#include "update/headless.h"
#include "update/ui/nachdruckupdate.h"
#include "update/updatesettings.h"
#ifdef KESP_PRINTDIALOG_VIEWER
#include "printing/dialog/printdialog.h"
#endif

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
    "        nachdruck --create-demo ORDNER\n"
    "\n"
    "Ohne Optionen öffnet nachdruck das Fenster für den Nachdruck von Dokumenten aus dem\n"
    "KESP-Archiv (Mandant, Zeitraum, Nutzer, Dokumenttypen, Sortierung) mit dem Druckbetrachter.\n"
    "\n"
    "  --batch          Nachdruck ohne Fenster: lädt die Dokumente eines Zeitraums in eine\n"
    "                   Druckdatei (--out) und auf Wunsch ein PDF (--pdf);\n"
    "                   \"nachdruck --batch\" ohne weitere Angaben nennt alle Optionen\n"
    "  --create-demo    legt Demo-Datenbanken im ORDNER an\n"
    "  -h, --help       diese Hilfe\n"
    "\n"
    "Das Fenster braucht eine grafische Oberfläche (DISPLAY oder WAYLAND_DISPLAY).\n";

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
  if (Has(argc, argv, "--tabelle")) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    kesp::InstallRenderHooks();
    QStringList args = app.arguments();
    args.removeFirst();
    return kesp::RunTableMain(args, QCoreApplication::applicationFilePath());
  }
  if (batch || demo) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    kesp::InstallRenderHooks();
    QStringList args = app.arguments();
    args.removeFirst();
    if (demo) return kesp::RunCreateDemoMain(args);
    return kesp::RunBatchMain(args, QCoreApplication::applicationFilePath());
  }
  if (!kesp::DisplayAvailable()) {
    std::fputs("nachdruck: Keine grafische Oberfläche gefunden (DISPLAY ist nicht gesetzt), das Fenster "
               "kann nicht geöffnet werden.\n"
               "Ohne Oberfläche druckt \"nachdruck --batch ...\" nach; \"nachdruck --help\" nennt die "
               "Aufrufe.\n",
               stderr);
    return 2;
  }
  QApplication app(argc, argv);
  kesp::InstallRenderHooks();
  QStringList arguments = app.arguments();
  arguments[0] = QCoreApplication::applicationFilePath();
  kesp::TApplicationParamList& params =
      kesp::TApplicationParamList::Init(arguments, kesp::TApplicationParamList::IniPathFor(arguments[0]));
  kesp::InstallDialogUserIO();
#ifdef KESP_PRINTDIALOG_VIEWER
  kesp::InstallPrintDialog();  // the viewer's print commands open the print dialog
#endif
  kesp::StartWorkstationBridge();  // before the viewer exists: it offers the workstation commands
  // the grids' workstation exports go through the same bridge
  kesp::TDBGridSave::SetWorkstationBridge(
      [](const QByteArray& data, const QString& clientName, int execute) {
        kesp::TMemoryViewStream stream(data.constData(), data.size());
        kesp::SendStreamToWorkstation(stream, clientName, execute);
      },
      [] { return kesp::BridgeAvailable(); });
  kesp::TRegistrySettings settings;
  {
    kesp::TRegistrySettings updateSettings(QStringLiteral("Software\\KESP Software"));
    kesp::SeedUpdateAddress(updateSettings);
  }
  kesp::TForm1 form(params, settings);
  form.OnVersionUpdate = [](QWidget* parent) { kesp::TNachDruckUpdate::Execute(parent); };
  kesp::InstallGridExports(form);  // export pop-up menu on the window's grids
  form.showMaximized();
  return app.exec();
}
