// The print dialog's logic with real widgets (offscreen): filling from a
// job, the radio logic, document rows with templates in the settings, the
// row actions, the control-code choice, and one print through the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "apps/common/gui/kespstartup_gui.h"
#include "common/formfont.h"
#include "common/session.h"
#include "common/settings.h"
#include "common/userio.h"
#include "printing/dialog/printdialog.h"
#include "device/kespprinter.h"
#include "printjob/druckjob.h"
#include "tests/printing/cups_fixture.h"
#include "tests/printing/pcl_decode.h"
#include "tests/render/testjobs.h"
#include "tests/support/widgetapp.h"
#include "viewer/printsettings.h"

namespace kesp {
namespace {

using namespace std::chrono_literals;

class PrintDialog : public ::testing::Test {
 protected:
  // The static folder lives for the whole process, and XDG_CONFIG_HOME points there, so templates
  // and settings written by the dialog go into this run's folder.
  static void SetUpTestSuite() {
    static QTemporaryDir config;  // templates and settings of this test only
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    test::EnsureWidgetApp();
    test::EnsureRenderApp();
  }
  void SetUp() override {
    // Every test needs a running CUPS scheduler; the returned text is empty or gives the reason it
    // failed.
    const std::string why = test::EnsureCupsd();
    ASSERT_TRUE(why.empty()) << why;
  }
  // Documents with these page counts; the current page is `current` (1-based).
  static void Fill(TDruckJob& job, std::vector<int> counts, int current, const char* title) {
    job.SetTitle(title);
    // Each document's pages are numbered 1..count, and every page gets one text so it is not
    // empty.
    for (int pages : counts)
      for (int n = 1; n <= pages; ++n) test::AddText(*test::AddPage(job, n), 500, 500, "x");
    job.SetSeite(current);
  }
  template <typename W>
  static W* Get(TPrintJobDialog& d, const char* name) {
    // Looked up by object name. A missing widget fails the test but still returns null.
    W* w = d.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static bool TabVisible(TPrintJobDialog& d, const char* tab) {
    auto* pc = Get<QTabWidget>(d, "PageControl1");
    // Finds the tab page by name, then asks the tab widget whether that index is shown.
    return pc->isTabVisible(pc->indexOf(d.findChild<QWidget*>(QString::fromLatin1(tab))));
  }
};

TEST_F(PrintDialog, FilledFromTheJob) {
  const struct {
    std::vector<int> counts;
    int current;
    const char* pages;
    const char* pagesAll;
    bool countTab;
  } cases[] = {
      {{1}, 1, "1", "1", false},
      {{2, 3, 2}, 4, "1-3", "1-7", true},
      {{1, 1, 1}, 2, "1", "1-3", false},  // same page count: no filter tab
  };
  for (const auto& c : cases) {
    TDruckJob job;
    Fill(job, c.counts, c.current, "F\xFCllen");  // job texts are code page 1252
    TPrintJobDialog d;
    d.Setup(job, 0);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Druck von \"Füllen\""));
    EXPECT_EQ(Get<QLineEdit>(d, "EditPages")->text(), QString::fromLatin1(c.pages));
    EXPECT_EQ(Get<QLineEdit>(d, "EditPagesAll")->text(), QString::fromLatin1(c.pagesAll));
    EXPECT_EQ(TabVisible(d, "TabSeitenImDokument"), c.countTab);
    auto* pc = Get<QTabWidget>(d, "PageControl1");
    if (c.countTab) {
      EXPECT_EQ(pc->currentWidget()->objectName(), "TabSeitenImDokument");
    }
    // The copies tab keeps the label "Kopien".
    EXPECT_EQ(pc->tabText(pc->indexOf(d.findChild<QWidget*>("ExemplareSheet"))), "Kopien");
    EXPECT_EQ(Get<QTreeWidget>(d, "LV_Document")->topLevelItemCount(),
              static_cast<int>(c.counts.size()));
  }
}

TEST_F(PrintDialog, TakesTheApplicationsFontSettingsWhenItLoads) {
  // The hook must run exactly once per dialog construction; the second dialog, built after the
  // hook is removed, must not raise the count.
  int applied = 0;
  SetFormFontHook([&](QWidget* w) {
    ++applied;
    QFont f = w->font();
    f.setFamily(QStringLiteral("KESP Testschrift"));
    w->setFont(f);
  });
  {
    TPrintJobDialog d;
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(d.font().family(), QStringLiteral("KESP Testschrift"));
  }
  SetFormFontHook(nullptr);
  TPrintJobDialog plain;
  EXPECT_EQ(applied, 1);
}

// The dialog opens without the queues' answers; each monitor thread's answer
// fills the selected queue's lines when it arrives, and choosing another
// queue shows that queue's answer (or the placeholder until it comes).
TEST_F(PrintDialog, FillsTheSelectedQueuesLinesAsItsMonitorAnswers) {
  test::TJetDirectListener l;
  // Three raw queues feed the JetDirect listener. One gets a location and a description, one is
  // disabled with a job waiting, and one is deleted after the printer list was read, so it is
  // listed but unknown to CUPS.
  test::TCupsTestQueue described(test::TCupsTestQueue::Raw, "kqinfo", l.Uri());
  test::TCupsTestQueue stopped(test::TCupsTestQueue::Raw, "kqstop", l.Uri());
  auto gone = std::make_unique<test::TCupsTestQueue>(test::TCupsTestQueue::Raw, "kqgone", l.Uri());
  ASSERT_TRUE(described.Ok() && stopped.Ok() && gone->Ok()) << described.Error() << stopped.Error();
  ASSERT_EQ(test::Run("lpadmin", {"-p", described.Name(), "-L", "Lager 3", "-D", "Etiketten"}), 0);
  ASSERT_TRUE(stopped.Disable());
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("job.txt"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("wartet\n");
  }
  ASSERT_EQ(test::Run("lp", {"-d", stopped.Name(), file.toStdString()}), 0);
  // Reads the queue list while all three queues still exist.
  Printer().Refresh();
  const std::string goneName = gone->Name();
  Printer().SetPrinterIndex(Printer().IndexOf(described.Name()));
  gone.reset();  // listed, but the scheduler no longer knows it

  TPrintJobDialog d;
  auto* combo = Get<QComboBox>(d, "ComboBox1");
  auto* lines = Get<QLabel>(d, "lblWarteschlange");
  ASSERT_EQ(combo->currentText(), QString::fromStdString(described.Name()));
  // The answers come through the event loop: the open dialog shows the placeholder.
  EXPECT_EQ(lines->text(), QStringLiteral("Status: wird abgefragt ..."));
  const auto shows = [&](const QString& text) {
    // Polls until the label shows the text or 20 seconds pass.
    return test::WaitUntil([&] { return lines->text() == text; }, 20s);
  };
  EXPECT_TRUE(shows(QStringLiteral("Status: Bereit\nTyp: Local Raw Printer\nOrt: Lager 3\nKommentar: Etiketten")))
      << lines->text().toStdString();

  const struct {
    std::string queue;
    QString firstLine;
  } cases[] = {
      {stopped.Name(), QStringLiteral("Status: Angehalten; 1 Dokument in Warteschlange")},
      {goneName, QStringLiteral("Status: Drucker antwortet nicht")},
      {described.Name(), QStringLiteral("Status: Bereit")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.queue);
    // Each switch must show that queue's own answer on the first line of the label.
    combo->setCurrentText(QString::fromStdString(c.queue));
    ASSERT_EQ(combo->currentText(), QString::fromStdString(c.queue));
    EXPECT_TRUE(test::WaitUntil([&] { return lines->text().section(QLatin1Char('\n'), 0, 0) == c.firstLine; }, 20s))
        << lines->text().toStdString();
  }
}

// The expectations show the enable chain. "This document" enables the sub-choice, the page subset
// enables its edit and hides the copies tab, "active" disables the edit again, and "all document
// pages" enables its own edit and disables the sub-choice.
TEST_F(PrintDialog, RadioLogic) {
  TDruckJob job;
  Fill(job, {2, 3}, 1, "Radio");
  TPrintJobDialog d;
  d.Setup(job, 0);
  auto* thisDoc = Get<QRadioButton>(d, "RBThisDoc");
  auto* allDoc = Get<QRadioButton>(d, "RBAllDoc");
  auto* allPages = Get<QRadioButton>(d, "RBAllDocPages");
  auto* sub = Get<QRadioButton>(d, "RBThisDocPages");
  auto* active = Get<QRadioButton>(d, "RBThisDocActive");
  auto* edit = Get<QLineEdit>(d, "EditPages");
  auto* editAll = Get<QLineEdit>(d, "EditPagesAll");
  EXPECT_FALSE(sub->isEnabled());
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(editAll->isEnabled());
  EXPECT_TRUE(TabVisible(d, "ExemplareSheet"));
  thisDoc->click();
  EXPECT_TRUE(sub->isEnabled());
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_TRUE(TabVisible(d, "ExemplareSheet"));  // "Alle Seiten" of the active document
  sub->click();
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_FALSE(TabVisible(d, "ExemplareSheet"));
  active->click();
  EXPECT_FALSE(edit->isEnabled());
  allPages->click();
  EXPECT_TRUE(editAll->isEnabled());
  EXPECT_FALSE(sub->isEnabled());
  EXPECT_FALSE(allDoc->isChecked());
  EXPECT_EQ(d.Selection().choice, TPrintChoice::AllDocPages);
  allDoc->click();
  EXPECT_EQ(d.Selection().choice, TPrintChoice::AllDocuments);
}

TEST_F(PrintDialog, TemplatesByJobTitleAndRowPosition) {
  {
    TDruckJob job;
    Fill(job, {1, 1, 1, 1, 1}, 1, "Vorlage");
    TPrintJobDialog d;
    d.Setup(job, 0);
    auto* lv = Get<QTreeWidget>(d, "LV_Document");
    lv->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    lv->topLevelItem(1)->setText(2, "3");
    // The template is stored under the job title, with rows keyed Doc1, Doc2 and so on by position
    // from 1.
    d.SaveTemplate();
    TRegistrySettings tpl(d.TemplateKey());
    EXPECT_EQ(tpl.ReadString("Doc1", "Print", ""), "0");
    EXPECT_EQ(tpl.ReadString("Doc2", "Exemplare", ""), "3");
  }
  TDruckJob job;
  Fill(job, {1, 1, 1, 1, 1, 1, 1}, 1, "Vorlage");
  TPrintJobDialog d;
  d.Setup(job, 0);
  auto* lv = Get<QTreeWidget>(d, "LV_Document");
  // Rows 1 and 2 take the saved values. The other rows, whether saved as defaults or beyond the
  // five saved rows, are ticked with 1 copy.
  ASSERT_EQ(lv->topLevelItemCount(), 7);
  const bool checked[] = {false, true, true, true, true, true, true};
  const int copies[] = {1, 3, 1, 1, 1, 1, 1};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(lv->topLevelItem(i)->checkState(0) == Qt::Checked, checked[i]);
    EXPECT_EQ(lv->topLevelItem(i)->text(2).toInt(), copies[i]);
  }
  // another title has no template
  TDruckJob other;
  Fill(other, {1, 1}, 1, "Andere");
  TPrintJobDialog d2;
  // A different title finds no template, so its rows start ticked.
  d2.Setup(other, 0);
  EXPECT_EQ(Get<QTreeWidget>(d2, "LV_Document")->topLevelItem(0)->checkState(0), Qt::Checked);
}

