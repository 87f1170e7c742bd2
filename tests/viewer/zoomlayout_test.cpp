/*
 * Tests the zoom and page layout functions, which are pure and need no widgets: clamping a zoom,
 * parsing typed zoom text, mapping between list entries and zoom values, the page width for a zoom
 * or fit mode, the grid of page panels, and the keyboard and wheel steps. Negative zoom values
 * stand for the fit modes of the list's first five entries.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "viewer/zoomlayout.h"

using namespace kesp;

namespace {

struct ClampCase {
  int value, maxZoom, expected;
};

// Positive values below 10, and 0, become 10, and values above maxZoom become maxZoom. Negative
// values pass unchanged, even -7, which has no list entry.
TEST(ZoomLayout, ClampOfThePageViewList) {
  const ClampCase cases[] = {
      {5, 600, 10},   {0, 600, 10},    {9, 600, 10},   {10, 600, 10},  {900, 500, 500},
      {600, 600, 600}, {601, 600, 600}, {-1, 600, -1},  {-5, 600, -5},  {-7, 600, -7},
      {250, 600, 250},
  };
  for (const auto& c : cases) EXPECT_EQ(ClampViewZoom(c.value, c.maxZoom), c.expected) << c.value;
}

// Only the digits of the text count, so "1 2 0 %" gives 120. The result is held to 5..500, so an
// overlong run of digits gives 500, and text without digits gives no value.
TEST(ZoomLayout, TypedZoomTextKeepsDigitsAndClamps) {
  EXPECT_EQ(ParseTypedZoom(QStringLiteral("7")), 7);  // raised to 10 later by the setter
  EXPECT_EQ(ClampViewZoom(*ParseTypedZoom(QStringLiteral("7")), 600), 10);
  EXPECT_EQ(ParseTypedZoom(QStringLiteral("900")), 500);
  EXPECT_EQ(ParseTypedZoom(QStringLiteral("3")), 5);
  EXPECT_EQ(ParseTypedZoom(QStringLiteral("1 2 0 %")), 120);
  EXPECT_EQ(ParseTypedZoom(QStringLiteral("99999999999999")), 500);
  EXPECT_FALSE(ParseTypedZoom(QStringLiteral("abc")).has_value());
  EXPECT_FALSE(ParseTypedZoom(QString()).has_value());
}

// There are 13 entries: five fit modes (-1 to -5) followed by percentages. An index past the end
// gives 0. EntryOfZoom maps a fit mode to its index (-3 to 2); a percentage such as 100 gives -1.
TEST(ZoomLayout, EntriesAndTheirZooms) {
  const auto& e = ZoomEntries();
  ASSERT_EQ(e.size(), 13u);
  EXPECT_EQ(e[0], QStringLiteral("SeitenBreite"));
  EXPECT_EQ(e[4], QStringLiteral("Vierfach"));
  EXPECT_EQ(e[12], QStringLiteral("300 %"));
  const int zooms[] = {-1, -2, -3, -4, -5, 25, 50, 75, 100, 150, 175, 200, 300};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(ZoomOfEntry(i), zooms[i]);
  EXPECT_EQ(ZoomOfEntry(13), 0);
  EXPECT_EQ(EntryOfZoom(-3), 2);
  EXPECT_EQ(EntryOfZoom(100), -1);
}

struct WidthCase {
  int zoom, W, H, S, R, pw, ph, expected;
};

// The fixed zooms scale linearly here (100 gives 500, 10 gives 50). Fit mode -1 gives W - S - 2R -
// 8 = 955. Modes -3 to -5 split (12·z + W - S) over -z - 1 columns, so -4 gives (983 - 48) div 3 =
// 311.
TEST(ZoomLayout, PageWidthOfZoomsAndFitModes) {
  const WidthCase cases[] = {
      {100, 1000, 800, 17, 10, 2100, 2970, 500},
      {10, 1000, 800, 17, 10, 2100, 2970, 50},
      {-1, 1000, 800, 17, 10, 2100, 2970, 1000 - 17 - 20 - 8},
      // whole page: Round((H - S - 2R - 4) / ph * pw)
      {-2, 1000, 800, 17, 10, 2100, 2970, 537},  // 759 / 2970 * 2100 = 536.7
      {-3, 1000, 800, 17, 10, 2100, 2970, 473},  // (12 * -3 + 983) div 2
      {-4, 1000, 800, 17, 10, 2100, 2970, 311},  // (12 * -4 + 983) div 3 = 935 / 3
      {-5, 1000, 800, 17, 10, 2100, 2970, 230},  // (12 * -5 + 983) div 4 = 923 / 4
      {-2, 1000, 800, 17, 10, 2970, 2100, 1073},  // landscape: 759 / 2100 * 2970 = 1073.4
  };
  // Each case builds its metrics from the box size W and H together with S and R.
  for (const auto& c : cases) {
    TScrollBoxMetrics m{c.W, c.H, c.S, c.R};
    EXPECT_EQ(PageWidthForZoom(c.zoom, m, c.pw, c.ph), c.expected) << "zoom " << c.zoom;
  }
}

// The column width of 473 gives realZoom 473 / 5 = 94.6. Panels are one pixel narrower, at 472,
// and take their height from the A4 ratio. They are spaced R = 10 apart, and the content size adds
// a further 8 on each axis.
TEST(ZoomLayout, TwoPagesAcrossInAThousandPixelBox) {
  // b = (1000 - 17 - 36) div 2 = 473, two pages per row
  const TScrollBoxMetrics m{1000, 800, 17, 10};
  const TGridLayout g = LayoutPages(-3, m, {{}, {}, {}});
  EXPECT_DOUBLE_EQ(g.realZoom, 473 / 5.0);
  EXPECT_EQ(g.columns, 2);
  ASSERT_EQ(g.panels.size(), 3u);
  const int b = 472, h = static_cast<int>(std::nearbyint(472.0 / 2100 * 2970));
  EXPECT_EQ(g.panels[0], QRect(10, 10, b, h));
  EXPECT_EQ(g.panels[1], QRect(10 + b + 10, 10, b, h));
  EXPECT_EQ(g.panels[2], QRect(10, 10 + h + 10, b, h));
  EXPECT_EQ(g.content, QSize(10 + 2 * b + 10 + 8, 10 + 2 * h + 10 + 8));
}

// At page width one column is 800 - 16 - 22 - 8 - 1 = 753 wide. The next panel starts at bottom +
// 1 + R, because QRect::bottom is top + height - 1.
TEST(ZoomLayout, OneColumnAtPageWidthAndAtHundredPercent) {
  const TScrollBoxMetrics m{800, 600, 16, 11};
  const TGridLayout w = LayoutPages(-1, m, {{}, {}});
  EXPECT_EQ(w.columns, 1);
  EXPECT_EQ(w.panels[0].width(), 800 - 16 - 22 - 8 - 1);
  EXPECT_EQ(w.panels[1].top(), w.panels[0].bottom() + 1 + 11);
  const TGridLayout z = LayoutPages(100, m, {{}});
  EXPECT_DOUBLE_EQ(z.realZoom, 100);
  EXPECT_EQ(z.panels[0].width(), 499);
  // a wide box takes pages side by side at a fixed zoom
  const TGridLayout wide = LayoutPages(50, TScrollBoxMetrics{1200, 600, 16, 11}, {{}, {}, {}, {}});
  // At zoom 50 a panel is 249 wide, so (1200 - 16 - 11) div 260 = 4 columns.
  EXPECT_EQ(wide.columns, (1200 - 16 - 11) / (11 + 249));
}

// The landscape page takes its height from its own ratio (499 wide, about 353 high), and the
// panels around it still must not overlap.
TEST(ZoomLayout, PagesOfAnotherOrientationDoNotOverlap) {
  const TScrollBoxMetrics m{800, 600, 16, 10};
  const TGridLayout g = LayoutPages(100, m, {{2100, 2970}, {2970, 2100}, {2100, 2970}});
  for (size_t i = 0; i + 1 < g.panels.size(); ++i)
    EXPECT_FALSE(g.panels[i].intersects(g.panels[i + 1])) << i;
  EXPECT_EQ(g.panels[1].height(), static_cast<int>(std::nearbyint(499.0 / 2970 * 2100)));
}

// A key step goes from 100 up to 120 and back down to 100, and stepping out from a tiny zoom gives
// 0.
TEST(ZoomLayout, KeyboardAndWheelSteps) {
  EXPECT_EQ(ZoomStepIn(100), 120);
  EXPECT_EQ(ZoomStepOut(120), 100);
  EXPECT_EQ(ZoomStepOut(0.01), 0);
  // Ctrl + wheel: down zooms in
  EXPECT_EQ(WheelZoom(100, +1, false, false, 600), 116);
  EXPECT_EQ(WheelZoom(200, +1, false, false, 600), 264);
  EXPECT_EQ(WheelZoom(100, -1, false, false, 600), 84);
  EXPECT_EQ(WheelZoom(100, +1, true, false, 600), 132);
  EXPECT_EQ(WheelZoom(590, +1, false, false, 600), 600);
  EXPECT_EQ(WheelZoom(11, -1, false, false, 600), 10);
  // Ctrl + Alt: one percent
  EXPECT_EQ(WheelZoom(100, +1, false, true, 600), 101);
  EXPECT_EQ(WheelZoom(10, -1, false, true, 600), 10);
  // a tiny zoom still moves up by one
  EXPECT_EQ(WheelZoom(3, +1, false, false, 600), 10);
}

}  // namespace
