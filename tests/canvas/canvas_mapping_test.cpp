// Mapping modes, logical-to-device conversion and the state stack.
#include <gtest/gtest.h>

#include "render/canvas/backends.h"
#include "tests/canvas/canvastest.h"

using namespace kesp;
using namespace kesp::gdi;

namespace {

class Mapping : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureApp(); }
};

// One row of the mapping table: the mode, the extents and origins set on the canvas, a logical
// point with the device point it must reach, and the viewport extent the canvas reports after any
// isotropic adjustment.
struct MapCase {
  const char* name;
  int mode;
  QSize winExt, vpExt;
  QPoint winOrg, vpOrg;
  QPoint logical, device;
  QSize effectiveVp;
};

TEST_F(Mapping, LogicalToDeviceTable) {
  const MapCase cases[] = {
      {"text", MM_TEXT, {}, {}, {}, {}, {17, -4}, {17, -4}, {1, 1}},
      {"text with origins", MM_TEXT, {}, {}, {5, 6}, {100, 200}, {10, 10}, {105, 204}, {1, 1}},
      {"page to 1/10", MM_ANISOTROPIC, {2100, 2970}, {210, 297}, {}, {10, 20}, {100, 100},
       {20, 30}, {210, 297}},
      {"halves round up", MM_ANISOTROPIC, {2, 2}, {1, 1}, {}, {}, {3, 1}, {2, 1}, {1, 1}},
      {"negative half", MM_ANISOTROPIC, {2, 2}, {1, 1}, {}, {}, {-1, -3}, {0, -1}, {1, 1}},
      {"flipped y", MM_ANISOTROPIC, {100, 100}, {100, -100}, {}, {0, 100}, {10, 30}, {10, 70},
       {100, -100}},
      // Isotropic: the x scale is brought down to the y scale (500 * 2100 / 2970).
      {"isotropic page", MM_ISOTROPIC, {2100, 2970}, {500, 500}, {}, {}, {2100, 2970},
       {354, 500}, {354, 500}},
      {"isotropic keeps sign", MM_ISOTROPIC, {100, 100}, {-300, 200}, {}, {}, {50, 50},
       {-100, 100}, {-200, 200}},
  };
  for (const MapCase& c : cases) {
    TKMeasureCanvas cv(TKDeviceGeometry::Full(1000, 1000, 96, 96));
    cv.SetMapMode(c.mode);
    // Extents are set only in the two scalable modes, because SetWindowExt is refused in MM_TEXT.
    if (c.mode == MM_ISOTROPIC || c.mode == MM_ANISOTROPIC) {
      ASSERT_TRUE(cv.SetWindowExt(c.winExt.width(), c.winExt.height())) << c.name;
      ASSERT_TRUE(cv.SetViewportExt(c.vpExt.width(), c.vpExt.height())) << c.name;
    }
    cv.SetWindowOrg(c.winOrg.x(), c.winOrg.y());
    cv.SetViewportOrg(c.vpOrg.x(), c.vpOrg.y());
    EXPECT_EQ(cv.LPtoDP(c.logical), c.device) << c.name;
    EXPECT_EQ(cv.GetViewportExt(), c.effectiveVp) << c.name;
    // LogicalToDevice is the same mapping as a floating-point transform. It differs from LPtoDP's
    // rounded point by at most half a pixel.
    const QPointF viaTransform = cv.LogicalToDevice().map(QPointF(c.logical));
    EXPECT_NEAR(viaTransform.x(), c.device.x(), 0.5001) << c.name;
    EXPECT_NEAR(viaTransform.y(), c.device.y(), 0.5001) << c.name;
  }
}