TEST_F(PrintDialog, RowEditingAndActions) {
  TDruckJob job;
  Fill(job, {2, 1, 1, 1}, 1, "Zeilen");
  TPrintJobDialog d;
  d.Setup(job, 0);
  auto* lv = Get<QTreeWidget>(d, "LV_Document");
  auto* edit = Get<QLineEdit>(d, "Edit1");
  EXPECT_FALSE(edit->isEnabled());
  // The copies edit and the spin box stay disabled until a row is current.
  EXPECT_FALSE(Get<QSpinBox>(d, "UpDown1")->isEnabled());
  lv->setCurrentItem(lv->topLevelItem(1));
  EXPECT_TRUE(edit->isEnabled());
  const struct {
    const char* text;
    int copies;
    bool checked;
  } edits[] = {{"0", 0, false}, {"abc", 0, false}, {"4", 4, true}, {"4x", 4, true}};
  for (const auto& e : edits) {
    SCOPED_TRACE(e.text);
    edit->setText(e.text);
    // setText does not emit textEdited, so the test emits it as a keyboard edit would.
    emit edit->textEdited(e.text);
    EXPECT_EQ(lv->topLevelItem(1)->text(2).toInt(), e.copies);
    EXPECT_EQ(lv->topLevelItem(1)->checkState(0) == Qt::Checked, e.checked);
  }
  auto states = [&] {
    std::string s;
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
      s += lv->topLevelItem(i)->checkState(0) == Qt::Checked ? '1' : '0';
    return s;
  };
  d.CheckAllRows(0);
  EXPECT_EQ(states(), "0000");
  lv->topLevelItem(0)->setCheckState(0, Qt::Checked);
  // -1 inverts each row: "1000" becomes "0111". 0 unticks all rows and 1 ticks all.
  d.CheckAllRows(-1);
  EXPECT_EQ(states(), "0111");
  d.CheckAllRows(0);
  lv->setCurrentItem(lv->topLevelItem(2));
  // Ticks from the current row, the third, to the last row.
  d.CheckToEnd();
  EXPECT_EQ(states(), "0011");
  d.CheckAllRows(1);
  EXPECT_EQ(states(), "1111");
  // "Seite aktivieren": the job's current page is the row's first page
  d.ActivateSelectedRow();
  // With documents of 2, 1, 1 and 1 pages, the third row's document starts at page 4.
  EXPECT_EQ(job.Seite(), 4);
  int marked = 0;
  for (int i = 0; i < lv->topLevelItemCount(); ++i) marked += !lv->topLevelItem(i)->icon(0).isNull();
  EXPECT_EQ(marked, 1);
  EXPECT_TRUE(d.Selection().rows[2].active);
}

