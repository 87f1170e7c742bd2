// The start-up object of the programs: its parts come in one order, go in
// the reverse order, and a failing part leaves nothing behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <stdexcept>

#include "apps/common/gui/kespstartup_gui.h"
#include "common/errors.h"
#include "common/userio.h"
#include "viewer/dialoguserio.h"
#include "viewer/druckcontrol.h"

namespace kesp {
namespace {

// Gives every test in this program one QApplication, with its configuration folder redirected to a
// temporary directory.
class StartupEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Set before the application object exists, so anything that reads the configuration location
    // sees the temporary folder.
    qputenv("XDG_CONFIG_HOME", fConfig.path().toLocal8Bit());
    // Static because QApplication keeps referring to argc and argv for its whole lifetime.
    static int argc = 1;
    static char name[] = "test_startup";
    static char* argv[] = {name, nullptr};
    fApp = std::make_unique<QApplication>(argc, argv);
  }
  // Destroys the application before the environment object, and with it the temporary folder, goes
  // away.
  void TearDown() override { fApp.reset(); }

 private:
  QTemporaryDir fConfig;
  std::unique_ptr<QApplication> fApp;
};
// Google Test takes ownership of the environment and calls SetUp before the first test runs.
[[maybe_unused]] ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new StartupEnvironment);

// A part that writes what happens to it into a log.
TStartupStep Logged(std::vector<std::string>& log, const std::string& name, bool failInstall = false) {
  // The install step throws before logging, so a failing part never shows "+name". log is captured
  // by reference and must outlive the returned step.
  return {[&log, name, failInstall] {
            if (failInstall) throw EKespError(name + " geht nicht");
            log.push_back("+" + name);
          },
          [&log, name] { log.push_back("-" + name); }};
}

TEST(Startup, PartsComeInTheirOrderAndGoInReverse) {
  std::vector<std::string> log;
  CapturingUserIO before;
  ScopedUI scope(&before);
  {
    TKespStartupOptions o;
    // handed in out of order on purpose: the object keeps its own order
    o.workstationBridge = Logged(log, "bridge");
    o.printDialog = Logged(log, "printdialog");
    o.dialogMessages = Logged(log, "messages");
    o.messages = TStartupMessages::Dialog;
    o.renderHooks = true;
    TKespStartup startup(std::move(o));
    EXPECT_EQ(TKespStartup::Current(), &startup);
    // "render" leads the installed list though no step was given for it. The three logged parts
    // install as messages, printdialog, bridge, whatever order the options were filled in.
    EXPECT_EQ(startup.Installed(), (std::vector<std::string>{"render", "messages", "printdialog", "bridge"}));
    EXPECT_EQ(log, (std::vector<std::string>{"+messages", "+printdialog", "+bridge"}));
  }
  // Leaving the scope removes the parts in reverse order, clears Current, and restores the user-IO
  // object that was in place before.
  EXPECT_EQ(log, (std::vector<std::string>{"+messages", "+printdialog", "+bridge", "-bridge", "-printdialog",
                                           "-messages"}));
  EXPECT_EQ(TKespStartup::Current(), nullptr);
  EXPECT_EQ(&UI(), &before);
}

TEST(Startup, AFailingPartLeavesNothingInstalled) {
  std::vector<std::string> log;
  TKespStartupOptions o;
  o.messages = TStartupMessages::Dialog;
  o.dialogMessages = Logged(log, "messages");
  o.printDialog = Logged(log, "printdialog");
  o.workstationBridge = Logged(log, "bridge", true);
  try {
    TKespStartup startup(std::move(o));
    ADD_FAILURE() << "no error";
  } catch (const EKespError& e) {
    EXPECT_STREQ(e.what(), "bridge geht nicht");
  }
  // The bridge fails third, so the two parts already installed are removed in reverse order before
  // the error leaves the constructor.
  EXPECT_EQ(log, (std::vector<std::string>{"+messages", "+printdialog", "-printdialog", "-messages"}));
  EXPECT_EQ(TKespStartup::Current(), nullptr);
}

TEST(Startup, ANestedObjectAddsOnlyWhatTheOuterOneLacks) {
  std::vector<std::string> log;
  TKespStartupOptions outerParts;
  outerParts.printDialog = Logged(log, "printdialog");
  TKespStartup outer(std::move(outerParts));
  {
    TKespStartupOptions innerParts;
    innerParts.printDialog = Logged(log, "printdialog");
    innerParts.workstationBridge = Logged(log, "bridge");
    TKespStartup inner(std::move(innerParts));
    EXPECT_EQ(TKespStartup::Current(), &inner);
    // The outer object already holds printdialog, so the inner one installs only bridge, and the
    // log shows a single "+printdialog".
    EXPECT_EQ(inner.Installed(), std::vector<std::string>{"bridge"});
    EXPECT_TRUE(TKespStartup::IsInstalled("printdialog"));
  }
  // the inner object took away only its own part
  EXPECT_EQ(log, (std::vector<std::string>{"+printdialog", "+bridge", "-bridge"}));
  // The outer object becomes Current again; its own printdialog stays installed until the test
  // ends.
  EXPECT_EQ(TKespStartup::Current(), &outer);
  EXPECT_FALSE(TKespStartup::IsInstalled("bridge"));
}

TEST(Startup, MessageBoxesNeedTheWindowPart) {
  TKespStartupOptions o;
  o.messages = TStartupMessages::Dialog;
  // Dialog messages with no dialogMessages step fail in the constructor and leave no current
  // object.
  EXPECT_THROW(TKespStartup startup(std::move(o)), EKespError);
  EXPECT_EQ(TKespStartup::Current(), nullptr);
}

TEST(Startup, TerminalMessagesLastAsLongAsTheObject) {
  CapturingUserIO before;
  ScopedUI scope(&before);
  {
    TKespStartupOptions o;
    o.messages = TStartupMessages::Terminal;
    TKespStartup startup(std::move(o));
    // Terminal mode puts a StderrUserIO in place for as long as the object lives.
    EXPECT_NE(dynamic_cast<StderrUserIO*>(&UI()), nullptr);
  }
  EXPECT_EQ(&UI(), &before);
}

TEST(Startup, TheWindowProgramGetsBoxesAndThePrintDialog) {
  CapturingUserIO before;
  ScopedUI scope(&before);
  {
    // GuiProgram builds the options of the window program, here with the print dialog switched on.
    TKespStartup startup(GuiProgram({.printDialog = true}));
    EXPECT_NE(dynamic_cast<TDialogUserIO*>(&UI()), nullptr);
    TDruckControl viewer;
    // A viewer made while the object lives finds a print runner; one made after the object is gone
    // does not.
    EXPECT_TRUE(viewer.HasPrintRunner());
  }
  EXPECT_EQ(&UI(), &before);
  TDruckControl viewer;
  EXPECT_FALSE(viewer.HasPrintRunner());  // taken away with the object
}

}  // namespace
}  // namespace kesp
