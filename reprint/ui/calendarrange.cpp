/*
 * Draws and drives the month-per-row range picker. TCalendar::Build lays out every month of the
 * shown years as a TMonthItem with precomputed day cell offsets. The widget maps between rows,
 * content coordinates and viewport coordinates for painting, hit tests and scrolling; January rows
 * are kYearBand taller. A drag records a start and an end position (row plus day index, kHitMonth
 * or kHitYear), and a single-shot timer turns them into DateStart and DateEnd and emits OnChange
 * 50 ms after the last move. Rebuild must run after any change of the year span, because it
 * replaces every item that row pointers refer to.
 */
#include "reprint/ui/calendarrange.h"

#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

namespace kesp {

namespace {

// a * fa + b * (1 - fa), per channel.
QColor Mix(const QColor& a, const QColor& b, double fa) {
  // Each channel is rounded and clamped to 0..255; fa 1 gives a, fa 0 gives b.
  auto ch = [fa](int x, int y) { return std::clamp(qRound(x * fa + y * (1.0 - fa)), 0, 255); };
  return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()));
}

// Darken(c, 0.15) keeps 85 % of every channel (200 becomes 170); Lighten(c, 0.25) moves a quarter
// of the way toward 255 (200 becomes 214).
QColor Darken(const QColor& c, double f) { return Mix(QColor(Qt::black), c, f); }
QColor Lighten(const QColor& c, double f) { return Mix(QColor(Qt::white), c, f); }

// Saturday 0, Sunday 1, Monday 2 ... Friday 6.
int WeekdayIndex(const QDate& d) { return (d.dayOfWeek() + 1) % 7; }

// Month names start 30 px into the row; day cells are placed from kFirstDayX on, shifted by
// weekday.
constexpr int kMonthNameX = 30;
constexpr int kFirstDayX = 55;

// Day index under x (relative to the row's left edge), or kHitYear / kHitMonth.
int DayHit(const TMonthItem& m, int xInRow) {
  // Everything up to and including the year column's right edge counts as the year label.
  if (xInRow <= TCalendarRange::kYearColumn) return TCalendarRange::kHitYear;
  for (size_t i = 0; i < m.Days.size(); ++i) {
    const int left = m.Days[i].Left;
    // Both borders are exclusive, so a point exactly on a cell edge belongs to no day and falls
    // through to kHitMonth.
    if (xInRow > left && xInRow < left + TCalendarRange::kDayWidth) return static_cast<int>(i);
  }
  return TCalendarRange::kHitMonth;
}

}  // namespace

// ---------------------------------------------------------------- TCalendar

TCalendar::TCalendar() : DateStart(QDate::currentDate()), DateEnd(QDate::currentDate()) {}

// Replaces all years, so every TMonthItem or TYearItem pointer handed out before becomes invalid.
// Each month's YearItem points at the object owned through a unique_ptr in Years, so it stays
// valid while the vectors grow.
void TCalendar::Build(int startYear, int endYear) {
  Years.clear();
  for (int y = startYear; y <= endYear; ++y) {
    auto year = std::make_unique<TYearItem>();
    year->Year = y;
    for (int m = 1; m <= 12; ++m) {
      auto month = std::make_unique<TMonthItem>();
      month->Month = m;
      month->YearItem = year.get();
      const QDate first(y, m, 1);
      month->FirstWeekday = WeekdayIndex(first);
      const int days = first.daysInMonth();
      for (int d = 1; d <= days; ++d) {
        TDayItem day;
        day.Day = d;
        day.Date = QDate(y, m, d);
        // Column is the weekday of day 1 plus two spare columns plus the day offset. A month
        // starting on Monday (FirstWeekday 2) puts day 1 at 55 + 4 * 16 = 119 and day 2 at 135; a
        // Saturday start puts day 1 at 87. Equal weekdays therefore share a column in every row.
        day.Left = kFirstDayX + (month->FirstWeekday + 2 + d - 1) * TCalendarRange::kDayWidth;
        month->Days.push_back(day);
      }
      year->Months.push_back(std::move(month));
    }
    Years.push_back(std::move(year));
  }
}

TMonthItem* TCalendar::Row(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  // Row r is month r % 12 + 1 of the (r / 12)-th shown year; row 14 is February of the second
  // year.
  return Years[static_cast<size_t>(row / 12)]->Months[static_cast<size_t>(row % 12)].get();
}

// ----------------------------------------------------------- TCalendarRange

