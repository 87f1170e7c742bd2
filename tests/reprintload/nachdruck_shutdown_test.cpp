// The reprint window ended from outside while it loads documents: SIGTERM,
// SIGINT and SIGHUP (a dropped remote session), offscreen and on an X
// server (Xvfb), and the X server going away. Every time the program ends
// by itself with its exit code, leaves no temporary or parked file behind
// and no process.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <memory>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include "tests/support/toolrun.h"

namespace {

class NachdruckShutdown : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo = new QTemporaryDir;
    const kesp::test::ToolRun made = kesp::test::RunTool(
        NACHDRUCK_PATH, {"--create-demo", demo->filePath("demo"), "--documents", "250"}, 600000);
    ASSERT_EQ(made.code, 0) << made.err;
    master = demo->filePath("demo/mandanten.gdb");
  }
  static void TearDownTestSuite() {
    delete demo;
    demo = nullptr;
  }

  // An X server of its own on a free display; false when none starts.
  bool StartXvfb() {
    for (int n = 90 + getpid() % 400, tries = 0; tries < 20; ++n, ++tries) {
      const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
      if (QFileInfo::exists(socket) || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) continue;
      xvfb = std::make_unique<QProcess>();
      xvfb->start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), "-nolisten", "tcp", "-screen", "0",
                                            "1280x1024x24"});
      if (!xvfb->waitForStarted(10000)) return false;
      QElapsedTimer t;
      t.start();
      while (!QFileInfo::exists(socket) && t.elapsed() < 20000 && xvfb->state() == QProcess::Running)
        QThread::msleep(20);
      if (QFileInfo::exists(socket) && xvfb->state() == QProcess::Running) {
        display = QStringLiteral(":%1").arg(n);
        return true;
      }
      xvfb->kill();
      xvfb->waitForFinished(5000);
    }
    return false;
  }
  void TearDown() override {
    if (xvfb && xvfb->state() != QProcess::NotRunning) {
      xvfb->terminate();
      if (!xvfb->waitForFinished(5000)) xvfb->kill();
      xvfb->waitForFinished(5000);
    }
  }

  static QStringList TempFilesIn(const QString& dir) {
    return QDir(dir).entryList({"kesp_*"}, QDir::Files);
  }

  struct Outcome {
    bool interruptedLoading = false;  // the parked job was there when it was interrupted
    bool ended = false;
    int code = -1;
    QStringList leftOver;
    bool processGone = false;
    std::string err;
  };

  // Starts the window on the demo with the whole period selected, so that
  // it loads right away (parking every 50 documents), waits for the first
  // parked file and then interrupts it.
  Outcome RunAndInterrupt(const QString& platform, const std::function<void(qint64 pid)>& interrupt) {
    QTemporaryDir tmp, config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp.path());
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("QT_QPA_PLATFORM", platform);
    if (platform == "xcb") env.insert("DISPLAY", display);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(NACHDRUCK_PATH, {"--open", "--master", master, "--client", "1", "--date-kind", "document", "--from",
                             "2000-01-01", "--to", "2100-12-31", "--order", "1", "/PASSWORD:pelic", "/PARKMB:0"});
    Outcome o;
    if (!p.waitForStarted(20000)) return o;
    const qint64 pid = p.processId();
    QElapsedTimer t;
    t.start();
    while (p.state() == QProcess::Running && t.elapsed() < 120000 &&
           QDir(tmp.path()).entryList({"kesp_*.bwa"}, QDir::Files).isEmpty())
      QThread::msleep(5);
    o.interruptedLoading = p.state() == QProcess::Running && !TempFilesIn(tmp.path()).isEmpty();
    interrupt(pid);
    o.ended = p.waitForFinished(60000);
    if (!o.ended) {
      p.kill();
      p.waitForFinished(10000);
    }
    o.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.err = p.readAllStandardError().toStdString();
    o.leftOver = TempFilesIn(tmp.path());
    o.processGone = ::kill(static_cast<pid_t>(pid), 0) != 0;
    return o;
  }

  static QTemporaryDir* demo;
  static QString master;
  std::unique_ptr<QProcess> xvfb;
  QString display;
};

QTemporaryDir* NachdruckShutdown::demo = nullptr;
QString NachdruckShutdown::master;

TEST_F(NachdruckShutdown, EachSignalDuringALoadEndsTheProgramCleanly) {
  ASSERT_TRUE(StartXvfb()) << "Xvfb does not start";
  for (const char* platform : {"offscreen", "xcb"}) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(platform) + " signal " + std::to_string(sig));
      const Outcome o = RunAndInterrupt(platform, [sig](qint64 pid) { ::kill(static_cast<pid_t>(pid), sig); });
      EXPECT_TRUE(o.interruptedLoading);
      ASSERT_TRUE(o.ended) << "still running 60 s after the signal\n" << o.err;
      EXPECT_EQ(o.code, 128 + sig) << o.err;
      EXPECT_TRUE(o.leftOver.isEmpty()) << o.leftOver.join(' ').toStdString();
      EXPECT_TRUE(o.processGone);
    }
  }
}

TEST_F(NachdruckShutdown, ALostDisplayDuringALoadEndsTheProgramCleanly) {
  ASSERT_TRUE(StartXvfb()) << "Xvfb does not start";
  const Outcome o = RunAndInterrupt("xcb", [this](qint64) {
    xvfb->kill();
    xvfb->waitForFinished(10000);
  });
  EXPECT_TRUE(o.interruptedLoading);
  ASSERT_TRUE(o.ended) << "still running 60 s after the display went away\n" << o.err;
  EXPECT_EQ(o.code, 1) << o.err;
  EXPECT_TRUE(o.leftOver.isEmpty()) << o.leftOver.join(' ').toStdString();
  EXPECT_TRUE(o.processGone);
}

}  // namespace
