// Pens, brushes and shapes as GDI draws them, checked pixel by pixel.
#include <gtest/gtest.h>

#include "render/canvas/backends.h"
#include "tests/canvas/canvastest.h"

using namespace kesp;
using namespace kesp::gdi;
using test::Row;
using test::Column;

namespace {

class Shapes : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureApp(); }
};

// Builds a pen from style, width and colour; every other field keeps its TKPen default, including
// the mode.
TKPen MakePen(TKPenStyle style, int width, TColor color = clBlack) {
  TKPen p;
  p.style = style;
  p.width = width;
  p.color = color;
  return p;
}

TKBrush MakeBrush(TKBrushStyle style, TColor color) {
  TKBrush b;
  b.style = style;
  b.color = color;
  return b;
}

// Maps page units (tenths of a millimetre) onto a device of the given dpi.
void MapPageUnits(TKCanvas& cv, int dpi) {
  cv.SetMapMode(MM_ANISOTROPIC);
  cv.SetWindowExt(254, 254);
  cv.SetViewportExt(dpi, dpi);
}

// Concatenates n copies of s; n of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Width-0 pens at 96 dpi use fixed pixel patterns. Dash is 18 on and 6 off, dot is 3 and 3,
// dash-dot is 9, 6, 3, 6, and dash-dot-dot is 9, 3, 3, 3, 3, 3. Each period but the dot's is 24
// pixels, so 48 pixels show two periods. Row 4 stays blank because the line is one pixel thick.
TEST_F(Shapes, CosmeticPenStylesAtScreenResolution) {
  struct Case {
    TKPenStyle style;
    std::string row;  // the first 48 pixels of a line from x = 0
  };
  const Case cases[] = {
      {TKPenStyle::psSolid, std::string(48, '#')},
      {TKPenStyle::psDash, Repeat(std::string(18, '#') + std::string(6, '.'), 2)},
      {TKPenStyle::psDot, Repeat("###...", 8)},
      {TKPenStyle::psDashDot, Repeat("#########......###......", 2)},
      {TKPenStyle::psDashDotDot, Repeat("#########...###...###...", 2)},
      {TKPenStyle::psClear, std::string(48, '.')},
  };
  for (const Case& c : cases) {
    QImage img = test::Blank(60, 10);
    {
      TKImageCanvas cv(&img, 96);
      cv.SetPen(MakePen(c.style, 0));
      cv.SetBkMode(TRANSPARENT);
      cv.MoveTo(0, 5);
      cv.LineTo(60, 5);
    }
    EXPECT_EQ(Row(img, 5, 0, 48), c.row) << int(c.style);
    EXPECT_EQ(Row(img, 4, 0, 60), std::string(60, '.'));
  }
}

// In OPAQUE mode the gaps of the dot pattern are painted red with the background colour, and the
// dots stay black.
TEST_F(Shapes, OpaqueBackgroundFillsTheGapsOfStyledLines) {
  QImage img = test::Blank(20, 10, qRgb(0, 0, 255));
  {
    TKImageCanvas cv(&img, 96);
    cv.SetPen(MakePen(TKPenStyle::psDot, 0));
    cv.SetBkMode(OPAQUE);
    cv.SetBkColor(clRed);
    cv.MoveTo(0, 5);
    cv.LineTo(12, 5);
  }
  EXPECT_EQ(Row(img, 5, 0, 12), "###...###...");
  EXPECT_EQ(Row(img, 5, 0, 12, clRed), "...###...###");
}

