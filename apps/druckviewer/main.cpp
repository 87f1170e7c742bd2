// druckviewer: shows print files (.bwa) and PDF documents.
//
//   druckviewer [DATEI]
//   druckviewer [--size BxH] [--page N] [--zoom Z] [--screenshot BILD.png] DATEI
//
// --zoom takes a percentage or a fit mode (-1 page width, -2 whole page,
// -3/-4/-5 two, three, four pages across).
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "common/safefile.h"
#include "common/startup.h"

#include "apps/common/gui/kespstartup_gui.h"
#include "apps/druckviewer/mainwindow.h"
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

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Zeigt Druckdateien (.bwa) und PDF-Dokumente an."));
  parser.addPositionalArgument(QStringLiteral("datei"), QStringLiteral("Druckdatei oder PDF-Dokument"));
  QCommandLineOption shot(QStringLiteral("screenshot"), QStringLiteral("Fenster als Bild speichern und beenden"),
                          QStringLiteral("bild"));
  QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Fenstergröße BxH"), QStringLiteral("BxH"));
  QCommandLineOption page(QStringLiteral("page"), QStringLiteral("Seite anzeigen"), QStringLiteral("n"));
  QCommandLineOption zoom(QStringLiteral("zoom"),
                          QStringLiteral("Zoom in Prozent, oder -1 Seitenbreite, -2 ganze Seite, -3 bis -5 Seiten nebeneinander"),
                          QStringLiteral("z"));
  parser.addOption(shot);
  parser.addOption(zoom);
  parser.addOption(size);
  parser.addOption(page);
  if (!parser.parse(app.arguments())) {
    std::fprintf(stderr, "druckviewer: %s\n\n%s", qPrintable(parser.errorText()), kUsage);
    return 1;
  }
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
  if (parser.isSet(size)) {
    const QStringList wh = parser.value(size).split(QLatin1Char('x'));
    if (wh.size() == 2) w.resize(wh[0].toInt(), wh[1].toInt());
  }
  w.show();
  QStringList files = parser.positionalArguments();
  // named start parameters ("/TSSOCKET:...") are not files
  files.removeIf([](const QString& a) { return a.contains(QRegularExpression(QStringLiteral("^/[A-Za-z]+:"))); });
  if (!files.isEmpty()) {
    w.Open(files.front());
    if (parser.isSet(page)) w.Viewer()->DruckJob().SetSeite(parser.value(page).toInt());
  }
  if (parser.isSet(zoom)) {
    bool ok = false;
    const int z = parser.value(zoom).toInt(&ok);
    if (ok) w.Viewer()->SetZoom(z);
  }
  if (parser.isSet(shot)) ScreenshotWhenReady(&w, parser.value(shot));
  return app.exec();
}
