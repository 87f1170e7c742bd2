// The main window driven through the wizard's pages on a demo database.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "../reprintload/loadtestutil.h"
#include "common/appparams.h"
#include "common/settings.h"
#include "common/userio.h"
#include "printjob/druckjob.h"
#include "reprint/demo/demodb.h"
#include "reprint/ui/jobviewer.h"
#include "reprint/ui/mainform.h"
#include "reprint/ui/wizardpagecontrol.h"

using namespace kesp;

namespace {

// Keeps its settings in a temporary INI file that names the shared demo master database. Open
// builds the main form from command-line style parameters. Its login prompt records
// "database|user" and always cancels, and every user message is captured in io.
class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = dir.filePath("settings.ini");
    settings = std::make_unique<TRegistrySettings>(QString::fromLatin1(TRegistrySettings::kDefaultKey), ini);
    settings->WriteString("Nachdruck", "MasterDatabase", test::SharedDemo().master);
  }
  // The default /PASSWORD parameter keeps the login prompt from being called. The first list entry
  // stands for the program path inside the temporary folder.
  std::unique_ptr<TForm1> Open(const QStringList& params = {"/PASSWORD:pelic"}) {
    args = std::make_unique<TApplicationParamList>(QStringList{dir.filePath("nachdruck")} + params, QString());
    auto form = std::make_unique<TForm1>(*args, *settings, [this](const QString& db, QString& user, QString&) {
      prompts << db + "|" + user;
      // Returning false means the login was cancelled, which the form reports as a message.
      return false;
    });
    // The window is given a size and shown, so visibility and column widths can be checked.
    form->resize(1000, 700);
    form->show();
    return form;
  }
  static void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
  // As the tests use them, the page indexes are: 0 clients, 1 dates, 2 users, 3 document types, 4
  // slices, 5 documents in the viewer.
  static int Page(TForm1& f) { return f.WizardPageControl1->currentIndex(); }
  static QStringList Captions(QTreeWidget* t) {
    QStringList c;
    for (int i = 0; i < t->topLevelItemCount(); ++i) c << t->topLevelItem(i)->text(0);
    return c;
  }
  // Date page: the whole demo range.
  static void WholeRange(TForm1& f) {
    // The dates cover the whole demo range.
    f.StartDate->setDate(QDate(2023, 1, 1));
    f.EndDate->setDate(QDate(2025, 6, 30));
  }

  QTemporaryDir dir;
  QString ini;
  std::unique_ptr<TRegistrySettings> settings;
  std::unique_ptr<TApplicationParamList> args;
  CapturingUserIO io;
  // io is declared before scoped, so io is destroyed after scoped. Members are destroyed in
  // reverse order, so io outlives the scoped UI that points to it.
  ScopedUI scoped{&io};
  QStringList prompts;
};

}  // namespace

TEST(WizardPageControl, MovesAndRefuses) {
  TWizardPageControl w;
  // Builds three pages, and names the middle one "TabSheet1" for the lookup by name below.
  for (int i = 0; i < 3; ++i) w.addWidget(new QWidget);
  w.widget(1)->setObjectName("TabSheet1");
  int after = 0;
  w.AfterPageChange = [&] { ++after; };
  // Without looping, PreviousPage on the first page and NextPage on the last page do nothing. So
  // three NextPage calls end on page 2, and AfterPageChange counts only the two real moves.
  w.PreviousPage();
  EXPECT_EQ(w.currentIndex(), 0);
  w.NextPage();
  w.NextPage();
  w.NextPage();
  EXPECT_EQ(w.currentIndex(), 2);
  EXPECT_EQ(w.LastActivePage(), 1);
  EXPECT_EQ(after, 2);
  // Indexes outside 0..2 are ignored.
  w.GoToPage(7);
  w.GoToPage(-1);
  EXPECT_EQ(w.currentIndex(), 2);
  // BeforePageChange receives the current page and the target page. Returning false for target 0
  // keeps FirstPage on page 2.
  w.BeforePageChange = [](int, int target) { return target != 0; };
  w.FirstPage();
  EXPECT_EQ(w.currentIndex(), 2);
  // The lookup ignores case. An unknown name gives 2 here, where the current page is also the last
  // page.
  EXPECT_EQ(w.IndexOfPage("tabsheet1"), 1);
  EXPECT_EQ(w.IndexOfPage("missing"), 2);
  // With looping on and no veto, NextPage on the last page wraps around to page 0.
  w.SetLoop(true);
  w.BeforePageChange = nullptr;
  w.NextPage();
  EXPECT_EQ(w.currentIndex(), 0);
}

