#pragma once
// Date helpers of the wizard's date page.
#include <QDate>
#include <QDateTime>

namespace kesp {

struct TDateRange {
  QDate first;
  QDate last;
};

// The calendar quarter that holds day (first to last day).
TDateRange QuarterOf(const QDate& day);
// day at 00:00:00 and at 23:59:59 (the initial start and end times), as
// wall-clock values (time spec UTC, so no daylight-saving shift applies).
QDateTime StartOfDay(const QDate& day);
QDateTime EndOfDay(const QDate& day);

// Years the calendar shows at start: current year - 15 to current year + 1.
inline int FirstCalendarYear(const QDate& today) { return today.year() - 15; }
inline int LastCalendarYear(const QDate& today) { return today.year() + 1; }

}  // namespace kesp
