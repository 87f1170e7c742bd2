#pragma once
// Calendar range picker: one row per month, all months of StartYear to
// EndYear one under another, days aligned by weekday. The operator drags a
// range of whole days; a click on a year's label selects the year, a click on
// a month's name the month.
#include <QAbstractScrollArea>
#include <QDate>
#include <QTimer>
#include <memory>
#include <vector>

namespace kesp {

class TYearItem;
class TMonthItem;

class TDayItem {
 public:
  int Day = 0;
  QDate Date;
  int Left = 0;  // left edge of its cell, relative to the row's left edge
};

class TMonthItem {
 public:
  int Month = 0;
  TYearItem* YearItem = nullptr;
  int FirstWeekday = 0;  // weekday of day 1: Saturday 0, Sunday 1, Monday 2 ... Friday 6
  std::vector<TDayItem> Days;
  QDate First() const { return Days.front().Date; }
  QDate Last() const { return Days.back().Date; }
};

class TYearItem {
 public:
  int Year = 0;
  std::vector<std::unique_ptr<TMonthItem>> Months;  // 12
};

class TCalendar {
 public:
  QDate DateStart;
  QDate DateEnd;
  std::vector<std::unique_ptr<TYearItem>> Years;

  TCalendar();
  void Build(int startYear, int endYear);
  int RowCount() const { return static_cast<int>(Years.size()) * 12; }
  TMonthItem* Row(int row) const;
};

class TCalendarRange : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 20;
  static constexpr int kYearBand = 10;    // extra height of every January row
  static constexpr int kYearColumn = 25;
  static constexpr int kDayWidth = 16;
  static constexpr int kScrollExtent = 665;
  static constexpr int kChangeDelayMs = 50;
  static constexpr int kHitMonth = -1;
  static constexpr int kHitYear = -2;

  explicit TCalendarRange(QWidget* parent = nullptr);
  ~TCalendarRange() override;

  int StartYear() const { return fStartYear; }
  int EndYear() const { return fEndYear; }
  void SetStartYear(int year);
  void SetEndYear(int year);

  QDate SelStart() const { return fCalendar.DateStart; }
  QDate SelEnd() const { return fCalendar.DateEnd; }
  // Sets the selection end and scrolls its month into view; no OnChange.
  void SetSelStart(const QDate& date);
  void SetSelEnd(const QDate& date);

  const TCalendar& Calendar() const { return fCalendar; }
  int RowCount() const { return fCalendar.RowCount(); }
  int RowOf(int year, int month) const;  // -1 when not shown
  // Row rectangle in viewport coordinates (January rows include the band).
  QRect RowRect(int row) const;
  // Row under viewport y, -1 outside the rows.
  int RowAt(int y) const;
  // Day index, kHitMonth or kHitYear for viewport x in a row.
  int HitTest(int row, int x) const;
  // Centre of a day's cell in viewport coordinates (for scripted clicks).
  QPoint DayCenter(const QDate& date) const;
  int CurrentRow() const { return fCurrentRow; }
  void EnsureRowVisible(int row);

 signals:
  // The operator changed the selection (50 ms after the last change).
  void OnChange();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  QSize sizeHint() const override;

 private:
  struct TSelPos {
    int row = -1;
    int day = kHitMonth;
  };

  void Rebuild();
  void UpdateScrollBars();
  int RowTop(int row) const;  // content coordinates
  int RowHeight(int row) const;
  int ContentHeight() const;
  bool MonthSelected(const TMonthItem& m) const;
  bool YearSelected(const TYearItem& y) const;
  void PaintRow(QPainter& p, int row);
  void SelectionChanged();
  void ChangeTick();

  TCalendar fCalendar;
  int fStartYear;
  int fEndYear;
  int fCurrentRow = -1;
  bool fSelecting = false;
  TSelPos fStart;
  TSelPos fEnd;
  bool fReversed = false;
  QTimer fChangeTimer;
};

}  // namespace kesp