TEST(MainForm, HeaderColourFromTheCaptionColour) {
  // M = (64+255)/2 ... per channel, then 0.9 M + 0.1 grey(M)
  const QColor c = TForm1::HeaderColour(QColor(0, 84, 227));
  // Each channel is averaged with 255: (0+255)/2 = 127.5, (84+255)/2 = 169.5 and (227+255)/2 =
  // 241. The grey is 0.3*127.5 + 0.59*169.5 + 0.11*241 = 164.765, so red = 0.9*127.5 + 16.4765 =
  // 131.2265, which rounds to 131, green rounds to 169 and blue to 233.
  const double m[3] = {127.5, 169.5, 241.0};
  const double g = 0.3 * m[0] + 0.59 * m[1] + 0.11 * m[2];
  EXPECT_EQ(c.red(), qRound(0.9 * m[0] + 0.1 * g));
  EXPECT_EQ(c.green(), qRound(0.9 * m[1] + 0.1 * g));
  EXPECT_EQ(c.blue(), qRound(0.9 * m[2] + 0.1 * g));
  // White stays white, because every channel and the grey are all 255.
  EXPECT_EQ(TForm1::HeaderColour(QColor(255, 255, 255)), QColor(255, 255, 255));
}

TEST_F(WizardTest, StartsOnTheClientListWithTheDefaults) {
  auto f = Open();
  EXPECT_EQ(f->windowTitle(), QString::fromUtf8("Nachdruck aus KESP"));
  EXPECT_EQ(Page(*f), 0);
  EXPECT_TRUE(prompts.isEmpty());  // a PASSWORD parameter switches the dialog off
  // The demo has two clients. The third query column is loaded but hidden in the grid.
  EXPECT_EQ(f->IBQuery1->rowCount(), 2);
  EXPECT_EQ(f->IBQuery1->headerData(0, Qt::Horizontal).toString(), "Nr");
  EXPECT_EQ(f->IBQuery1->headerData(1, Qt::Horizontal).toString(), "Mandantname");
  EXPECT_TRUE(f->ClientGrid->isColumnHidden(2));
  // A fresh INI file holds no Order entry, so no sort order is selected.
  EXPECT_EQ(f->SortOrder->currentIndex(), -1);  // first run: none chosen
  EXPECT_EQ(f->JobSizeSpin->value(), 10000);
  // RedactedParams masks the password, so the parameters can be shown to the user.
  EXPECT_EQ(f->ConnectionParams().RedactedParams(),
            QStringList({"user_name=SYSDBA", "password=*****", "lc_ctype=iSO8859_1"}));
  f->UpdateMemoryDisplay();
  EXPECT_TRUE(f->MemoryLabel->text().contains("MB RAM belegt"));
  EXPECT_TRUE(f->MemoryLabel->text().contains(test::SharedDemo().master));
  // The memory label names the master database but never shows the password.
  EXPECT_FALSE(f->MemoryLabel->text().contains("pelic"));
  EXPECT_GT(f->MemoryUsedMB(), 1.0);
  Click(f->ButtonBack);
  EXPECT_EQ(Page(*f), 0);
  EXPECT_TRUE(io.messages.empty());
}

TEST_F(WizardTest, WithoutPasswordTheLoginDialogIsAskedAndCancelled) {
  // Without a PASSWORD parameter, the prompt is called once with the master path and the user
  // given by /USER. The cancelled prompt is reported in a single message.
  auto f = Open({"/USER:kasse"});
  ASSERT_EQ(prompts.size(), 1);
  EXPECT_EQ(prompts[0], test::SharedDemo().master + "|kasse");
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].text, "Anmeldung abgebrochen");
  EXPECT_EQ(Page(*f), 0);  // the window still opens
}

