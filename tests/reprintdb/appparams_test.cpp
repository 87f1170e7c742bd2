/*
 * Tests TApplicationParamList, which combines the program's arguments with the lines of an INI
 * file's STARTPARAMS section and looks up "/NAME:value" entries in them. Each test builds a list
 * from an argument vector and an optional INI path, writing the file into a temporary directory
 * first. It then checks NamedParam and NamedParamInt, the order of the entries, the record of
 * requested names, how the INI path is derived from the program path, and environment expansion.
 * The TEMP test changes process-wide environment variables and puts them back at the end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/appparams.h"

using namespace kesp;

namespace {

// Writes content into nachdruck.INI in dir, replacing any earlier content. The file lives until
// the QTemporaryDir is destroyed.
QString WriteIni(const QTemporaryDir& dir, const QByteArray& content) {
  const QString path = dir.filePath(QStringLiteral("nachdruck.INI"));
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(content);
  return path;
}

struct ParamCase {
  const char* title;
  QStringList args;
  QByteArray ini;  // empty: no file
  QString name;
  QString expected;
};

}  // namespace

// Names match without regard to case in either direction, while values keep their case. A value is
// everything after the first colon, and 300 characters are cut to 255. Only an entry that begins
// with "/NAME:" counts, so neither "C:\x/USER:evil" nor "/USERNAME:a" match USER. In the INI file
// only the [STARTPARAMS] section is read: its header may have any case, its lines are trimmed, and
// it ends at the next line that begins with "[". Command-line entries come before INI lines, and
// the first match wins.
TEST(ApplicationParams, NamedParamCases) {
  const QString longValue(300, QLatin1Char('x'));
  const std::vector<ParamCase> cases = {
      {"lower-case name on the command line, value keeps case",
       {"prog", "/password:GeHeim"}, {}, "PASSWORD", "GeHeim"},
      {"name asked in lower case", {"prog", "/USER:Hans"}, {}, "user", "Hans"},
      {"value longer than 255 characters is cut",
       {"prog", "/TEMP2:" + longValue}, {}, "TEMP2", QString(255, QLatin1Char('x'))},
      {"missing parameter", {"prog", "server", "folder"}, {}, "USER", ""},
      {"empty value", {"prog", "/USER:"}, {}, "USER", ""},
      {"value with colons and blanks", {"prog", "/MASTER:srv:C:\\a b\\x.gdb"}, {}, "master",
       "srv:C:\\a b\\x.gdb"},
      {"a key inside an entry is not the parameter", {"prog", "C:\\x/USER:evil"}, {}, "USER", ""},
      {"similar longer name does not match", {"prog", "/USERNAME:a"}, {}, "USER", ""},
      {"from the STARTPARAMS section, trimmed",
       {"prog"}, "[OTHER]\n/USER:nope\n[STARTPARAMS]\n   /USER:fromini   \n", "USER", "fromini"},
      {"section header in any case", {"prog"}, "[startParams]\r\n/FONT:Arial\r\n", "FONT", "Arial"},
      {"command line before the INI file", {"prog", "/USER:cmd"}, "[STARTPARAMS]\n/USER:ini\n",
       "USER", "cmd"},
      {"later section ends the start parameters", {"prog"},
       "[STARTPARAMS]\n/A:1\n[X]\n/USER:no\n", "USER", ""},
      {"a line starting with a blank does not start a section", {"prog"},
       "[STARTPARAMS]\n [X]\n/USER:yes\n", "USER", "yes"},
      {"first match wins", {"prog", "/USER:one", "/user:two"}, {}, "USER", "one"},
  };
  for (const auto& c : cases) {
    QTemporaryDir dir;
    // A new temporary directory per case keeps INI files apart. An empty path means no INI file is
    // read.
    const QString ini = c.ini.isEmpty() ? QString() : WriteIni(dir, c.ini);
    TApplicationParamList list(c.args, ini);
    EXPECT_EQ(list.NamedParam(c.name), c.expected) << c.title;
  }
}

// Blank and whitespace-only lines of the section are dropped and the others are trimmed.
// ArgumentCount is 2 here, the program name and "x", so index 2 is already beyond the arguments
// and gives an empty string even though INI entries follow.
TEST(ApplicationParams, EntriesAreArgumentsThenNonEmptySectionLines) {
  QTemporaryDir dir;
  const QString ini = WriteIni(dir, "[STARTPARAMS]\n\n  /A:1  \n\t\n/B:2\n");
  TApplicationParamList list({"prog", "x"}, ini);
  EXPECT_EQ(list.Entries(), QStringList({"prog", "x", "/A:1", "/B:2"}));
  EXPECT_EQ(list.ArgumentCount(), 2);
  EXPECT_EQ(list.Argument(1), "x");
  EXPECT_EQ(list.Argument(2), "");  // INI lines are no positional arguments
}

// Blanks around the number are ignored (" 238 " gives 238). A non-number, an empty value and a
// missing name all give -1.
TEST(ApplicationParams, NamedParamInt) {
  TApplicationParamList list({"prog", "/$FONTCHARSET: 238 ", "/$FONTQUALITY:x", "/N:"}, QString());
  EXPECT_EQ(list.NamedParamInt("$FONTCHARSET"), 238);
  EXPECT_EQ(list.NamedParamInt("$FONTQUALITY"), -1);
  EXPECT_EQ(list.NamedParamInt("N"), -1);
  EXPECT_EQ(list.NamedParamInt("MISSING"), -1);
}

// Every name passed to NamedParam is recorded after normalising. Leading blanks and a leading "/",
// "-" or "\" are dropped, ":" and "=" are removed ("a:b=c" gives "ABC") and the name is up-cased.
// The list is sorted and keeps each name once, so "user" and "/USER" give a single USER. TEMP
// appears because the constructor itself looks up /TEMP.
TEST(ApplicationParams, RequestedParamsNormalisedSortedWithoutDuplicates) {
  TApplicationParamList list({"prog"}, QString());
  list.NamedParam("user");
  list.NamedParam("/USER");
  list.NamedParam(" -$Font");
  list.NamedParam("a:b=c");
  list.NamedParam("\\Password");
  EXPECT_EQ(list.RequestedParams(), QStringList({"$FONT", "ABC", "PASSWORD", "TEMP", "USER"}));
}

// The last extension is replaced by ".INI", or ".INI" is appended when there is none. Once a file
// with a lower-case ".ini" exists, that name is returned instead.
TEST(ApplicationParams, IniPathFollowsTheProgramPath) {
  QTemporaryDir dir;
  const QString prog = dir.filePath("nachdruck");
  EXPECT_EQ(TApplicationParamList::IniPathFor(prog), prog + ".INI");
  EXPECT_EQ(TApplicationParamList::IniPathFor(dir.filePath("a.b.exe")), dir.filePath("a.b.INI"));
  QFile f(prog + ".ini");
  f.open(QIODevice::WriteOnly);
  f.close();
  EXPECT_EQ(TApplicationParamList::IniPathFor(prog), prog + ".ini");
}

// The constructor strips the quotes, expands %KESP_TEST_BASE%, creates the nested directory and
// points TEMP, TMP and TMPDIR at it. The old values are saved first because the environment is
// shared by the whole process.
TEST(ApplicationParams, TempInQuotesWithEnvironmentVariableIsExpandedCreatedAndSet) {
  QTemporaryDir dir;
  const QByteArray oldTemp = qgetenv("TEMP"), oldTmp = qgetenv("TMP"), oldTmpdir = qgetenv("TMPDIR");
  qputenv("KESP_TEST_BASE", QFile::encodeName(dir.path()));
  TApplicationParamList list({"prog", "/TEMP:\"%KESP_TEST_BASE%/neu/tief\""}, QString());
  const QString expected = dir.path() + "/neu/tief";
  EXPECT_TRUE(QDir(expected).exists());
  EXPECT_EQ(qEnvironmentVariable("TEMP"), expected);
  EXPECT_EQ(qEnvironmentVariable("TMP"), expected);
  EXPECT_EQ(qEnvironmentVariable("TMPDIR"), expected);
  qputenv("TEMP", oldTemp);
  qputenv("TMP", oldTmp);
  if (oldTmpdir.isEmpty()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", oldTmpdir);
  qunsetenv("KESP_TEST_BASE");
}

// Set variables are replaced, and an unknown %NAME% stays in the text as written.
TEST(ApplicationParams, ExpandEnvironmentKeepsUnknownNames) {
  qputenv("KESP_X", "wert");
  EXPECT_EQ(TApplicationParamList::ExpandEnvironment("a%KESP_X%b%KESP_UNKNOWN_Y%c"),
            "awertb%KESP_UNKNOWN_Y%c");
  qunsetenv("KESP_X");
}
