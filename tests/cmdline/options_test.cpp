// The option parsers of bwatool and druckviewer: tables of good, wrong and
// hostile calls.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "apps/bwatool/options.h"
#include "apps/druckviewer/options.h"

using namespace kesp;
using namespace kesp::bwatool;

namespace {

// Converts each literal from UTF-8, so non-ASCII test arguments reach the parser as proper
// Unicode.
QStringList Args(std::initializer_list<const char*> list) {
  QStringList l;
  for (const char* a : list) l << QString::fromUtf8(a);
  return l;
}

// The error text of a failed parse, or an empty string when parsing succeeded; used only in
// failure messages.
std::string ErrorOf(const TToolParse& r) {
  const auto* e = std::get_if<TToolOptionError>(&r);
  return e ? e->text : std::string();
}

// Calls that must parse: they include the forms --page=2, single-dash -all and repeated --fach,
// non-ASCII names, the largest 64-bit seed, and range bounds such as --copies 0, --threads 64 and
// --timeout 86400.
TEST(BwatoolOptions, GoodCalls) {
  struct Case {
    QStringList args;
    const char* command;
    // Count of positional file arguments left after options; merge counts its target too, so four,
    // and demo and help take none.
    int files;
  } cases[] = {
      {Args({"info", "a.bwa"}), "info", 1},
      {Args({"info", "--json"}), "info", 1},  // commands without options take every argument as a file
      {Args({"merge", "ziel.bwa", "a.bwa", "b.bwa", "c.bwa"}), "merge", 4},
      {Args({"extract", "a.bwa", "2", "b.bwa"}), "extract", 3},
      {Args({"render", "a.bwa", "--page", "3", "--dpi", "1200", "-o", "seite.png"}), "render", 1},
      {Args({"render", "a.bwa", "-all", "-o", "s.jpg"}), "render", 1},
      {Args({"render", "a.bwa", "--all", "--threads", "64", "-o", "s.png"}), "render", 1},
      {Args({"render", "a.bwa", "--page=2", "-o", "ä ö ü.png"}), "render", 1},
      {Args({"pdf", "a.bwa", "--document", "1", "-o", "a.pdf"}), "pdf", 1},
      {Args({"emf", "a.bwa", "--page", "1", "--scale", "8", "-o", "a.emf"}), "emf", 1},
      {Args({"sheets", "a.bwa", "--treiber", "HP LaserJet 4250 PCL6", "--json"}), "sheets", 1},
      {Args({"demo", "--documents", "3", "--seed", "9223372036854775807", "--extern", "--output", "d.bwa"}), "demo", 0},
      {Args({"print", "a.bwa", "--printer", "Büro_2", "--fach", "Schacht 1=Tray1", "--fach", "Schacht 2=Tray2",
             "--copies", "0", "--timeout", "86400"}),
       "print", 1},
      {Args({"help"}), "help", 0},
      {Args({"--help"}), "help", 0},
  };
  for (const Case& c : cases) {
    const TToolParse r = ParseToolOptions(c.args);
    // On failure, the message shows the call and the parser's error text.
    ASSERT_TRUE(std::holds_alternative<TToolOptions>(r)) << c.args.join(' ').toStdString() << ": " << ErrorOf(r);
    const TToolOptions& o = std::get<TToolOptions>(r);
    EXPECT_EQ(o.command, c.command);
    EXPECT_EQ(o.files.size(), c.files) << c.args.join(' ').toStdString();
  }
}

TEST(BwatoolOptions, ValuesAndDerivedFormat) {
  const auto render = std::get<TToolOptions>(ParseToolOptions(Args({"render", "a.bwa", "-o", "Seite.JPG"})));
  // The format comes from the output name's ending, case-insensitively, so Seite.JPG gives jpeg.
  EXPECT_EQ(render.Value("format"), "jpeg");  // from the output's ending
  // Number falls back to the given default when the option is absent.
  EXPECT_EQ(render.Number("dpi", 150), 150);
  const auto jpg = std::get<TToolOptions>(ParseToolOptions(Args({"render", "a.bwa", "--format", "JPG", "-o", "x"})));
  // An explicit --format JPG is normalised to the same jpeg value.
  EXPECT_EQ(jpg.Value("format"), "jpeg");
  const auto print = std::get<TToolOptions>(ParseToolOptions(
      Args({"print", "a.bwa", "--printer", "q", "--fach", "A=1", "--fach", "B=2", "--duplex"})));
  // Repeated --fach values are kept in the order given.
  EXPECT_EQ(print.Values("fach"), Args({"A=1", "B=2"}));
  EXPECT_TRUE(print.Has("duplex"));
  EXPECT_FALSE(print.Has("pcl"));
  EXPECT_EQ(print.Number("timeout", 300), 300);
  const auto demo = std::get<TToolOptions>(ParseToolOptions(Args({"demo", "--documents", "7", "-o", "d.bwa"})));
  EXPECT_EQ(demo.Number("documents", 0), 7);
  EXPECT_EQ(demo.Number("seed", 1), 1);
  // The short -o option is stored under the key o.
  EXPECT_EQ(demo.Value("o"), "d.bwa");
}

TEST(BwatoolOptions, WrongAndHostileCallsGiveTheirGermanText) {
  struct Case {
    QStringList args;
    // Substring expected in the error; command is empty when the command word itself is unknown.
    const char* text;  // contained in the error
    const char* command;
  } cases[] = {
      {Args({"gibtsnicht"}), "unbekannter Befehl \"gibtsnicht\"", ""},
      {Args({"\xF0\x9F\x96\xA8"}), "unbekannter Befehl", ""},
      {Args({"info"}), "Aufruf: bwatool info DATEI", "info"},
      {Args({"info", "a", "b"}), "Aufruf: bwatool info DATEI", "info"},
      {Args({"merge", "nur-ziel"}), "Aufruf: bwatool merge", "merge"},
      {Args({"extract", "a.bwa", "x", "b.bwa"}), "DOKNR muss eine Zahl ab 1 sein: x", "extract"},
      {Args({"extract", "a.bwa", "0", "b.bwa"}), "DOKNR muss eine Zahl ab 1 sein: 0", "extract"},
      {Args({"extract", "a.bwa", "99999999999999999999", "b.bwa"}), "DOKNR muss eine Zahl ab 1 sein", "extract"},
      {Args({"render", "a.bwa", "--gibtsnicht", "-o", "x.png"}), "unbekannte Option --gibtsnicht", "render"},
      {Args({"render", "a.bwa", "-o"}), "Wert fehlt nach -o", "render"},
      {Args({"render", "a.bwa", "--all=ja", "-o", "x.png"}), "--all erwartet keinen Wert", "render"},
      {Args({"render", "a.bwa", "--page", "1", "--all", "-o", "x.png"}), "--page und --all schließen einander aus", "render"},
      {Args({"render", "a.bwa"}), "Ausgabedatei fehlt (-o DATEI)", "render"},
      {Args({"render", "a.bwa", "-o", ""}), "Ausgabedatei fehlt (-o DATEI)", "render"},
      {Args({"render", "a.bwa", "b.bwa", "-o", "x.png"}), "Aufruf: bwatool render", "render"},
      {Args({"render", "a.bwa", "--format", "gif", "-o", "x.png"}), "--format erwartet png oder jpeg: gif", "render"},
      {Args({"render", "a.bwa", "--dpi", "9", "-o", "x.png"}), "--dpi erwartet eine Zahl von 10 bis 1200: 9", "render"},
      {Args({"render", "a.bwa", "--dpi", "4294967446", "-o", "x.png"}), "--dpi erwartet eine Zahl von 10 bis 1200", "render"},
      {Args({"render", "a.bwa", "--dpi", "1e3", "-o", "x.png"}), "--dpi erwartet eine Zahl", "render"},
      {Args({"render", "a.bwa", "--dpi", "\xEF\xBC\x91\xEF\xBC\x95\xEF\xBC\x90", "-o", "x.png"}), "--dpi erwartet eine Zahl", "render"},
      {Args({"render", "a.bwa", "--threads", "0", "-o", "x.png"}), "--threads erwartet eine Zahl von 1 bis 64: 0", "render"},
      {Args({"render", "a.bwa", "--threads", "65536", "-o", "x.png"}), "--threads erwartet eine Zahl von 1 bis 64", "render"},
      {Args({"emf", "a.bwa", "-o", "x.emf"}), "Aufruf: bwatool emf", "emf"},
      {Args({"emf", "a.bwa", "--page", "1", "--scale", "0", "-o", "x.emf"}), "--scale erwartet eine Zahl von 1 bis 8: 0", "emf"},
      {Args({"pdf", "a.bwa", "--document"}), "Wert fehlt nach --document", "pdf"},
      {Args({"sheets", "a.bwa", "--treiber", "HP", "--drucker", "q"}), "Aufruf: bwatool sheets", "sheets"},
      {Args({"sheets"}), "Aufruf: bwatool sheets", "sheets"},
      {Args({"demo", "--documents", "3"}), "Aufruf: bwatool demo", "demo"},
      {Args({"demo", "--documents", "0", "-o", "d.bwa"}), "ungültiger Wert für --documents: \"0\"", "demo"},
      {Args({"demo", "--documents", "1000001", "-o", "d.bwa"}), "ungültiger Wert für --documents", "demo"},
      {Args({"demo", "--documents", "2", "--seed", "-1", "-o", "d.bwa"}), "ungültiger Wert für --seed", "demo"},
      {Args({"demo", "--documents", "2", "--seed", "9223372036854775808", "-o", "d.bwa"}), "ungültiger Wert für --seed", "demo"},
      {Args({"demo", "--documents", "2", "-o", "d.bwa", "frei"}), "Aufruf: bwatool demo", "demo"},
      {Args({"print", "a.bwa"}), "Aufruf: bwatool print", "print"},
      {Args({"print", "a.bwa", "--printer", "q", "--pages", "1-3", "--copies", "2"}), "--copies gilt für ganze Dokumente", "print"},
      {Args({"print", "a.bwa", "--printer", "q", "--treiber", "  "}), "--treiber erwartet einen Druckertreiber", "print"},
      {Args({"print", "a.bwa", "--printer", "q", "--copies", "1000"}), "--copies erwartet eine Zahl von 0 bis 999: 1000", "print"},
      {Args({"print", "a.bwa", "--printer", "q", "--timeout", "0"}), "--timeout erwartet eine Zahl von 1 bis 86400: 0", "print"},
  };
  for (const Case& c : cases) {
    const TToolParse r = ParseToolOptions(c.args);
    const std::string call = c.args.join(' ').toStdString();
    // Every case must fail with an error, not with an options object.
    ASSERT_TRUE(std::holds_alternative<TToolOptionError>(r)) << call;
    const auto& e = std::get<TToolOptionError>(r);
    // Only containment is checked, so messages may add the offending value or a usage line.
    EXPECT_NE(e.text.find(c.text), std::string::npos) << call << ": " << e.text;
    EXPECT_EQ(e.command, c.command) << call;
    // The error must not carry the English texts Unknown or Missing.
    EXPECT_EQ(e.text.find("Unknown"), std::string::npos) << e.text;
    EXPECT_EQ(e.text.find("Missing"), std::string::npos) << e.text;
  }
  // No arguments at all give an error with empty text and showCommands set, so only the usage with
  // the list of commands is shown.
  const TToolParse none = ParseToolOptions({});
  ASSERT_TRUE(std::holds_alternative<TToolOptionError>(none));
  EXPECT_TRUE(std::get<TToolOptionError>(none).text.empty());  // the usage alone
  EXPECT_TRUE(std::get<TToolOptionError>(none).showCommands);
}

TEST(BwatoolOptions, AThousandOptionsOrOneHugeValueAreReadWithoutTrouble) {
  QStringList many{QStringLiteral("print"), QStringLiteral("a.bwa"), QStringLiteral("--printer"), QStringLiteral("q")};
  // A thousand repeated --fach options must all be collected.
  for (int i = 0; i < 1000; ++i) many << QStringLiteral("--fach") << QStringLiteral("S%1=T").arg(i);
  const TToolParse r = ParseToolOptions(many);
  ASSERT_TRUE(std::holds_alternative<TToolOptions>(r)) << ErrorOf(r);
  EXPECT_EQ(std::get<TToolOptions>(r).Values("fach").size(), 1000);
  // A value of 1 << 20 digits must give the --dpi range error rather than overflow or fail in some
  // other way.
  const QString huge(1 << 20, QLatin1Char('9'));
  EXPECT_NE(ErrorOf(ParseToolOptions({"render", "a.bwa", "--dpi", huge, "-o", "x.png"})).find("--dpi erwartet"),
            std::string::npos);
}

// The viewer parser returns either options or a QString error; this gives the error text, or an
// empty string on success.
std::string ViewerError(const QStringList& args) {
  const auto r = ParseViewerOptions(args);
  return std::holds_alternative<QString>(r) ? std::get<QString>(r).toStdString() : std::string();
}

TEST(ViewerOptions, GoodCalls) {
  {
    const auto r = ParseViewerOptions(Args({"--zoom", "-2", "--page", "3", "--size", "1024x768", "--screenshot",
                                            "bild.png", "/TSSOCKET:/run/x", "Rechnung März.bwa", "zweite.bwa"}));
    ASSERT_TRUE(std::holds_alternative<TViewerOptions>(r)) << std::get<QString>(r).toStdString();
    const TViewerOptions& o = std::get<TViewerOptions>(r);
    EXPECT_EQ(o.file, QString::fromUtf8("Rechnung März.bwa"));  // the start parameter is no file
    EXPECT_EQ(o.zoom, -2);
    EXPECT_EQ(o.page, 3);
    EXPECT_EQ(o.size, QSize(1024, 768));
    EXPECT_EQ(o.screenshot, "bild.png");
  }
  {
    // No arguments give default options: no file, and no zoom, page or size.
    const auto r = ParseViewerOptions({});
    ASSERT_TRUE(std::holds_alternative<TViewerOptions>(r));
    const TViewerOptions& o = std::get<TViewerOptions>(r);
    EXPECT_TRUE(o.file.isEmpty());
    EXPECT_FALSE(o.zoom || o.page || o.size);
  }
  // Negative zoom values down to -5 and positive ones up to 10000 are accepted; 0, -6 and 10001
  // fail in the next test.
  for (const char* z : {"-1", "-5", "1", "100", "10000"})
    EXPECT_EQ(ViewerError(Args({"--zoom", z})), "") << z;
}

TEST(ViewerOptions, WrongAndHostileCallsGiveTheirGermanText) {
  struct Case {
    QStringList args;
    const char* text;
  } cases[] = {
      {Args({"--gibtsnicht"}), "unbekannte Option --gibtsnicht"},
      {Args({"-zoom", "2"}), "unbekannte Optionen"},
      {Args({"--zoom"}), "Wert fehlt nach --zoom"},
      {Args({"--zoom", "0"}), "--zoom erwartet Prozent"},
      {Args({"--zoom", "-6"}), "--zoom erwartet Prozent"},
      {Args({"--zoom", "10001"}), "--zoom erwartet Prozent"},
      {Args({"--zoom", "breit"}), "--zoom erwartet Prozent"},
      {Args({"--page", "0"}), "--page erwartet eine Seitennummer ab 1: 0"},
      {Args({"--page", "2147483648"}), "--page erwartet eine Seitennummer ab 1"},
      {Args({"--page", "-1"}), "--page erwartet eine Seitennummer ab 1"},
      {Args({"--size", "800"}), "--size erwartet BREITExHÖHE"},
      {Args({"--size", "800x600x2"}), "--size erwartet BREITExHÖHE"},
      {Args({"--size", "99999x99999"}), "--size erwartet BREITExHÖHE in Pixeln, je 1 bis 8192: 99999x99999"},
      {Args({"--size", "0x600"}), "--size erwartet BREITExHÖHE"},
      {Args({"--size", "-800x600"}), "--size erwartet BREITExHÖHE"},
      {Args({"--size", "\xEF\xBC\x98\xEF\xBC\x90\xEF\xBC\x90x600"}), "--size erwartet BREITExHÖHE"},
      {Args({"--screenshot", ""}), "--screenshot erwartet einen Dateinamen"},
      {Args({"--screenshot"}), "Wert fehlt nach --screenshot"},
  };
  for (const Case& c : cases) {
    const std::string call = c.args.join(' ').toStdString();
    const std::string e = ViewerError(c.args);
    // A call that parsed leaves e empty, so find fails and the case is reported.
    EXPECT_NE(e.find(c.text), std::string::npos) << call << ": " << e;
  }
}

}  // namespace