TEST_F(PrintDialog, ControlCodeChoiceGoesToTheJobAndTheSettings) {
  TDruckJob job;
  Fill(job, {1}, 1, "Steuercode");
  // -1 appears as the combo's first entry.
  job.FormularDoPrintSteuerCodes = -1;
  TPrintJobDialog d;
  d.Setup(job, 0);
  auto* cb = Get<QComboBox>(d, "cbSteuercode");
  ASSERT_EQ(cb->count(), 7);
  EXPECT_EQ(cb->currentIndex(), 0);
  EXPECT_EQ(cb->itemText(3), QStringLiteral("Kuvertiermaschine Kern 686 und FPi 2000-2"));
  cb->setCurrentIndex(4);
  // setCurrentIndex does not emit activated, so the signal is emitted by hand as a user choice
  // would.
  emit cb->activated(4);
  EXPECT_EQ(job.FormularDoPrintSteuerCodes, 4);
  TRegistrySettings s(QString::fromLatin1(kPrintModuleKey));
  // The choice is also saved under Druck/Steuercodes.
  EXPECT_EQ(s.ReadInteger("Druck", "Steuercodes", -1), 4);

  // with the viewer's print commands installed the choice is the shared value
  {
    TKespStartupOptions parts;
    parts.printDialog = PrintDialogStep();
    // While the start-up object exists, the choice is also written to the shared print-module
    // values.
    const TKespStartup startup(std::move(parts));
    cb->setCurrentIndex(1);
    emit cb->activated(1);
    EXPECT_EQ(PrintModuleValues().Steuercodes, 1);
  }
  // and no longer once the start-up object took the print dialog away
  cb->setCurrentIndex(2);
  emit cb->activated(2);
  // Once the start-up object is destroyed the shared value stays at 1, but the job still takes the
  // new choice.
  EXPECT_EQ(PrintModuleValues().Steuercodes, 1);
  EXPECT_EQ(job.FormularDoPrintSteuerCodes, 2);
}

