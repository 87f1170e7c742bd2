// The grid commands: columns as the grid shows them, the clipboard, the
// spreadsheet file with its questions, the dialog "Export nach...", the
// workstation commands, "Öffne in Excel" through the desktop's MIME
// database, and the print preview with its options.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QCheckBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "common/session.h"
#include "common/settings.h"
#include "common/userio.h"
#include "tables/ui/exportdialog.h"
#include "tables/ui/gridpreview.h"
#include "tables/ui/gridsave.h"
#include "testmodel.h"
#include "tests/support/widgetapp.h"
#include "viewer/druckcontrol.h"

namespace kesp {
namespace {

// The fixture puts MixedTable into a view with Bemerkung hidden and Anzahl moved to the front, so
// tests can tell grid order from model order. CapturingUserIO, installed through ScopedUI, records
// each message and takes answers from io.answers. io is declared before scoped, so it exists when
// scoped starts and outlives it.
class GridSave : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureWidgetApp();
    model = test::MixedTable();
    view = std::make_unique<QTableView>();
    view->setModel(model.get());
    view->hideColumn(5);                          // Bemerkung
    view->horizontalHeader()->moveSection(1, 0);  // Anzahl first
    save = new TDBGridSave(view.get());
  }
  std::unique_ptr<TTableModel> model;
  std::unique_ptr<QTableView> view;
  TDBGridSave* save = nullptr;
  CapturingUserIO io;
  ScopedUI scoped{&io};
  QTemporaryDir dir;
};

// Columns() lists the six visible columns in visual order, Anzahl (model column 1) first. The
// clipboard text follows that order and leaves out Bemerkung. Exactly one info message is
// expected, and the view must be enabled again afterwards.
TEST_F(GridSave, ColumnsAndClipboardFollowTheGrid) {
  const TGridColumns cols = save->Columns();
  ASSERT_EQ(cols.columns.size(), 6u);
  EXPECT_EQ(cols.columns[0].column, 1);
  EXPECT_EQ(cols.columns[1].column, 0);
  save->CopyDataClipboard(true);
  const QString text = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Anzahl\tName\tBetrag\tDatum\tZeit\tErfasst\n42\tMüller & Söhne\t1.234,50\t")))
      << text.toStdString();
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].text, "Daten wurden in die Zwischenablage kopiert");
  EXPECT_TRUE(view->isEnabled());
}

TEST_F(GridSave, ActionsCaptionsAndWorkstationVisibility) {
  TDBSaveGrid_Data& d = save->Data();
  EXPECT_EQ(d.ActionCopy->text(), QStringLiteral("Kopieren"));
  EXPECT_EQ(d.ActionExcelApp->text(), QString::fromUtf8("Öffne in Excel"));
  EXPECT_EQ(d.ActionExcelFile->text(), QStringLiteral("Exportiere zu Excel-Datei"));
  EXPECT_EQ(d.ActionExport->text(), QStringLiteral("Exportiere in Datei..."));
  EXPECT_EQ(d.ActionPrint->text(), QStringLiteral("Tabelle drucken..."));
  EXPECT_EQ(d.ActionTCExcelApp->text(), QString::fromUtf8("Öffne in Excel Workstation"));
  EXPECT_EQ(d.ActionTCExcelFile->text(), QStringLiteral("Excel-Datei Workstation"));
  EXPECT_EQ(view->contextMenuPolicy(), Qt::CustomContextMenu);

  // The workstation actions depend on shared static state. Without a remote session they are
  // hidden. With a remote session but no bridge they are visible but disabled. Once a bridge is
  // set whose second callable returns true, they are enabled.
  SetRemoteSession(false);
  TDBGridSave::SetWorkstationBridge({}, {});
  d.UpdateActions();
  EXPECT_FALSE(d.ActionTCExcelApp->isVisible());
  EXPECT_FALSE(d.ActionTCExcelFile->isVisible());
  SetRemoteSession(true);
  d.UpdateActions();
  EXPECT_TRUE(d.ActionTCExcelApp->isVisible());
  EXPECT_FALSE(d.ActionTCExcelApp->isEnabled());
  std::vector<std::pair<QString, int>> sent;
  QByteArray lastData;
  TDBGridSave::SetWorkstationBridge([&](const QByteArray& data, const QString& name, int exec) {
    sent.emplace_back(name, exec);
    lastData = data;
  }, [] { return true; });
  d.UpdateActions();
  EXPECT_TRUE(d.ActionTCExcelApp->isEnabled());
  // Each trigger calls the bridge's first callable with bytes, a name and a number. The clipboard
  // command sends "%TEMP%.clp" with 5; the file command sends "*.xls" with 3.
  d.ActionTCExcelApp->trigger();
  d.ActionTCExcelFile->trigger();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], std::make_pair(QStringLiteral("%TEMP%.clp"), 5));
  EXPECT_EQ(sent[1], std::make_pair(QStringLiteral("*.xls"), 3));
  // lastData comes from the file command, triggered last. It starts with the same four bytes as
  // the spreadsheet file in the desktop test below.
  EXPECT_TRUE(lastData.startsWith(QByteArray("\x09\x08\x06\x00", 4)));
  // The bridge and the session flag are process-wide, so they are reset for later tests.
  TDBGridSave::SetWorkstationBridge({}, {});
  SetRemoteSession(false);
}

