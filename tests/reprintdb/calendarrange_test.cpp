/*
 * Widget tests for TCalendarRange, a scrollable picker with one row per month and a year column
 * and a month name column beside the day cells. A global gtest environment creates one
 * QApplication before the first test and destroys it in TearDown. Each test shows a picker for
 * 2020 to 2022 and uses the row geometry helpers (RowOf, RowRect, DayCenter, HitTest) to place
 * synthetic mouse and wheel events on the viewport. The tests then check the selected dates and
 * the OnChange signal, which setting the selection from code never emits; mouse selection emits it
 * on release or after a pause in a drag.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "reprint/ui/calendarrange.h"

using namespace kesp;

namespace {

// argc and argv are static because QApplication keeps referring to them for its whole life. No
// second instance is made if one already exists.
class QtWidgetsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!QApplication::instance()) {
      static int argc = 1;
      static char name[] = "test_reprintui";
      static char* argv[] = {name, nullptr};
      app_ = std::make_unique<QApplication>(argc, argv);
    }
  }
  // Before the exit handlers: Qt's own globals are gone by then.
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

// Registering while static data is initialised lets gtest run the environment's SetUp before the
// first test. gtest owns the environment object.
[[maybe_unused]] ::testing::Environment* const kEnv =
    ::testing::AddGlobalTestEnvironment(new QtWidgetsEnvironment);

// A picker showing 2020 to 2022, 700 x 300 pixels, on screen (offscreen).
class CalendarRangeTest : public ::testing::Test {
 protected:
  // Waiting for the window to be exposed ensures geometry and scrolling are valid before any row
  // rectangle or event is used.
  void SetUp() override {
    cal_.SetStartYear(2020);
    cal_.SetEndYear(2022);
    cal_.resize(720, 300);
    cal_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cal_));
  }
  // Left button press, moves and release in the viewport.
  void Drag(QPoint from, QPoint to) {
    QWidget* vp = cal_.viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, from);
    QTest::mouseMove(vp, to);
    // This move event reports LeftButton as held, so the picker sees a drag with the button down.
    // It is sent directly to the viewport before the release.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), vp->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
  }
  void Click(QPoint at) {
    QTest::mousePress(cal_.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(cal_.viewport(), Qt::LeftButton, {}, at);
  }
  // Scrolls month (year, month) into view and returns its row rectangle.
  QRect Show(int year, int month) {
    const int row = cal_.RowOf(year, month);
    cal_.EnsureRowVisible(row);
    return cal_.RowRect(row);
  }

  TCalendarRange cal_;
};

}  // namespace

// Three years give 36 rows. Row 12, January 2021, starts 12 * 20 + 10 = 250 pixels below row 0,
// because its own January band is counted in its row. The 665-pixel content fits the 720-pixel
// width, so there is no horizontal scrolling.
TEST_F(CalendarRangeTest, RowsAndMeasures) {
  EXPECT_EQ(cal_.RowCount(), 36);
  EXPECT_EQ(cal_.RowRect(0).height(), 30);   // January: 20 + 10 for the band between years
  EXPECT_EQ(cal_.RowRect(1).height(), 20);
  EXPECT_EQ(cal_.RowRect(12).top() - cal_.RowRect(0).top(), 12 * 20 + 10);
  EXPECT_EQ(cal_.horizontalScrollBar()->maximum(), 0);  // 665 pixels fit
}

// The column of day 1 is FirstWeekday + 2, so FirstWeekday 0 lands in column 2 and 6 in column 8.
// HitTest returns the day index inside a cell: 183 + 8 is day 0 and 183 + 16 + 8 is day 1. Exactly
// on a cell border, or left of the first cell, it reports the month; further left it reports the
// year.
TEST_F(CalendarRangeTest, DayColumnsFollowTheWeekdayOfTheFirst) {
  // 1 January 2022 is a Saturday: first column (left 55 + 2 * 16 = 87).
  const int sat = cal_.RowOf(2022, 1);
  EXPECT_EQ(cal_.Calendar().Row(sat)->FirstWeekday, 0);
  EXPECT_EQ(cal_.Calendar().Row(sat)->Days[0].Left, 87);
  // 1 January 2021 is a Friday: seventh column (left 55 + 8 * 16 = 183).
  const int fri = cal_.RowOf(2021, 1);
  EXPECT_EQ(cal_.Calendar().Row(fri)->FirstWeekday, 6);
  EXPECT_EQ(cal_.Calendar().Row(fri)->Days[0].Left, 183);
  EXPECT_EQ(cal_.HitTest(fri, 183 + 8), 0);
  EXPECT_EQ(cal_.HitTest(fri, 183 + 16 + 8), 1);
  EXPECT_EQ(cal_.HitTest(fri, 183), TCalendarRange::kHitMonth);  // on the cell border
  EXPECT_EQ(cal_.HitTest(fri, 95), TCalendarRange::kHitMonth);   // month name area
  EXPECT_EQ(cal_.HitTest(fri, 25), TCalendarRange::kHitYear);
  EXPECT_EQ(cal_.HitTest(fri, 3), TCalendarRange::kHitYear);
}

// Setting the selection from code scrolls November 2022 fully into the viewport. Even after 120
// ms, well past the 50 ms delay used for drags, no OnChange arrives.
TEST_F(CalendarRangeTest, SettingTheSelectionInCodeScrollsWithoutOnChange) {
  QSignalSpy spy(&cal_, &TCalendarRange::OnChange);
  cal_.verticalScrollBar()->setValue(0);
  cal_.SetSelStart(QDate(2022, 11, 3));
  cal_.SetSelEnd(QDate(2022, 11, 20));
  EXPECT_EQ(cal_.SelStart(), QDate(2022, 11, 3));
  EXPECT_EQ(cal_.SelEnd(), QDate(2022, 11, 20));
  const QRect r = cal_.RowRect(cal_.RowOf(2022, 11));
  EXPECT_GE(r.top(), 0);
  EXPECT_LE(r.bottom(), cal_.viewport()->height());
  QTest::qWait(120);
  EXPECT_EQ(spy.count(), 0);
}

// A click 10 pixels into the row hits the year column, which selects the whole year. The signal
// comes once, at release.
TEST_F(CalendarRangeTest, ClickOnYearColumnSelectsTheYear) {
  QSignalSpy spy(&cal_, &TCalendarRange::OnChange);
  const QRect r = Show(2021, 5);
  Click(QPoint(r.left() + 10, r.center().y()));
  EXPECT_EQ(cal_.SelStart(), QDate(2021, 1, 1));
  EXPECT_EQ(cal_.SelEnd(), QDate(2021, 12, 31));
  EXPECT_EQ(spy.count(), 1);  // at once on release
}

// A click 40 pixels in hits the month name, which selects the month from the 1st to its last day
// (28 in February 2021).
TEST_F(CalendarRangeTest, ClickOnMonthNameSelectsTheMonth) {
  const QRect r = Show(2021, 2);
  Click(QPoint(r.left() + 40, r.center().y()));
  EXPECT_EQ(cal_.SelStart(), QDate(2021, 2, 1));
  EXPECT_EQ(cal_.SelEnd(), QDate(2021, 2, 28));
}

// Dragging backwards must still give SelStart before SelEnd. Both rows are scrolled into view
// first, and January's day centre is checked to be on screen.
TEST_F(CalendarRangeTest, DragFromMarchBackToJanuary) {
  QSignalSpy spy(&cal_, &TCalendarRange::OnChange);
  Show(2021, 1);
  Show(2021, 3);  // both rows visible in 300 pixels
  const QPoint march = cal_.DayCenter(QDate(2021, 3, 10));
  const QPoint january = cal_.DayCenter(QDate(2021, 1, 5));
  ASSERT_GE(january.y(), 0);
  Drag(march, january);
  EXPECT_EQ(cal_.SelStart(), QDate(2021, 1, 5));
  EXPECT_EQ(cal_.SelEnd(), QDate(2021, 3, 10));
  EXPECT_GE(spy.count(), 1);
}

TEST_F(CalendarRangeTest, DragWithinAMonthBackwards) {
  Show(2022, 1);
  Drag(cal_.DayCenter(QDate(2022, 1, 20)), cal_.DayCenter(QDate(2022, 1, 3)));
  EXPECT_EQ(cal_.SelStart(), QDate(2022, 1, 3));
  EXPECT_EQ(cal_.SelEnd(), QDate(2022, 1, 20));
}

// Pressing and moving without release gives no signal at first. It must arrive within a second of
// the last move, with the range already ordered.
TEST_F(CalendarRangeTest, OnChangeFollows50msAfterTheLastMove) {
  QSignalSpy spy(&cal_, &TCalendarRange::OnChange);
  Show(2022, 6);
  QWidget* vp = cal_.viewport();
  const QPoint a = cal_.DayCenter(QDate(2022, 6, 6));
  const QPoint b = cal_.DayCenter(QDate(2022, 6, 9));
  QTest::mousePress(vp, Qt::LeftButton, {}, a);
  QMouseEvent move(QEvent::MouseMove, QPointF(b), vp->mapToGlobal(QPointF(b)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &move);
  EXPECT_EQ(spy.count(), 0);
  ASSERT_TRUE(spy.wait(1000));
  EXPECT_EQ(cal_.SelStart(), QDate(2022, 6, 6));
  EXPECT_EQ(cal_.SelEnd(), QDate(2022, 6, 9));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
  EXPECT_EQ(spy.count(), 1);  // nothing pending any more
}

// One year gives 12 rows, 30 + 11 * 20 = 250 pixels high. A click at y 320 in a 400-pixel window
// hits no row, so neither the selection nor the signal changes.
TEST_F(CalendarRangeTest, PressOutsideTheRowsChangesNothing) {
  TCalendarRange small;
  small.SetStartYear(2021);
  small.SetEndYear(2021);  // 12 rows, 250 pixels
  small.resize(720, 400);
  small.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&small));
  small.SetSelStart(QDate(2021, 4, 1));
  small.SetSelEnd(QDate(2021, 4, 2));
  QSignalSpy spy(&small, &TCalendarRange::OnChange);
  QTest::mouseClick(small.viewport(), Qt::LeftButton, {}, QPoint(100, 320));
  QTest::qWait(100);
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(small.SelStart(), QDate(2021, 4, 1));
  EXPECT_EQ(small.SelEnd(), QDate(2021, 4, 2));
}

// Moving the start year to 2015 makes 8 years of 12 rows, and the dates chosen earlier stay
// selected.
TEST_F(CalendarRangeTest, ChangingYearsKeepsTheSelection) {
  cal_.SetSelStart(QDate(2021, 2, 2));
  cal_.SetSelEnd(QDate(2021, 2, 5));
  cal_.SetStartYear(2015);
  EXPECT_EQ(cal_.RowCount(), 8 * 12);
  EXPECT_EQ(cal_.SelStart(), QDate(2021, 2, 2));
  EXPECT_EQ(cal_.SelEnd(), QDate(2021, 2, 5));
}

// One wheel notch down (delta -120) moves the current row to the first row below the visible area
// and scrolls the view. The selection stays unchanged.
TEST_F(CalendarRangeTest, WheelMovesTheCurrentRowNotTheSelection) {
  cal_.SetSelStart(QDate(2020, 1, 1));
  cal_.SetSelEnd(QDate(2020, 1, 2));
  cal_.verticalScrollBar()->setValue(0);
  const int lastVisible = cal_.RowAt(cal_.viewport()->height() - 1);
  QWheelEvent down(QPointF(100, 100), cal_.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                   QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(cal_.viewport(), &down);
  EXPECT_EQ(cal_.CurrentRow(), lastVisible + 1);
  EXPECT_GT(cal_.verticalScrollBar()->value(), 0);
  EXPECT_EQ(cal_.SelStart(), QDate(2020, 1, 1));
}

// Grabbing paints the whole widget with a full-year selection into an image of the widget's width.
TEST_F(CalendarRangeTest, PaintsWithoutTrouble) {
  cal_.SetSelStart(QDate(2021, 1, 1));
  cal_.SetSelEnd(QDate(2021, 12, 31));
  const QImage img = cal_.grab().toImage();
  EXPECT_FALSE(img.isNull());
  EXPECT_EQ(img.width(), cal_.width());
}