// Through all pages: client, whole date range, one user left out, types,
// no sort order (refused), then sort order 0 and the job in the viewer.
TEST_F(WizardTest, ThroughThePagesToTheJobInTheViewer) {
  auto f = Open();
  Click(f->ButtonNext);
  ASSERT_EQ(Page(*f), 1);
  // Leaving the client page opens the connection to the chosen client.
  EXPECT_TRUE(f->ClientConnection().IsOpen());
  EXPECT_EQ(f->StartTime->time(), QTime(0, 0, 0));
  EXPECT_EQ(f->EndTime->time(), QTime(23, 59, 59));
  WholeRange(*f);
  Click(f->ButtonNext);
  ASSERT_EQ(Page(*f), 2);
  // The user list is sorted alphabetically, and every user starts checked.
  const QStringList users = Captions(f->UserList);
  ASSERT_GE(users.size(), 5);
  QStringList sorted = users;
  sorted.sort();
  EXPECT_EQ(users, sorted);
  for (int i = 0; i < f->UserList->topLevelItemCount(); ++i)
    EXPECT_EQ(f->UserList->topLevelItem(i)->checkState(0), Qt::Checked);
  // Unchecking a user removes it from the values bound into the user filter's IN list.
  f->UserList->findItems("KASSE01", Qt::MatchExactly).value(0)->setCheckState(0, Qt::Unchecked);
  Click(f->ButtonNext);
  ASSERT_EQ(Page(*f), 3);
  EXPECT_TRUE(f->Query.SQL_USER.sql.contains("D.DBUSER IN("));
  EXPECT_FALSE(f->Query.SQL_USER.values.contains("KASSE01"));
  const QStringList types = Captions(f->TypeList);
  // Type codes without a name still appear, with a placeholder caption. Code 90 must not appear at
  // all.
  EXPECT_TRUE(types.contains("<unbekannter Dokumenttyp> (107)"));
  EXPECT_TRUE(types.contains("Mahnung (101)"));
  for (const QString& t : types) EXPECT_FALSE(t.endsWith("(90)")) << t.toStdString();

  // no sort order chosen: refused, back on the type page
  Click(f->ButtonNext);
  EXPECT_EQ(Page(*f), 3);
  ASSERT_FALSE(io.messages.empty());
  EXPECT_EQ(io.messages.back().text, "Es muss eine Sortierung ausgewählt werden!");
  io.Clear();

  f->SortOrder->setCurrentIndex(0);
  Click(f->ButtonNext);
  ASSERT_EQ(Page(*f), 5);  // 300 documents fit into one job: no slices
  EXPECT_EQ(f->ListBoxBereich->count(), 0);
  TDruckJob& job = f->Viewer().Job();
  EXPECT_GT(job.AnzahlDokumente(), 150);
  EXPECT_EQ(job.Seite(), 1);
  EXPECT_TRUE(f->Viewer().Widget()->isVisible());
  EXPECT_FALSE(f->StatusPanel->isVisible());
  // Every row the load read ends up either as a document or as one error.
  EXPECT_EQ(job.AnzahlDokumente() + f->LastLoad().errors.size(), f->LastLoad().rows);
  if (!f->LastLoad().errors.isEmpty()) {
    ASSERT_EQ(io.messages.size(), 1u);
    EXPECT_EQ(io.messages[0].type, MsgType::Error);
    // The error summary starts with the error count followed by "\r".
    EXPECT_EQ(io.messages[0].text.rfind(std::to_string(f->LastLoad().errors.size()) + " Fehler aufgetreten!\r", 0), 0u);
  }
  // The chosen sort order is saved to the settings by the time the documents are shown.
  EXPECT_EQ(settings->ReadInteger("Nachdruck", "Order", -1), 0);

  Click(f->ButtonNext);  // nothing on the last page
  EXPECT_EQ(Page(*f), 5);
  Click(f->ButtonBack);  // no slices: back to the types
  EXPECT_EQ(Page(*f), 3);
  f->close();
  // The job size is written to the settings when the window closes.
  EXPECT_EQ(settings->ReadInteger("Nachdruck", "MaxDocsSection", -1), 10000);
}

