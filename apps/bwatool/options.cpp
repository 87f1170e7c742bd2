/*
 * Parses bwatool's arguments against a static table in which each command has a usage line, says
 * whether options are read, allows a number of file arguments, lists its options and value-taking
 * flags, names the numbers to range-check and may add a check function. ParseToolOptions looks up
 * the command from the first argument. It then hands the rest to a QCommandLineParser built from
 * the table, or takes all of it as files. The checks run in a fixed order: file count, the
 * command's check, number ranges, and for extract the document number. The first failure becomes a
 * TToolOptionError carrying the command name. The TToolOptions accessors read the values map that
 * parsing filled.
 */
#include "apps/bwatool/options.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include "common/cmdlineerror.h"

#include <climits>
#include <vector>

namespace kesp::bwatool {

namespace {

struct TOptionDef {
  QStringList names;       // the first is the key in TToolOptions::values
  const char* valueName;   // nullptr: a switch
};

// A number checked by the parser; its text on error.
struct TNumberDef {
  const char* name;
  long long min, max;
  enum { kRange, kInvalid } style;  // "erwartet eine Zahl von .. bis ..", "ungültiger Wert für"
};

struct TCommandDef {
  const char* name;
  const char* usage;
  // Options are read (otherwise every argument is a file argument).
  bool withOptions;
  int minFiles, maxFiles;  // maxFiles -1: any number
  // "-page" means "--page" (otherwise "-abc" are three short options).
  bool singleDashWords;
  // Only options listed here are registered with the parser, so any other option makes parsing
  // fail with the parser's own error.
  std::vector<TOptionDef> options;
  // These ranges are checked after the check function runs, so a check function still sees the
  // raw, unvalidated text of these numbers.
  std::vector<TNumberDef> numbers;
  // Further checks of the command; returns the German error text or "".
  std::string (*check)(TToolOptions& o);
};

// Serves both as a whole error text and as the line appended after a parser error.
std::string Usage(const char* usage) { return std::string("Aufruf: bwatool ") + usage; }

std::string NeedOutput(const TToolOptions& o) {
  // Value gives the last value, so an explicit empty "-o ''" fails just like a missing -o.
  if (!o.Has("o") || o.Value("o").isEmpty()) return "Ausgabedatei fehlt (-o DATEI)";
  return {};
}

// Checks run in order: page/all exclusion, output, then format. Without --format the format comes
// from the -o suffix, so "out.JPG" gives "jpeg" and "out.tif" or no suffix gives "png" without
// error. An explicit "--format JPG" is lowercased and mapped to "jpeg".
std::string CheckRender(TToolOptions& o) {
  if (o.Has("page") && o.Has("all")) return "--page und --all schließen einander aus";
  if (std::string e = NeedOutput(o); !e.empty()) return e;
  QString format = o.Value("format").toLower();
  if (format.isEmpty()) {
    const QString ext = QFileInfo(o.Value("o")).suffix().toLower();
    format = ext == "jpg" || ext == "jpeg" ? QStringLiteral("jpeg") : QStringLiteral("png");
  }
  if (format == "jpg") format = QStringLiteral("jpeg");
  if (format != "png" && format != "jpeg") return "--format erwartet png oder jpeg: " + format.toStdString();
  // Stores the normalised format back, so the command later reads only "png" or "jpeg"; this is
  // why check functions take a non-const reference.
  o.values["format"] = QStringList{format};
  return {};
}

std::string CheckPdf(TToolOptions& o) { return NeedOutput(o); }

std::string CheckEmf(TToolOptions& o) {
  // A missing --page yields the whole usage line rather than a specific message.
  if (!o.Has("page")) return Usage("emf DATEI --page N [--scale S] -o AUSGABE.emf");
  return NeedOutput(o);
}

std::string CheckDemo(TToolOptions& o) {
  // demo's table allows any file count, so this is where positional arguments are rejected. Its -o
  // is registered under "o" and "output", so --output is stored under "o" and satisfies Has("o").
  if (!o.Has("documents") || !o.Has("o") || !o.files.isEmpty())
    return Usage("demo --documents N [--seed S] [--extern] -o DATEI");
  return {};
}

const char kSheetsUsage[] = "sheets DATEI [--treiber NAME | --drucker WARTESCHLANGE] [--json]";

std::string CheckSheets(TToolOptions& o) {
  if (o.Has("treiber") && o.Has("drucker")) return Usage(kSheetsUsage);
  return {};
}

const char kPrintUsage[] =
    "print DATEI --printer WARTESCHLANGE [--pages BEREICH] [--document N] [--copies N] "
    "[--marks MODUS] [--duplex] [--treiber NAME] [--fach NAME=WAHL]... [--pcl] [--timeout SEK] "
    "[--threads N]";

std::string CheckPrint(TToolOptions& o) {
  if (!o.Has("printer")) return Usage(kPrintUsage);
  // --copies is rejected together with --pages; a --treiber value of only spaces is rejected too.
  if (o.Has("pages") && o.Has("copies")) return "--copies gilt für ganze Dokumente, nicht mit --pages";
  if (o.Has("treiber") && o.Value("treiber").trimmed().isEmpty()) return "--treiber erwartet einen Druckertreiber";
  return {};
}

const std::vector<TCommandDef>& Commands() {
  // A function-local static, so the table is built once on first use. Commands with withOptions
  // false take every later argument as a file, including ones starting with '-'. demo does not set
  // singleDashWords, so its "-o" stays a short option.
  static const std::vector<TCommandDef> kDefs = {
      {"info", "info DATEI", false, 1, 1, false, {}, {}, nullptr},
      {"dump", "dump DATEI", false, 1, 1, false, {}, {}, nullptr},
      {"merge", "merge ZIEL QUELLE...", false, 2, -1, false, {}, {}, nullptr},
      {"extract", "extract DATEI DOKNR ZIEL", false, 3, 3, false, {}, {}, nullptr},
      {"recompress", "recompress DATEI ZIEL", false, 2, 2, false, {}, {}, nullptr},
      {"sheets", kSheetsUsage, true, 1, 1, true,
       {{{"treiber"}, "NAME"}, {{"drucker"}, "WARTESCHLANGE"}, {{"json"}, nullptr}}, {}, CheckSheets},
      {"demo", "demo --documents N [--seed S] [--extern] -o DATEI", true, 0, -1, false,
       {{{"documents"}, "N"}, {{"seed"}, "S"}, {{"extern"}, nullptr}, {{"o", "output"}, "DATEI"}},
       {{"documents", 1, 1000000, TNumberDef::kInvalid}, {"seed", 0, LLONG_MAX, TNumberDef::kInvalid}},
       CheckDemo},
      {"render",
       "render DATEI [--page N | --all] [--dpi D] [--format png|jpeg] [--grid] [--overlay] "
       "[--marks MODUS] [--threads N] -o AUSGABE",
       true, 1, 1, true,
       {{{"page"}, "N"},
        {{"all"}, nullptr},
        {{"dpi"}, "D"},
        {{"format"}, "F"},
        {{"grid"}, nullptr},
        {{"overlay"}, nullptr},
        {{"marks"}, "MODUS"},
        {{"threads"}, "N"},
        {{"o"}, "AUSGABE"}},
       {{"dpi", 10, 1200, TNumberDef::kRange}, {"threads", 1, 64, TNumberDef::kRange}},
       CheckRender},
      {"pdf", "pdf DATEI [--document N] -o AUSGABE.pdf", true, 1, 1, true,
       {{{"document"}, "N"}, {{"o"}, "AUSGABE"}}, {}, CheckPdf},
      {"emf", "emf DATEI --page N [--scale S] -o AUSGABE.emf", true, 1, 1, true,
       {{{"page"}, "N"}, {{"scale"}, "S"}, {{"o"}, "AUSGABE"}},
       {{"scale", 1, 8, TNumberDef::kRange}},
       CheckEmf},
      {"print", kPrintUsage, true, 1, 1, true,
       {{{"printer"}, "WARTESCHLANGE"},
        {{"pages"}, "BEREICH"},
        {{"document"}, "N"},
        {{"copies"}, "N"},
        {{"marks"}, "MODUS"},
        {{"duplex"}, nullptr},
        {{"treiber"}, "NAME"},
        {{"fach"}, "NAME=WAHL"},
        {{"pcl"}, nullptr},
        {{"timeout"}, "SEK"},
        {{"threads"}, "N"}},
       {{"copies", 0, 999, TNumberDef::kRange},
        {"timeout", 1, 86400, TNumberDef::kRange},
        {"threads", 1, 64, TNumberDef::kRange}},
       CheckPrint},
  };
  return kDefs;
}

const TCommandDef* FindCommand(const std::string& name) {
  // Exact, case-sensitive name match by linear search; an unknown name gives nullptr.
  for (const auto& c : Commands())
    if (name == c.name) return &c;
  return nullptr;
}

std::string NumberError(const TNumberDef& n, const QString& value) {
  // kInvalid quotes the rejected text; kRange states the bounds, e.g. "--dpi 2000" for render
  // gives "--dpi erwartet eine Zahl von 10 bis 1200: 2000".
  if (n.style == TNumberDef::kInvalid)
    return std::string("ungültiger Wert für --") + n.name + ": \"" + value.toStdString() + "\"";
  return std::string("--") + n.name + " erwartet eine Zahl von " + std::to_string(n.min) + " bis " +
         std::to_string(n.max) + ": " + value.toStdString();
}

}  // namespace

QString TToolOptions::Value(const QString& name) const {
  const auto it = values.find(name);
  // The last value wins, so "--dpi 100 --dpi 200" gives "200". A switch is stored as one empty
  // string, so Value is empty even when it is set; use Has for switches.
  return it == values.end() || it->second.isEmpty() ? QString() : it->second.back();
}

QStringList TToolOptions::Values(const QString& name) const {
  const auto it = values.find(name);
  return it == values.end() ? QStringList() : it->second;
}

long long TToolOptions::Number(const QString& name, long long def) const {
  if (!Has(name)) return def;
  bool ok = false;
  const long long v = Value(name).toLongLong(&ok);
  // Text that does not convert falls back to def as well, not only an absent option.
  return ok ? v : def;
}

std::string CommandUsage(const std::string& command) {
  const TCommandDef* c = FindCommand(command);
  return c ? c->usage : std::string();
}

TToolParse ParseToolOptions(const QStringList& args) {
  // No arguments: empty text with showCommands, so the caller shows only the usage and the command
  // list.
  if (args.isEmpty()) return TToolOptionError{{}, {}, true};
  // Help is recognised only in first position; after a command name, "--help" is an unknown
  // option.
  if (args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    TToolOptions o;
    o.command = "help";
    return o;
  }
  const std::string name = args[0].toStdString();
  const TCommandDef* c = FindCommand(name);
  if (!c) return TToolOptionError{{}, "unbekannter Befehl \"" + name + "\"", true};
  // Once the command is known, every error carries its name and does not list the commands.
  const auto fail = [c](const std::string& text) { return TToolOptionError{c->name, text, false}; };

  TToolOptions o;
  o.command = c->name;
  if (!c->withOptions) {
    o.files = args.mid(1);
  } else {
    QCommandLineParser p;
    // With ParseAsLongOptions, "-page 3" is read as "--page 3".
    if (c->singleDashWords) p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const TOptionDef& d : c->options)
      p.addOption(d.valueName ? QCommandLineOption(d.names, QString(), QString::fromUtf8(d.valueName))
                              : QCommandLineOption(d.names));
    // parse expects a program name first, hence the prepended "bwatool". Using parse rather than
    // process means an error returns here instead of ending the process.
    if (!p.parse(QStringList{QStringLiteral("bwatool")} + args.mid(1)))
      return fail(GermanCommandLineError(p).toStdString() + "\n" + Usage(c->usage));
    o.files = p.positionalArguments();
    for (const TOptionDef& d : c->options) {
      // The first name is the map key, so for demo "--output X" is stored under "o".
      if (!p.isSet(d.names.front())) continue;
      // A value option keeps all its values in order, e.g. "--fach A=1 --fach B=2" gives ["A=1",
      // "B=2"].
      o.values[d.names.front()] = d.valueName ? p.values(d.names.front()) : QStringList{QString()};
    }
  }
  // maxFiles -1 skips the upper bound; for example, "extract f.bwa 2" has only two files and fails
  // with the usage line.
  if (o.files.size() < c->minFiles || (c->maxFiles >= 0 && o.files.size() > c->maxFiles))
    return fail(Usage(c->usage));
  if (c->check)
    if (std::string e = c->check(o); !e.empty()) return fail(e);
  for (const TNumberDef& n : c->numbers) {
    if (!o.Has(n.name)) continue;
    bool ok = false;
    // Only the last value is converted and range-checked, so "--threads 0 --threads 4" passes as
    // 4.
    const long long v = o.Value(n.name).toLongLong(&ok);
    if (!ok || v < n.min || v > n.max) return fail(NumberError(n, o.Value(n.name)));
  }
  if (o.command == "extract") {
    bool ok = false;
    // files[1] exists because extract requires exactly three files; "0" or "x" are rejected.
    const int nr = o.files[1].toInt(&ok);
    if (!ok || nr < 1) return fail("DOKNR muss eine Zahl ab 1 sein: " + o.files[1].toStdString());
  }
  return o;
}

}  // namespace kesp::bwatool
