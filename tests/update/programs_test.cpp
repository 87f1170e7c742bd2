// The programs themselves: headless "nachdruck --update", nachlader, and the
// update window.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTreeWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/userio.h"
#include "tests/support/toolrun.h"
#include "tests/update/updatefixture.h"
#include "update/ui/httpupdate2frame.h"
#include "update/ui/nachdruckupdate.h"

namespace kesp {
namespace {

using test::ReadAll;
using test::WriteFile;

// kOld and kNew are the modification times of the installed and the released files; the updater
// must keep kNew on the files it installs.
const QDateTime kOld(QDate(2020, 1, 1), QTime(10, 0), Qt::UTC);
const QDateTime kNew(QDate(2024, 6, 1), QTime(12, 30, 15), Qt::UTC);

// XDG_CONFIG_HOME is pointed into the test folder, so the program writes its settings there and
// not into the user's configuration.
QProcessEnvironment IsolatedEnv(const QString& dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
  return env;
}

// Every run gets --update first; a crash or a timeout makes the exit code -1.
test::ToolRun Nachdruck(const QString& home, const QStringList& args) {
  QProcess p;
  p.setProcessEnvironment(IsolatedEnv(home));
  p.start(QStringLiteral(KESP_NACHDRUCK), QStringList{QStringLiteral("--update")} + args);
  p.waitForFinished(60000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
          p.readAllStandardError().toStdString()};
}

TEST(HeadlessUpdate, ListInstallAndExitCodes) {
  test::UpdateSite site;
  WriteFile(site.release + QStringLiteral("/a.txt"), "new a", kNew);
  WriteFile(site.release + QStringLiteral("/sub/b.txt"), "new b", kNew);
  WriteFile(site.base + QStringLiteral("/a.txt"), "old a", kOld);
  test::UpdateServer server(site.root);
  const QStringList common{QStringLiteral("--url"), server.Url(), QStringLiteral("--basis"), site.base,
                           QStringLiteral("--app"), QStringLiteral("testapp")};
  // --liste only prints a line for each file it would update, separated by tabs, and installs
  // nothing.
  auto list = Nachdruck(site.tmp.path(), common + QStringList{QStringLiteral("--liste")});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("Update\ta.txt"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Update\tsub/b.txt"), std::string::npos) << list.out;
  // The server uses plain http, so a "nicht geschützt" warning is expected on standard error.
  EXPECT_NE(list.err.find("nicht geschützt"), std::string::npos);  // plain http
  EXPECT_EQ(ReadAll(site.base + QStringLiteral("/a.txt")), "old a");  // listing changes nothing
  auto run = Nachdruck(site.tmp.path(), common);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadAll(site.base + QStringLiteral("/a.txt")), "new a");
  EXPECT_EQ(ReadAll(site.base + QStringLiteral("/sub/b.txt")), "new b");
  // Incomplete: a failing file is named.
  WriteFile(site.release + QStringLiteral("/c.txt"), "c", kNew);
  test::UpdateServer flaky(site.root, {QStringLiteral("--short"), QStringLiteral("c.txt:9")});
  auto bad = Nachdruck(site.tmp.path(), {QStringLiteral("--url"), flaky.Url(), QStringLiteral("--basis"), site.base,
                                         QStringLiteral("--app"), QStringLiteral("TESTAPP")});
  // Exit code 3 means the update ran but was incomplete, and the file that failed is named on
  // standard error.
  EXPECT_EQ(bad.code, 3);
  EXPECT_NE(bad.err.find("c.txt"), std::string::npos) << bad.err;
  // Bad options and no server.
  EXPECT_EQ(Nachdruck(site.tmp.path(), {QStringLiteral("--url")}).code, 2);
  EXPECT_EQ(Nachdruck(site.tmp.path(), {QStringLiteral("--url"), QStringLiteral("ftp://x/")}).code, 2);
  EXPECT_EQ(Nachdruck(site.tmp.path(), {QStringLiteral("--url"), server.Url(), QStringLiteral("--basis"),
                                        site.tmp.path() + QStringLiteral("/missing")}).code, 2);
  EXPECT_EQ(Nachdruck(site.tmp.path(), {QStringLiteral("--url"), server.Url(), QStringLiteral("--basis"), site.base,
                                        QStringLiteral("--app"), QStringLiteral("nosuchapp")}).code, 2);
}

// The open files of process pid that lie in folder.
QStringList OpenFilesIn(qint64 pid, const QString& folder) {
  QStringList out;
  // Each entry under /proc/<pid>/fd is a symlink to whatever that file descriptor refers to, so
  // this works only on Linux.
  const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
  // QDir::System is needed because descriptors for pipes and sockets are dangling symlinks, which
  // are not listed without it.
  for (const QString& fd : QDir(fdDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
    const QString target = QFile::symLinkTarget(fdDir + QLatin1Char('/') + fd);
    // The slash after the folder keeps a sibling such as "/base2" from matching "/base".
    if (target.startsWith(folder + QLatin1Char('/'))) out << target;
  }
  return out;
}

TEST(HeadlessUpdate, KilledMidDownloadLeavesTheOldFileAndNoTemporaryFile) {
  test::UpdateSite site;
  WriteFile(site.release + QStringLiteral("/program.bin"), test::Pattern(3000000, 4), kNew);
  WriteFile(site.base + QStringLiteral("/program.bin"), "old program", kOld);
  // The server stops sending after the given byte count, so the client is left waiting mid-file on
  // a 3000000-byte download.
  test::UpdateServer server(site.root, {QStringLiteral("--stall-after"), QStringLiteral("1000000")});
  QProcess client;
  client.setProcessEnvironment(IsolatedEnv(site.tmp.path()));
  client.start(QStringLiteral(KESP_NACHDRUCK),
               {QStringLiteral("--update"), QStringLiteral("--url"), server.Url(), QStringLiteral("--basis"), site.base,
                QStringLiteral("--app"), QStringLiteral("TESTAPP")});
  ASSERT_TRUE(client.waitForStarted(10000));
  // Wait until the server has stalled mid-body and the client holds its
  // temporary file in the program folder.
  const QString base = QFileInfo(site.base).canonicalFilePath();
  QElapsedTimer t;
  t.start();
  QByteArray said;
  QStringList open;
  while (t.elapsed() < 20000) {
    server.Process().waitForReadyRead(50);
    said += server.Process().readAllStandardOutput();
    open = OpenFilesIn(client.processId(), base);
    // The loop waits for both the server's stall notice and the client's open file inside the
    // program folder, because only then is it killed mid-download.
    if (said.contains("STALL program.bin") && !open.isEmpty()) break;
  }
  ASSERT_TRUE(said.contains("STALL")) << "server did not stall";
  ASSERT_FALSE(open.isEmpty()) << "client holds no file in the program folder";
  QThread::msleep(200);
  ::kill(pid_t(client.processId()), SIGKILL);
  client.waitForFinished(10000);
  EXPECT_EQ(ReadAll(site.base + QStringLiteral("/program.bin")), "old program");
  EXPECT_EQ(QDir(site.base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("program.bin")});
}

TEST(Nachlader, BusyFileParkedAndInstalledAfterTheProgramEnded) {
  test::UpdateSite site;
  WriteFile(site.release + QStringLiteral("/busy.bin"), "new busy", kNew);
  WriteFile(site.release + QStringLiteral("/free.txt"), "new free", kNew);
  WriteFile(site.base + QStringLiteral("/busy.bin"), "old busy", kOld);
  // "The program": holds a lock on busy.bin until its input closes.
  QProcess program;
  // flock holds the lock on busy.bin for as long as cat runs, and cat runs until its standard
  // input is closed.
  program.start(QStringLiteral("flock"), {site.base + QStringLiteral("/busy.bin"), QStringLiteral("cat")});
  ASSERT_TRUE(program.waitForStarted(10000));
  QThread::msleep(300);  // flock takes the lock before it runs cat
  test::UpdateServer server(site.root);
  CapturingUserIO io;
  ScopedUI ui(&io);
  auto e = site.Engine(server.Url());
  // Giving the engine the locking program's pid lets it wait for that process before installing.
  e->ProcessId = program.processId();
  // RunApp writes restarted.txt, which shows that the program was started again after the update.
  e->RunApp = QStringLiteral("/bin/sh \"-c\" \"echo restarted > ") + site.base + QStringLiteral("/restarted.txt\"");
  ASSERT_TRUE(e->Search());
  // busy.bin cannot be replaced now, so it is parked and handed over while free.txt is installed
  // right away.
  EXPECT_EQ(e->RunUpdate(), TUpdateEngine::Outcome::HandedOver);
  EXPECT_EQ(e->ParkedCount, 1);
  EXPECT_EQ(ReadAll(site.base + QStringLiteral("/free.txt")), "new free");
  EXPECT_EQ(ReadAll(site.base + QStringLiteral("/busy.bin")), "old busy");  // still in use
  const QString sec = e->RecordSection();
  EXPECT_EQ(site.settings->ReadString(sec, QStringLiteral("count"), QString()), QStringLiteral("1"));
  // The record stores the canonical destination of each parked file, numbered from 1, with a total
  // count.
  EXPECT_EQ(site.settings->ReadString(sec, QStringLiteral("1_Dest"), QString()),
            QFileInfo(site.base).canonicalFilePath() + QStringLiteral("/busy.bin"));
  // A second nachlader while the first waits does nothing.
  QThread::msleep(300);
  // A second nachlader for the same update id must see the first one and quit with code 0 without
  // touching busy.bin.
  auto second = test::RunTool(QStringLiteral(KESP_NACHLADER),
                              {QStringLiteral("doit"), e->UpdateId, QStringLiteral("--ini"), site.settings->FileName()},
                              10000);
  EXPECT_EQ(second.code, 0);
  EXPECT_NE(second.err.find("läuft bereits"), std::string::npos) << second.err;
  EXPECT_EQ(ReadAll(site.base + QStringLiteral("/busy.bin")), "old busy");
  // The program ends; nachlader moves the file and restarts it.
  program.closeWriteChannel();
  ASSERT_TRUE(program.waitForFinished(10000));
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 15000 && !QFileInfo::exists(site.base + QStringLiteral("/restarted.txt"))) QThread::msleep(50);
  EXPECT_EQ(ReadAll(site.base + QStringLiteral("/busy.bin")), "new busy");
  // The installed file keeps the release time kNew, not the time it was moved.
  EXPECT_EQ(QFileInfo(site.base + QStringLiteral("/busy.bin")).lastModified().toUTC(), kNew);
  EXPECT_EQ(ReadAll(site.base + QStringLiteral("/restarted.txt")), "restarted\n");
  const QByteArray log = ReadAll(site.tmp.path() + QStringLiteral("/update.log"));
  EXPECT_TRUE(log.contains("GEPARKT unter"));
  EXPECT_TRUE(log.contains("Nachlader"));
  t.restart();
  while (t.elapsed() < 5000 && !ReadAll(site.tmp.path() + QStringLiteral("/update.log")).contains("ENDE NACHLADER"))
    QThread::msleep(50);
  EXPECT_TRUE(ReadAll(site.tmp.path() + QStringLiteral("/update.log")).contains("ENDE NACHLADER okay"));
  // No parked file left behind.
  EXPECT_EQ(QDir(site.base).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(UpdateWindow, ListsTheDifferencesInGroups) {
  test::UpdateSite site;
  WriteFile(site.release + QStringLiteral("/a.txt"), "a", kNew);
  WriteFile(site.release + QStringLiteral("/lib/b.txt"), "b", kNew);
  test::UpdateServer server(site.root);
  CapturingUserIO io;
  ScopedUI ui(&io);
  TNachDruckUpdate w(*site.settings);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Update"));
  EXPECT_EQ(w.size(), QSize(800, 581));
  THttpUpdate2_Frame* f = w.Frame();
  EXPECT_EQ(f->ListView->headerItem()->text(4), QStringLiteral("Größe Server"));
  EXPECT_EQ(f->ListView->columnCount(), 8);
  f->Engine().BasePath = site.base;
  f->Engine().AppName = QStringLiteral("TESTAPP");
  f->EditUrl->setText(server.Url());
  // The warning is visible because the URL is plain http.
  EXPECT_TRUE(f->NotProtected->isVisibleTo(&w));
  f->Search(false);
  // Differences are grouped by folder: the top level under the app name and the lib subfolder as
  // "\lib".
  ASSERT_EQ(f->ListView->topLevelItemCount(), 2);
  EXPECT_EQ(f->ListView->topLevelItem(0)->text(0), QStringLiteral("TESTAPP"));
  EXPECT_EQ(f->ListView->topLevelItem(1)->text(0), QStringLiteral("\\lib"));
  // Two one-byte files add up to 0,0 MB, shown with the German decimal comma.
  EXPECT_EQ(f->Status2->text(), QStringLiteral("0,0 MB in 2 Dateien ausgewählt."));
  EXPECT_TRUE(f->ButtonUpdate->isVisibleTo(&w));
  // The address was saved on success.
  EXPECT_EQ(site.settings->ReadString(QStringLiteral("Update"), QStringLiteral("url"), QString()), server.Url());
}

}  // namespace
}  // namespace kesp