// Closing the window while the documents load asks; the answer "Ja" stops
// the load (what was loaded stays, the message says what is missing) and
// the window closes once it has stopped.
TEST_F(WizardTest, ClosingDuringTheLoadAsksStopsAndThenCloses) {
  auto f = Open();
  Click(f->ButtonNext);
  WholeRange(*f);
  Click(f->ButtonNext);
  Click(f->ButtonNext);
  ASSERT_EQ(Page(*f), 3);
  f->SortOrder->setCurrentIndex(0);
  // The queued Yes answers the confirmation that closing during the load asks for.
  io.answers = {MsgResult::Yes};
  bool closed = false, buttonsOff = false;
  QTimer closer;
  // The click on Next runs the whole load before it returns, so this timer acts while the load is
  // running. On the first tick that finds the status panel visible, it records whether both wizard
  // buttons are disabled and closes the window once.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (closed || !f->StatusPanel->isVisible()) return;
    closed = true;
    buttonsOff = !f->ButtonNext->isEnabled() && !f->ButtonBack->isEnabled();
    f->close();  // the window's close button during the load
  });
  // An interval of 0 makes the timer fire on every pass of the event loop during the load.
  closer.start(0);
  Click(f->ButtonNext);
  closer.stop();
  ASSERT_TRUE(closed);
  EXPECT_TRUE(buttonsOff);
  ASSERT_FALSE(io.messages.empty());
  EXPECT_EQ(io.messages.front().type, MsgType::Confirmation);
  EXPECT_NE(io.messages.front().text.find("noch geladen"), std::string::npos);
  const TLoadResult& r = f->LastLoad();
  EXPECT_TRUE(r.failure.startsWith("Das Laden wurde abgebrochen.")) << r.failure.toStdString();
  EXPECT_TRUE(r.failure.contains("Nicht geladen: Dokument")) << r.failure.toStdString();
  // A position below rows shows that the load stopped early. The documents already loaded stay in
  // the viewer.
  EXPECT_LT(r.position, r.rows);
  EXPECT_GT(f->Viewer().Job().AnzahlDokumente(), 0);
  // The short wait lets the deferred close take place now that the load has stopped.
  QTest::qWait(50);
  EXPECT_FALSE(f->isVisible());
}

TEST_F(WizardTest, ClientGridHeadersAndTheCountOfCheckedRows) {
  auto f = Open();
  // The first column is centred, and the second column is 100 average characters wide.
  EXPECT_EQ(f->IBQuery1->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));  // "Nr"
  EXPECT_EQ(f->ClientGrid->columnWidth(1), f->ClientGrid->fontMetrics().averageCharWidth() * 100);
  // every page but the slices has its header, the documents page too
  for (const char* name : {"TabSheet4Header", "TabSheet1Header", "TabSheet2Header", "TabSheet3Header"})
    EXPECT_NE(f->findChild<QLabel*>(name), nullptr) << name;
  auto* documents = f->findChild<QLabel*>("TabSheet5Header");
  ASSERT_NE(documents, nullptr);
  EXPECT_EQ(documents->text(), " Dokumente");
  EXPECT_EQ(documents->palette().color(QPalette::Window),
            f->findChild<QLabel*>("TabSheet4Header")->palette().color(QPalette::Window));

  Click(f->ButtonNext);
  WholeRange(*f);
  Click(f->ButtonNext);
  ASSERT_EQ(Page(*f), 2);
  auto* count = f->findChild<QLabel*>("UserCount");
  ASSERT_NE(count, nullptr);
  const int n = f->UserList->topLevelItemCount();
  // The user count reads "n von n" at first and updates as soon as a check box changes.
  EXPECT_EQ(count->text(), QString("%1 von %1 ausgewählt").arg(n));
  f->UserList->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(count->text(), QString("%1 von %2 ausgewählt").arg(n - 1).arg(n));
  Click(f->ButtonNext);
  ASSERT_EQ(Page(*f), 3);
  auto* types = f->findChild<QLabel*>("TypeCount");
  ASSERT_NE(types, nullptr);
  EXPECT_TRUE(types->text().endsWith(QString("von %1 ausgewählt").arg(f->TypeList->topLevelItemCount())));
}