// 254 units over 600 pixels means multiples of 127 units give whole pixels (127 -> 300), so
// DPtoLP(LPtoDP(p)) returns p exactly. For example, 254 -> 600 - 94 = 506, and the rectangle's 127
// -> 300 - 94 = 206.
TEST_F(Mapping, DeviceToLogicalInvertsOnExactScales) {
  TKMeasureCanvas cv(TKDeviceGeometry::Full(1000, 1000, 96, 96));
  cv.SetMapMode(MM_ANISOTROPIC);
  cv.SetWindowExt(254, 254);
  cv.SetViewportExt(600, 600);
  cv.SetViewportOrg(-94, -94);
  for (QPoint p : {QPoint(0, 0), QPoint(254, 508), QPoint(-127, 1016)}) {
    EXPECT_EQ(cv.DPtoLP(cv.LPtoDP(p)), p);
  }
  EXPECT_EQ(cv.LPtoDP(QPoint(254, 254)), QPoint(506, 506));
  EXPECT_EQ(cv.DPtoLP(QPoint(-94, -94)), QPoint(0, 0));
  const TKRect r = cv.LPtoDP(TKRect{0, 0, 254, 127});
  EXPECT_EQ(r, (TKRect{-94, -94, 506, 206}));
}

// SetWindowExt is refused in MM_TEXT and for a zero extent. SetMapMode returns the mode it
// replaced, or 0 for an unknown mode such as 99, which leaves the mode unchanged.
TEST_F(Mapping, ExtentsOnlyInScalableModes) {
  TKMeasureCanvas cv;
  EXPECT_FALSE(cv.SetWindowExt(10, 10));  // MM_TEXT
  EXPECT_EQ(cv.SetMapMode(MM_ANISOTROPIC), MM_TEXT);
  EXPECT_FALSE(cv.SetWindowExt(0, 10));
  EXPECT_FALSE(cv.SetViewportExt(10, 0));
  EXPECT_TRUE(cv.SetWindowExt(10, 10));
  EXPECT_EQ(cv.SetMapMode(99), 0);
  EXPECT_EQ(cv.GetMapMode(), MM_ANISOTROPIC);
}

// LOMETRIC units are 0.1 mm with y growing upwards. 100 units is 10 mm, and 10 * 4773 / 202 =
// 236.3 gives 236; y = -100 becomes +236 because the axis is flipped.
TEST_F(Mapping, MetricModeUsesPrintableSize) {
  // 600 dpi A4 with 4 mm margins: HORZSIZE 202 mm over 4773 pixels, y up.
  TKMeasureCanvas cv;
  cv.SetMapMode(MM_LOMETRIC);
  EXPECT_EQ(cv.LPtoDP(QPoint(100, -100)), QPoint(236, 236));
}

// The job's printer mapping: page units onto the printable area, origin at
// the paper's corner (window 2020 x 2890 over 4773 x 6828 pixels).
TEST_F(Mapping, PrinterMappingOnTheMeasuringCanvas) {
  TKMeasureCanvas cv;
  const int W = 2100, H = 2970;
  // With the measuring canvas, B = 2020 and BH = 2890, so cx = cy = 40. The window is the
  // printable area in tenths of a millimetre.
  const int B = int(std::lround(cv.GetDeviceCaps(HORZSIZE) * 10.0));
  const int BH = int(std::lround(cv.GetDeviceCaps(VERTSIZE) * 10.0));
  const int cx = (W - B) / 2, cy = (H - BH) / 2;
  cv.SetMapMode(MM_ISOTROPIC);
  cv.SetWindowExt(W - 2 * cx, H - 2 * cy);
  cv.SetViewportExt(cv.GetDeviceCaps(HORZRES), cv.GetDeviceCaps(VERTRES));
  cv.SetViewportOrg(-cv.GetDeviceCaps(PHYSICALOFFSETX), -cv.GetDeviceCaps(PHYSICALOFFSETY));
  // Isotropic fitting uses the smaller scale, 6828 / 2890. That brings x to 2020 * 6828 / 2890 =
  // 4772.5, which rounds back to 4773, so the viewport is reported unchanged.
  EXPECT_EQ(cv.GetWindowExt(), QSize(2020, 2890));
  EXPECT_EQ(cv.GetViewportExt(), QSize(4773, 6828));
  EXPECT_EQ(cv.LPtoDP(QPoint(0, 0)), QPoint(-94, -94));
  // Traced: 40 * 4773 / 2020 = 94.5 rounds to 95, minus the 94 origin gives 1. Likewise 1050 ->
  // 2481 - 94 = 2387 and 1485 -> 3509 - 94 = 3415.
  EXPECT_EQ(cv.LPtoDP(QPoint(40, 40)), QPoint(1, 1));
  EXPECT_EQ(cv.LPtoDP(QPoint(1050, 1485)), QPoint(2387, 3415));
  EXPECT_EQ(cv.LPtoDP(QPoint(2100, 2970)), QPoint(4868, 6923));
}