TCalendarRange::TCalendarRange(QWidget* parent)
    : QAbstractScrollArea(parent),
      fStartYear(QDate::currentDate().year() - 2),
      fEndYear(QDate::currentDate().year() + 10) {
  // The timer coalesces drag updates: each SelectionChanged restarts it, so ChangeTick runs once
  // the mouse has rested for kChangeDelayMs.
  fChangeTimer.setSingleShot(true);
  fChangeTimer.setInterval(kChangeDelayMs);
  connect(&fChangeTimer, &QTimer::timeout, this, &TCalendarRange::ChangeTick);
  verticalScrollBar()->setSingleStep(kRowHeight);
  horizontalScrollBar()->setSingleStep(kDayWidth);
  // Every scroll repaints the viewport, since painting derives all positions from the scroll bar
  // values.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
  // Builds the rows for the initial span of two years back to ten years ahead (13 years, 156
  // rows).
  Rebuild();
}

TCalendarRange::~TCalendarRange() = default;

// Full row extent plus a 20 px margin.
QSize TCalendarRange::sizeHint() const { return QSize(kScrollExtent + 20, 300); }

void TCalendarRange::SetStartYear(int year) {
  // An unchanged year skips the rebuild, which would otherwise cancel a running drag.
  if (year == fStartYear) return;
  fStartYear = year;
  Rebuild();
}

void TCalendarRange::SetEndYear(int year) {
  if (year == fEndYear) return;
  fEndYear = year;
  Rebuild();
}

void TCalendarRange::Rebuild() {
  // A pending tick or drag would refer to rows of the old layout, so both are dropped before the
  // items are replaced.
  fChangeTimer.stop();
  fSelecting = false;
  fCalendar.Build(fStartYear, fEndYear);
  // Keeps the current row within the new row count; with no rows at all it becomes -1.
  if (fCurrentRow >= RowCount()) fCurrentRow = RowCount() - 1;
  UpdateScrollBars();
  viewport()->update();
}

void TCalendarRange::SetSelStart(const QDate& date) {
  // Only the stored date and the scroll position change; OnChange is not emitted, so callers keep
  // their own copies in sync.
  if (date == fCalendar.DateStart) return;
  fCalendar.DateStart = date;
  EnsureRowVisible(RowOf(date.year(), date.month()));
  viewport()->update();
}

void TCalendarRange::SetSelEnd(const QDate& date) {
  if (date == fCalendar.DateEnd) return;
  fCalendar.DateEnd = date;
  EnsureRowVisible(RowOf(date.year(), date.month()));
  viewport()->update();
}

int TCalendarRange::RowOf(int year, int month) const {
  // Months outside the shown years give -1, which EnsureRowVisible ignores.
  if (year < fStartYear || year > fEndYear || month < 1 || month > 12) return -1;
  return (year - fStartYear) * 12 + month - 1;
}

int TCalendarRange::RowTop(int row) const {
  // Every January row before this one (and this one's own band belongs to it).
  return row * kRowHeight + ((row + 11) / 12) * kYearBand;
}

int TCalendarRange::RowHeight(int row) const {
  return kRowHeight + (row % 12 == 0 ? kYearBand : 0);
}

// RowCount is always a multiple of 12, so this equals RowTop(RowCount()): 13 years give 156 * 20 +
// 13 * 10 = 3250.
int TCalendarRange::ContentHeight() const { return RowCount() * kRowHeight + (RowCount() / 12) * kYearBand; }

QRect TCalendarRange::RowRect(int row) const {
  // Content position minus the scroll offsets; the width reaches at least the viewport's right
  // edge, so backgrounds also fill wide windows.
  return QRect(-horizontalScrollBar()->value(), RowTop(row) - verticalScrollBar()->value(),
               std::max(kScrollExtent, viewport()->width() + horizontalScrollBar()->value()),
               RowHeight(row));
}

int TCalendarRange::RowAt(int y) const {
  const int cy = y + verticalScrollBar()->value();
  if (cy < 0 || cy >= ContentHeight()) return -1;
  // Each year takes 250 px: the January row with its band takes the first 30, every later month
  // 20. Example: content y 35 is year 0, and (35 - 30) / 20 gives 0, so month index 1 (February).
  const int yearHeight = 12 * kRowHeight + kYearBand;
  const int year = cy / yearHeight;
  const int inYear = cy % yearHeight;
  const int month = inYear < kRowHeight + kYearBand ? 0 : 1 + (inYear - kRowHeight - kYearBand) / kRowHeight;
  return year * 12 + month;
}