// A width-1 dotted pen in page units: dotted on a screen where a unit is
// smaller than a pixel, solid and two pixels wide on a 600-dpi printer.
TEST_F(Shapes, DottedPenOnScreenAndAtPrinterResolution) {
  QImage screen = test::Blank(200, 20);
  {
    TKImageCanvas cv(&screen, 96);
    cv.SetMapMode(MM_ANISOTROPIC);
    cv.SetWindowExt(2100, 2970);
    // 2970 * 500 / 2100 = 707 keeps the A4 aspect ratio. Logical y = 42 is device row 42 * 0.238 =
    // 10, so only row 10 is inked in column 1. The width-1 pen there is thinner than a pixel and
    // draws like a width-0 dotted pen.
    cv.SetViewportExt(500, 707);  // an A4 page 500 pixels wide: 0.24 pixels per unit
    cv.SetPen(MakePen(TKPenStyle::psDot, 1));
    cv.SetBkMode(TRANSPARENT);
    cv.MoveTo(0, 42);
    cv.LineTo(840, 42);
  }
  EXPECT_EQ(Row(screen, 10, 0, 24), Repeat("###...", 4));
  EXPECT_EQ(Column(screen, 1, 8, 13), "..#..");

  QImage printer = test::Blank(400, 40);
  {
    TKImageCanvas cv(&printer, 600);
    // At 600 dpi, width 1 is 600 / 254 = 2.4 pixels, drawn two rows thick (rows 19 and 20) and
    // solid. The 160-unit line spans 160 * 600 / 254 = 378 pixels.
    MapPageUnits(cv, 600);
    cv.SetPen(MakePen(TKPenStyle::psDot, 1));
    cv.MoveTo(0, 8);
    cv.LineTo(160, 8);
  }
  EXPECT_EQ(Row(printer, 19, 0, 378), std::string(378, '#'));
  EXPECT_EQ(Column(printer, 100, 16, 23), "...##..");

  // Width 0 stays one pixel on the printer and keeps the pattern, longer by 600/96.
  QImage fine = test::Blank(400, 10);
  {
    TKImageCanvas cv(&fine, 600);
    cv.SetPen(MakePen(TKPenStyle::psDash, 0));
    cv.SetBkMode(TRANSPARENT);
    cv.MoveTo(0, 5);
    cv.LineTo(400, 5);
  }
  // At 600 / 96 = 6.25 times the screen pattern, the 18-pixel dash becomes 112.5 -> 113 pixels and
  // the gap 37.5 -> 38. The next dash starts at pixel 151.
  EXPECT_EQ(Row(fine, 5, 0, 152), std::string(113, '#') + std::string(38, '.') + "#");
}

// A line stops one pixel short of its end point: 2 to 10 inks x 2..9. In the polyline the second
// segment starts at (10, 5), so row 5 reaches x = 10 and column 10 runs from y 5 to 8. The width-5
// line covers rows 18..22. Its round caps reach 2 pixels past x 5 and 25, but not the cap's corner
// at (3, 18).
TEST_F(Shapes, LinesLeaveOutTheirEndPixelAndWidePensAreRound) {
  QImage img = test::Blank(30, 30);
  {
    TKImageCanvas cv(&img, 96);
    cv.SetPen(MakePen(TKPenStyle::psSolid, 1));
    cv.MoveTo(2, 2);
    cv.LineTo(10, 2);
    cv.Polyline(QPolygon({QPoint(2, 5), QPoint(10, 5), QPoint(10, 9)}));
    cv.SetPen(MakePen(TKPenStyle::psSolid, 5));
    cv.MoveTo(5, 20);
    cv.LineTo(25, 20);
  }
  EXPECT_EQ(Row(img, 2, 0, 12), "..########..");
  EXPECT_EQ(Row(img, 5, 0, 12), "..#########.");
  EXPECT_EQ(Column(img, 10, 4, 10), ".####.");
  EXPECT_EQ(Column(img, 15, 16, 25), "..#####..");
  // Round caps reach past both ends by half the width.
  EXPECT_EQ(test::At(img, 3, 20), clBlack);
  EXPECT_EQ(test::At(img, 26, 20), clBlack);
  EXPECT_EQ(test::At(img, 3, 18), clWhite);
}

