// Every command of the viewer and of druckviewer's window, pressed in every
// state (no job, a print job, a PDF, foreign clipboard content, a target that
// cannot be written, a print that fails): an error is shown, nothing ends the
// program, the job stays; commands that cannot work are disabled.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QUrl>
#include <fstream>
#include <sstream>

#include "apps/druckviewer/mainwindow.h"
#include "common/errors.h"
#include "common/userio.h"
#include "printjob/streams.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/druckcontrol.h"
#include "viewer/prndata.h"

using namespace kesp;
using namespace kesp::test;

namespace {

// Reads the whole file in binary mode through its stream buffer, so the bytes come back unchanged;
// used to take the head of the saved job.
std::string ReadAll(const QString& name) {
  std::ifstream f(QFile::encodeName(name).toStdString(), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Closes whatever modal window a command opens (options, about box).
class ModalCloser {
 public:
  // The timer fires every 20 ms, also inside the nested event loop a modal dialog runs, so a
  // command that opens a dialog returns instead of blocking the test; the timer stops when the
  // closer goes out of scope.
  ModalCloser() {
    QObject::connect(&fTimer, &QTimer::timeout, [] {
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    fTimer.start(20);
  }

 private:
  QTimer fTimer;
};

enum class State { NoJob, PrintJob, Pdf, ForeignClipboard, UnwritableTarget, FailingPrint };

// German labels for SCOPED_TRACE, so a failure names its state; the empty string only covers
// values outside the enum.
const char* Name(State s) {
  switch (s) {
    case State::NoJob: return "kein Druckjob";
    case State::PrintJob: return "Druckjob";
    case State::Pdf: return "PDF";
    case State::ForeignClipboard: return "fremde Zwischenablage";
    case State::UnwritableTarget: return "nicht schreibbares Ziel";
    case State::FailingPrint: return "Druck ohne Seiten";
  }
  return "";
}

class ViewerCommands : public ::testing::TestWithParam<State> {
 protected:
  // Writes three files per test into the temporary directory: a saved job of three documents with
  // 2, 1 and 3 pages (six pages, since AddDocuments takes page counts per document, as 1 and 2
  // giving 3 in PasteOnlyWithOurClipboardFormat shows), a one-page PDF and a damaged job.
  void SetUp() override {
    ClearPrintSettings();
    // An empty clipboard keeps a copy from an earlier test from enabling paste.
    QApplication::clipboard()->clear();
    TDruckJob job;
    AddDocuments(job, {2, 1, 3});
    bwa = dir.path() + QStringLiteral("/auftrag.bwa");
    TFileStream out(QFile::encodeName(bwa).toStdString(), TFileMode::Create);
    job.SaveToStream(out);
    pdf = dir.path() + QStringLiteral("/brief.pdf");
    {
      QPdfWriter w(pdf);
      QPainter p(&w);
      p.drawText(100, 100, QStringLiteral("PDF-Test"));
    }
    // The damaged job keeps the first 60 bytes of the real one followed by 200 filler bytes, so it
    // starts like a job but cannot be read to its end.
    damaged = dir.path() + QStringLiteral("/kaputt.bwa");
    std::ofstream(QFile::encodeName(damaged).toStdString(), std::ios::binary)
        << ReadAll(bwa).substr(0, 60) << std::string(200, '\x5A');
  }

  // Every command the window offers: the viewer's actions, the menus, the context menu.
  static QList<QAction*> Commands(TDruckViewerWindow& w) {
    // Collects the actions without duplicates: menu and context menu entries that are also viewer
    // actions appear only once.
    QList<QAction*> all;
    Tprn_Data& d = w.Viewer()->PrnData();
    for (QAction* a : {d.ActionErsteSeite, d.ActionNaechsteSeite, d.ActionNaechstesDokument,
                       d.ActionVorherigesDokument, d.ActionVorherigeSeite, d.ActionLetzteSeite, d.ActionDrucke,
                       d.ActionDruckeAlles, d.ActionDruckeDokument, d.ActionDruckeSeite, d.ActionOpenFile,
                       d.ActionSaveFile, d.ActionOptionen, d.ActionShowReview, d.ActionCopy, d.ActionPaste,
                       d.ActionCut, d.ActionEditMode, d.ActionTCSaveToFile, d.ActionTCOpenClient, d.ActionVollBild})
      all << a;
    // Menu entries are taken except separators and "&Beenden", which would close the window the
    // test requires to be visible at the end.
    for (QAction* menu : w.menuBar()->actions())
      if (menu->menu())
        for (QAction* a : menu->menu()->actions())
          if (!all.contains(a) && !a->isSeparator() && a->text() != QStringLiteral("&Beenden")) all << a;
    for (QAction* a : d.QuickListPopupMenu->actions())
      if (!all.contains(a) && !a->isSeparator()) all << a;
    return all;
  }

  // The temporary directory and the files in it live as long as the fixture.
  QTemporaryDir dir;
  QString bwa, pdf, damaged;
  CapturingUserIO io;
  // Routes questions and messages to io while the fixture lives; declared after io, so it is built
  // after it and torn down before it.
  ScopedUI ui{&io};
};

// Runs every command and a set of keys in the given state, then drops the damaged file on the
// window, and finally checks the job, the window and the messages.
TEST_P(ViewerCommands, NoCommandEndsTheProgramOrLosesTheJob) {
  const State state = GetParam();
  SCOPED_TRACE(Name(state));
  TDruckViewerWindow w;
  w.show();
  TDruckControl& v = *w.Viewer();
  Tprn_Data& d = v.PrnData();
  ModalCloser closer;
  // Every question is answered Yes, up to 200 of them; after that Ask falls back to its default
  // answer, as the UserIO test shows.
  io.answers.assign(200, MsgResult::Yes);

  // Every state except NoJob and Pdf starts with the six-page job loaded.
  if (state != State::NoJob && state != State::Pdf) {
    ASSERT_TRUE(w.Open(bwa));
  }
  if (state == State::Pdf) {
    ASSERT_TRUE(w.Open(pdf));
  }
  if (state == State::ForeignClipboard) QApplication::clipboard()->setText(QStringLiteral("fremder Text"));
  QString saveTarget = dir.path() + QStringLiteral("/kopie.bwa");
  // The folder fehlt is never created, so saving there must fail with the message checked at the
  // end.
  if (state == State::UnwritableTarget) saveTarget = dir.path() + QStringLiteral("/fehlt/kopie.bwa");
  // Both file dialogs are replaced, so no real dialog opens and every save or open gets a fixed
  // path.
  d.SaveFileDialog = [&](const QString&) { return saveTarget; };
  // opening always offers the damaged file: the job shown stays
  d.OpenFileDialog = [&](const QString&) { return damaged; };
  // The real printing is replaced: the runner does nothing, or throws in the FailingPrint state,
  // whose text is then searched for in the messages.
  v.SetPrintRunner([state](TCustomDruckControl&, int) {
    if (state == State::FailingPrint) throw EKespError("Nichts zu Drucken!");
  });
  Pump();

  // Page count and document type before the commands, compared with the values after them.
  const int pages = v.PagesCount();
  const bool isPdf = v.IsDocumentTypPDF();
  // states the commands depend on
  EXPECT_FALSE(d.ActionPaste->isEnabled());  // nothing of ours on the clipboard
  if (state == State::NoJob || state == State::Pdf) {
    EXPECT_FALSE(d.ActionVollBild->isEnabled());
  }

  // Sets the foreign text again only in the ForeignClipboard state; in the other states the
  // clipboard keeps whatever the commands left there.
  const auto foreign = [&] {
    if (state == State::ForeignClipboard) QApplication::clipboard()->setText(QStringLiteral("fremder Text"));
  };
  for (QAction* a : Commands(w)) {
    SCOPED_TRACE(a->text().toStdString());
    foreign();  // a copy among the commands would put our format there
    // disabled commands do nothing; the enabled ones run guarded
    EXPECT_NO_THROW(a->trigger());
    // Full screen is left after each command, so the next command acts on the normal window.
    if (v.VollBild()) {
      EXPECT_NO_THROW(v.SetVollBild(false));
    }
    Pump(5);
  }
  // the keys, also those of commands that are disabled
  const struct {
    int key;
    Qt::KeyboardModifiers mods;
  } keys[] = {{Qt::Key_F9, Qt::NoModifier},     {Qt::Key_Plus, Qt::NoModifier},  {Qt::Key_Escape, Qt::NoModifier},
              {Qt::Key_D, Qt::ControlModifier}, {Qt::Key_S, Qt::ControlModifier}, {Qt::Key_O, Qt::ControlModifier},
              {Qt::Key_Insert, Qt::ShiftModifier}, {Qt::Key_Insert, Qt::ControlModifier},
              {Qt::Key_V, Qt::NoModifier},      {Qt::Key_End, Qt::NoModifier},   {Qt::Key_PageDown, Qt::ControlModifier},
              {Qt::Key_G, Qt::ControlModifier}, {Qt::Key_Backspace, Qt::NoModifier}};
  // Each key press is sent directly to the viewer widget, whether or not the command it belongs to
  // is enabled; full screen is left again after each one.
  for (const auto& k : keys) {
    foreign();
    QKeyEvent press(QEvent::KeyPress, k.key, k.mods);
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&v, &press)) << k.key;
    if (v.VollBild()) v.SetVollBild(false);
    Pump(5);
  }
  // a damaged file dropped on the window
  {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(damaged)});
    // The drag enter comes first, as in a real drag, so the window can accept the drag before the
    // drop arrives.
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &enter);
    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&w, &drop));
  }
  Pump();

  // the job shown before is still there
  EXPECT_EQ(v.IsDocumentTypPDF(), isPdf);
  // (a copy and paste among the commands may add a document)
  if (!isPdf) {
    // Equal or more pages, never fewer: no command may have cleared or replaced the job.
    EXPECT_GE(v.PagesCount(), pages);
  }
  // With foreign text set before every command, paste never saw the viewer's format, so the count
  // must be exactly the same.
  if (state == State::ForeignClipboard) {
    EXPECT_EQ(v.PagesCount(), pages);
  }
  EXPECT_TRUE(w.isVisible());
  // every failure was said in German
  for (const auto& m : io.messages) {
    if (m.type == MsgType::Error) {
      EXPECT_EQ(m.text.find("Unbekannter Fehler"), std::string::npos) << m.text;
    }
  }
  if (state == State::UnwritableTarget) {
    bool said = false;
    for (const auto& m : io.messages) said = said || m.text.find("Der Ordner existiert nicht") != std::string::npos;
    EXPECT_TRUE(said);
  }
  // A throwing print runner must still be reported with its own text and must leave the job not
  // busy.
  if (state == State::FailingPrint) {
    bool said = false;
    for (const auto& m : io.messages) said = said || m.text.find("Nichts zu Drucken!") != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_FALSE(v.JobBusy());
  }
}

