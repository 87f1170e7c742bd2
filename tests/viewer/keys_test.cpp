/*
 * Exercises the viewer's keyboard, mouse-wheel and arrow-scroller handling. KeysTest shows a
 * viewer holding three documents of 4, 2 and 3 pages, starts on page 1 at 100 % zoom, and passes
 * synthetic key presses straight to DoKeyDown. Each case then checks the returned "consumed" flag
 * and the resulting zoom, scroll position, current document, full-screen state or option set. The
 * later cases drive TArrowScrollerControl and TScrollBeschleunigung on their own. They replace the
 * clock, scroll-lock query and effect callback with lambdas, so the case controls time and scroll
 * lock.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include "common/userio.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/druckcontrol.h"
#include "viewer/scrollthreads.h"

using namespace kesp;
using namespace kesp::test;

namespace {

class KeysTest : public ShownViewerTest {
 protected:
  void SetUp() override {
    ShownViewerTest::SetUp();
    // With documents of 4, 2 and 3 pages, pages 1-4 are document 1, pages 5-6 are document 2 and
    // pages 7-9 are document 3; the later cases rely on this layout.
    AddDocuments(Job(), {4, 2, 3});
    Job().SetSeite(1);
    viewer->SetZoom(100);
    Pump();
  }
  // Calls DoKeyDown directly instead of dispatching through Qt focus handling, so the result does
  // not depend on which widget has focus; the bool it returns is what the cases expect to be true
  // for a consumed key.
  bool Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    return viewer->DoKeyDown(&e);
  }
};

// Keypad digits set fixed zooms: 2 gives 200 and 9 gives 600. After SetMaxZoom(500), the same 9
// lands on 500, so a digit zoom is clamped to the configured maximum.
TEST_F(KeysTest, NumpadDigitsZoomUpToTheMaximum) {
  EXPECT_TRUE(Key(Qt::Key_2, Qt::KeypadModifier));
  EXPECT_EQ(viewer->Zoom(), 200);
  EXPECT_TRUE(Key(Qt::Key_9, Qt::KeypadModifier));
  EXPECT_EQ(viewer->Zoom(), 600);
  viewer->SetMaxZoom(500);
  EXPECT_TRUE(Key(Qt::Key_9, Qt::KeypadModifier));
  EXPECT_EQ(viewer->Zoom(), 500);
}

// D and S pick the named modes kZoomTwoPages and kZoomPageWidth. Keypad plus then steps 100 to
// 120, and keypad minus steps back to 100.
TEST_F(KeysTest, LetterAndKeypadZooms) {
  EXPECT_TRUE(Key(Qt::Key_D));
  EXPECT_EQ(viewer->Zoom(), kZoomTwoPages);
  EXPECT_TRUE(Key(Qt::Key_S));
  EXPECT_EQ(viewer->Zoom(), kZoomPageWidth);
  // Leaves the page-width mode so that the plus step starts from a known 100.
  viewer->SetZoom(100);
  EXPECT_TRUE(Key(Qt::Key_Plus, Qt::KeypadModifier));
  EXPECT_EQ(viewer->Zoom(), 120);
  EXPECT_TRUE(Key(Qt::Key_Minus, Qt::KeypadModifier));
  EXPECT_EQ(viewer->Zoom(), 100);
}

// Ctrl+PageDown from document 1 goes to document 2, which shows its 2 pages, and keeps the
// vertical position at 100. Ctrl+End jumps to document 3 and Ctrl+Home back to document 1.
TEST_F(KeysTest, CtrlPageDownSwitchesDocumentsAndKeepsTheView) {
  viewer->ScrollBox()->SetVPos(100);
  EXPECT_TRUE(Key(Qt::Key_PageDown, Qt::ControlModifier));
  EXPECT_EQ(Job().Group(), 2);
  EXPECT_EQ(viewer->DocumentViewPageList().Count(), 2);
  EXPECT_EQ(viewer->ScrollBox()->VPos(), 100);
  EXPECT_TRUE(Key(Qt::Key_End, Qt::ControlModifier));
  EXPECT_EQ(Job().Group(), 3);
  // in the last document nothing happens, and the key is consumed
  const int seite = Job().Seite();
  EXPECT_TRUE(Key(Qt::Key_PageDown, Qt::ControlModifier));
  EXPECT_EQ(Job().Seite(), seite);
  EXPECT_TRUE(Key(Qt::Key_Home, Qt::ControlModifier));
  EXPECT_EQ(Job().Group(), 1);
}

// At RollSpeed 15 one Down press moves the view by exactly 32 pixels. The arrow scroller exists
// afterwards, but both directions are 0, so the view does not keep scrolling.
TEST_F(KeysTest, DownArrowScrollsOneIncrementAndStops) {
  PrintModuleValues().RollSpeed = 15;
  viewer->ScrollBox()->SetVPos(0);
  EXPECT_TRUE(Key(Qt::Key_Down));
  EXPECT_EQ(viewer->ScrollBox()->VPos(), 32);
  ASSERT_TRUE(viewer->HasArrowScroller());
  EXPECT_EQ(viewer->ArrowScrollerControl()->DirY(), 0);
  EXPECT_EQ(viewer->ArrowScrollerControl()->DirX(), 0);
}

TEST_F(KeysTest, PageDownJumpsWithoutAnimation) {
  // RollSpeed 1 means no animation, so the jump is finished as soon as the key returns.
  PrintModuleValues().RollSpeed = 1;
  viewer->ScrollBox()->SetVPos(0);
  EXPECT_TRUE(Key(Qt::Key_PageDown));
  // One page step is the visible client height minus a 50-pixel overlap.
  EXPECT_EQ(viewer->ScrollBox()->VPos(), viewer->ScrollBox()->ClientHeight() - 50);
  EXPECT_FALSE(viewer->DocumentViewPageList().Animating());
}

// At RollSpeed 30 the same PageDown animates; after waiting up to 3000 ms for it to end, it
// reaches the same target of ClientHeight - 50.
TEST_F(KeysTest, PageDownAnimatesToTheSameTarget) {
  PrintModuleValues().RollSpeed = 30;
  viewer->ScrollBox()->SetVPos(0);
  EXPECT_TRUE(Key(Qt::Key_PageDown));
  EXPECT_TRUE(viewer->DocumentViewPageList().Animating());
  ASSERT_TRUE(WaitUntil([&] { return !viewer->DocumentViewPageList().Animating(); }, 3000));
  EXPECT_EQ(viewer->ScrollBox()->VPos(), viewer->ScrollBox()->ClientHeight() - 50);
}

TEST_F(KeysTest, PageUpAtTheTopGoesToThePreviousDocument) {
  // Page 5 is the first page of document 2 (document 1 has 4 pages).
  Job().SetSeite(5);  // document 2
  viewer->ScrollBox()->SetVPos(0);
  EXPECT_TRUE(Key(Qt::Key_PageUp));
  EXPECT_EQ(Job().Group(), 1);
  // After moving back a document the view opens at its bottom (VMax), not at its top.
  EXPECT_EQ(viewer->ScrollBox()->VPos(), viewer->ScrollBox()->VMax());
}

TEST_F(KeysTest, ScrollingOnIntoTheNextDocumentPausesBeforeItMoves) {
  // The clock is a fixed counter, so the pause length can be checked to the millisecond: a step
  // into document 2 starts a pause that still holds 49 ms later and ends at 50 ms.
  TArrowScrollerControl& s = *viewer->ArrowScrollerControl();
  qint64 now = 1000000;
  s.Clock = [&] { return now; };
  // Scroll lock must be on for the scroller to step; it is switched off at the end so the shared
  // viewer state does not leak.
  viewer->SetScrollLock(true);
  viewer->ScrollBox()->SetVPos(viewer->ScrollBox()->VMax());
  s.SetDirY(3);
  s.Step();
  EXPECT_EQ(Job().Group(), 2);
  EXPECT_TRUE(s.Paused());  // the new document shows a moment first
  now += 49;
  EXPECT_TRUE(s.Paused());
  now += 1;
  EXPECT_FALSE(s.Paused());
  viewer->SetScrollLock(false);
}

TEST_F(KeysTest, ShiftInsertAsksJaOrAbbrechen) {
  viewer->CopyDocumentToClipBoard(1);  // paste is offered only with our format on the clipboard
  // CapturingUserIO, installed by ScopedUI for this scope, records the prompt instead of showing
  // it; the recorded answer leaves the job untouched, so the page count stays the same.
  CapturingUserIO io;
  ScopedUI scoped(&io);
  const int pages = Job().Count();
  EXPECT_TRUE(Key(Qt::Key_Insert, Qt::ShiftModifier));
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].text, "Dokument aus der Zwischenablage einfügen?");
  EXPECT_EQ(io.messages[0].buttons, MsgButtons::YesCancel);
  EXPECT_EQ(Job().Count(), pages);  // Abbrechen: nothing pasted
}

TEST_F(KeysTest, CtrlWheelZoomsAroundTheMouse) {
  // Builds a wheel event at viewport point (200, 200) with the given vertical angle delta and
  // sends it through the viewport, so the widget's normal wheel handling runs.
  auto wheel = [&](int dy, Qt::KeyboardModifiers mods) {
    const QPointF pos(200, 200);
    QWheelEvent e(pos, viewer->ScrollBox()->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, dy), Qt::NoButton,
                  mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer->ScrollBox()->viewport(), &e);
  };
  // With Ctrl held, a -120 notch zooms 100 to 116 and 200 to 264, and a +120 notch takes 100 to
  // 84; the steps are not a constant factor.
  wheel(-120, Qt::ControlModifier);
  EXPECT_EQ(viewer->Zoom(), 116);
  viewer->SetZoom(200);
  wheel(-120, Qt::ControlModifier);
  EXPECT_EQ(viewer->Zoom(), 264);
  viewer->SetZoom(100);
  wheel(120, Qt::ControlModifier);
  EXPECT_EQ(viewer->Zoom(), 84);
  // without Ctrl the view moves: 1.5 * 60 pixels at rest
  viewer->ScrollBox()->SetVPos(0);
  wheel(-120, Qt::NoModifier);
  EXPECT_GE(viewer->ScrollBox()->VPos(), 90);
}

// F9 and keypad * enter full screen, where the scroll box sits in a window of its own; Escape and
// Backspace each return it to the viewer's window.
TEST_F(KeysTest, FullScreenKeys) {
  EXPECT_TRUE(Key(Qt::Key_F9));
  EXPECT_TRUE(viewer->VollBild());
  EXPECT_NE(viewer->ScrollBox()->window(), viewer->window());
  EXPECT_TRUE(Key(Qt::Key_Escape));
  EXPECT_FALSE(viewer->VollBild());
  EXPECT_EQ(viewer->ScrollBox()->window(), viewer->window());
  EXPECT_TRUE(Key(Qt::Key_Asterisk, Qt::KeypadModifier));
  EXPECT_TRUE(viewer->VollBild());
  EXPECT_TRUE(Key(Qt::Key_Backspace));
  EXPECT_FALSE(viewer->VollBild());
}

TEST_F(KeysTest, SwitchKeys) {
  EXPECT_TRUE(Key(Qt::Key_I));
  EXPECT_TRUE(Job().DrawPageNummerInternal());
  EXPECT_TRUE(Key(Qt::Key_G, Qt::ControlModifier));
  EXPECT_TRUE(Job().DrawGitter());
  EXPECT_TRUE(Key(Qt::Key_T));
  EXPECT_FALSE(viewer->DruckViewerOptions().Has(dvo_ShowToolBar));
  EXPECT_TRUE(Key(Qt::Key_O));
  EXPECT_EQ(viewer->DruckViewerOptions(), TDruckViewerOptions::All());
}

// ---- the arrow scroller on its own

TEST(ArrowScroller, KeysAtMostEveryHundredMilliseconds) {
  // Eleven Right presses spaced 100 ms apart are all accepted and leave DirX at 10. A Left press
  // only 50 ms after the last accepted key is refused and changes nothing. Up 100 ms after that
  // key sets DirY to -1, and Space zeroes both directions.
  TArrowScrollerControl as;
  qint64 now = 1000;
  as.Clock = [&] { return now; };
  as.ScrollLockOn = [] { return true; };
  // Reporting an effect on both axes keeps the directions from being reset after a key.
  as.ArrowScrollerEvent = [](TArrowScrollerControl&, bool& ex, bool& ey) { ex = ey = true; };
  for (int i = 0; i < 11; ++i) {
    if (i > 0) now += 100;
    EXPECT_TRUE(as.InKey(Qt::Key_Right));
  }
  EXPECT_EQ(as.DirX(), 10);
  now += 50;
  EXPECT_FALSE(as.InKey(Qt::Key_Left));  // 50 ms after the last one
  EXPECT_EQ(as.DirX(), 10);
  now += 50;
  EXPECT_TRUE(as.InKey(Qt::Key_Up));
  EXPECT_EQ(as.DirY(), -1);
  now += 100;
  EXPECT_TRUE(as.InKey(Qt::Key_Space));
  EXPECT_EQ(as.DirX(), 0);
  EXPECT_EQ(as.DirY(), 0);
}

TEST(ArrowScroller, DirectionsWithoutEffectOrScrollLockAreReset) {
  TArrowScrollerControl as;
  qint64 now = 0;
  // Each clock read advances 200 ms, so no key is refused for coming too soon.
  as.Clock = [&] { return now += 200; };
  bool lock = true;
  as.ScrollLockOn = [&] { return lock; };
  // Only horizontal effect is reported, so the Down direction is dropped to 0; once scroll lock is
  // off, even Right leaves DirX at 0.
  as.ArrowScrollerEvent = [](TArrowScrollerControl&, bool& ex, bool&) { ex = true; };
  as.InKey(Qt::Key_Right);
  as.InKey(Qt::Key_Down);
  EXPECT_EQ(as.DirX(), 1);
  EXPECT_EQ(as.DirY(), 0);  // no vertical effect
  lock = false;
  as.InKey(Qt::Key_Right);
  EXPECT_EQ(as.DirX(), 0);
}

TEST(ArrowScroller, EffectiveSpeed) {
  // Maps direction to pixels per step: 0→0, 1→1, 5→7, 9→23, 10→46. The mapping grows faster than
  // linearly and is symmetric in sign.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {5, 7}, {9, 23}, {10, 46}, {-5, -7}, {-10, -46}};
  for (auto [dir, px] : cases) EXPECT_EQ(TArrowScrollerControl::EffectiveSpeed(dir), px) << dir;
}

TEST(ArrowScroller, TickThreadStepsWhileScrollLockIsOn) {
  TArrowScrollerControl as;
  as.ScrollLockOn = [] { return true; };
  int steps = 0;
  as.ArrowScrollerEvent = [&](TArrowScrollerControl&, bool&, bool& ey) {
    ++steps;
    ey = true;
  };
  as.SetDirY(3);
  // Resume starts the ticking thread; with scroll lock on and a vertical effect reported, it must
  // step at least 3 times within 2000 ms.
  as.Resume();
  ASSERT_TRUE(WaitUntil([&] { return steps >= 3; }, 2000));
  as.Suspend();
  // Allows a step already under way to finish before taking the count that must then stay
  // unchanged for 200 ms.
  Pump(100);
  const int after = steps;
  Pump(200);
  EXPECT_EQ(steps, after);
  const auto names = Tbc_Thread::ThreadNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "KespDruckControl-ScrollLockTrigger"), names.end());
}

TEST(WheelAcceleration, TicksRaiseTheSpeedAndTimeLowersIt) {
  // The first tick gives speed 1. A tick 30 ms later adds 3, one 70 ms later adds 1, and one 200
  // ms later adds nothing. Rapid ticks cap the speed at 10, and Decay lowers it by 1.
  // SpeednessOf(1, 10) is 1 and SpeednessOf(10, 10) is about 3.951.
  TScrollBeschleunigung acc;
  const auto t0 = std::chrono::steady_clock::now();
  acc.TickAt(t0);
  EXPECT_DOUBLE_EQ(acc.Speed(), 1);
  acc.TickAt(t0 + std::chrono::milliseconds(30));  // under 40 ms: +3
  EXPECT_DOUBLE_EQ(acc.Speed(), 4);
  acc.TickAt(t0 + std::chrono::milliseconds(100));  // 70 ms: +1
  EXPECT_DOUBLE_EQ(acc.Speed(), 5);
  acc.TickAt(t0 + std::chrono::milliseconds(300));  // 200 ms: nothing
  EXPECT_DOUBLE_EQ(acc.Speed(), 5);
  for (int i = 0; i < 5; ++i) acc.TickAt(t0 + std::chrono::milliseconds(310 + 10 * i));
  EXPECT_DOUBLE_EQ(acc.Speed(), 10);  // capped
  acc.Decay();
  EXPECT_DOUBLE_EQ(acc.Speed(), 9);
  EXPECT_DOUBLE_EQ(TScrollBeschleunigung::SpeednessOf(1, 10), 1);
  EXPECT_NEAR(TScrollBeschleunigung::SpeednessOf(10, 10), 3.951, 0.001);
  EXPECT_EQ(acc.ThreadName(), "KespDruckControl-ScrollAcceleration");
}

}  // namespace
