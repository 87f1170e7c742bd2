// The programs themselves: a German usage for --help, a German message
// without a display, and a PDF export killed mid-way leaves the old file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/safewrite/tmpfs_fixture.h"
#include "tests/support/toolrun.h"

using namespace kesp::test;

namespace {

// Counts the entries in dir whose names start with ".~kesp", the hidden temporary files a writer
// makes beside its target. It returns 0 when the folder cannot be opened.
int HiddenTemporaryFiles(const std::string& dir) {
  int n = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name).rfind(".~kesp", 0) == 0) ++n;
    ::closedir(d);
  }
  return n;
}

// Runs a program with a changed environment.
ToolRun RunWith(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  // Waits up to 60 seconds. An exit that is not normal, such as a crash, is reported as code -1.
  p.waitForFinished(60000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
          p.readAllStandardError().toStdString()};
}

// Removes every variable through which Qt could find a display, so each program starts as it would
// on a machine without one.
QProcessEnvironment WithoutDisplay() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
  return env;
}

TEST(Programs, HelpIsAGermanUsageOnEveryProgram) {
  struct Case {
    const char* program;
    const char* expected;
  } cases[] = {
      {BWATOOL_PATH, "Aufruf: bwatool"},
      {DRUCKVIEWER_PATH, "Aufruf: druckviewer"},
      {NACHDRUCK_PATH, "Aufruf: nachdruck"},
      {NACHLADER_PATH, "Aufruf: nachlader"},
      {UPDATESERVER_PATH, "Aufruf: kesp-updateserver"},
      {WORKSTATION_PATH, "Aufruf: kesp-workstation"},
  };
  for (const Case& c : cases) {
    // Both the long and the short help option must exit with 0. They must print a German usage on
    // stdout and not Qt's English "Usage:".
    for (const char* option : {"--help", "-h"}) {
      // also without a display: the usage needs none
      const ToolRun r = RunWith(QString::fromUtf8(c.program), {QString::fromLatin1(option)}, WithoutDisplay());
      EXPECT_EQ(r.code, 0) << c.program << " " << option << "\n" << r.err;
      EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.program << " " << option << "\n" << r.out;
      EXPECT_EQ(r.out.find("Usage:"), std::string::npos) << r.out;
    }
  }
}

// Qt's parser knows only English: every program and mode says it in German.
TEST(Programs, WrongOptionsAreRefusedInGerman) {
  struct Case {
    const char* program;
    QStringList args;
    const char* expected;
    // Most programs exit with 2 on a wrong call. The --tabelle mode is the only case here that
    // expects 1.
    int code;  // the table tool's own code for a wrong call is 1
  } cases[] = {
      {NACHDRUCK_PATH, {"--batch", "--gibtsnicht"}, "unbekannte Option --gibtsnicht", 2},
      {NACHDRUCK_PATH, {"--batch", "--client"}, "Wert fehlt nach --client", 2},
      {NACHDRUCK_PATH, {"--tabelle", "--gibtsnicht"}, "unbekannte Option --gibtsnicht", 1},
      {NACHDRUCK_PATH, {"--update", "--gibtsnicht"}, "unbekannte Option --gibtsnicht", 2},
      {NACHDRUCK_PATH, {"--create-demo", "x", "--gibtsnicht"}, "unbekannte Option --gibtsnicht", 2},
      {NACHLADER_PATH, {"doit"}, "Aufruf: nachlader", 2},
      {UPDATESERVER_PATH, {"--gibtsnicht"}, "kesp-updateserver: unbekannte Option --gibtsnicht", 2},
      {UPDATESERVER_PATH, {"--port"}, "kesp-updateserver: Wert fehlt nach --port", 2},
      {WORKSTATION_PATH, {"--ohne-scanner=ja"}, "kesp-workstation: --ohne-scanner erwartet keinen Wert", 2},
  };
  for (const Case& c : cases) {
    const ToolRun r = RunWith(QString::fromUtf8(c.program), c.args, WithoutDisplay());
    const std::string what = std::string(c.program) + " " + c.args.join(' ').toStdString();
    EXPECT_EQ(r.code, c.code) << what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << what << "\n" << r.err;
    // None of the English messages from Qt's parser may reach stderr.
    for (const char* english : {"Unknown option", "Missing value", "Unexpected value"})
      EXPECT_EQ(r.err.find(english), std::string::npos) << what << "\n" << r.err;
  }
}

TEST(Programs, WindowProgramsWithoutADisplaySaySoInGerman) {
  struct Case {
    const char* program;
    const char* names;  // what the message points to instead
  } cases[] = {
      {NACHDRUCK_PATH, "--batch"},
      {DRUCKVIEWER_PATH, "bwatool"},
  };
  for (const Case& c : cases) {
    const ToolRun r = RunWith(QString::fromUtf8(c.program), {}, WithoutDisplay());
    // Exiting with 2 shows that the program checked for the display itself before Qt could abort
    // it.
    EXPECT_EQ(r.code, 2) << c.program << "\n" << r.err;  // not Qt's abort (134 / crash)
    EXPECT_NE(r.err.find("Keine grafische Oberfläche"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("could not connect to display"), std::string::npos) << r.err;
  }
}

class ExportKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    job = dir.path().toStdString() + "/gross.bwa";
    // Builds a 150-document demo job with bwatool, allowing up to 120 seconds.
    const ToolRun r = RunTool(QStringLiteral(BWATOOL_PATH),
                              {QStringLiteral("demo"), QStringLiteral("--documents"), QStringLiteral("150"),
                               QStringLiteral("-o"), QString::fromStdString(job)},
                              120000);
    ASSERT_EQ(r.code, 0) << r.err;
  }
  QTemporaryDir dir;
  std::string job;
};

