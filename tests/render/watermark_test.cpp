// Watermarks: angle by orientation, fitting by shrinking, the document
// watermark's effect on the job's, alpha on screen, hatching on the printer.
#include <cmath>

#include "render/page/pagedecor.h"
#include "tests/render/render_fixture.h"

namespace kesp::test {
namespace {

// Direction of the ink's main axis in degrees, counter-clockwise as seen.
double InkAngle(const QImage& img) {
  // Pixels with a grey value above 250 count as paper. For all the others it sums the coordinates,
  // their squares and their products, which gives the covariance of the ink.
  double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      if (qGray(img.pixel(x, y)) > 250) continue;
      n += 1;
      sx += x;
      sy += y;
      sxx += double(x) * x;
      syy += double(y) * y;
      sxy += double(x) * y;
    }
  // A page without ink returns 0 instead of dividing by zero.
  if (n == 0) return 0;
  const double cxx = sxx / n - (sx / n) * (sx / n), cyy = syy / n - (sy / n) * (sy / n);
  const double cxy = sxy / n - (sx / n) * (sy / n);
  // Half the atan2 of the covariance terms gives the main axis. It is negated because image y
  // grows downwards. Example: ink on the diagonal from the lower left to the upper right has cxx =
  // cyy and a negative cxy, so atan2 gives -90 and the result is +45.
  return -0.5 * std::atan2(2 * cxy, cxx - cyy) * 180 / M_PI;
}

class WatermarkTest : public RenderTest {};

// Both expected angles lie close to the page diagonal: atan(850 / 600) ≈ 54.8 and atan(600 / 850)
// ≈ 35.2 degrees, and the test allows 4 degrees either way.
TEST_F(WatermarkTest, PortraitAt55LandscapeAt35Degrees) {
  job.SetWatermark("VERTRAULICH");
  TPage* portrait = Page(600, 850);
  EXPECT_NEAR(InkAngle(Draw(*portrait)), 55, 4);
  TPage* landscape = Page(850, 600);
  EXPECT_NEAR(InkAngle(Draw(*landscape)), 35, 4);
}

TEST_F(WatermarkTest, AlphaBlendedGreyOnTheScreen) {
  job.SetWatermark("MUSTER");
  const QImage img = Draw(*Page(600, 850));
  // constant alpha 80 of grey 128 over white: 255 - (255 - 128) * 80 / 255 = 215
  EXPECT_GT(CountColour(img, gdi::RGB(215, 215, 215)) + CountColour(img, gdi::RGB(216, 216, 216)), 2000);
  EXPECT_EQ(CountColour(img, gdi::clBlack), 0);
}

// The ink must stay on the page and be centred within 30 pixels of (300, 425), while still filling
// more than 60 % of the page in at least one direction.
TEST_F(WatermarkTest, LongTextShrinksUntilItsRotatedBoxFits) {
  job.SetWatermark("Dies ist ein sehr langes Wasserzeichen, das schrumpfen muss");
  TPage* p = Page(600, 850);
  const QImage img = Draw(*p);
  const QRect ink = InkBox(img);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GE(ink.left(), 0);
  EXPECT_LT(ink.right(), 600);
  EXPECT_LT(ink.bottom(), 850);
  // the fitted box comes close to the page in one direction (factor 0.8 steps)
  EXPECT_GT(std::max(ink.width() / 600.0, ink.height() / 850.0), 0.6);
  EXPECT_NEAR(ink.center().x(), 300, 30);
  EXPECT_NEAR(ink.center().y(), 425, 30);
}

// The image of the default page has 400 * 300 pixels. All of them must stay white, so a watermark
// of only blanks draws nothing.
TEST_F(WatermarkTest, BlankWatermarkDrawsNothing) {
  job.SetWatermark("   ");
  EXPECT_EQ(CountColour(Draw(*Page()), gdi::clWhite), 400 * 300);
}

// On its own, the job watermark reaches within 190 pixels of the top left corner. Comparing the
// page that has both watermarks with a second job that carries only the document watermark
// isolates what the job watermark adds. That part must start at 195 or more and be centred near
// (600, 600).
TEST_F(WatermarkTest, DocumentWatermarkMovesTheJobWatermarkToTheLowerRight) {
  TPage* p = Page(1000, 1000);
  job.SetWatermark("NUR F\xDCR DEN INTERNEN GEBRAUCH");
  const QRect alone = InkBox(Draw(*p));
  EXPECT_LT(alone.left(), 190);
  EXPECT_LT(alone.top(), 190);
  p->SetDokumentWatermark("DOK");
  TDruckJob docOnly;
  TPage* q = AddPage(docOnly, 1, 1000, 1000);
  q->SetDokumentWatermark("DOK");
  const QImage both = Draw(*p), doc = RenderPageImage(*q, 254);
  // what the job watermark adds lies around the centre of (200, 200)-(1000, 1000)
  QImage diff = Blank(1000, 1000);
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 1000; ++x)
      if (both.pixel(x, y) != doc.pixel(x, y)) diff.setPixel(x, y, qRgb(0, 0, 0));
  const QRect added = InkBox(diff);
  EXPECT_GE(added.left(), 195);
  EXPECT_GE(added.top(), 195);
  EXPECT_NEAR(added.center().x(), 600, 60);
  EXPECT_NEAR(added.center().y(), 600, 60);
}

