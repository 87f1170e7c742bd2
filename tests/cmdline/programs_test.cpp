// The programs themselves refuse wrong calls with exit code 1 and a German
// text, before they touch a file or open a window.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "tests/support/toolrun.h"

using kesp::test::RunTool;
using kesp::test::ToolRun;

namespace {

// Each case pairs a wrong argument list with a fragment that must appear in stderr; the dpi value
// has twenty digits, more than a 64-bit integer holds, and must still end in the range message.
TEST(CommandLine, BwatoolRefusesWrongCallsInGerman) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("x.png"));
  struct Case {
    QStringList args;
    const char* text;
  } cases[] = {
      {{"render", "fehlt.bwa", "--dpi", "99999999999999999999", "-o", out}, "bwatool render: --dpi erwartet eine Zahl von 10 bis 1200"},
      {{"render", "fehlt.bwa", "--gibtsnicht", "-o", out}, "bwatool render: unbekannte Option --gibtsnicht\nAufruf: bwatool render"},
      {{"demo", "--documents", "-5", "-o", out}, "ungültiger Wert für --documents"},
      {{"sheets", "a.bwa", "--treiber"}, "bwatool sheets: Wert fehlt nach --treiber"},
      {{"gibtsnicht"}, "bwatool: unbekannter Befehl \"gibtsnicht\""},
  };
  // Every call must exit with 1 and name its problem in stderr; the joined arguments in the
  // failure output tell which case broke.
  for (const Case& c : cases) {
    const ToolRun r = RunTool(QStringLiteral(BWATOOL_PATH), c.args, 30000);
    EXPECT_EQ(r.code, 1) << c.args.join(' ').toStdString() << "\n" << r.err;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
  }
  // No case may leave anything in the temporary directory, not even a hidden or partial x.png, so
  // each refusal comes before any output is written.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// Same scheme for druckviewer, with values that parse but are out of range (page 0, an oversized
// size) next to ones that do not parse at all.
TEST(CommandLine, DruckviewerRefusesWrongValuesInsteadOfIgnoringThem) {
  struct Case {
    QStringList args;
    const char* text;
  } cases[] = {
      {{"--size", "99999x99999"}, "druckviewer: --size erwartet BREITExHÖHE"},
      {{"--zoom", "ganz"}, "druckviewer: --zoom erwartet Prozent"},
      {{"--page", "0", "a.bwa"}, "druckviewer: --page erwartet eine Seitennummer ab 1"},
      {{"--gibtsnicht"}, "druckviewer: unbekannte Option --gibtsnicht"},
  };
  for (const Case& c : cases) {
    const ToolRun r = RunTool(QStringLiteral(DRUCKVIEWER_PATH), c.args, 30000);
    EXPECT_EQ(r.code, 1) << c.args.join(' ').toStdString() << "\n" << r.err;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    // Every refusal from druckviewer must also print its usage text.
    EXPECT_NE(r.err.find("Aufruf: druckviewer"), std::string::npos) << r.err;
  }
}

}  // namespace

