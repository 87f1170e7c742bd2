// Pictures on the canvas: stretching, DIB output with raster operations,
// alpha blending (also clipped to a text path, as the watermark does).
#include <gtest/gtest.h>

#include "render/canvas/backends.h"
#include "tests/canvas/canvastest.h"

using namespace kesp;
using namespace kesp::gdi;

namespace {

class Images : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureApp(); }
};

// A 2 x 1 source, red on the left and blue on the right, so each target pixel shows which source
// column it took.
QImage TwoColours() {
  QImage src(2, 1, QImage::Format_RGB32);
  src.setPixel(0, 0, qRgb(255, 0, 0));
  src.setPixel(1, 0, qRgb(0, 0, 255));
  return src;
}

// The first draw is nearest-neighbour: 2 source columns over 8 pixels gives 4 red then 4 blue on
// both target rows, and x = 8 stays white. The second draw passes true for smoothing and goes into
// x 10 to 19 of rows 2 and 3. Its middle pixel at x = 15 must carry both colours.
TEST_F(Images, StretchDrawNearestAndSmooth) {
  QImage img = test::Blank(20, 4);
  {
    TKImageCanvas cv(&img, 96);
    cv.StretchDraw(TKRect{0, 0, 8, 2}, TwoColours());
    cv.StretchDraw(TKRect{10, 2, 20, 4}, TwoColours(), true);
  }
  EXPECT_EQ(test::Row(img, 0, 0, 9, clRed), "####.....");
  EXPECT_EQ(test::Row(img, 1, 0, 9, clBlue), "....####.");
  // Smoothing blends between the two colours in the middle.
  const QRgb mid = img.pixel(15, 3);
  EXPECT_GT(qRed(mid), 40);
  EXPECT_GT(qBlue(mid), 40);
}

// Left 4 and right 0 mirror the picture horizontally, so blue lands on x 0 and 1 and red on x 2
// and 3.
TEST_F(Images, StretchDrawMirrorsAReversedRectangle) {
  QImage img = test::Blank(4, 1);
  {
    TKImageCanvas cv(&img, 96);
    cv.StretchDraw(TKRect{4, 0, 0, 1}, TwoColours());
  }
  EXPECT_EQ(test::Row(img, 0, 0, 4, clBlue), "##..");
  EXPECT_EQ(test::Row(img, 0, 0, 4, clRed), "..##");
}

// The device starts yellow (255, 255, 0) and the source's left column is red, so each expected
// colour is yellow combined with red by the ROP. AND gives red, OR keeps yellow, and XOR leaves
// green. PATCOPY is refused with GDI_ERROR and leaves the pixel yellow. On success the result is
// 1, matching the one-line source rectangle.
TEST_F(Images, StretchDIBitsWithRasterOperations) {
  struct Case {
    std::uint32_t rop;
    TColor left;  // over a yellow device
    int result;
  };
  const Case cases[] = {
      {SRCCOPY, clRed, 1},
      {SRCAND, RGB(255, 0, 0), 1},     // yellow AND red
      {SRCPAINT, RGB(255, 255, 0), 1}, // yellow OR red
      {SRCINVERT, RGB(0, 255, 0), 1},  // yellow XOR red
      {PATCOPY, RGB(255, 255, 0), GDI_ERROR},
  };
  for (const Case& c : cases) {
    QImage img = test::Blank(4, 2, qRgb(255, 255, 0));
    int lines = 0;
    {
      TKImageCanvas cv(&img, 96);
      lines = cv.StretchDIBits(TKRect{0, 0, 4, 2}, QRect(0, 0, 2, 1), TwoColours(), c.rop);
    }
    EXPECT_EQ(lines, c.result) << std::hex << c.rop;
    EXPECT_EQ(test::At(img, 1, 1), c.left) << std::hex << c.rop;
  }
  // A source rectangle wholly outside the 2 x 1 image, and an empty image, both give 0 lines.
  QImage img = test::Blank(4, 2);
  TKImageCanvas cv(&img, 96);
  EXPECT_EQ(cv.StretchDIBits(TKRect{0, 0, 4, 2}, QRect(5, 5, 2, 2), TwoColours()), 0);
  EXPECT_EQ(cv.StretchDIBits(TKRect{0, 0, 4, 2}, QRect(0, 0, 2, 1), QImage()), 0);
}

// A constant alpha of 80 over white gives 255 * (1 - 80/255) + source * 80/255 per channel. Red
// and green drop to 175 and blue stays 255. The mirrored destination, a source rectangle larger
// than the picture and an alpha above 255 are each refused with false. None of them draws, so x =
// 7 stays white.
TEST_F(Images, AlphaBlendWithConstantAlpha) {
  QImage colour(100, 100, QImage::Format_RGB32);
  colour.fill(qRgb(0, 0, 255));
  QImage img = test::Blank(10, 10);
  {
    TKImageCanvas cv(&img, 96);
    EXPECT_TRUE(cv.AlphaBlend(TKRect{0, 0, 5, 10}, colour, colour.rect(), 80));
    EXPECT_FALSE(cv.AlphaBlend(TKRect{5, 0, 0, 10}, colour, colour.rect(), 80));  // mirrored
    EXPECT_FALSE(cv.AlphaBlend(TKRect{0, 0, 5, 10}, colour, QRect(0, 0, 200, 1), 80));
    EXPECT_FALSE(cv.AlphaBlend(TKRect{0, 0, 5, 10}, colour, colour.rect(), 300));
  }
  const QRgb p = img.pixel(2, 5);
  const double a = 80 / 255.0;
  EXPECT_NEAR(qRed(p), 255 * (1 - a), 1);
  EXPECT_NEAR(qGreen(p), 255 * (1 - a), 1);
  EXPECT_NEAR(qBlue(p), 255, 1);
  EXPECT_EQ(test::At(img, 7, 5), clWhite);
}

// On screen the watermark blends its colour through the text outline.
TEST_F(Images, AlphaBlendClippedToATextPath) {
  QImage img = test::Blank(300, 150);
  QImage colour(100, 100, QImage::Format_RGB32);
  colour.fill(qRgb(128, 128, 128));
  {
    TKImageCanvas cv(&img, 96);
    TKFont f;
    f.name = "Tahoma";
    f.height = 120;
    f.setBold(true);
    cv.SetFont(f);
    cv.SetBkMode(TRANSPARENT);
    cv.SetPolyFillMode(WINDING);
    cv.BeginPath();
    cv.TextOut(10, 10, "I");
    cv.EndPath();
    cv.SelectClipPath(RGN_COPY);
    EXPECT_TRUE(cv.AlphaBlend(TKRect{0, 0, 300, 150}, colour, colour.rect(), 80));
    // Passing nullptr drops the clip once the blend is done.
    cv.SelectClipRgn(nullptr);
  }
  const QRect ink = test::InkBox(img);
  EXPECT_GT(ink.height(), 60);
  EXPECT_LT(ink.width(), 40);
  const QPoint c = ink.center();
  EXPECT_NEAR(qRed(img.pixel(c)), 255 - (255 - 128) * 80 / 255.0, 1.5);
  EXPECT_EQ(test::At(img, 200, 75), clWhite);
}

}  // namespace