// Runs the whole command test once in each of the six states.
INSTANTIATE_TEST_SUITE_P(AllStates, ViewerCommands,
                         ::testing::Values(State::NoJob, State::PrintJob, State::Pdf, State::ForeignClipboard,
                                           State::UnwritableTarget, State::FailingPrint));

class ViewerCommandStates : public ShownViewerTest {
 protected:
  CapturingUserIO io;
  ScopedUI ui{&io};
};

// Documents of 1 and 2 pages give 3; pasting the copied document raises that to 4.
TEST_F(ViewerCommandStates, PasteOnlyWithOurClipboardFormat) {
  AddDocuments(Job(), {1, 2});
  viewer->RefreshState();
  Tprn_Data& d = viewer->PrnData();
  QApplication::clipboard()->setText(QStringLiteral("fremd"));
  Pump();
  EXPECT_FALSE(d.ActionPaste->isEnabled());
  // called anyway (a host's own button): a German error, the job unchanged
  EXPECT_THROW(viewer->PasteFromClipBoard(), EKespError);
  EXPECT_EQ(viewer->PagesCount(), 3);
  // Copying puts the viewer's own format on the clipboard, which enables paste.
  viewer->CopyDocumentToClipBoard(1);
  Pump();
  EXPECT_TRUE(d.ActionPaste->isEnabled());
  d.ActionPaste->trigger();
  EXPECT_EQ(viewer->PagesCount(), 4);
}