TEST_F(WizardTest, OpenSelectionWalksTheWizardToTheDocuments) {
  auto f = Open();
  TBatchOptions o;
  // Takes the client number from the first grid row, the whole demo range and sort order 1, and
  // runs the wizard from those values.
  o.client = f->IBQuery1->index(0, 0).data().toInt();
  o.from = QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC);
  o.to = QDateTime(QDate(2025, 6, 30), QTime(23, 59, 59), Qt::UTC);
  o.order = 1;
  ASSERT_TRUE(f->OpenSelection(o));
  EXPECT_EQ(Page(*f), 5);
  EXPECT_GT(f->Viewer().Job().AnzahlDokumente(), 150);
  // For an unknown client, OpenSelection returns false, shows one message and moves to no other
  // page.
  o.client = -12345;  // no such client: said, nothing walked
  io.Clear();
  EXPECT_FALSE(f->OpenSelection(o));
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].text, "Mandant -12345 gibt es nicht.");
}

// A job size below the number of documents: the slice page lists the parts,
// the chosen one is loaded, and going back lands on the slice page again.
TEST_F(WizardTest, SlicesOfALargeResult) {
  // A stored Order of 1 preselects sort order 1 on the type page.
  settings->WriteInteger("Nachdruck", "Order", 1);
  auto f = Open();
  Click(f->ButtonNext);
  WholeRange(*f);
  Click(f->ButtonNext);
  Click(f->ButtonNext);
  ASSERT_EQ(Page(*f), 3);
  EXPECT_EQ(f->SortOrder->currentIndex(), 1);
  // The minimum is lowered so that a job size of 100 is allowed. The 300 documents then split into
  // 3 slices, and the third slice covers 201 to 300.
  f->JobSizeSpin->setMinimum(100);  // the demo has 300 documents
  f->JobSizeSpin->setValue(100);
  Click(f->ButtonNext);
  ASSERT_EQ(Page(*f), 4);
  ASSERT_EQ(f->ListBoxBereich->count(), 3);
  EXPECT_EQ(f->ListBoxBereich->item(2)->text(), "Dokument 201 bis 300");
  EXPECT_EQ(f->ListBoxBereich->currentRow(), 0);
  f->ListBoxBereich->setCurrentRow(2);
  Click(f->ButtonNext);
  ASSERT_EQ(Page(*f), 5);
  // Each slice loads its own 100 rows.
  EXPECT_EQ(f->LastLoad().rows, 100);
  Click(f->ButtonBack);
  EXPECT_EQ(Page(*f), 4);
  EXPECT_EQ(f->ListBoxBereich->count(), 3);  // no recount
  f->ListBoxBereich->setCurrentRow(0);
  Click(f->ButtonNext);
  EXPECT_EQ(f->LastLoad().rows, 100);
  EXPECT_EQ(Page(*f), 5);
}

#include <QLineEdit>
#include <QTimer>

#include "reprint/ui/logindialog.h"

// The login dialog: the password is never shown; OK gives the entries (an
// empty password keeps the default one), Abbrechen cancels.
TEST(LoginDialog, EntriesOkAndCancel) {
  // The cases are: accepted with a password, accepted with an empty password (the preset "vorgabe"
  // stays), and cancelled (nothing changes).
  struct Case {
    const char* user;
    const char* password;
    bool accept;
    bool expectOk;
    const char* expectPassword;
  } cases[] = {{"kasse", "geheim", true, true, "geheim"},
               {"kasse", "", true, true, "vorgabe"},
               {"kasse", "geheim", false, false, "vorgabe"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    // The single shot runs once the modal dialog's event loop is running. It finds the dialog as
    // the active modal widget, fills it in and closes it, so the prompt call below returns.
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<TLoginDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->PasswordEdit()->echoMode(), QLineEdit::Password);
      EXPECT_EQ(d->UserName(), "SYSDBA");
      d->UserEdit()->setText(c.user);
      d->PasswordEdit()->setText(c.password);
      c.accept ? d->accept() : d->reject();
    });
    QString user = "SYSDBA", password = "vorgabe";
    // DialogLoginPrompt(nullptr) returns a callable that takes the database path and changes user
    // and password in place.
    const bool ok = DialogLoginPrompt(nullptr)("/db/mandanten.gdb", user, password);
    EXPECT_EQ(ok, c.expectOk);
    EXPECT_EQ(password, c.expectPassword);
    if (ok) {
      EXPECT_EQ(user, c.user);
    }
  }
}