// With a pen, Rectangle(2, 2, 8, 6) inks 6 x 4 pixels, with a red interior of 4 x 2 at (3, 3).
// With a clear pen the fill alone covers only 5 x 3, one pixel short on the right and bottom.
// FillRect without a pen fills the full 6 x 4.
TEST_F(Shapes, RectangleEdgesWithAndWithoutOutline) {
  struct Case {
    const char* name;
    bool pen;
    QRect black, red;  // expected extents (empty: none)
  };
  const Case cases[] = {
      {"outline", true, QRect(2, 2, 6, 4), QRect(3, 3, 4, 2)},
      {"clear pen: one pixel less", false, QRect(), QRect(2, 2, 5, 3)},
  };
  for (const Case& c : cases) {
    QImage img = test::Blank(12, 10);
    {
      TKImageCanvas cv(&img, 96);
      cv.SetPen(MakePen(c.pen ? TKPenStyle::psSolid : TKPenStyle::psClear, 1));
      cv.SetBrush(MakeBrush(TKBrushStyle::bsSolid, clRed));
      cv.Rectangle(2, 2, 8, 6);
    }
    EXPECT_EQ(test::InkBox(img), c.pen ? c.black : c.red) << c.name;
    int reds = test::CountColour(img, clRed);
    EXPECT_EQ(reds, c.red.width() * c.red.height()) << c.name;
    if (c.pen) {
      EXPECT_EQ(Row(img, 2, 0, 10), "..######..");
      EXPECT_EQ(Row(img, 4, 0, 10), "..#....#..");
    }
  }
  QImage fill = test::Blank(12, 10);
  {
    TKImageCanvas cv(&fill, 96);
    cv.SetBrush(MakeBrush(TKBrushStyle::bsSolid, clBlack));
    cv.FillRect(TKRect{2, 2, 8, 6});
  }
  EXPECT_EQ(test::InkBox(fill), QRect(2, 2, 6, 4));
}

// A 6-pixel psSolid outline is centred on the box edge, so ink spills outside 10..29.
// psInsideFrame draws it wholly inside: on row 20 the left edge covers x 10..15.
TEST_F(Shapes, InsideFrameKeepsWideOutlinesInTheBox) {
  for (TKPenStyle style : {TKPenStyle::psSolid, TKPenStyle::psInsideFrame}) {
    QImage img = test::Blank(40, 40);
    {
      TKImageCanvas cv(&img, 96);
      cv.SetPen(MakePen(style, 6));
      cv.SetBrush(MakeBrush(TKBrushStyle::bsClear, clWhite));
      cv.Rectangle(10, 10, 30, 30);
    }
    const QRect box = test::InkBox(img);
    if (style == TKPenStyle::psInsideFrame) {
      EXPECT_EQ(box, QRect(10, 10, 20, 20));
      EXPECT_EQ(Row(img, 20, 8, 18), "..######..");
    } else {
      EXPECT_LT(box.left(), 10);
      EXPECT_GT(box.right(), 29);
    }
  }
}

TEST_F(Shapes, EllipseAndRoundRectStayInTheirBox) {
  QImage img = test::Blank(40, 30);
  {
    TKImageCanvas cv(&img, 96);
    cv.SetPen(MakePen(TKPenStyle::psSolid, 1));
    cv.SetBrush(MakeBrush(TKBrushStyle::bsSolid, clRed));
    cv.Ellipse(0, 0, 20, 10);
    cv.RoundRect(22, 2, 38, 28, 8, 8);
  }
  // The image is split at x = 21 so each shape's ink box is measured alone. The ellipse's corner
  // pixels fall outside its curve and stay white, and the 8 x 8 rounding cuts off the round
  // rectangle's corner pixel at (22, 2).
  QImage left = img.copy(0, 0, 21, 30), right = img.copy(21, 0, 19, 30);
  EXPECT_EQ(test::InkBox(left), QRect(0, 0, 20, 10));
  EXPECT_EQ(test::At(img, 10, 5), clRed);
  EXPECT_EQ(test::At(img, 0, 0), clWhite);
  EXPECT_EQ(test::At(img, 19, 9), clWhite);
  EXPECT_EQ(test::InkBox(right).translated(21, 0), QRect(22, 2, 16, 26));
  EXPECT_EQ(test::At(img, 22, 2), clWhite);   // corner cut off
  EXPECT_EQ(test::At(img, 22, 15), clBlack);  // left edge
  EXPECT_EQ(test::At(img, 30, 27), clBlack);  // bottom edge
  EXPECT_EQ(test::At(img, 30, 15), clRed);
}

TEST_F(Shapes, PolygonFillModes) {
  // A pentagram: its centre is inside by winding, outside by alternation.
  const QPolygon star({QPoint(50, 5), QPoint(79, 95), QPoint(3, 39), QPoint(97, 39),
                       QPoint(21, 95)});
  // (50, 55) lies in the star's inner pentagon, which the outline encircles twice. WINDING fills
  // it and ALTERNATE leaves it empty. (50, 20) in the top point is encircled once and is filled in
  // both modes. The clear pen means all ink comes from the fill.
  for (int mode : {ALTERNATE, WINDING}) {
    QImage img = test::Blank(100, 100);
    {
      TKImageCanvas cv(&img, 96);
      cv.SetPen(MakePen(TKPenStyle::psClear, 1));
      cv.SetBrush(MakeBrush(TKBrushStyle::bsSolid, clBlack));
      cv.SetPolyFillMode(mode);
      cv.Polygon(star);
    }
    EXPECT_EQ(test::At(img, 50, 55), mode == WINDING ? clBlack : clWhite);
    EXPECT_EQ(test::At(img, 50, 20), clBlack);
  }
}