// Without pages, full screen is disabled and SetVollBild(true) is ignored; once a document is
// added and the states are refreshed, the action turns it on.
TEST_F(ViewerCommandStates, FullScreenOnlyForAPrintJobWithPages) {
  Tprn_Data& d = viewer->PrnData();
  viewer->RefreshState();
  d.UpdatePopupStates();
  EXPECT_FALSE(d.ActionVollBild->isEnabled());
  viewer->SetVollBild(true);
  EXPECT_FALSE(viewer->VollBild());
  AddDocuments(Job(), {1});
  viewer->RefreshState();
  d.UpdatePopupStates();
  EXPECT_TRUE(d.ActionVollBild->isEnabled());
  d.ActionVollBild->trigger();
  EXPECT_TRUE(viewer->VollBild());
  // Leaves full screen, so the window is back to normal when the fixture tears it down.
  viewer->SetVollBild(false);
}

// The print runner checks from inside the run that nothing can replace, clear or reprint the job,
// and that its two pages stay.
TEST_F(ViewerCommandStates, WhileTheJobIsPrintedNothingReplacesOrFreesIt) {
  AddDocuments(Job(), {2});
  // The process id in the name keeps parallel test processes from using the same file.
  const QString file = QDir::temp().filePath(QStringLiteral("kesp_commands_%1.bwa").arg(QCoreApplication::applicationPid()));
  {
    TFileStream out(QFile::encodeName(file).toStdString(), TFileMode::Create);
    Job().SaveToStream(out);
  }
  Tprn_Data& d = viewer->PrnData();
  bool ran = false;
  viewer->SetPrintRunner([&](TCustomDruckControl& v, int) {
    ran = true;
    // during the run: the commands that replace the job are off, the methods refuse
    EXPECT_TRUE(v.JobBusy());
    EXPECT_FALSE(d.ActionOpenFile->isEnabled());
    EXPECT_FALSE(d.ActionPaste->isEnabled());
    EXPECT_FALSE(d.ActionDrucke->isEnabled());
    EXPECT_THROW(v.Clear(), EKespError);
    EXPECT_THROW(v.LoadFromFile(file), EKespError);
    EXPECT_THROW(v.RealDruck(1), EKespError);
    EXPECT_EQ(v.PagesCount(), 2);
  });
  viewer->RefreshState();
  d.ActionDruckeAlles->trigger();
  EXPECT_TRUE(ran);
  // After the run, the busy state is cleared and opening is enabled again.
  EXPECT_FALSE(viewer->JobBusy());
  EXPECT_TRUE(d.ActionOpenFile->isEnabled());
  QFile::remove(file);
}

// The other job has two documents of 3 pages each; only the first half of its saved bytes is
// written, so loading it must fail part way.
TEST_F(ViewerCommandStates, ADamagedFileLeavesTheShownJobAsItWas) {
  AddDocuments(Job(), {2, 1});
  viewer->RefreshState();
  const QString file = QDir::temp().filePath(QStringLiteral("kesp_damaged_%1.bwa").arg(QCoreApplication::applicationPid()));
  {
    TDruckJob other;
    AddDocuments(other, {3, 3});
    TMemoryStream ms;
    other.SaveToStream(ms);
    std::string bytes(ms.View());
    bytes.resize(bytes.size() / 2);
    std::ofstream(QFile::encodeName(file).toStdString(), std::ios::binary) << bytes;
  }
  // The failed load returns false, keeps the 3 pages and 2 documents shown before, and shows at
  // least one message.
  EXPECT_FALSE(viewer->LoadFromFile(file));
  EXPECT_EQ(viewer->PagesCount(), 3);
  EXPECT_EQ(Job().AnzahlDokumente(), 2);
  ASSERT_FALSE(io.messages.empty());
  QFile::remove(file);
}

}  // namespace
