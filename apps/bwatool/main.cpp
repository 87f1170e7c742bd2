// bwatool: inspects and rearranges print files (.bwa).
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

#include "apps/bwatool/commands.h"
#include "apps/bwatool/options.h"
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
    {"print", "print DATEI --printer Q [--pages B] [--document N] [--copies N] [--marks M] [--duplex] [--timeout SEK] [--threads N]",
     "über CUPS drucken, ohne Fenster; meldet den Endzustand des Druckauftrags", RunPrint},
};

// Commands are listed in table order, with each synopsis padded to 28 columns.
void Usage(FILE* out) {
  std::fprintf(out, "Aufruf: bwatool BEFEHL ARGUMENTE...\n\nBefehle:\n");
  for (const auto& c : kCommands) std::fprintf(out, "  %-28s %s\n", c.synopsis, c.description);
  std::fprintf(out,
               "\nExit-Codes: 0 erfolgreich, 1 Aufruf- oder Dateifehler, 2 beschädigte Druckdatei,\n"
               "3 Druckauftrag nicht vollständig gedruckt\n");
}

// An exact, case-sensitive match against the table; nullptr when no command has that name.
const TCommand* FindCommand(const std::string& name) {
  for (const auto& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

// The name is printed as typed, followed by the full usage, all on stderr.
void UnknownCommand(const QString& name) {
  std::fprintf(stderr, "bwatool: unbekannter Befehl \"%s\"\n\n", name.toStdString().c_str());
  Usage(stderr);
}

}  // namespace

// The platform is set to offscreen only when QT_QPA_PLATFORM is empty, so a caller can still
// choose another one; it has to happen before QGuiApplication is constructed.
int main(int argc, char** argv) {
  // Pages are drawn with the font system; a tool never opens a window.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  TKespStartupOptions startupOptions;
  startupOptions.messages = TStartupMessages::Terminal;  // messages on stderr, questions take their default
  // The startup object stays alive for the whole of main, across every command.
  const TKespStartup startup(std::move(startupOptions));
  // mid(1) drops the program name, so args[0] is the command.
  const QStringList args = app.arguments().mid(1);
  const TToolParse parsed = ParseToolOptions(args);
  if (const auto* error = std::get_if<TToolOptionError>(&parsed)) {
    // An error with empty text prints only the usage. A known command gets a message prefixed with
    // its name, and any other error gets a general message. Every branch ends with kExitUsage.
    if (error->text.empty()) {
      Usage(stderr);
    } else if (const TCommand* c = FindCommand(error->command)) {
      std::fprintf(stderr, "bwatool %s: %s\n", c->name, error->text.c_str());
    } else if (!error->command.empty()) {
      UnknownCommand(args[0]);  // a command this build leaves out
    } else {
      std::fprintf(stderr, "bwatool: %s\n\n", error->text.c_str());
      if (error->showCommands) Usage(stderr);
    }
    return kExitUsage;
  }
  const TToolOptions& options = std::get<TToolOptions>(parsed);
  // "help" is handled here and is not an entry of kCommands.
  if (options.command == "help") {
    Usage(stdout);
    return kExitOk;
  }
  const TCommand* c = FindCommand(options.command);
  if (!c) {
    UnknownCommand(args[0]);
    return kExitUsage;
  }
  // A ToolError carries its own exit code. Any other std::exception maps to kExitUsage, and
  // exceptions not derived from std::exception are not caught here.
  try {
    return c->run(options);
  } catch (const ToolError& e) {
    std::fprintf(stderr, "bwatool %s: %s\n", c->name, e.message.c_str());
    return e.code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bwatool %s: %s\n", c->name, e.what());
    return kExitUsage;
  }
}
