// The viewer's workstation commands with the bridge started as the programs
// start it, against the real kesp-workstation program.
#include <gtest/gtest.h>

#include <QAction>
#include <QProcess>
#include <optional>

#include "apps/common/gui/kespstartup_gui.h"
#include "common/appparams.h"
#include "tests/termserv/workstation_process.h"
#include "tests/viewer/viewer_test_support.h"
#include "termserv/viewerbridge.h"
#include "viewer/prndata.h"

namespace kesp {
namespace {

TEST(WorkstationCommands, StartParametersChooseSessionAndSocket) {
  // Init takes the start parameters and ApplyTerminalServerParams reads /REMOTESESSION and
  // /TSSOCKET from them into the global session settings.
  TApplicationParamList::Init({QStringLiteral("prog"), QStringLiteral("/REMOTESESSION:1"),
                               QStringLiteral("/TSSOCKET:/tmp/kesp-test.sock")},
                              QString());
  ApplyTerminalServerParams();
  EXPECT_TRUE(IsRemoteSession());
  EXPECT_EQ(WorkstationSocket(), "/tmp/kesp-test.sock");
  // The second parameter list has no /TSSOCKET, and only the session flag is checked; the socket
  // is cleared by hand below.
  TApplicationParamList::Init({QStringLiteral("prog"), QStringLiteral("/REMOTESESSION:0")}, QString());
  ApplyTerminalServerParams();
  EXPECT_FALSE(IsRemoteSession());
  SetWorkstationSocket({});
}

TEST(WorkstationCommands, OpenAndSaveTheJobOnTheWorkstation) {
  test::WorkstationProcess ws;
  ASSERT_TRUE(ws.Ready());
  // The workstation's real socket is passed the same way the programs receive it on their command
  // line.
  TApplicationParamList::Init({QStringLiteral("prog"), QStringLiteral("/REMOTESESSION:1"),
                               QStringLiteral("/TSSOCKET:") + ws.socket},
                              QString());
  // the bridge as the programs start it, taken away with the start-up object
  std::optional<TKespStartup> startup;
  {
    // startup is an optional so that it can be destroyed at a chosen point below, which has to
    // remove the bridge again.
    TKespStartupOptions parts;
    parts.workstationBridge = WorkstationBridgeStep();
    startup.emplace(std::move(parts));
  }
  ASSERT_TRUE(BridgeAvailable());
  // Starting up registers the bridge with the viewer class, which the workstation actions depend
  // on.
  ASSERT_TRUE(TCustomDruckControl::HasWorkstationBridge());

  test::ClearPrintSettings();
  TDruckControl viewer;
  // The documents added here must come back as 3 in Count() and 2 in AnzahlDokumente() once the
  // job is loaded from the workstation copy.
  test::AddDocuments(viewer.DruckJob(), {2, 1});
  // CheckEnabled updates the actions' visibility and enabled state before the test reads them.
  viewer.PrnData().CheckEnabled();
  ASSERT_TRUE(IsRemoteSession());
  QAction* open = viewer.PrnData().ActionTCOpenClient;
  QAction* save = viewer.PrnData().ActionTCSaveToFile;
  EXPECT_TRUE(open->isVisible());
  EXPECT_TRUE(open->isEnabled());
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(open->text(), QStringLiteral("Öffne auf Workstation"));
  EXPECT_EQ(save->text(), QStringLiteral("Speichern auf Workstation..."));

  // Open sends the job to the workstation, and the opener must receive a .bwa file.
  open->trigger();
  ASSERT_TRUE(test::WaitFor([&] { return ws.Opened().size() == 1; }));
  const QString opened = ws.Opened().front();
  EXPECT_TRUE(opened.endsWith(QStringLiteral(".bwa")));
  TDruckJob back;
  // The opened file is loaded back to prove that the transferred job is complete.
  ASSERT_TRUE(back.LoadFromFile(opened.toStdString()));
  EXPECT_EQ(back.Count(), 3);
  EXPECT_EQ(back.AnzahlDokumente(), 2);

  save->trigger();
  ASSERT_TRUE(test::WaitFor([&] {
    return QDir(ws.download).entryList({QStringLiteral("Datei-*.bwa")}, QDir::Files).size() == 1;
  }));
  // Save only stores a Datei-*.bwa file, so the opener list must still hold just the one entry
  // from Open.
  EXPECT_EQ(ws.Opened().size(), 1);  // saved only
  startup.reset();
  // Once the start-up object is gone, the bridge is no longer registered.
  EXPECT_FALSE(TCustomDruckControl::HasWorkstationBridge());
  SetWorkstationSocket({});
  SetRemoteSession(false);
}

// The viewer program exchanges the versions with the add-on when it starts
// in a remote session.
TEST(WorkstationCommands, DruckviewerAnnouncesItselfAtStart) {
  test::WorkstationProcess ws;
  ASSERT_TRUE(ws.Ready());
  QTemporaryDir d;
  const QString job = d.filePath(QStringLiteral("job.bwa"));
  {
    TDruckJob j;
    test::AddDocuments(j, {1});
    TFileStream out(job.toStdString(), TFileMode::Create);
    j.SaveToStream(out);
  }
  QProcess viewer;
  // The viewer runs as a separate process with the workstation's socket and writes a screenshot of
  // the job, which shows that it started and rendered.
  viewer.start(QStringLiteral(KESP_BINARY_DIR "/apps/druckviewer/druckviewer"),
               {QStringLiteral("/REMOTESESSION:1"), QStringLiteral("/TSSOCKET:") + ws.socket,
                QStringLiteral("--screenshot"), d.filePath(QStringLiteral("shot.png")), job});
  ASSERT_TRUE(viewer.waitForFinished(60000));
  // If the viewer exits with an error, its standard error output is shown with the failure.
  EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
  EXPECT_TRUE(QFileInfo::exists(d.filePath(QStringLiteral("shot.png"))));
  // The log is the workstation's standard error; the version request from the viewer appears there
  // shortly after the viewer exits.
  ASSERT_TRUE(test::WaitFor([&] { return ws.Log().contains(QStringLiteral("KESPTERM$VERSION")); }));
  EXPECT_TRUE(ws.Log().contains(QStringLiteral("Anfrage VERSION")));
}

}  // namespace
}  // namespace kesp