TEST_F(Shapes, HatchBrushesAreEightPixelPatternsFromTheDeviceOrigin) {
  struct Case {
    TKBrushStyle style;
    std::vector<std::string> rows;  // the first 8 rows, 8 pixels each
  };
  const Case cases[] = {
      {TKBrushStyle::bsHorizontal,
       {"........", "........", "........", "........", "........", "........", "........",
        "########"}},
      {TKBrushStyle::bsVertical, std::vector<std::string>(8, "....#...")},
      {TKBrushStyle::bsFDiagonal,
       {"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#..", "......#.",
        ".......#"}},
      {TKBrushStyle::bsBDiagonal,
       {".......#", "......#.", ".....#..", "....#...", "...#....", "..#.....", ".#......",
        "#......."}},
      {TKBrushStyle::bsCross,
       {"....#...", "....#...", "....#...", "....#...", "....#...", "....#...", "....#...",
        "########"}},
      {TKBrushStyle::bsDiagCross,
       {"#......#", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.",
        "#......#"}},
  };
  // Fill starts at (3, 3), yet rows 8..15 from x = 8 match tile rows 0..7 exactly. That shows the
  // 8 x 8 tiles are anchored to device (0, 0) and not to the rectangle. With the hatch brush the
  // mode reads TRANSPARENT, so the gaps keep the blue ground.
  for (const Case& c : cases) {
    QImage img = test::Blank(24, 24, qRgb(0, 0, 255));
    {
      TKImageCanvas cv(&img, 96);
      cv.SetBrush(MakeBrush(c.style, clBlack));
      EXPECT_EQ(cv.BkMode(), TRANSPARENT);
      cv.FillRect(TKRect{3, 3, 24, 24});  // the pattern stays aligned to (0, 0)
    }
    for (int y = 0; y < 8; ++y) {
      EXPECT_EQ(Row(img, 8 + y, 8, 16), c.rows[size_t(y)]) << int(c.style) << " row " << y;
    }
    EXPECT_EQ(test::At(img, 0, 7), gdi::RGB(0, 0, 255));  // outside the rectangle
  }
  // Opaque: the gaps take the background colour.
  QImage img = test::Blank(16, 16, qRgb(0, 0, 255));
  {
    TKImageCanvas cv(&img, 96);
    cv.SetBrush(MakeBrush(TKBrushStyle::bsVertical, clBlack));
    cv.SetBkMode(OPAQUE);
    cv.SetBkColor(clRed);
    cv.FillRect(TKRect{0, 0, 16, 16});
  }
  // Opaque vertical hatch: column 4 of each tile is black and the other seven take the red
  // background.
  EXPECT_EQ(Row(img, 3, 0, 8, clRed), "####.###");
}

// The watermark's hatching: an 8 x 8 monochrome pattern, text colour on the
// 0 bits, white on the 1 bits, combined as destination AND pattern.
TEST_F(Shapes, PatternBrushWithDestinationAndPattern) {
  const std::uint8_t table[8] = {136, 0, 0, 0, 34, 0, 0, 0};
  std::uint8_t rows[8];
  // Each pattern byte is inverted before MonoPattern8x8, so bits set in the table become 0 bits.
  // Those 0 bits take the text colour; the 1 bits take the background, white.
  for (int i = 0; i < 8; ++i) rows[i] = std::uint8_t(255 - table[i]);
  QImage img = test::Blank(16, 8, qRgb(200, 100, 50));
  {
    TKImageCanvas cv(&img, 96);
    TKBrush b;
    b.style = TKBrushStyle::bsPattern;
    b.pattern = MonoPattern8x8(rows);
    cv.SetBrush(b);
    cv.SetTextColor(RGB(128, 128, 128));
    cv.SetBkColor(clWhite);
    EXPECT_TRUE(cv.PatBlt(0, 0, 16, 8, DPa));
    EXPECT_FALSE(cv.PatBlt(0, 0, 16, 8, SRCCOPY));  // needs a source
  }
  // DPa ANDs the device with the pattern. Grey 128 gives (200 & 128, 100 & 128, 50 & 128) = (128,
  // 0, 0), and white leaves the device unchanged. PatBlt refuses SRCCOPY because a pattern blit
  // has no source.
  const TColor hit = RGB(200 & 128, 100 & 128, 50 & 128), kept = RGB(200, 100, 50);
  EXPECT_EQ(Row(img, 0, 0, 16, hit), "#...#...#...#...");
  EXPECT_EQ(Row(img, 4, 0, 16, hit), "..#...#...#...#.");
  EXPECT_EQ(Row(img, 1, 0, 16, kept), std::string(16, '#'));
  EXPECT_EQ(test::At(img, 1, 0), kept);
}