TEST_F(ExportKillTest, APdfExportKilledMidWayLeavesThePreviousFileByteIdentical) {
  const std::string folder = dir.path().toStdString() + "/out";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string pdf = folder + "/auftrag.pdf";
  std::string old = "%PDF-1.4\n% the previous export\n";
  // The old file is about 100 KB, so any partial overwrite would change its bytes.
  old += std::string(100000, 'x');
  WriteAll(pdf, old);

  QProcess p;
  p.start(QStringLiteral(BWATOOL_PATH),
          {QStringLiteral("pdf"), QString::fromStdString(job), QStringLiteral("-o"), QString::fromStdString(pdf)});
  ASSERT_TRUE(p.waitForStarted(10000));
  // killed once the export writes its temporary file
  QElapsedTimer t;
  t.start();
  // Polls every 2 ms, for up to 60 seconds, until the export's hidden temporary file appears or
  // the process ends.
  while (HiddenTemporaryFiles(folder) == 0 && p.state() == QProcess::Running && t.elapsed() < 60000)
    QThread::msleep(2);
  // Checked before the kill: the export must still be running and its temporary file must exist.
  const bool midWay = p.state() == QProcess::Running && HiddenTemporaryFiles(folder) > 0;
  ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
  p.waitForFinished(10000);
  ASSERT_TRUE(midWay) << "the export ended before it could be killed";
  EXPECT_EQ(ReadAll(pdf), old);

  // and run to its end it replaces the file
  const ToolRun r = RunTool(QStringLiteral(BWATOOL_PATH),
                            {QStringLiteral("pdf"), QString::fromStdString(job), QStringLiteral("-o"),
                             QString::fromStdString(pdf)},
                            120000);
  // Run to its end, the export replaces the old file with a new PDF.
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadAll(pdf).rfind("%PDF", 0), 0u);
  EXPECT_NE(ReadAll(pdf), old);
}

// The kernel kills the writer in the middle of its write (SIGXFSZ: the
// child may write no more than 64 KB into any file).
TEST_F(ExportKillTest, ASaveKilledInTheMiddleOfItsWriteLeavesThePreviousFileByteIdentical) {
  // a job small enough to be read in memory (larger bodies are inflated
  // through a temporary file, which the limit would cut off first)
  const std::string small = dir.path().toStdString() + "/klein.bwa";
  const ToolRun made = RunTool(QStringLiteral(BWATOOL_PATH),
                               {QStringLiteral("demo"), QStringLiteral("--documents"), QStringLiteral("60"),
                                QStringLiteral("-o"), QString::fromStdString(small)},
                               120000);
  ASSERT_EQ(made.code, 0) << made.err;
  // The small job is over 100 KB, more than the 64 KB limit, so the write must be cut off.
  ASSERT_GT(ReadAll(small).size(), 100u * 1024);
  const std::string target = dir.path().toStdString() + "/kopie.bwa";
  std::string old = std::string("previous print file\n") + std::string(20000, 'p');
  WriteAll(target, old);
  QProcess p;
  // The modifier runs in the child before bwatool starts, so the file-size limit applies only to
  // bwatool.
  p.setChildProcessModifier([] {
    struct rlimit limit {64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  p.start(QStringLiteral(BWATOOL_PATH),
          {QStringLiteral("recompress"), QString::fromStdString(small), QString::fromStdString(target)});
  ASSERT_TRUE(p.waitForFinished(120000));
  // Writing past RLIMIT_FSIZE sends SIGXFSZ, which ends the process and counts as a crash exit.
  ASSERT_EQ(p.exitStatus(), QProcess::CrashExit) << "the save was not cut off: " << p.readAllStandardError().toStdString();
  EXPECT_EQ(ReadAll(target), old);
  // Exactly one temporary file is left behind, because the killed writer never removes it.
  EXPECT_EQ(HiddenTemporaryFiles(dir.path().toStdString()), 1);  // what a killed writer leaves
}

TEST_F(ExportKillTest, APdfExportOnAFullDiskGivesTheGermanMessageAndTheOldFile) {
  // This disk is too small to hold the PDF of the 150-document job.
  SmallDisk disk(96);
  KESP_NEED_SMALL_DISK(disk);
  const std::string pdf = disk.Path() + "/auftrag.pdf";
  const std::string old = "%PDF-1.4\n% the previous export\n";
  WriteAll(pdf, old);
  const ToolRun r = RunTool(QStringLiteral(BWATOOL_PATH),
                            {QStringLiteral("pdf"), QString::fromStdString(job), QStringLiteral("-o"),
                             QString::fromStdString(pdf)},
                            120000);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("nicht genug Speicherplatz"), std::string::npos) << r.err;
  EXPECT_EQ(ReadAll(pdf), old);
  // On a full disk, the program removes its own temporary file before it reports the error.
  EXPECT_EQ(HiddenTemporaryFiles(disk.Path()), 0);
}

}  // namespace