int TCalendarRange::HitTest(int row, int x) const {
  const TMonthItem* m = fCalendar.Row(row);
  // Rows outside the calendar count as the month area.
  return m ? DayHit(*m, x + horizontalScrollBar()->value()) : kHitMonth;
}

QPoint TCalendarRange::DayCenter(const QDate& date) const {
  const int row = RowOf(date.year(), date.month());
  if (row < 0) return QPoint(-1, -1);
  const TMonthItem* m = fCalendar.Row(row);
  const QRect r = RowRect(row);
  // January's own line starts below the year band.
  const int top = r.top() + (date.month() == 1 ? kYearBand : 0);
  // Expects a date within the shown years; the day's cell is found by its day number.
  return QPoint(r.left() + m->Days[static_cast<size_t>(date.day() - 1)].Left + kDayWidth / 2,
                top + kRowHeight / 2);
}

void TCalendarRange::EnsureRowVisible(int row) {
  if (row < 0 || row >= RowCount()) return;
  // The row becomes current even when it is already visible; only the smallest scroll that shows
  // it completely is made.
  fCurrentRow = row;
  QScrollBar* v = verticalScrollBar();
  const int top = RowTop(row);
  const int bottom = top + RowHeight(row);
  if (top < v->value())
    v->setValue(top);
  else if (bottom > v->value() + viewport()->height())
    v->setValue(bottom - viewport()->height());
}

void TCalendarRange::UpdateScrollBars() {
  QScrollBar* v = verticalScrollBar();
  // The range lets the last row's bottom reach the viewport bottom; a taller viewport gives range
  // 0.
  v->setRange(0, std::max(0, ContentHeight() - viewport()->height()));
  v->setPageStep(std::max(1, viewport()->height()));
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, std::max(0, kScrollExtent - viewport()->width()));
  h->setPageStep(std::max(1, viewport()->width()));
}

void TCalendarRange::resizeEvent(QResizeEvent* e) {
  // A new viewport size changes both scroll ranges.
  QAbstractScrollArea::resizeEvent(e);
  UpdateScrollBars();
}

bool TCalendarRange::MonthSelected(const TMonthItem& m) const {
  // A month counts as selected only when all of its days lie in the range; its name and trailing
  // areas are then highlighted.
  return fCalendar.DateStart <= m.First() && m.Last() <= fCalendar.DateEnd;
}

bool TCalendarRange::YearSelected(const TYearItem& y) const {
  return fCalendar.DateStart <= QDate(y.Year, 1, 1) && QDate(y.Year, 12, 31) <= fCalendar.DateEnd;
}

void TCalendarRange::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QPalette& pal = palette();
  p.fillRect(viewport()->rect(), pal.color(QPalette::Button));
  // Starts at the row under viewport y 0 (row 0 when RowAt gives -1) and stops at the first row
  // whose top lies below the viewport.
  const int first = std::max(0, RowAt(0));
  for (int row = first; row < RowCount(); ++row) {
    if (RowRect(row).top() > viewport()->height()) break;
    PaintRow(p, row);
  }
}