TEST_F(Shapes, PatBltRasterOperations) {
  struct Case {
    std::uint32_t rop;
    TColor expected;
  };
  const TColor dst = RGB(0xF0, 0x0F, 0x55), brush = RGB(0xFF, 0x00, 0x0F);
  // Against device (F0, 0F, 55) and brush (FF, 00, 0F): XOR gives (0F, 0F, 5A), inverting the
  // device gives (0F, F0, AA), and AND gives (F0, 00, 05). Only the 2 x 2 block at (1, 1) changes,
  // so (3, 3) keeps the device colour.
  const Case cases[] = {
      {PATCOPY, brush},
      {PATINVERT, RGB(0x0F, 0x0F, 0x5A)},
      {DSTINVERT, RGB(0x0F, 0xF0, 0xAA)},
      {BLACKNESS, clBlack},
      {WHITENESS, clWhite},
      {DPa, RGB(0xF0, 0x00, 0x05)},
  };
  for (const Case& c : cases) {
    QImage img = test::Blank(4, 4, qRgb(0xF0, 0x0F, 0x55));
    (void)dst;
    {
      TKImageCanvas cv(&img, 96);
      cv.SetBrush(MakeBrush(TKBrushStyle::bsSolid, brush));
      cv.PatBlt(1, 1, 2, 2, c.rop);
    }
    EXPECT_EQ(test::At(img, 1, 1), c.expected) << std::hex << c.rop;
    EXPECT_EQ(test::At(img, 2, 2), c.expected) << std::hex << c.rop;
    EXPECT_EQ(test::At(img, 3, 3), RGB(0xF0, 0x0F, 0x55)) << std::hex << c.rop;
  }
}

// pmMask ANDs the pen colour into the device: (FF, FF, 00) & (0F, F0, FF) = (0F, F0, 00). The
// two-point polygon is a single outline along row 1, so row 0 is left alone.
TEST_F(Shapes, PenModeMaskAndsWithTheDevice) {
  QImage img = test::Blank(10, 3, qRgb(0xFF, 0xFF, 0x00));
  {
    TKImageCanvas cv(&img, 96);
    TKPen p = MakePen(TKPenStyle::psSolid, 0, RGB(0x0F, 0xF0, 0xFF));
    p.mode = TKPenMode::pmMask;
    cv.SetPen(p);
    cv.Polygon(QPolygon({QPoint(0, 1), QPoint(9, 1)}));
  }
  EXPECT_EQ(test::At(img, 5, 1), RGB(0x0F, 0xF0, 0x00));
  EXPECT_EQ(test::At(img, 5, 0), RGB(0xFF, 0xFF, 0x00));
}

// SetPixel returns the colour it set, or CLR_INVALID outside the clip, and then draws nothing.
// GetPixel still reads outside the clip, so (7, 7) reads white.
TEST_F(Shapes, SetPixelHonoursTheClip) {
  QImage img = test::Blank(10, 10);
  {
    TKImageCanvas cv(&img, 96);
    cv.IntersectClipRect(0, 0, 5, 5);
    EXPECT_EQ(cv.SetPixel(2, 3, clRed), clRed);
    EXPECT_EQ(cv.SetPixel(7, 7, clRed), CLR_INVALID);
    EXPECT_EQ(cv.GetPixel(2, 3), clRed);
    EXPECT_EQ(cv.GetPixel(7, 7), clWhite);
  }
  EXPECT_EQ(test::CountColour(img, clRed), 1);
  EXPECT_EQ(test::At(img, 2, 3), clRed);
}

}  // namespace