TEST_F(WatermarkTest, HatchedInBlackOnThePrinter) {
  job.SetWatermark("KOPIE");
  TPage* p = Page(600, 850);
  QImage img = Blank(600, 850);
  TKPrinterCanvas printer(&img, TKDeviceGeometry::Paper(600, 850, 0, 254, 254), true);
  DrawToCanvas(*p, printer, 600, 850, false);
  // The printer gets a pattern of pure black dots, with no grey. So black and white pixels
  // together must cover all 600 * 850 pixels.
  const int black = CountColour(img, gdi::clBlack);
  EXPECT_GT(black, 200);
  EXPECT_EQ(black + CountColour(img, gdi::clWhite), 600 * 850);  // only the pattern
  // Raster2 off: fewer dots
  DrawSettings().Raster2 = true;
  QImage dark = Blank(600, 850);
  TKPrinterCanvas p2(&dark, TKDeviceGeometry::Paper(600, 850, 0, 254, 254), true);
  DrawToCanvas(*p, p2, 600, 850, false);
  // With Raster2 on, the same page must give at least one and a half times as many black dots.
  EXPECT_GT(CountColour(dark, gdi::clBlack), black * 3 / 2);
}

// When drawn on a paint-device canvas, the page stays entirely white, so no watermark is drawn
// there.
TEST_F(WatermarkTest, NotInMetafilesAndNotOnForms) {
  job.SetWatermark("KOPIE");
  TPage* p = Page(600, 850);
  QImage img = Blank(600, 850);
  TKPaintDeviceCanvas meta(&img, true);
  DrawToCanvas(*p, meta, 600, 850, false);
  EXPECT_EQ(CountColour(img, gdi::clWhite), 600 * 850);
}

// In the simple form the text is placed from wmLeft and wmTop, expected here at about 50 and 80
// pixels plus up to 20 for the offset down to the ink. Its height stays below 120 pixels.
TEST_F(WatermarkTest, SimpleFormAtItsPosition) {
  DrawSettings().wmSimple = 1;
  DrawSettings().wmLeft = 5;
  DrawSettings().wmTop = 8;
  job.SetWatermark("Einfach");
  const QRect ink = InkBox(Draw(*Page()));
  EXPECT_NEAR(ink.left(), 50, 8);
  EXPECT_NEAR(ink.top(), 80 + 20, 20);
  EXPECT_LT(ink.height(), 120);
}

// A lightness of 0 gives grey 128, 50 gives between 180 and 200, and 100 gives white. -200 ends at
// black. The HLS helpers use a 0..240 scale, where pure red has hue 0, lightness 120 and
// saturation 240, and converting it back gives red again.
TEST_F(WatermarkTest, LightnessMovesTheGrey) {
  EXPECT_EQ(WatermarkColor(0), gdi::RGB(128, 128, 128));
  const int lighter = gdi::GetRValue(WatermarkColor(50));
  EXPECT_GT(lighter, 180);
  EXPECT_LT(lighter, 200);
  EXPECT_EQ(WatermarkColor(100), gdi::clWhite);
  EXPECT_EQ(WatermarkColor(-200), gdi::clBlack);
  int h, l, s;
  ColorRGBToHLS(gdi::RGB(255, 0, 0), h, l, s);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(l, 120);
  EXPECT_EQ(s, 240);
  EXPECT_EQ(ColorHLSToRGB(h, l, s), gdi::RGB(255, 0, 0));
}

}  // namespace
}  // namespace kesp::test