TEST_F(PrintDialog, PreviewOnlyFormsOfferPrintAll) {
  for (bool previewOnly : {false, true}) {
    TDruckJob job;
    Fill(job, {1}, 1, "Formulare");
    // A form whose print flag is false is preview only. Only then is "print all" offered, and it
    // starts unticked in both cases.
    const int nr = job.NewFormular(-1);
    job.Formular(nr)->SetFormularDoPrint(!previewOnly);
    TPrintJobDialog d;
    d.Setup(job, 0);
    EXPECT_EQ(Get<QCheckBox>(d, "cbPrintAll")->isEnabled(), previewOnly);
    EXPECT_FALSE(Get<QCheckBox>(d, "cbPrintAll")->isChecked());
    EXPECT_EQ(Get<QLabel>(d, "Label6")->isEnabled(), previewOnly);
  }
}

TEST_F(PrintDialog, SelectionOfTheControls) {
  TDruckJob job;
  Fill(job, {2, 3, 2}, 1, "Auswahl");
  TPrintJobDialog d;
  d.Setup(job, 0);
  auto* lv = Get<QTreeWidget>(d, "LV_Document");
  // Document 1 gets 2 copies and document 3 is left out.
  lv->topLevelItem(0)->setText(2, "2");
  lv->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
  auto* counts = Get<QListWidget>(d, "cbAnzSeitenDok");
  ASSERT_EQ(counts->count(), 2);
  EXPECT_EQ(counts->item(0)->text(), QStringLiteral("Dokumente mit 2 Seiten  (2 Dokumente)"));
  EXPECT_EQ(counts->item(1)->text(), QStringLiteral("Dokumente mit 3 Seiten  (1 Dokument)"));
  TPrintSelection s = d.Selection();
  TPrintPlan plan = PlanPages(job, s);
  std::vector<int> pages;
  for (const auto& st : plan.steps) pages.push_back(job.IndexOf(st.page) + 1);
  // Document 1's pages twice, then document 2's pages 3 to 5; the unticked document 3 adds
  // nothing.
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 1, 2, 3, 4, 5}));
  Get<QCheckBox>(d, "CB_Single")->setChecked(true);
  counts->item(1)->setCheckState(Qt::Unchecked);
  s = d.Selection();
  // With single mode on and the 3-page count unticked, the suffix names the remaining page count
  // and the plan holds 2 pages.
  EXPECT_EQ(SpoolSuffix(s.pageCounts), " (á 2 Seiten)");
  EXPECT_EQ(PlanPages(job, s).PageCount(), 2);
}

