/*
 * Computes a date's calendar quarter and the first and last second of a day, as UTC wall-clock
 * times.
 */
#include "reprint/daterange.h"

namespace kesp {

TDateRange QuarterOf(const QDate& day) {
  // Month 8 gives (8-1)/3*3+1 = 7, so July 1 to September 30.
  const int firstMonth = (day.month() - 1) / 3 * 3 + 1;
  const QDate first(day.year(), firstMonth, 1);
  const QDate last = first.addMonths(3).addDays(-1);
  return {first, last};
}

QDateTime StartOfDay(const QDate& day) { return QDateTime(day, QTime(0, 0, 0), Qt::UTC); }

QDateTime EndOfDay(const QDate& day) { return QDateTime(day, QTime(23, 59, 59), Qt::UTC); }

}  // namespace kesp
