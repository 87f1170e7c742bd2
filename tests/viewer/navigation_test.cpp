/*
 * Checks that the viewer's actions, lists, captions, option set and text hit testing follow the
 * job's current page. NavigationTest exposes the Tprn_Data holding the QActions, and ExpectState
 * compares eight enabled and visible flags in one call, labelled through SCOPED_TRACE. Each case
 * builds documents with AddDocuments or NewPage and selects a page with SetSeite. It then triggers
 * actions, clicks list rows or sets options, and checks the job's Seite, Group and DokumentSeite
 * together with the widget state. The last cases place text components on a page to check hit
 * testing and the mapping of page units to panel pixels.
 */
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "common/errors.h"
#include "render/page/visualrect.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/druckcontrol.h"
#include "viewer/joblists.h"
#include "viewer/prndata.h"

using namespace kesp;
using namespace kesp::test;

namespace {

class NavigationTest : public ShownViewerTest {
 protected:
  Tprn_Data& D() { return viewer->PrnData(); }
};

struct State {
  // The order matches ExpectState: the enabled flags of the first, previous, next and last page
  // actions, then visible/enabled pairs for the next-document and previous-document actions.
  bool erste, vorherige, naechste, letzte, nDocVisible, nDocEnabled, vDocVisible, vDocEnabled;
};

void ExpectState(Tprn_Data& d, const State& s, const char* where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(d.ActionErsteSeite->isEnabled(), s.erste);
  EXPECT_EQ(d.ActionVorherigeSeite->isEnabled(), s.vorherige);
  EXPECT_EQ(d.ActionNaechsteSeite->isEnabled(), s.naechste);
  EXPECT_EQ(d.ActionLetzteSeite->isEnabled(), s.letzte);
  EXPECT_EQ(d.ActionNaechstesDokument->isVisible(), s.nDocVisible);
  EXPECT_EQ(d.ActionNaechstesDokument->isEnabled(), s.nDocEnabled);
  EXPECT_EQ(d.ActionVorherigesDokument->isVisible(), s.vDocVisible);
  EXPECT_EQ(d.ActionVorherigesDokument->isEnabled(), s.vDocEnabled);
}

// With no pages, saving and every print command are disabled while opening a file stays enabled;
// all page navigation is off and both document actions are hidden.
TEST_F(NavigationTest, EmptyJobDisablesSaveAndPrintButNotOpen) {
  EXPECT_FALSE(D().ActionSaveFile->isEnabled());
  for (QAction* a : {D().ActionDrucke, D().ActionDruckeAlles, D().ActionDruckeDokument, D().ActionDruckeSeite})
    EXPECT_FALSE(a->isEnabled());
  EXPECT_TRUE(D().ActionOpenFile->isEnabled());
  ExpectState(D(), {false, false, false, false, false, false, false, false}, "empty");
}

// A single 3-page document hides both document actions. On page 1 the first and previous actions
// are off; on page 3 the next and last actions are off.
TEST_F(NavigationTest, OneDocumentHidesTheDocumentActions) {
  AddDocuments(Job(), {3});
  Job().SetSeite(1);
  ExpectState(D(), {false, false, true, true, false, false, false, false}, "page 1");
  D().ActionNaechsteSeite->trigger();
  EXPECT_EQ(Job().Seite(), 2);
  ExpectState(D(), {true, true, true, true, false, false, false, false}, "page 2");
  D().ActionLetzteSeite->trigger();
  EXPECT_EQ(Job().Seite(), 3);
  ExpectState(D(), {true, true, false, false, false, false, false, false}, "page 3");
  EXPECT_TRUE(D().ActionSaveFile->isEnabled());
}

TEST_F(NavigationTest, ActionsMoveThroughPagesAndDocuments) {
  // Pages 1-2 form document 1, pages 3-5 document 2 and page 6 document 3.
  AddDocuments(Job(), {2, 3, 1});
  Job().SetSeite(1);
  ExpectState(D(), {false, false, true, true, true, true, true, false}, "first");
  // Next document from page 1 lands on page 3, the first page of document 2.
  D().ActionNaechstesDokument->trigger();
  EXPECT_EQ(Job().Seite(), 3);
  EXPECT_EQ(Job().Group(), 2);
  ExpectState(D(), {true, true, true, true, true, true, true, true}, "second document");
  D().ActionVorherigeSeite->trigger();
  EXPECT_EQ(Job().Seite(), 2);
  EXPECT_EQ(Job().Group(), 1);
  D().ActionLetzteSeite->trigger();
  EXPECT_EQ(Job().Seite(), 6);
  // On the last page the next-document action stays visible but is disabled.
  ExpectState(D(), {true, true, false, false, true, false, true, true}, "last");
  // Previous document from document 3 lands on page 1 of document 2 (DokumentSeite 1), not on its
  // last page.
  D().ActionVorherigesDokument->trigger();
  EXPECT_EQ(Job().Group(), 2);
  EXPECT_EQ(Job().DokumentSeite(), 1);
  D().ActionErsteSeite->trigger();
  EXPECT_EQ(Job().Seite(), 1);
}

// The print actions stay disabled until a runner is set. The runner receives 0 from ActionDrucke
// and 3 from ActionDruckeSeite. Once dvo_canPrint is removed, ActionDrucke is hidden and
// RealDruck(1) does not reach the runner, so the call count stays at 2.
TEST_F(NavigationTest, PrintActionsNeedARunner) {
  AddDocuments(Job(), {1});
  Job().SetSeite(1);
  EXPECT_FALSE(D().ActionDrucke->isEnabled());
  std::vector<int> calls;
  viewer->SetPrintRunner([&](TCustomDruckControl&, int p) { calls.push_back(p); });
  for (QAction* a : {D().ActionDrucke, D().ActionDruckeAlles, D().ActionDruckeDokument, D().ActionDruckeSeite})
    EXPECT_TRUE(a->isEnabled());
  D().ActionDrucke->trigger();
  D().ActionDruckeSeite->trigger();
  EXPECT_EQ(calls, (std::vector<int>{0, 3}));
  // without dvo_canPrint the commands are hidden and do nothing
  viewer->SetDruckViewerOptions({dvo_canSaveFile, dvo_canLoadFile, dvo_ShowToolBar});
  EXPECT_FALSE(D().ActionDrucke->isVisible());
  viewer->RealDruck(1);
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(NavigationTest, ListsFollowTheCurrentPage) {
  AddDocuments(Job(), {2, 3, 1});
  Job().SetSeite(1);
  Pump();
  ASSERT_EQ(viewer->DruckJobList()->Model()->Rows(), 6);
  ASSERT_EQ(viewer->DocList()->Model()->Rows(), 3);
  // Page 4 is row 3 of the page list and belongs to document row 1.
  Job().SetSeite(4);
  EXPECT_EQ(viewer->DruckJobList()->SelectedIndex(), 3);
  EXPECT_EQ(viewer->DocList()->SelectedIndex(), 1);
  // the page area shows the current document
  EXPECT_EQ(viewer->DocumentViewPageList().Count(), 3);
  // The active document is identified by its first page, index 2; page 4 is its second page.
  EXPECT_EQ(viewer->DocumentViewPageList().ActiveDocument(), Job().Pages(2));
  EXPECT_EQ(viewer->DocumentViewPageList().ActiveDocumentPage(), 2);
  // clicking a document row goes to its first page
  viewer->DocList()->ClickIndex(2);
  EXPECT_EQ(Job().Seite(), 6);
  EXPECT_EQ(viewer->DruckJobList()->SelectedIndex(), 5);
  // clicking a thumbnail makes that page current
  viewer->DruckJobList()->ClickIndex(1);
  EXPECT_EQ(Job().Seite(), 2);
  EXPECT_EQ(viewer->DocList()->SelectedIndex(), 0);
  // a click with the mouse on a thumbnail row
  const QRect r = viewer->DruckJobList()->visualRect(viewer->DruckJobList()->Model()->index(0));
  QTest::mouseClick(viewer->DruckJobList()->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(Job().Seite(), 1);
  // the document list shows names; a nameless document "n/a"
  EXPECT_EQ(viewer->DocList()->Model()->index(1).data().toString(), QStringLiteral("Dokument 2"));
  EXPECT_EQ(viewer->DruckJobList()->Model()->index(1).data().toString(), QStringLiteral("Seite 2"));
  // A document whose first page has an empty name is listed as "n/a".
  Job().Pages(0)->SetPageName("");
  EXPECT_EQ(viewer->DocList()->Model()->index(0).data().toString(), QStringLiteral("n/a"));
}

TEST_F(NavigationTest, ThumbnailsAreDrawnForTheRowsInSight) {
  AddDocuments(Job(), {2, 3, 1});
  Job().SetSeite(1);
  TPage* first = Job().Pages(0);
  // Waits for the thumbnail of the first page and for every visible page image. It then counts
  // pixels darker than gray 128; more than 10 means the page text was drawn.
  ASSERT_TRUE(WaitUntil([&] {
    const QImage* t = viewer->ImageStore().Thumbnail(first);
    return t && !t->isNull();
  }));
  ASSERT_TRUE(WaitUntil([&] { return viewer->MissingVisiblePages() == 0; }));
  const QImage* img = viewer->ImageStore().PageImage(first);
  ASSERT_NE(img, nullptr);
  // the page's text was drawn: some dark pixels
  int dark = 0;
  for (int y = 0; y < img->height(); ++y)
    for (int x = 0; x < img->width(); ++x) dark += qGray(img->pixel(x, y)) < 128;
  EXPECT_GT(dark, 10);
}

TEST_F(NavigationTest, CaptionsOfTheCurrentDocumentAndPage) {
  AddDocuments(Job(), {2, 3});
  // 2 + 3 pages plus 1200 one-page documents give 1202 documents and 1205 pages; page 4 is page 2
  // of 3 in document 2. The captions group thousands with a dot.
  for (int i = 0; i < 1200; ++i) AddDocuments(Job(), {1});
  Job().SetSeite(4);
  EXPECT_EQ(D().ActionCaption1->text(), QStringLiteral("Dokument 2"));
  EXPECT_TRUE(D().ActionCaption2->isVisible());
  EXPECT_EQ(D().ActionCaption2->text(), QStringLiteral("Dokument 2 von 1.202"));
  EXPECT_EQ(D().ActionCaption3->text(), QStringLiteral("Seite 2 von 3 (4/1.205)"));
  EXPECT_EQ(viewer->DokumentLabel()->property("kespText").toString(),
            QStringLiteral("Dokument 2[2/1.202]\nSeite 2 von 3 (4/1.205)"));
  EXPECT_EQ(viewer->DokumentLabel()->toolTip(),
            QStringLiteral("Dokument 2\n\nDokument 2 von 1.202\nSeite 2 von 3\nGesamtseite 4 von 1.205"));
  // Clear empties the captions and the document label.
  viewer->Clear();
  EXPECT_EQ(D().ActionCaption1->text(), QString());
  EXPECT_EQ(D().ActionCaption3->text(), QString());
  EXPECT_EQ(viewer->DokumentLabel()->text(), QString());
}

// With only one document, caption 2 is hidden and caption 3 reads "Seite 2 von 2 (2/2)".
TEST_F(NavigationTest, CaptionTwoHiddenWithOneDocument) {
  AddDocuments(Job(), {2});
  Job().SetSeite(2);
  EXPECT_FALSE(D().ActionCaption2->isVisible());
  EXPECT_EQ(D().ActionCaption3->text(), QStringLiteral("Seite 2 von 2 (2/2)"));
}

TEST_F(NavigationTest, OptionSetShowsAndHidesCommands) {
  AddDocuments(Job(), {1});
  Job().SetSeite(1);
  // This set hides save and open, hides the review action while leaving it checked, hides the side
  // panel and disables copy.
  viewer->SetDruckViewerOptions({dvo_canNoPreview, dvo_NoCopy});
  EXPECT_FALSE(D().ActionSaveFile->isVisible());
  EXPECT_FALSE(D().ActionOpenFile->isVisible());
  EXPECT_FALSE(D().ActionShowReview->isVisible());
  EXPECT_TRUE(D().ActionShowReview->isChecked());
  EXPECT_FALSE(viewer->SidePanel()->isVisible());
  EXPECT_FALSE(D().ActionCopy->isEnabled());
  // removing dvo_canNoPreview shows the action checked, and the side panel
  viewer->SetDruckViewerOptions(TDruckViewerOptions::Default());
  EXPECT_TRUE(D().ActionShowReview->isVisible());
  EXPECT_TRUE(D().ActionShowReview->isChecked());
  EXPECT_TRUE(viewer->SidePanel()->isVisible());
  // the thumbnail command hides the panel
  D().ActionShowReview->trigger();
  EXPECT_FALSE(viewer->SidePanel()->isVisible());
}

// The edit command is visible only when dvo_CanEdit is set. Triggering it sets the job's edit mode
// with an I-beam cursor. Clearing the mode on the job unchecks the action and restores the
// pointing-hand cursor, so the action follows the job.
TEST_F(NavigationTest, EditModeCommandAndCursor) {
  AddDocuments(Job(), {1});
  Job().SetSeite(1);
  EXPECT_FALSE(D().ActionEditMode->isVisible());
  viewer->SetDruckViewerOptions({dvo_canSaveFile, dvo_canLoadFile, dvo_ShowToolBar, dvo_CanEdit});
  EXPECT_TRUE(D().ActionEditMode->isVisible());
  EXPECT_TRUE(D().ActionEditMode->isEnabled());
  D().ActionEditMode->trigger();
  EXPECT_TRUE(Job().EditMode());
  EXPECT_EQ(viewer->ScrollBox()->viewport()->cursor().shape(), Qt::IBeamCursor);
  Job().SetEditMode(false);
  EXPECT_FALSE(D().ActionEditMode->isChecked());
  EXPECT_EQ(viewer->ScrollBox()->viewport()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(NavigationTest, EditModeFindsTheTextUnderTheMouse) {
  // The page gets a font height of 200 units before its text "D1 S1" at (300, 300), so the text
  // box spans roughly y 300 to 500.
  TPage* p = Job().NewPage(1, -1, "Brief", false);
  auto big = std::make_unique<TTextFontHeight>();
  big->SetHeight(200);
  p->Add(std::move(big));
  p->Add(std::make_unique<TTextOutComponent>(p, 300, 300, "D1 S1"));
  Job().SetSeite(1);
  viewer->SetZoom(100);
  Pump();
  ASSERT_EQ(viewer->DocumentViewPageList().Count(), 1);
  TMovePanel& panel = *viewer->DocumentViewPageList().ViewPages()[0]->Panel();
  // the text "D1 S1" (200 units high) starts at (300, 300) page units
  const double s = panel.Width() / 2100.0;
  // Point (340, 400) lies inside the text, while (1500, 2500) lies on blank page and yields
  // nullptr.
  TTextOutComponent* hit = viewer->TextAt(panel, QPoint(static_cast<int>(340 * s), static_cast<int>(400 * s)));
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->Text(), "D1 S1");
  EXPECT_EQ(viewer->TextAt(panel, QPoint(static_cast<int>(1500 * s), static_cast<int>(2500 * s))), nullptr);
}

TEST_F(NavigationTest, VisualRectanglesOfTheTextsFollowThePanel) {
  TPage* p = Job().NewPage(1, -1, "Brief", false);
  auto* text = p->Add(std::make_unique<TTextOutComponent>(p, 300, 300, "D1 S1"));
  TPage* other = Job().NewPage(1, -1, "Zweiter", false);  // another document: no panel shows it
  auto* hidden = other->Add(std::make_unique<TTextOutComponent>(other, 300, 300, "D2 S1"));
  Job().SetSeite(1);
  viewer->SetZoom(100);
  Pump();
  TMovePanel& panel = *viewer->DocumentViewPageList().ViewPages()[0]->Panel();
  const double s = panel.Width() / 2100.0;
  // Mapping the full 2100x2970 page rectangle relative to the panel fills it to within 2 pixels.
  // Passing false shifts the result by the panel's Left and Top into page-area coordinates.
  const TKRect onPage = GetVisualRect(*text, TKRect{0, 0, 2100, 2970}, true);
  EXPECT_NEAR(onPage.right, panel.Width(), 2);
  EXPECT_NEAR(onPage.bottom, panel.Height(), 2);
  const TKRect inArea = GetVisualRect(*text, TKRect{0, 0, 2100, 2970}, false);
  EXPECT_EQ(inArea.left, onPage.left + panel.Left());
  EXPECT_EQ(inArea.top, onPage.top + panel.Top());
  EXPECT_NEAR(yPix(*text), 300 * s, 2);

  // VisRect works only while the page's text position list exists: it is absent at first, built by
  // ReCreateTextPosList and removed again by DestroyTextPosList.
  EXPECT_FALSE(TextPosListAvail(*p));
  ReCreateTextPosList(*p);
  ASSERT_TRUE(TextPosListAvail(*p));
  const TKRect vis = VisRect(*text);
  EXPECT_NEAR(vis.left, 300 * s, 2);
  EXPECT_GT(vis.width(), 0);
  DestroyTextPosList(*p);
  EXPECT_FALSE(TextPosListAvail(*p));

  // The text on a page that no panel shows maps to an empty rectangle, and VisRect throws
  // EKespError instead of returning one.
  EXPECT_TRUE(GetVisualRect(*hidden, TKRect{0, 0, 100, 100}, true).isEmpty());
  try {
    VisRect(*hidden);
    ADD_FAILURE() << "no panel, yet a rectangle";
  } catch (const EKespError& e) {
    EXPECT_STREQ(e.what(), "TTextOutComponent.GetVisRect - MovePanel not assigned");
  }
}

TEST_F(NavigationTest, ZoomBoxShowsTheZoom) {
  AddDocuments(Job(), {1});
  Job().SetSeite(1);
  // -3 selects combo entry 2, and 130 shows "130 %" with a RealZoom of 130. Out-of-range values
  // are clamped: 900 becomes 600 and 5 becomes 10.
  viewer->SetZoom(-3);
  EXPECT_EQ(viewer->ZoomBox()->currentIndex(), 2);
  viewer->SetZoom(130);
  EXPECT_EQ(viewer->ZoomBox()->currentText(), QStringLiteral("130 %"));
  EXPECT_DOUBLE_EQ(viewer->RealZoom(), 130);
  viewer->SetZoom(900);
  EXPECT_EQ(viewer->Zoom(), 600);
  viewer->SetZoom(5);
  EXPECT_EQ(viewer->Zoom(), 10);
}

}  // namespace
