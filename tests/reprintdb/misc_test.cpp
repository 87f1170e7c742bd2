/*
 * Tests the date helpers used for quarter ranges and the selectable years, and the reading of
 * resident memory together with its display text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "reprint/daterange.h"
#include "reprint/memoryusage.h"

using namespace kesp;

TEST(DateRange, QuarterOfEveryMonth) {
  const std::vector<std::tuple<QDate, QDate, QDate>> cases = {
      {QDate(2024, 1, 1), QDate(2024, 1, 1), QDate(2024, 3, 31)},
      {QDate(2024, 2, 29), QDate(2024, 1, 1), QDate(2024, 3, 31)},
      {QDate(2024, 6, 30), QDate(2024, 4, 1), QDate(2024, 6, 30)},
      {QDate(2024, 8, 15), QDate(2024, 7, 1), QDate(2024, 9, 30)},
      {QDate(2024, 12, 31), QDate(2024, 10, 1), QDate(2024, 12, 31)},
  };
  for (const auto& [day, first, last] : cases) {
    const TDateRange r = QuarterOf(day);
    EXPECT_EQ(r.first, first) << day.toString().toStdString();
    EXPECT_EQ(r.last, last) << day.toString().toStdString();
  }
  EXPECT_EQ(StartOfDay(QDate(2024, 3, 31)).time(), QTime(0, 0, 0));
  EXPECT_EQ(EndOfDay(QDate(2024, 3, 31)).time(), QTime(23, 59, 59));
  // For 5 May 2024 the last selectable year is 2025, one past the given year.
  EXPECT_EQ(FirstCalendarYear(QDate(2024, 5, 5)), 2009);
  EXPECT_EQ(LastCalendarYear(QDate(2024, 5, 5)), 2025);
}

TEST(MemoryUsage, ResidentMemoryAndDisplayText) {
  EXPECT_GT(MemoryUsed(), 1024 * 1024);
  {  // each call reads the current figure: 64 MB touched show up
    const qint64 before = MemoryUsed();
    std::vector<char> block(64 << 20, 1);
    // The block is filled with ones so that its pages are really touched, and reading one element
    // in the message keeps the vector in use. At least 48 of the 64 MB must show up in the
    // reading.
    EXPECT_GT(MemoryUsed() - before, 48 << 20) << static_cast<int>(block[block.size() / 2]);
  }
  const QLocale de(QLocale::German, QLocale::Germany);
  // The German locale uses a thousands dot and a decimal comma with one decimal, so 1234.56 shows
  // as 1.234,6. Empty names show as -, each part ends with a space, and the parts are separated by
  // \r. The third text is cut to 200 characters.
  EXPECT_EQ(MemoryDisplayText(1234.56, "", "", de), "1.234,6 MB RAM belegt \r- \r- ");
  EXPECT_EQ(MemoryDisplayText(12.0, "/x/mandanten.gdb", QString(300, 'c'), de),
            "12,0 MB RAM belegt \r/x/mandanten.gdb \r" + QString(200, 'c') + " ");
}