TEST_F(GridSave, SpreadsheetFileAsksBeforeOverwriting) {
  const QString chosen = dir.filePath("liste");  // the extension is added
  // ChooseSaveFile replaces the file dialog. Returning "liste" without an extension yields
  // liste.xls, and a new file is written with no question.
  save->ChooseSaveFile = [&](const QString& filter, const QString& proposal) {
    EXPECT_EQ(filter, QStringLiteral("Excel-Datei|*.xls"));
    EXPECT_EQ(proposal, QStringLiteral("*.xls"));
    return chosen;
  };
  save->CopyDataExcelFile();
  const QString file = dir.filePath("liste.xls");
  ASSERT_TRUE(QFile::exists(file));
  EXPECT_TRUE(io.messages.empty());
  // existing: No cancels
  QFile(file).resize(3);
  io.answers = {MsgResult::No};
  save->CopyDataExcelFile();
  ASSERT_EQ(io.messages.size(), 2u);
  EXPECT_EQ(io.messages[0].text, "Die Datei existiert bereits. Soll diese überschrieben werden?");
  EXPECT_EQ(io.messages[1].text, "Der Vorgang wurde abgebrochen!");
  EXPECT_EQ(QFileInfo(file).size(), 3);
  io.Clear();
  io.answers = {MsgResult::Yes};
  save->CopyDataExcelFile();
  EXPECT_GT(QFileInfo(file).size(), 100);
  // a cancelled dialog
  io.Clear();
  // An empty path, as from a cancelled dialog, only produces the cancellation message.
  save->ChooseSaveFile = [](const QString&, const QString&) { return QString(); };
  save->CopyDataExcelFile();
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].text, "Der Vorgang wurde abgebrochen!");
}

TEST_F(GridSave, OpenInSpreadsheetProgramNeedsARegisteredProgram) {
  const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
  const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  // Both home directories point to a path that is never created, and the data dirs point to a
  // temporary share. The MIME lookup therefore sees only what this test installs.
  qputenv("XDG_DATA_HOME", dir.filePath("leer").toUtf8());
  qputenv("XDG_CONFIG_HOME", dir.filePath("leer").toUtf8());
  qputenv("XDG_DATA_DIRS", dir.filePath("share").toUtf8());
  // ForgetSpreadsheetProgram is called after each change of environment, before UpdateActions, so
  // the next lookup sees the new state.
  TDBGridSave::ForgetSpreadsheetProgram();
  save->Data().UpdateActions();
  EXPECT_FALSE(save->Data().ActionExcelApp->isEnabled());

  QDir().mkpath(dir.filePath("share/applications"));
  QFile desktop(dir.filePath("share/applications/tabellen.desktop"));
  ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
  desktop.write("[Desktop Entry]\nType=Application\nName=Tabellen\nExec=tabellen %f\n"
                "MimeType=text/csv;application/vnd.ms-excel;\n");
  desktop.close();
  TDBGridSave::ForgetSpreadsheetProgram();
  save->Data().UpdateActions();
  EXPECT_TRUE(save->Data().ActionExcelApp->isEnabled());
  QString opened;
  // OpenWithDesktop replaces the real launch. It receives a .xls path that has already been
  // written, and the test deletes that file afterwards.
  save->OpenWithDesktop = [&](const QString& f) {
    opened = f;
    return true;
  };
  save->Data().ActionExcelApp->trigger();
  EXPECT_TRUE(opened.endsWith(QStringLiteral(".xls")));
  QFile f(opened);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith(QByteArray("\x09\x08\x06\x00", 4)));
  f.remove();
  qputenv("XDG_DATA_DIRS", oldDirs);
  qputenv("XDG_DATA_HOME", oldHome);
  qputenv("XDG_CONFIG_HOME", oldConfig);
  TDBGridSave::ForgetSpreadsheetProgram();
}

// InternalExportToFile runs a modal dialog. A zero-delay timer fires inside the dialog's event
// loop, fills the fields and clicks Export. The file name is typed in quotes, yet the file appears
// at the unquoted path. Delimiter index 1 gives ';' and index 0 gives a tab, as the file contents
// show.
TEST_F(GridSave, ExportDialogWritesTheDelimitedFile) {
  const QString file = dir.filePath("export.csv");
  auto fill = [&](int delimiter, bool titles) {
    QTimer::singleShot(0, [=] {
      auto* d = qobject_cast<TExportDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Export nach..."));
      EXPECT_EQ(d->QualifierEdit->text(), QStringLiteral("\""));
      d->FileEdit->setText(QLatin1Char('"') + file + QLatin1Char('"'));
      d->DelimiterBox->setCurrentIndex(delimiter);
      d->TitlesCheck->setChecked(titles);
      d->ExportButton->click();
    });
  };
  fill(1, true);
  save->InternalExportToFile();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith("Anzahl;Name;Betrag"));
  f.close();
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].text, "Die Datei \"" + file.toStdString() + "\" wurde erstellt.");
  // overwriting needs a Yes
  io.Clear();
  io.answers = {MsgResult::No};
  fill(0, false);
  save->InternalExportToFile();
  ASSERT_EQ(io.messages.size(), 2u);
  EXPECT_EQ(io.messages[0].text,
            "Die ausgewählte Datei \"" + file.toStdString() + "\" existiert bereits. \r\nSoll diese überschrieben werden?");
  EXPECT_EQ(io.messages[1].text, "Der Vorgang wurde abgebrochen!");
  io.Clear();
  io.answers = {MsgResult::Yes};
  fill(0, false);
  save->InternalExportToFile();
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith("42\t"));
}