TEST_F(PrintDialog, PrintsThroughTheRunAndShowsTheOutcome) {
  test::TJetDirectListener l;
  test::TCupsTestQueue raw(test::TCupsTestQueue::Raw, "kdlg", l.Uri());
  ASSERT_TRUE(raw.Ok()) << raw.Error();
  Printer().Refresh();
  Printer().SetPrinterIndex(Printer().IndexOf(raw.Name()));
  TDruckJob job;
  Fill(job, {2, 1}, 1, "Dialogdruck");
  CapturingUserIO io;
  ScopedUI ui(&io);
  TPrintJobDialog d;
  d.Setup(job, 0);
  EXPECT_EQ(Get<QComboBox>(d, "ComboBox1")->currentText(), QString::fromStdString(raw.Name()));
  // Trace printing makes the dialog follow the job after spooling, checking the queue every 50 ms.
  d.RunOptions.tracePrinting = 1;
  d.RunOptions.monitorCycle = 50ms;
  d.show();
  const TPrintRunState state = d.StartPrint();
  EXPECT_EQ(state, TPrintRunState::Completed) << PrintRunStateText(state);
  // gtest evaluates the streamed text only when the check fails, so messages[0] is read only when
  // a message exists.
  EXPECT_TRUE(io.messages.empty()) << io.messages[0].text;
  // While printing, the dialog swaps its tabs and OK button for the print panel.
  EXPECT_TRUE(Get<QWidget>(d, "PrintPanel")->isVisible());
  EXPECT_FALSE(Get<QWidget>(d, "PageControl1")->isVisible());
  EXPECT_FALSE(Get<QPushButton>(d, "OKBtn")->isVisible());
  EXPECT_EQ(Get<QLabel>(d, "Label10")->text(), QStringLiteral("Druck komplett"));
  EXPECT_EQ(Get<QLabel>(d, "CapLabel")->text(), QStringLiteral("Drucken ..."));
  EXPECT_FALSE(Get<QPushButton>(d, "btnSpy")->isVisible());
  // Exactly one job must reach the listener.
  ASSERT_TRUE(l.WaitForJobs(1, 30s));
  EXPECT_EQ(l.JobCount(), 1u);
}