void TCalendarRange::PaintRow(QPainter& p, int row) {
  const TMonthItem& m = *fCalendar.Row(row);
  const TYearItem& y = *m.YearItem;
  const QPalette& pal = palette();
  const QColor face = pal.color(QPalette::Button);
  const QColor caption = pal.color(QPalette::Highlight);
  const QColor captionText = pal.color(QPalette::HighlightedText);
  const QColor window = pal.color(QPalette::Base);
  const QColor windowText = pal.color(QPalette::Text);
  const QColor tooltip = pal.color(QPalette::ToolTipBase);
  const QColor halfMix = Mix(face, caption, 0.5);
  const QDate today = QDate::currentDate();

  const QRect R = RowRect(row);
  p.save();
  p.setClipRect(R);

  // Year column: one shaded strip over the whole year, each row paints its slice.
  const int yearTop = RowTop(row - row % 12) - verticalScrollBar()->value();
  const int yearHeight = 12 * kRowHeight + kYearBand;
  const QRect yearRect(R.left(), yearTop, kYearColumn, yearHeight);
  // A fully selected year tints its strip 10 % toward the highlight colour. The gradient spans the
  // whole year's height, so the twelve row slices join into one continuous strip.
  const QColor fill = YearSelected(y) ? Mix(face, caption, 0.1) : face;
  QLinearGradient grad(0, yearRect.top(), 0, yearRect.bottom());
  grad.setColorAt(0, fill);
  grad.setColorAt(1, Qt::white);
  p.fillRect(QRect(R.left(), R.top(), kYearColumn, R.height()), grad);
  {
    QFont f = font();
    f.setBold(true);
    f.setPointSize(12);
    p.save();
    p.setFont(f);
    p.setPen(windowText);
    // Clipped to this row's slice of the year column.
    p.setClipRect(QRect(R.left(), R.top(), kYearColumn, R.height()));
    // Origin at the centre of the whole year's column, rotated 45 degrees counter-clockwise, so
    // the year number appears once across the middle rows and each row draws only the part inside
    // its clip.
    p.translate(yearRect.left() + kYearColumn / 2.0, yearRect.top() + yearHeight / 2.0);
    p.rotate(-45);
    const QString text = QString::number(y.Year);
    const QFontMetrics fm(f);
    // Centred horizontally by the text's advance and vertically by half of ascent minus descent.
    p.drawText(-fm.horizontalAdvance(text) / 2, (fm.ascent() - fm.descent()) / 2, text);
    p.restore();
  }

  QRect c = R;  // the month's own line
  // January rows paint the year band first and move the month's own line below it.
  if (m.Month == 1) {
    const QRect band(R.left(), R.top(), R.width(), kYearBand);
    p.fillRect(band, face);
    p.setPen(Lighten(face, 0.5));
    p.drawRect(QRect(R.left(), R.top(), kYearColumn - 1, kYearBand - 1));
    c.setTop(R.top() + kYearBand);
  }

  // Month name.
  const bool monthSel = MonthSelected(m);
  // Area between the year column and the first day cell.
  const int firstCell = c.left() + m.Days.front().Left;
  p.fillRect(QRect(c.left() + kYearColumn, c.top(), firstCell - (c.left() + kYearColumn), c.height()),
             monthSel ? halfMix : face);
  {
    QFont f = font();
    f.setBold(true);
    f.setPointSize(8);
    p.setFont(f);
    p.setPen(monthSel ? captionText : windowText);
    const QFontMetrics fm(f);
    p.drawText(c.left() + kMonthNameX, c.top() + 3 + fm.ascent(), QLocale().monthName(m.Month));
  }

  // Days.
  QFont dayFont = font();
  dayFont.setBold(false);
  dayFont.setPointSize(7);
  p.setFont(dayFont);
  const QFontMetrics dfm(dayFont);
  for (const TDayItem& d : m.Days) {
    const QRect cell(c.left() + d.Left, c.top(), kDayWidth, c.height());
    const bool inSel = fCalendar.DateStart <= d.Date && d.Date <= fCalendar.DateEnd;
    // Unselected days of the current year are tinted a quarter of the way toward the tooltip
    // colour.
    QColor bg = inSel ? caption : window;
    QColor fg = inSel ? captionText : windowText;
    if (!inSel && y.Year == today.year()) bg = Mix(window, tooltip, 0.25);
    const int dow = d.Date.dayOfWeek();
    // Qt numbers Saturday 6 and Sunday 7; weekends darken the background by 15 % and lighten the
    // text by 25 %, selected or not.
    if (dow == 6 || dow == 7) {
      bg = Darken(bg, 0.15);
      fg = Lighten(fg, 0.25);
    }
    p.fillRect(cell, bg);
    p.setPen(fg);
    // One-digit days start 4 px further right, so digits roughly line up on the right.
    p.drawText(cell.left() + (d.Day < 10 ? 7 : 3), cell.top() + 3 + dfm.ascent(), QString::number(d.Day));
    if (d.Date == today) {
      p.setPen(Qt::red);
      p.drawRect(cell.adjusted(0, 0, -1, -1));
    }
  }

  // Rest of the row.
  const int restLeft = c.left() + m.Days.back().Left + kDayWidth;
  // Fills from the end of the last day cell to the row end; max keeps the width at 0 or more.
  p.fillRect(QRect(restLeft, c.top(), std::max(0, R.right() + 1 - restLeft), c.height()),
             monthSel ? halfMix : face);

  // A separator above each month except January, whose band already separates the years.
  if (m.Month != 1) {
    p.setPen(Darken(face, 0.25));
    p.drawLine(R.left() + kYearColumn, R.top(), R.right() + 3, R.top());
  }
  p.restore();
}

// ------------------------------------------------------------------- mouse