// SaveDC returns the new depth, 1, 2 then 3. RestoreDC refuses 4 (deeper than the stack) and 0,
// and -1 pops the latest save. A positive index restores that save and drops every later one, so
// after RestoreDC(1) the stack is empty. The restored state covers the map mode and extents (5 ->
// 10 at scale 20/10), font, text alignment, background mode and pen position.
TEST_F(Mapping, SaveAndRestoreState) {
  TKMeasureCanvas cv;
  cv.SetMapMode(MM_ANISOTROPIC);
  cv.SetWindowExt(10, 10);
  cv.SetViewportExt(20, 20);
  TKFont f;
  f.name = "Arial";
  f.height = 40;
  cv.SetFont(f);
  cv.SetTextAlign(TA_BASELINE | TA_CENTER);
  cv.MoveTo(3, 4);
  EXPECT_EQ(cv.SaveDC(), 1);
  cv.SetMapMode(MM_TEXT);
  f.height = 80;
  f.setBold(true);
  cv.SetFont(f);
  cv.SetTextAlign(TA_LEFT);
  cv.SetBkMode(TRANSPARENT);
  cv.MoveTo(7, 8);
  EXPECT_EQ(cv.SaveDC(), 2);
  cv.SetTextColor(clRed);
  EXPECT_EQ(cv.SaveDC(), 3);

  EXPECT_FALSE(cv.RestoreDC(4));
  EXPECT_FALSE(cv.RestoreDC(0));
  EXPECT_TRUE(cv.RestoreDC(-1));  // back to the state saved third
  EXPECT_EQ(cv.TextColor(), clRed);
  EXPECT_TRUE(cv.RestoreDC(1));   // back before the first save, dropping the second
  EXPECT_EQ(cv.GetMapMode(), MM_ANISOTROPIC);
  EXPECT_EQ(cv.LPtoDP(QPoint(5, 5)), QPoint(10, 10));
  EXPECT_EQ(cv.Font().height, 40);
  EXPECT_FALSE(cv.Font().bold());
  EXPECT_EQ(cv.TextAlign(), TA_BASELINE | TA_CENTER);
  EXPECT_EQ(cv.BkMode(), OPAQUE);
  EXPECT_EQ(cv.PenPos(), QPoint(3, 4));
  EXPECT_EQ(cv.TextHeight("X"), 40);
  EXPECT_FALSE(cv.RestoreDC(-1));  // stack is empty now
}

// The clip is part of the saved state. Clearing it widens the clip box to the whole 20 x 20 image,
// and RestoreDC(-1) brings back the 5..10 rectangle. The full-image fill then inks exactly 5 x 5 =
// 25 pixels, since the right and bottom edges of TKRect are exclusive.
TEST_F(Mapping, ClipSurvivesSaveAndRestore) {
  QImage img = test::Blank(20, 20);
  {
    TKImageCanvas cv(&img);
    cv.IntersectClipRect(5, 5, 10, 10);
    cv.SaveDC();
    cv.SelectClipRgn(nullptr);
    EXPECT_EQ(cv.GetClipBox(), (TKRect{0, 0, 20, 20}));
    cv.RestoreDC(-1);
    EXPECT_EQ(cv.GetClipBox(), (TKRect{5, 5, 10, 10}));
    TKBrush b;
    b.color = clBlack;
    cv.SetBrush(b);
    cv.FillRect(TKRect{0, 0, 20, 20});
  }
  EXPECT_EQ(test::InkBox(img), QRect(5, 5, 5, 5));
  EXPECT_EQ(test::CountColour(img, clBlack), 25);
}

}  // namespace