TEST_F(PrintDialog, ClosingWhileFollowingEndsTheFollowingOnly) {
  test::TJetDirectListener l;
  test::TCupsTestQueue q(test::TCupsTestQueue::Raw, "kclose", l.Uri());
  // The disabled queue keeps the job waiting, so following does not end by itself.
  ASSERT_TRUE(q.Disable());
  Printer().Refresh();
  Printer().SetPrinterIndex(Printer().IndexOf(q.Name()));
  TDruckJob job;
  Fill(job, {1}, 1, "Schliessen");
  CapturingUserIO io;
  ScopedUI ui(&io);
  TPrintJobDialog d;
  d.Setup(job, 0);
  d.RunOptions.tracePrinting = 1;
  d.RunOptions.monitorCycle = 50ms;
  d.show();
  bool spyShown = false;
  QTimer closer;
  // Every 100 ms: once the spy button is visible and the label shows the halted state, the window
  // is closed as if by its close button.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (!Get<QPushButton>(d, "btnSpy")->isVisible()) return;
    spyShown = true;
    if (Get<QLabel>(d, "Label10")->text() != QStringLiteral("Druck angehalten...")) return;
    d.close();  // the window's close button while the job waits in the queue
  });
  closer.start(100);
  const TPrintRunState state = d.StartPrint();
  closer.stop();
  EXPECT_TRUE(spyShown);
  // Closing ends only the following, so the run reports Waiting instead of being cancelled.
  EXPECT_EQ(state, TPrintRunState::Waiting) << PrintRunStateText(state);
  EXPECT_TRUE(d.Follow().CancelSpy);
  EXPECT_FALSE(d.Follow().fPrintCancel);
  EXPECT_TRUE(d.isVisible());  // the run ended the following, not the window
  EXPECT_EQ(Get<QLabel>(d, "Label10")->text(), QStringLiteral("Druck angehalten..."));
}

TEST_F(PrintDialog, DirectModesPrintAtOnce) {
  test::TJetDirectListener l;
  test::TCupsTestQueue raw(test::TCupsTestQueue::Raw, "kdirect", l.Uri());
  ASSERT_TRUE(raw.Ok()) << raw.Error();
  Printer().Refresh();
  Printer().SetPrinterIndex(Printer().IndexOf(raw.Name()));
  const struct {
    int mode;
    size_t pages;
  } cases[] = {{1, 5}, {2, 3}, {3, 1}};
  // Outside a remote session a direct print is spooled and not followed.
  SetRemoteSession(false);
  size_t jobs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TDruckJob job;
    Fill(job, {2, 3}, 4, "Direkt");  // current page: page 2 of document 2
    CapturingUserIO io;
    ScopedUI ui(&io);
    // TracePrinting 0 outside a remote session: spooled, not followed
    const TPrintRunState state = TPrintJobDialog::Print(job, c.mode);
    EXPECT_EQ(state, TPrintRunState::Spooled) << PrintRunStateText(state);
    EXPECT_TRUE(io.messages.empty()) << io.messages[0].text;
    // The job counter accumulates across the cases, and the newest received job is decoded as PCL
    // to count its pages.
    ASSERT_TRUE(l.WaitForJobs(++jobs, 30s));
    test::TPclJob pcl;
    std::string error;
    ASSERT_TRUE(test::DecodePcl(l.Jobs().back(), pcl, &error)) << error;
    EXPECT_EQ(pcl.pages.size(), c.pages);
  }
}

// "Aktives Dokument" + "Aktuelle Seite" with the page count of that page
// unticked: nothing is left to print, which is said, and nothing breaks.
TEST_F(PrintDialog, ASelectionThatLeavesNoPageIsRefusedWithAMessage) {
  TDruckJob job;
  Fill(job, {2, 3, 2}, 1, "Leer");
  CapturingUserIO io;
  ScopedUI ui(&io);
  TPrintJobDialog d;
  d.Setup(job, 0);
  // setChecked selects the options without the click handlers.
  Get<QRadioButton>(d, "RBThisDoc")->setChecked(true);
  Get<QRadioButton>(d, "RBThisDocActive")->setChecked(true);
  auto* counts = Get<QListWidget>(d, "cbAnzSeitenDok");
  ASSERT_EQ(counts->count(), 2);
  counts->item(0)->setCheckState(Qt::Unchecked);  // documents of 2 pages: the current one
  const TPrintSelection s = d.Selection();
  ASSERT_EQ(s.choice, TPrintChoice::ThisDocActive);
  // Page 1 lies in a 2-page document, and unticking that page count leaves nothing to print.
  EXPECT_EQ(PlanPages(job, s).PageCount(), 0);
  d.show();
  // The refusal goes through the real button path, and the job keeps all 7 pages.
  Get<QPushButton>(d, "OKBtn")->click();  // the button as the operator presses it
  EXPECT_EQ(d.Result(), TPrintRunState::NothingToPrint);
  ASSERT_FALSE(io.messages.empty());
  EXPECT_NE(io.messages.back().text.find("Nichts zu Drucken!"), std::string::npos) << io.messages.back().text;
  EXPECT_EQ(job.Count(), 7);
}

}  // namespace
}  // namespace kesp