void TCalendarRange::mousePressEvent(QMouseEvent* e) {
  // Only the left button starts a range; other buttons go to the base class.
  if (e->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(e);
    return;
  }
  const int row = RowAt(e->position().toPoint().y());
  if (row < 0) return;
  const int hit = DayHit(*fCalendar.Row(row), e->position().toPoint().x() + horizontalScrollBar()->value());
  fSelecting = true;
  fCurrentRow = row;
  // Start and end begin at the same position; std::max keeps the hit at kHitYear or above.
  fStart = {row, std::max(hit, static_cast<int>(kHitYear))};
  fEnd = fStart;
  // Only starts the delay timer; the dates change when it fires.
  SelectionChanged();
}

void TCalendarRange::mouseMoveEvent(QMouseEvent* e) {
  // Moves count only during a left-button drag that began in this widget.
  if (!fSelecting || !(e->buttons() & Qt::LeftButton)) return;
  const int row = RowAt(e->position().toPoint().y());
  if (row < 0) return;
  const int hit = DayHit(*fCalendar.Row(row), e->position().toPoint().x() + horizontalScrollBar()->value());
  const TSelPos pos{row, std::max(hit, static_cast<int>(kHitYear))};
  // Moving within the same cell does not restart the timer.
  if (pos.row == fEnd.row && pos.day == fEnd.day) return;
  fEnd = pos;
  fCurrentRow = row;
  SelectionChanged();
}

void TCalendarRange::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !fSelecting) return;
  // A pending tick runs now, so the last position is applied before the drag ends.
  if (fChangeTimer.isActive()) {
    fChangeTimer.stop();
    ChangeTick();
  }
  fSelecting = false;
  // After a drag, DateStart is never later than DateEnd.
  if (fCalendar.DateStart > fCalendar.DateEnd) std::swap(fCalendar.DateStart, fCalendar.DateEnd);
}

// Decides which position is the earlier one. Across rows the row number decides. Within a row the
// day index decides, where kHitYear (-2) is below every day and kHitMonth on either side never
// reverses. Example: dragging from day index 14 back to 3 in one row reverses, and the selection
// becomes days 4 to 15.
void TCalendarRange::SelectionChanged() {
  // Rows count as year * 12 + month, which is the row order.
  if (fEnd.row != fStart.row)
    fReversed = fEnd.row < fStart.row;
  else
    fReversed = fStart.day != kHitMonth && fEnd.day != kHitMonth && fEnd.day < fStart.day;
  fChangeTimer.start();
}

void TCalendarRange::ChangeTick() {
  // a is the earlier position, b the later one.
  const TSelPos& a = fReversed ? fEnd : fStart;
  const TSelPos& b = fReversed ? fStart : fEnd;
  const TMonthItem* ma = fCalendar.Row(a.row);
  const TMonthItem* mb = fCalendar.Row(b.row);
  // Positions from before a rebuild may no longer name a row.
  if (!ma || !mb) return;
  // A day hit gives its date; a month hit gives the month's first or last day; a year hit gives 1
  // January or 31 December. Which one depends on whether the position is the start or the end.
  auto pick = [](const TMonthItem& m, int day, bool atStart) {
    if (day >= 0) return m.Days[static_cast<size_t>(day)].Date;
    if (day == kHitMonth) return atStart ? m.First() : m.Last();
    return atStart ? QDate(m.YearItem->Year, 1, 1) : QDate(m.YearItem->Year, 12, 31);
  };
  fCalendar.DateStart = pick(*ma, a.day, true);
  fCalendar.DateEnd = pick(*mb, b.day, false);
  viewport()->update();
  // Emitted only here, so SetSelStart and SetSelEnd stay silent.
  emit OnChange();
}

// Each wheel event scrolls by exactly one row, whatever the delta's size. Down reveals the row
// after the one under the bottom pixel; up reveals the row before the one at the top.
void TCalendarRange::wheelEvent(QWheelEvent* e) {
  const int dy = e->angleDelta().y();
  if (dy == 0) {
    QAbstractScrollArea::wheelEvent(e);
    return;
  }
  int row;
  if (dy < 0) {
    const int last = RowAt(viewport()->height() - 1);
    row = last < 0 ? RowCount() - 1 : last + 1;
  } else {
    const int first = RowAt(0);
    row = first < 0 ? 0 : first - 1;
  }
  // Clamped to the existing rows; with none, row 0 is passed and EnsureRowVisible ignores it.
  EnsureRowVisible(std::clamp(row, 0, std::max(0, RowCount() - 1)));
  e->accept();
}

}  // namespace kesp
