// bwatool: inspects and rearranges print files (.bwa).
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <string>

#include "apps/bwatool/commands.h"
#include "apps/bwatool/tool.h"
#include "apps/common/kespstartup.h"
#include "common/userio.h"

using namespace kesp;
using namespace kesp::bwatool;

namespace {

// The subcommands; a new one is one line here (and its file in CMakeLists.txt).
const TCommand kCommands[] = {
    {"info", "info DATEI", "Aufbau, Version, Dokumente, Seiten, Formulare, Bilder, Sequenzen, Größen", RunInfo},
    {"dump", "dump DATEI", "der ganze Druckjob als JSON (UTF-8) auf stdout", RunDump},
    {"merge", "merge ZIEL QUELLE...", "ein Container mit allen Körpern der Quellen, in Reihenfolge", RunMerge},
    {"extract", "extract DATEI DOKNR ZIEL", "ein Dokument (1-basiert) als einzelner Körper", RunExtract},
    {"recompress", "recompress DATEI ZIEL", "lesen und neu schreiben (ein Körper)", RunRecompress},
    {"sheets", "sheets DATEI [OPTIONEN]", "Blätter, Vorder-/Rückseiten, Schacht- und Duplexbefehle je Seite (--treiber NAME, --drucker WARTESCHLANGE, --json)", RunSheets},
    {"demo", "demo --documents N [--seed S] [--extern] -o DATEI",
     "erzeugt Demo-Dokumente (Bescheide, Mahnungen, Rechnungen, Journale)", RunDemo},
    {"render", "render DATEI [--page N|--all] [--dpi D] [--format png|jpeg] [--grid] [--overlay] [--marks M] [--threads N] -o AUS",
     "Seiten als Bilder (mehrere: Seitennummer im Namen)", RunRender},
    {"pdf", "pdf DATEI [--document N] -o AUS.pdf", "Vektor-PDF, jede Seite in ihrem Format", RunPdf},
    {"emf", "emf DATEI --page N [--scale S] -o AUS.emf", "eine Seite als Enhanced Metafile", RunEmf},
    {"print", "print DATEI --printer Q [--pages B] [--document N] [--copies N] [--marks M] [--duplex] [--timeout SEK]",
     "über CUPS drucken, ohne Fenster; meldet den Endzustand des Druckauftrags", RunPrint},
};

void Usage(FILE* out) {
  std::fprintf(out, "Aufruf: bwatool BEFEHL ARGUMENTE...\n\nBefehle:\n");
  for (const auto& c : kCommands) std::fprintf(out, "  %-28s %s\n", c.synopsis, c.description);
  std::fprintf(out,
               "\nExit-Codes: 0 erfolgreich, 1 Aufruf- oder Dateifehler, 2 beschädigte Druckdatei,\n"
               "3 Druckauftrag nicht vollständig gedruckt\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Pages are drawn with the font system; a tool never opens a window.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  TKespStartupOptions options;
  options.messages = TStartupMessages::Terminal;  // messages on stderr, questions take their default
  const TKespStartup startup(std::move(options));
  QStringList args = app.arguments().mid(1);
  if (args.isEmpty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    Usage(args.isEmpty() ? stderr : stdout);
    return args.isEmpty() ? kExitUsage : kExitOk;
  }
  const std::string name = args[0].toStdString();
  for (const auto& c : kCommands) {
    if (name != c.name) continue;
    try {
      return c.run(args.mid(1));
    } catch (const ToolError& e) {
      std::fprintf(stderr, "bwatool %s: %s\n", c.name, e.message.c_str());
      return e.code;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bwatool %s: %s\n", c.name, e.what());
      return kExitUsage;
    }
  }
  std::fprintf(stderr, "bwatool: unbekannter Befehl \"%s\"\n\n", name.c_str());
  Usage(stderr);
  return kExitUsage;
}