// The options dialog shows defaults when the ini is empty. Saving with portrait (index 0) and text
// size 9 stores Querformat "0" and FontSize1 "9" under Options. A new settings object and a new
// dialog read both values back.
TEST_F(GridSave, PrintPreviewBuildsTheTableAndTheOptionsAreStored) {
  const QString ini = dir.filePath("druckdataset.ini");
  {
    TRegistrySettings settings(QString::fromLatin1(kGridPrintKey), ini);
    TDruckDatasetOptionsDialog d(settings);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Daten Exportieren"));
    EXPECT_EQ(d.TitleEdit->text(), QStringLiteral("Druckliste"));
    EXPECT_EQ(d.FormatBox->currentText(), QStringLiteral("Querformat"));
    EXPECT_EQ(d.TextSize->value(), 7);
    EXPECT_EQ(d.TitleSize->value(), 14);
    EXPECT_EQ(d.FooterSize->value(), 6);
    d.FormatBox->setCurrentIndex(0);
    d.TextSize->setValue(9);
    d.SaveButton->click();
  }
  {
    TRegistrySettings settings(QString::fromLatin1(kGridPrintKey), ini);
    EXPECT_EQ(settings.ReadString("Options", "Querformat", "?"), QStringLiteral("0"));
    EXPECT_EQ(settings.ReadString("Options", "FontSize1", "?"), QStringLiteral("9"));
    TDruckDatasetOptionsDialog d(settings);
    EXPECT_EQ(d.FormatBox->currentText(), QStringLiteral("Hochformat"));
    EXPECT_EQ(d.TextSize->value(), 9);
  }
  TTableModel many({{QStringLiteral("Nr"), TFieldKind::Integer, {}, 5}});
  for (int i = 0; i < 300; ++i) many.AppendRow({i});
  TGridPrintOptions o;
  o.title = QStringLiteral("Mandanten");
  o.landscape = false;
  // One integer column for model column 0, 300 rows and portrait format: the preview must need
  // more than one page.
  auto window = BuildGridPreview(many, TGridColumns{{{0, 80, {}}}, {}}, o, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Druckvorschau"));
  EXPECT_EQ(window->Heading()->text(), QStringLiteral("Mandanten"));
  EXPECT_GT(window->Viewer()->PagesCount(), 1);
}

// The print command opens the options dialog and then the preview, both modal. The first timer
// sets the title, clicks OK and arms closePreview. closePreview polls every 20 ms until the
// preview is the active modal widget. It then records the page count, the heading and whether the
// grid was disabled meanwhile, and rejects the preview. MixedTable's three rows fit on one page.
TEST_F(GridSave, PrintCommandRunsOptionsDialogAndPreviewWithTheGridDisabled) {
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());  // stored options of this test only
  int pages = -1;
  bool gridEnabledMeanwhile = true;
  QString heading;
  // closePreview captures itself by reference; this works because the std::function lives until
  // the test ends.
  std::function<void()> closePreview = [&] {
    auto* w = qobject_cast<TGridPreviewWindow*>(QApplication::activeModalWidget());
    if (!w) {
      QTimer::singleShot(20, closePreview);
      return;
    }
    pages = w->Viewer()->PagesCount();
    heading = w->Heading()->text();
    gridEnabledMeanwhile = view->isEnabled();
    w->reject();
  };
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TDruckDatasetOptionsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->TitleEdit->setText(QStringLiteral("Auswahl"));
    d->OkButton->click();
    QTimer::singleShot(0, closePreview);
  });
  save->Data().ActionPrint->trigger();
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(heading, QStringLiteral("Auswahl"));
  EXPECT_FALSE(gridEnabledMeanwhile);
  EXPECT_TRUE(view->isEnabled());
  EXPECT_TRUE(io.messages.empty());
  // the grid's own print handler wins
  int own = 0;
  // No timer is armed for this trigger, so only OnPrint runs and no dialog opens.
  save->OnPrint = [&](TDBGridSave&) { ++own; };
  save->Data().ActionPrint->trigger();
  EXPECT_EQ(own, 1);
  qputenv("XDG_CONFIG_HOME", oldConfig);
}

}  // namespace
}  // namespace kesp
