// druckviewer: shows print files (.bwa) and PDF documents.
//
//   druckviewer [DATEI]
//   druckviewer [--size BxH] [--page N] [--zoom Z] [--screenshot BILD.png] DATEI
//
// --zoom takes a percentage or a fit mode (-1 page width, -2 whole page,
// -3/-4/-5 two, three, four pages across).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <variant>

#include "common/safefile.h"
#include "common/startup.h"

#include "apps/common/gui/kespstartup_gui.h"
#include "apps/druckviewer/mainwindow.h"
#include "apps/druckviewer/options.h"
#include "viewer/druckcontrol.h"
#include "viewer/joblists.h"

using namespace kesp;

namespace {

// Waits until the page area and the thumbnails in sight are drawn, then
// saves the window as a picture and ends the program.
void ScreenshotWhenReady(TDruckViewerWindow* w, const QString& file) {
  auto* timer = new QTimer(w);
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, w, [w, file, timer, clock] {
    TDruckControl* v = w->Viewer();
    const bool ready = v->DruckJob().Count() > 0 && v->MissingVisiblePages() == 0 && v->PendingRenders() == 0;
    if (!ready && clock->elapsed() < 20000) return;
    timer->stop();
    // one more turn so that the last images are painted
    QTimer::singleShot(300, w, [w, file, clock] {
      bool ok = false;
      try {
        // replaces an older picture only once the new one is complete
        TSafeFile out(QFile::encodeName(file).toStdString());
        QImageWriter writer(&out.Device(), QFileInfo(file).suffix().toLatin1().isEmpty()
                                               ? QByteArray("png")
                                               : QFileInfo(file).suffix().toLower().toLatin1());
        ok = writer.write(w->grab().toImage());
        if (ok) out.Commit();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        ok = false;
      }
      std::fprintf(stderr, "%s: %s\n", qPrintable(file), ok ? "gespeichert" : "nicht gespeichert");
      delete clock;
      QCoreApplication::exit(ok ? 0 : 1);
    });
  });
  timer->start(100);
}

const char kUsage[] =
    "Aufruf: druckviewer [--zoom Z] [--page N] [--size BxH] [--screenshot BILD.png] [DATEI]\n"
    "\n"
    "Zeigt Druckdateien (.bwa) und PDF-Dokumente an.\n"
    "\n"
    "  DATEI                Druckdatei oder PDF-Dokument\n"
    "  --zoom Z             Zoom in Prozent, oder -1 Seitenbreite, -2 ganze Seite,\n"
    "                       -3 bis -5 zwei bis vier Seiten nebeneinander\n"
    "  --page N             zuerst gezeigte Seite\n"
    "  --size BxH           Fenstergröße in Pixeln\n"
    "  --screenshot BILD    Fenster als Bild speichern, sobald die Seiten gezeichnet sind,\n"
    "                       und beenden\n"
    "  -h, --help           diese Hilfe\n";

}  // namespace

int main(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!DisplayAvailable()) {
    std::fputs("druckviewer: Keine grafische Oberfläche gefunden (DISPLAY ist nicht gesetzt), das Fenster "
               "kann nicht geöffnet werden.\n"
               "Ohne Oberfläche zeigt \"bwatool info DATEI\" den Aufbau einer Druckdatei, \"bwatool render\" "
               "und \"bwatool pdf\" erzeugen Bilder und PDF.\n",
               stderr);
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("druckviewer"));
  QApplication::setApplicationDisplayName(QStringLiteral("KESP Druckbetrachter"));
  QApplication::setOrganizationName(QStringLiteral("KESP Software"));

  const auto parsed = ParseViewerOptions(app.arguments().mid(1));
  if (const QString* error = std::get_if<QString>(&parsed)) {
    std::fprintf(stderr, "druckviewer: %s\n\n%s", qPrintable(*error), kUsage);
    return 1;
  }
  const TViewerOptions& options = std::get<TViewerOptions>(parsed);

  // message boxes, the print dialog behind the print commands, the
  // workstation bridge (before the viewer exists: it offers its commands)
  std::unique_ptr<TKespStartup> startup;
  try {
    startup = std::make_unique<TKespStartup>(
        GuiProgram({.printDialog = true, .workstationBridge = true}));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "druckviewer: %s\n", e.what());
    return 1;
  }

  TDruckViewerWindow w;
  if (options.size) w.resize(*options.size);
  w.show();
  if (!options.file.isEmpty()) {
    w.Open(options.file);
    if (options.page) w.Viewer()->DruckJob().SetSeite(*options.page);
  }
  if (options.zoom) w.Viewer()->SetZoom(*options.zoom);
  if (!options.screenshot.isEmpty()) ScreenshotWhenReady(&w, options.screenshot);
  return app.exec();
}
