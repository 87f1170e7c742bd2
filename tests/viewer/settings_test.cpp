/*
 * Tests how the print viewer loads, applies and stores its settings. Each test starts from cleared
 * settings and, where it needs them, writes stored values through TRegistrySettings and syncs
 * them. It then constructs TDruckControl, which reads the key into the process-wide
 * PrintModuleValues and DrawSettings, and checks those shared values or the viewer's own state.
 * Further tests cover the one-time copy of the old key, the writes made on a zoom choice and when
 * a viewer is destroyed, the options dialog with its delayed apply, and the print file directory.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QSplitter>
#include <QGroupBox>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>

#include "render/page/drawsettings.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/druckcontrol.h"
#include "viewer/joblists.h"
#include "viewer/optionsdialog.h"
#include "viewer/prndata.h"

using namespace kesp;
using namespace kesp::test;

namespace {

// Section that holds most print values; toolbar placement lives in the separate "Toolbars"
// section.
const QString kDruck = QStringLiteral("Druck");

// Opens a new accessor on the current key on every call, so each read sees what the viewer has
// written by then.
TRegistrySettings Reg() { return TRegistrySettings(QString::fromLatin1(kDruckOptionKey)); }

// The values under test are shared by the whole process, so each test must start from the same
// state whatever order the tests run in.
class SettingsTest : public ::testing::Test {
 protected:
  // Clears both keys, the marker of the old-key copy and the in-memory values.
  void SetUp() override { ClearPrintSettings(); }
};

// Before any viewer exists, the shared values hold in-memory defaults, which can differ from the
// defaults a viewer reads (RollSpeed 15 here against 30 below).
TEST_F(SettingsTest, InMemoryDefaultsBeforeAnyViewer) {
  const TPrintModuleValues& v = PrintModuleValues();
  EXPECT_EQ(v.RollSpeed, 15);
  EXPECT_DOUBLE_EQ(v.MoveSpeed, 3.0);
  EXPECT_FALSE(v.PageSmooth);
  EXPECT_EQ(v.TracePrinting, 0);
  EXPECT_EQ(v.PrinterReset, 0);
  const TDrawSettings& d = DrawSettings();
  EXPECT_EQ(d.wmLeft, 10);
  EXPECT_EQ(d.wmTop, 10);
  EXPECT_EQ(d.wmSize, 10);
  EXPECT_EQ(d.wmFontName, "Tahoma");
  EXPECT_FALSE(d.Raster2);
  EXPECT_FALSE(d.ShadSoftware);
  EXPECT_FALSE(d.PrintFontsBlack);
}

// On empty settings the viewer reads its own defaults: RollSpeed 30, RandBreite 11, and Preview 0,
// which selects list entry 0, the page-width fit mode.
TEST_F(SettingsTest, AViewerReadsTheRegistryDefaults) {
  TDruckControl viewer;
  const TPrintModuleValues& v = PrintModuleValues();
  EXPECT_EQ(v.RollSpeed, 30);  // not the in-memory 15
  EXPECT_DOUBLE_EQ(v.MoveSpeed, 3.0);
  EXPECT_TRUE(DrawSettings().Raster2);
  EXPECT_EQ(DrawSettings().ExtendedInfo.Rotation, 450);
  EXPECT_EQ(viewer.RandBreite(), 11);
  EXPECT_EQ(viewer.Zoom(), kZoomPageWidth);  // Preview 0: the first entry
  EXPECT_TRUE(viewer.PrnData().ActionShowReview->isChecked());
}

// The stored number goes unchanged into PrintModuleValues, while the job's mode is held to the
// last choice: 0 and 4 pass, and 9 becomes 6.
TEST_F(SettingsTest, StoredControlCodeChoiceIsTheJobsInserterMode) {
  for (int stored : {0, 4, 9}) {
    Reg().WriteInteger(kDruck, QStringLiteral("Steuercodes"), stored);
    TDruckControl viewer;
    EXPECT_EQ(PrintModuleValues().Steuercodes, stored);
    EXPECT_EQ(viewer.DruckJob().FormularDoPrintSteuerCodes, stored == 9 ? 6 : stored);  // beyond the choices: the last
  }
}

// Values are stored as text. MoveSpeed is kept in tenths, so "-25" gives -2.5. The non-numeric
// "zwei" falls back to 0. Preview 8 selects list entry 8, which is 100 percent. WatermarkLightness
// 120 is taken unclamped here.
TEST_F(SettingsTest, StoredValuesAndUnreadableOnes) {
  TRegistrySettings r = Reg();
  r.WriteString(kDruck, QStringLiteral("RollSpeed"), QStringLiteral("42"));
  r.WriteString(kDruck, QStringLiteral("MoveSpeed"), QStringLiteral("-25"));
  r.WriteString(kDruck, QStringLiteral("WatermarkLightness"), QStringLiteral("120"));
  r.WriteString(kDruck, QStringLiteral("PageSmooth"), QStringLiteral("1"));
  r.WriteString(kDruck, QStringLiteral("wmFontName"), QStringLiteral("Arial"));
  r.WriteString(kDruck, QStringLiteral("DruRand"), QStringLiteral("20"));
  r.WriteString(kDruck, QStringLiteral("TracePrinting"), QStringLiteral("zwei"));
  r.WriteString(kDruck, QStringLiteral("Preview"), QStringLiteral("8"));
  r.WriteString(kDruck, QStringLiteral("DruckShow"), QStringLiteral("0"));
  // Flushes the writes so that the viewer's own accessor sees them.
  r.Sync();
  TDruckControl viewer;
  EXPECT_EQ(PrintModuleValues().RollSpeed, 42);
  EXPECT_DOUBLE_EQ(PrintModuleValues().MoveSpeed, -2.5);
  EXPECT_TRUE(PrintModuleValues().PageSmooth);
  EXPECT_EQ(PrintModuleValues().TracePrinting, 0);  // not a number: the default
  EXPECT_EQ(DrawSettings().WatermarkLightness, 120);
  EXPECT_EQ(DrawSettings().wmFontName, "Arial");
  EXPECT_EQ(viewer.RandBreite(), 20);
  EXPECT_EQ(viewer.Zoom(), 100);
  EXPECT_FALSE(viewer.PrnData().ActionShowReview->isChecked());
}

// DruckAlign 9 lies past the choices and is held to 5. DruckSize sets the starting width of the
// thumbnail side panel.
TEST_F(SettingsTest, ThumbnailSettingsAreApplied) {
  TRegistrySettings r = Reg();
  r.WriteInteger(kDruck, QStringLiteral("DruckSize"), 180);
  r.WriteInteger(kDruck, QStringLiteral("DruckAlign"), 9);
  r.Sync();
  TDruckControl viewer;
  viewer.resize(1000, 700);
  viewer.show();
  // Lets the layout run, so that the splitter reports real sizes.
  QCoreApplication::processEvents();
  EXPECT_EQ(viewer.DruckJobList()->DruckAlign(), 5);  // beyond the choices: the last
  QSplitter* band = nullptr;  // page area | side panel
  // The last horizontal splitter found is taken as the band of page area and side panel.
  for (QSplitter* sp : viewer.findChildren<QSplitter*>())
    if (sp->orientation() == Qt::Horizontal) band = sp;
  ASSERT_NE(band, nullptr);
  // the side panel of the thumbnails starts DruckSize wide
  const QList<int> sizes = band->sizes();
  ASSERT_EQ(sizes.size(), 2);
  // Allows a few pixels of difference from the stored 180.
  EXPECT_NEAR(sizes[1], 180, 4);
}

// Each new viewer rereads the key and overwrites the shared values, so the first viewer's 42 is
// replaced by 7.
TEST_F(SettingsTest, TheLastViewerCreatedDeterminesTheSharedValues) {
  TRegistrySettings r = Reg();
  r.WriteInteger(kDruck, QStringLiteral("RollSpeed"), 42);
  r.Sync();
  TDruckControl first;
  EXPECT_EQ(PrintModuleValues().RollSpeed, 42);
  r.WriteInteger(kDruck, QStringLiteral("RollSpeed"), 7);
  r.Sync();
  TDruckControl second;
  EXPECT_EQ(PrintModuleValues().RollSpeed, 7);
}

// When the new key is empty, opening it copies the old key's "DruckOption" subtree with that
// prefix dropped, so "DruckOption/Druck" lands in "Druck". Sections outside the subtree, such as
// "Anderes", are not copied.
TEST_F(SettingsTest, OldSubtreeIsCopiedOnceWhenTheKeyIsMissing) {
  {
    TRegistrySettings old(QString::fromLatin1(kOldDruckOptionKey));
    old.WriteString(QStringLiteral("DruckOption/Druck"), QStringLiteral("RollSpeed"), QStringLiteral("55"));
    old.WriteString(QStringLiteral("DruckOption/Toolbars"), QStringLiteral("PrintToolBarLeft"), QStringLiteral("3"));
    old.WriteString(QStringLiteral("Anderes"), QStringLiteral("X"), QStringLiteral("1"));
    old.Sync();
  }
  // Opening the settings is what performs the copy.
  auto reg = OpenPrintSettings();
  EXPECT_EQ(reg->ReadInteger(kDruck, QStringLiteral("RollSpeed"), 0), 55);
  EXPECT_EQ(reg->ReadInteger(QStringLiteral("Toolbars"), QStringLiteral("PrintToolBarLeft"), 0), 3);
  EXPECT_FALSE(reg->ValueExists(QStringLiteral("Anderes"), QStringLiteral("X")));
  // not again in this process, even when the key is gone
  {
    // Clears the new key's ini file directly, so that the next open finds it empty again.
    QSettings s(Reg().FileName(), QSettings::IniFormat);
    s.clear();
  }
  EXPECT_FALSE(OpenPrintSettings()->ValueExists(kDruck, QStringLiteral("RollSpeed")));
}

// The new key already holds MoveSpeed, so the old RollSpeed is not copied over.
TEST_F(SettingsTest, AnExistingKeyIsNotOverwrittenByTheOldOne) {
  {
    TRegistrySettings old(QString::fromLatin1(kOldDruckOptionKey));
    old.WriteString(QStringLiteral("DruckOption/Druck"), QStringLiteral("RollSpeed"), QStringLiteral("55"));
    old.Sync();
    TRegistrySettings now = Reg();
    now.WriteString(kDruck, QStringLiteral("MoveSpeed"), QStringLiteral("40"));
    now.Sync();
  }
  auto reg = OpenPrintSettings();
  EXPECT_FALSE(reg->ValueExists(kDruck, QStringLiteral("RollSpeed")));
  EXPECT_EQ(reg->ReadInteger(kDruck, QStringLiteral("MoveSpeed"), 0), 40);
}

// Picking list entry 3 stores Preview 3. A typed zoom stores Preview -1 and keeps its text in
// PreviewL.
TEST_F(SettingsTest, ZoomChoiceIsWritten) {
  TDruckControl viewer;
  viewer.resize(800, 600);
  viewer.show();
  QComboBox* box = viewer.ZoomBox();
  box->setCurrentIndex(3);
  // QComboBox sends activated only on user interaction, so the test emits it by hand after setting
  // the index.
  emit box->activated(3);
  EXPECT_EQ(viewer.Zoom(), kZoomThreePages);
  EXPECT_EQ(Reg().ReadInteger(kDruck, QStringLiteral("Preview"), 99), 3);
  box->setEditText(QStringLiteral("130"));
  // Return in the edit field commits the typed text.
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(viewer.Zoom(), 130);
  EXPECT_EQ(Reg().ReadInteger(kDruck, QStringLiteral("Preview"), 99), -1);
  EXPECT_EQ(Reg().ReadString(kDruck, QStringLiteral("PreviewL"), QString()), QStringLiteral("130"));
  // a text without digits changes nothing
  box->setEditText(QStringLiteral("viel"));
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(viewer.Zoom(), 130);
  // a typed 7 passes the 5..500 clamp and becomes 10
  box->setEditText(QStringLiteral("7"));
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(viewer.Zoom(), 10);
}

// A viewer writes DruckShow and the toolbar parent when it is destroyed; with dvo_canNoPreview
// set, DruckShow is not written.
TEST_F(SettingsTest, ViewerWritesPanelAndToolbarSettingsWhenItGoes) {
  {
    TDruckControl viewer;
    // The review action starts checked, so trigger turns it off.
    viewer.PrnData().ActionShowReview->trigger();  // off
  }
  EXPECT_EQ(Reg().ReadString(kDruck, QStringLiteral("DruckShow"), QString()), QStringLiteral("0"));
  EXPECT_EQ(Reg().ReadString(QStringLiteral("Toolbars"), QStringLiteral("PrintToolBarParent"), QString()),
            QStringLiteral("ControlBar2"));
  // Removed so that the second viewer's skipped write can be seen as a missing value.
  Reg().DeleteKey(kDruck, QStringLiteral("DruckShow"));
  {
    TDruckControl viewer;
    viewer.SetDruckViewerOptions({dvo_canNoPreview});
  }
  EXPECT_FALSE(Reg().ValueExists(kDruck, QStringLiteral("DruckShow")));
}

// A stored parent named "Label1" is not taken as the toolbar's parent, so its stored left offset
// of 40 is not applied and kespLeft stays 0.
TEST_F(SettingsTest, ToolbarParentThatIsNoWindowControlIsIgnored) {
  TRegistrySettings r = Reg();
  r.WriteString(QStringLiteral("Toolbars"), QStringLiteral("PrintToolBarParent"), QStringLiteral("Label1"));
  r.WriteString(QStringLiteral("Toolbars"), QStringLiteral("PrintToolBarLeft"), QStringLiteral("40"));
  r.Sync();
  TDruckControl viewer;
  EXPECT_EQ(viewer.ToolBar()->property("kespLeft").toInt(), 0);
}

// The dialog shows the stored lightness of 120 held to its bar's maximum of 80. On accept it
// applies every control to the shared values and writes them. MoveBar 25 together with CB_Invert
// gives -2.5, stored as "-25". WMRB enables Panel2, and RadioButton2 disables GroupBox1.
TEST_F(SettingsTest, OptionsDialogAppliesAndWrites) {
  TRegistrySettings r = Reg();
  r.WriteString(kDruck, QStringLiteral("WatermarkLightness"), QStringLiteral("120"));
  r.Sync();
  TDruckControl viewer;
  TDruckOptionen dlg(&viewer);
  EXPECT_EQ(dlg.WMBar->value(), 80);  // the bar's maximum
  EXPECT_EQ(dlg.RollSpeedBar->value(), 30);
  dlg.MoveBar->setValue(25);
  dlg.CB_Invert->setChecked(true);
  dlg.RollSpeedBar->setValue(12);
  dlg.RandBar->setValue(16);
  dlg.WMRB->setChecked(true);
  EXPECT_TRUE(dlg.Panel2->isEnabled());
  dlg.RadioButton2->setChecked(true);
  EXPECT_FALSE(dlg.GroupBox1->isEnabled());
  // Takes the accept path without clicking a button.
  dlg.done(QDialog::Accepted);
  EXPECT_DOUBLE_EQ(PrintModuleValues().MoveSpeed, -2.5);
  EXPECT_EQ(PrintModuleValues().RollSpeed, 12);
  EXPECT_EQ(viewer.RandBreite(), 16);
  EXPECT_TRUE(DrawSettings().ShadSoftware);
  EXPECT_EQ(DrawSettings().wmSimple, 1);
  EXPECT_EQ(r.ReadString(kDruck, QStringLiteral("MoveSpeed"), QString()), QStringLiteral("-25"));
  EXPECT_EQ(r.ReadString(kDruck, QStringLiteral("WatermarkLightness"), QString()), QStringLiteral("80"));
  EXPECT_EQ(r.ReadString(kDruck, QStringLiteral("DruRand"), QString()), QStringLiteral("16"));
  EXPECT_EQ(r.ReadString(kDruck, QStringLiteral("ShadSoftware"), QString()), QStringLiteral("1"));
}

// A bar change starts a 400 ms timer and is applied only when the timer fires; WaitUntil runs the
// event loop for up to 3 s until the value arrives.
TEST_F(SettingsTest, OptionsTakeEffectAfterTheTimer) {
  TDruckControl viewer;
  TDruckOptionen dlg(&viewer);
  dlg.RollSpeedBar->setValue(9);
  EXPECT_NE(PrintModuleValues().RollSpeed, 9);
  EXPECT_TRUE(dlg._UpdateTimer.isActive());
  EXPECT_EQ(dlg._UpdateTimer.interval(), 400);
  ASSERT_TRUE(WaitUntil([] { return PrintModuleValues().RollSpeed == 9; }, 3000));
}

// DialogStartDir returns the stored directory only while it exists. An open dialog that returns
// nothing leaves the stored path unchanged.
TEST_F(SettingsTest, PrintFileDirectory) {
  TDruckControl viewer;
  QTemporaryDir dir;
  viewer.PrnData().SetPrintSaveDir(dir.path());
  EXPECT_EQ(ReadPrintSaveDir(), dir.path());
  EXPECT_EQ(viewer.PrnData().DialogStartDir(), dir.path());
  // a directory that is gone gives no start directory and is not replaced
  const QString gone = dir.path() + QStringLiteral("/weg");
  Reg().WriteString(kDruck, QStringLiteral("Dir"), gone);
  EXPECT_EQ(viewer.PrnData().DialogStartDir(), QString());
  viewer.PrnData().SetPrintSaveDir(gone);
  EXPECT_EQ(ReadPrintSaveDir(), gone);
  QString asked = QStringLiteral("unset");
  // Replaces the file dialog so that none opens, and records the start directory it is given.
  viewer.PrnData().OpenFileDialog = [&](const QString& start) {
    asked = start;
    return QString();
  };
  viewer.PrnData().OpenPrintFile();
  EXPECT_EQ(asked, QString());
  EXPECT_EQ(ReadPrintSaveDir(), gone);
}

}  // namespace
