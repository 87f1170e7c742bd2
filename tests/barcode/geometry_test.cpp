// Layout of bars, background and text: module width, guard bars, text
// anchors, rotation, drawn box and the component's rotated-start correction.
#include <gtest/gtest.h>

#include <QImage>
#include <climits>
#include <cstdlib>

#include "render/barcode/barcode.h"
#include "render/barcode/barcode_prn.h"
#include "render/canvas/backends.h"
#include "tests/barcode/qt_app.h"

namespace kesp {
namespace {

// Text 30 units high, 15 units per character.
class FixedMetrics : public TBarcodeTextMetrics {
 public:
  int TextHeight() const override { return 30; }
  int TextWidth(std::string_view s) const override { return 15 * int(s.size()); }
};

// Fixed numbers make every text size below computable by hand.
const FixedMetrics kMetrics;

// Left 100 and top 200, so with the default height the bottom edge is 400. The tests below take
// these as reference coordinates.
TBarcodeSettings Settings(int type, const std::string& text, int width, int height = 200) {
  TBarcodeSettings s;
  s.BarcodeType = type;
  s.Text = text;
  s.LeftPos = 100;
  s.TopPos = 200;
  s.Width = width;
  s.Height = height;
  return s;
}

// Module string read back from the bar rectangles (rotation 0).
std::string ModulesFromBars(const TBarcodeGeometry& g, int x0) {
  // Every module starts as a space, and each LineWidth step a bar covers marks one module. x0 is
  // the left edge of the bar area, so (x - x0) / LineWidth is the module number.
  std::string m(size_t(g.PatternWidth), '0');
  for (const auto& q : g.Bars) {
    for (int x = q.P[0].X; x < q.P[1].X; x += g.LineWidth) m[size_t((x - x0) / g.LineWidth)] = '1';
  }
  return m;
}

// One text per type index, each accepted by its symbology. The extreme-coordinate test reuses
// them.
const char* const kSampleTexts[kBarcodeTypeCount] = {
    "KESP-2024", "Kesp 2024!", "Kesp 93", "HELLO 128", "Hello 128", "20240815",
    "400638133393", "9638507", "03600029145", "01234500005", "1234567", "1234567"};

TEST(BarcodeGeometry, BarsReproduceTheModuleSequence) {
  for (int t = 0; t < kBarcodeTypeCount; ++t) {
    SCOPED_TRACE(BarcodeTypeName(t));
    auto s = Settings(t, kSampleTexts[t], 1000);
    s.ViewText = false;
    s.Checksum = true;
    const auto g = LayoutBarcode(s, kMetrics);
    ASSERT_TRUE(g.Ok()) << g.Error;
    // The module width is the box width divided by the pattern width, rounded down.
    EXPECT_EQ(g.LineWidth, 1000 / g.PatternWidth);
    // With text off, the bars start at the box's left edge 100.
    EXPECT_EQ(ModulesFromBars(g, 100), g.Encoding.ModuleString());
    for (const auto& q : g.Bars) {
      EXPECT_EQ(q.P[0].Y, 200);
      EXPECT_EQ(q.P[2].Y, 400);  // no text: every bar the full height
    }
  }
}

TEST(BarcodeGeometry, GuardBarsRunTheFullHeight) {
  const auto g = LayoutBarcode(Settings(bct_EAN8, "9638507", 300), kMetrics);
  ASSERT_TRUE(g.Ok());
  // The box height 200 minus the text height 30 leaves 170 for digit bars. The guard bars still
  // reach the bottom at 400.
  EXPECT_EQ(g.BarHeight, 170);
  int full = 0;
  for (const auto& q : g.Bars) full += q.P[2].Y == 400;
  EXPECT_EQ(full, 6);  // 2 + 2 + 2 guard bars
  // 6 guard bars plus 2 bars for each of 8 digits (7 given, 1 check) make 22 rectangles.
  EXPECT_EQ(g.Bars.size(), 6u + 8u * 2u);
}

struct TextCase {
  int type;
  std::string text;
  int width;
  std::vector<TBarcodeTextItem> expected;
};

TEST(BarcodeGeometry, HumanReadableTextPlacement) {
  using A = TBarcodeTextAlign;
  const int y = 400;       // top + height
  const int high = 370;    // one text height higher
  // EAN-13, UPC-A and UPC-E keep one digit width (15) left of the bars, and UPC-A and UPC-E also
  // one on the right. The rest is divided by the pattern width. Digit groups are centred. Lone UPC
  // digits sit left-aligned one text height higher. Interleaved 2 of 5 '123' pads to 4 digits: 45
  // modules, module 8, so the centre is 100 + 180.
  const TextCase cases[] = {
      // EAN-13: width 205 - digit 15 = 190 -> module 2, bar area 190 from x 115.
      {bct_EAN13, "400638133393", 205,
       {{"4", {100, y}, A::Left}, {"006381", {115 + 47, y}, A::Centre},
        {"333931", {115 + 142, y}, A::Centre}}},
      // UPC-A: 220 - 2 * 15 = 190 -> module 2; check digit right of the bars.
      {bct_UPCA, "03600029145", 220,
       {{"0", {100, high}, A::Left}, {"36000", {115 + 47, y}, A::Centre},
        {"29145", {115 + 142, y}, A::Centre}, {"2", {115 + 190, high}, A::Left}}},
      // UPC-E: 132 - 30 = 102 -> module 2, bar area 102.
      {bct_UPCE, "01234500005", 132,
       {{"0", {100, high}, A::Left}, {"123455", {115 + 51, y}, A::Centre},
        {"8", {115 + 102, high}, A::Left}}},
      // EAN-8: no digit margin; 201 / 67 = 3, bar area 201.
      {bct_EAN8, "9638507", 201,
       {{"9638", {100 + 50, y}, A::Centre}, {"5074", {100 + 150, y}, A::Centre}}},
      {bct_Code39, "abc", 400, {{"*ABC*", {100, y}, A::Left}}},
      {bct_Code128B, "Hi", 400, {{"Hi", {100, y}, A::Left}}},
      // Code 93 "AB": 9*2+37 = 55 modules, 400/55 = 7, centre at 100 + 385/2.
      {bct_Code93, "AB", 400, {{"AB", {100 + 192, y}, A::Centre}}},
      {bct_Interleaved2of5, "123", 400, {{"0123", {100 + (9 * 4 + 9) * 8 / 2, y}, A::Centre}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(BarcodeTypeName(c.type));
    const auto g = LayoutBarcode(Settings(c.type, c.text, c.width), kMetrics);
    ASSERT_TRUE(g.Ok());
    // The texts must come in order: left digit, groups, right digit.
    ASSERT_EQ(g.Texts.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(g.Texts[i].Text, c.expected[i].Text) << i;
      EXPECT_EQ(g.Texts[i].Anchor, c.expected[i].Anchor) << i;
      EXPECT_EQ(g.Texts[i].Align, c.expected[i].Align) << i;
    }
  }
}

TEST(BarcodeGeometry, EanBarsStartAfterTheFirstDigit) {
  const auto g = LayoutBarcode(Settings(bct_EAN13, "400638133393", 205), kMetrics);
  ASSERT_TRUE(g.Ok());
  // 205 - 15 = 190 is exactly 95 modules of 2. The bars fill from 115 and the box ends at 100 + 15
  // + 190 = 305.
  EXPECT_EQ(g.BarWidth, 190);
  EXPECT_EQ(g.LineWidth, 2);
  EXPECT_EQ(g.Bars.front().P[0].X, 115);
  EXPECT_EQ(g.DrawedRect, (TBarcodeRect{100, 200, 100 + 15 + 190, 400}));
}

TEST(BarcodeGeometry, CheckCharacterShownOnlyWithViewChecksum) {
  auto s = Settings(bct_Code39, "abc-1", 600);
  s.Checksum = true;
  auto g = LayoutBarcode(s, kMetrics);
  ASSERT_EQ(g.Texts.size(), 1u);
  EXPECT_EQ(g.Texts[0].Text, "*ABC-1*");
  // Five characters plus the check character make six in the pattern, though the shown text leaves
  // the check out.
  EXPECT_EQ(g.PatternWidth, 16 * 6 + 32);  // the check character is encoded
  s.ViewChecksum = true;
  g = LayoutBarcode(s, kMetrics);
  EXPECT_EQ(g.Texts[0].Text, "*ABC-1R*");
}

TEST(BarcodeGeometry, TooNarrowBoxGivesModuleWidthZero) {
  // 10 characters of Code 39 are 192 modules.
  const auto g = LayoutBarcode(Settings(bct_Code39, "ABCDEFGHIJ", 150), kMetrics);
  ASSERT_TRUE(g.Ok());
  // 150 / 192 rounds down to module 0. The layout stays Ok but reports Fits false, draws no text
  // and leaves every bar zero wide.
  EXPECT_EQ(g.PatternWidth, 192);
  EXPECT_EQ(g.LineWidth, 0);
  EXPECT_FALSE(g.Fits);
  EXPECT_TRUE(g.Texts.empty());
  for (const auto& q : g.Bars) EXPECT_EQ(q.P[0].X, q.P[1].X);  // nothing visible
  // EAN-13 whose digit margin leaves less than a module per bar: no digits either.
  const auto e = LayoutBarcode(Settings(bct_EAN13, "400638133393", 100), kMetrics);
  // (100 - 15) / 95 rounds down to 0.
  EXPECT_EQ(e.LineWidth, 0);
  EXPECT_TRUE(e.Texts.empty());
  // Negative box widths never give negative modules.
  EXPECT_EQ(LayoutBarcode(Settings(bct_EAN13, "400638133393", -500), kMetrics).LineWidth, 0);
}

TEST(BarcodeGeometry, FailuresDrawNothing) {
  struct F {
    TBarcodeSettings s;
    int error;
  };
  auto noRoom = Settings(bct_Code39, "A", 300, 30);  // text height 30 takes all
  auto textOff = noRoom;
  textOff.ViewText = false;
  const F cases[] = {{Settings(bct_Code39, "", 300), bce_EmptyText},
                     {noRoom, bce_NoRoomForBars},
                     {Settings(bct_EAN13, "12345", 300), bce_WrongDigitCount},
                     {Settings(12, "123", 300), bce_UnknownType},
                     {Settings(bct_Code128C, "x", 300), bce_NothingEncodable}};
  for (const auto& c : cases) {
    auto s = c.s;
    // A visible background is set so each failure also shows that no background is filled.
    s.Background = 0x00FFFFFF;
    const auto g = LayoutBarcode(s, kMetrics);
    EXPECT_EQ(g.Error, c.error);
    EXPECT_TRUE(g.Bars.empty());
    EXPECT_TRUE(g.Texts.empty());
    EXPECT_FALSE(g.FillsBackground());
    EXPECT_EQ(g.DrawedRect, kBarcodeEmptyDrawedRect);
  }
  // The same 30-unit-high box is enough once the text line no longer takes its height.
  EXPECT_TRUE(LayoutBarcode(textOff, kMetrics).Ok());
}

TEST(BarcodeGeometry, BackgroundCountsIntoTheDrawnBox) {
  auto s = Settings(bct_Code128B, "Hi", 400);  // 57 modules, module 7
  auto g = LayoutBarcode(s, kMetrics);
  EXPECT_FALSE(g.FillsBackground());
  // Without a background, the box is the bar extent 57 * 7 = 399 wide, with its bottom at 400
  // because the text is included.
  EXPECT_EQ(g.DrawedRect, (TBarcodeRect{100, 200, 100 + 57 * 7, 400}));
  s.Background = 0x00C0C0C0;
  g = LayoutBarcode(s, kMetrics);
  EXPECT_TRUE(g.FillsBackground());
  // The filled background's third corner is the bottom-right of the same box.
  EXPECT_EQ(g.Background.P[2], (TBarcodePoint{100 + 57 * 7, 400}));
}

TEST(BarcodeGeometry, RotationAboutTheBoxCentre) {
  auto s = Settings(bct_Code128B, "Hi", 400);
  s.Grad = 90;
  const auto g = LayoutBarcode(s, kMetrics);
  ASSERT_TRUE(g.Ok());
  // The centre of the 400 x 200 box at (100, 200).
  const int cx = 100 + 200, cy = 200 + 100;
  // The first bar's top-left corner (100, 200) turns counter-clockwise.
  EXPECT_EQ(g.Bars[0].P[0], (TBarcodePoint{cx + (200 - cy), cy - (100 - cx)}));
  // The bar run x = 100..499 maps to y = 500..101, and the 200-unit height maps to x = 200..400.
  EXPECT_EQ(g.DrawedRect, (TBarcodeRect{cx - 100, cy - (100 + 399 - cx), cx + 100, cy + 200}));
  // The text anchor turns with the bars.
  ASSERT_EQ(g.Texts.size(), 1u);
  // The anchor (100, 400) turns to (400, 500).
  EXPECT_EQ(g.Texts[0].Anchor, (TBarcodePoint{cx + (400 - cy), cy - (100 - cx)}));
}

TEST(BarcodeGeometry, MeasuringModeGivesTheSameBoxWithoutText) {
  auto s = Settings(bct_EAN13, "400638133393", 205);
  s.Grad = 33;
  // In measuring mode text is skipped but its space still counts, so the box is identical even at
  // 33 degrees.
  const auto draw = LayoutBarcode(s, kMetrics, false);
  const auto measure = LayoutBarcode(s, kMetrics, true);
  EXPECT_EQ(draw.DrawedRect, measure.DrawedRect);
  EXPECT_FALSE(draw.Texts.empty());
  EXPECT_TRUE(measure.Texts.empty());
}

TEST(BarcodeGeometry, RotatedComponentStartsAtItsPosition) {
  TBarCodePrnFields f;
  f.left = 500;
  f.Top = 700;
  f.Width = 400;
  f.Height = 150;
  f.fType = bct_Code128B;
  // Whatever the angle, the component shifts the turned symbol so its box starts at its own left
  // and top, within 1 unit of rounding.
  for (double grad : {0.0, 90.0, 180.0, 270.0, -90.0, 45.0, 30.0, 12.5}) {
    SCOPED_TRACE(grad);
    f.fGrad = grad;
    const auto r = LayoutBarCodePrn(f, "Hello", TBarcodeFont{}, kMetrics);
    ASSERT_TRUE(r.Drawn);
    EXPECT_TRUE(r.Fits);
    EXPECT_NEAR(r.DrawedRect.Left, 500, 1);
    EXPECT_NEAR(r.DrawedRect.Top, 700, 1);
  }
  f.fGrad = 90;
  // 'Hello' has 90 modules and 400 / 90 gives module 4, so the bars run 360 units. Upright, the
  // box is 150 wide and 360 high from (500, 700).
  const auto r = LayoutBarCodePrn(f, "Hello", TBarcodeFont{}, kMetrics);
  // Upright: as wide as the box is high, as high as the bars are long.
  EXPECT_EQ(r.DrawedRect, (TBarcodeRect{500, 700, 650, 700 + 90 * 4}));
}

TEST(BarcodeGeometry, ComponentFailures) {
  TBarCodePrnFields f;
  f.Width = 300;
  f.Height = 100;
  f.fType = 12;
  auto r = LayoutBarCodePrn(f, "123", TBarcodeFont{}, kMetrics);
  // An unknown type draws nothing and leaves the component's box all zeros.
  EXPECT_FALSE(r.Drawn);
  EXPECT_EQ(r.DrawedRect, (TBarcodeRect{0, 0, 0, 0}));
  // A rotated symbol that fails: no correction from an empty measured box.
  f.fType = bct_EAN13;
  f.fGrad = 90;
  r = LayoutBarCodePrn(f, "12", TBarcodeFont{}, kMetrics);
  EXPECT_FALSE(r.Drawn);
  EXPECT_FALSE(r.Fits);
  EXPECT_EQ(r.Geometry.Error, bce_WrongDigitCount);
  // The failed rotated layout keeps the empty-box constant instead of shifting it.
  EXPECT_EQ(r.DrawedRect, kBarcodeEmptyDrawedRect);
  // 192 modules in 150 units: drawn, but not fitting.
  f.fType = bct_Code39;
  f.fGrad = 0;
  f.Width = 150;
  // 150 / 192 gives module 0: Drawn stays true, but Fits is false.
  r = LayoutBarCodePrn(f, "ABCDEFGHIJ", TBarcodeFont{}, kMetrics);
  EXPECT_TRUE(r.Drawn);
  EXPECT_FALSE(r.Fits);
}

// Coordinates from a damaged print file: no overflow, no crash.
TEST(BarcodeGeometry, ExtremeCoordinatesStayDefined) {
  const int extremes[] = {INT_MIN, -1, 0, 1, INT_MAX};
  for (int t = 0; t < kBarcodeTypeCount; ++t) {
    for (int v : extremes) {
      for (int w : {INT_MAX, 1000, INT_MIN}) {
        TBarCodePrnFields f;
        f.fType = t;
        f.left = v;
        f.Top = v;
        f.Width = w;
        // INT_MIN positions pair with an INT_MAX height, so sums at both ends are tried.
        f.Height = v == INT_MIN ? INT_MAX : 150;
        f.fDrawText = true;
        for (double grad : {0.0, 90.0, 1e300}) {
          f.fGrad = grad;
          const auto r = LayoutBarCodePrn(f, kSampleTexts[t], TBarcodeFont{}, kMetrics);
          // Over every type, position, width and angle, including 1e300, the module width must
          // stay within 0..INT_MAX / 51.
          EXPECT_LE(r.Geometry.LineWidth, INT_MAX / 51);
          EXPECT_GE(r.Geometry.LineWidth, 0);
        }
      }
    }
  }
}

TEST(BarcodeGeometry, EngineProperties) {
  TBarcode b;
  // A fresh engine is Code 39, 100 x 100, with no background, text on, no checksum and no error.
  EXPECT_EQ(b.BarcodeType, bct_Code39);
  EXPECT_EQ(b.Width, 100);
  EXPECT_EQ(b.Height, 100);
  EXPECT_EQ(b.Background, kBarcodeColorNone);
  EXPECT_TRUE(b.ViewText);
  EXPECT_FALSE(b.Checksum);
  EXPECT_EQ(b.LastError(), 0);
  b.SetTextMetrics(&kMetrics);
  b.BarcodeType = bct_EAN13;
  b.Width = 300;
  EXPECT_FALSE(b.PrintBarcodeStr("12345"));
  EXPECT_EQ(b.LastError(), bce_WrongDigitCount);
  // Drawn at (10, 20), the value 400638133393 gains check digit 1 in the data.
  EXPECT_TRUE(b.PrintBarcodePosVal(10, 20, 400638133393));
  EXPECT_EQ(b.LastError(), 0);
  // (300 - 15) / 95 = 3. The bar height is 100 - 30 text = 70.
  EXPECT_EQ(b.LineWidth(), (300 - 15) / 95);
  EXPECT_EQ(b.BarHeight(), 70);
  EXPECT_EQ(b.DrawedRect().Left, 10);
  EXPECT_EQ(b.Geometry().Encoding.Data, "4006381333931");
  EXPECT_TRUE(b.PrintBarcodeVal(123));  // padded to 000000000123
  // 123 is padded to 12 digits, then check digit 6 is appended.
  EXPECT_EQ(b.Geometry().Encoding.Data, "0000000001236");
}

// Drawn at one pixel per page unit, the pixel runs are the module widths exactly.
TEST(BarcodeGeometry, DrawingFillsExactlyTheBars) {
  test::EnsureGuiApp();
  for (double grad : {0.0, 90.0}) {
    SCOPED_TRACE(grad);
    TBarcode b;
    b.BarcodeType = bct_Code128B;
    b.LeftPos = 50;
    b.TopPos = 100;
    // 90 modules * 3 = 270, so each module is exactly 3 pixels wide.
    b.Width = 90 * 3;  // "Hello": 90 modules
    b.Height = 270;
    b.ViewText = false;
    b.Grad = grad;
    b.Background = 0x00FFFF00;  // cyan
    QImage img(400, 400, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      TKImageCanvas canvas(&img, 254);  // one pixel per page unit
      b.Canvas = &canvas;
      ASSERT_TRUE(b.PrintBarcodeStr("Hello"));
    }
    std::string seen;
    for (int i = 0; i < 270; ++i) {
      // Scan across the symbol: along x at 0 degrees, upwards along y at 90.
      const QColor c = grad == 0 ? img.pixelColor(50 + i, 200) : img.pixelColor(185, 50 + 320 - 1 - i);
      // Any colour other than bar black or the cyan background becomes '?' and breaks the match.
      seen += c == QColor(Qt::black) ? '1' : c == QColor(0, 255, 255) ? '0' : '?';
    }
    std::string expected;
    // Each module becomes three characters to match the 3-pixel scan.
    for (char m : b.Geometry().Encoding.ModuleString()) expected.append(3, m);
    EXPECT_EQ(seen, expected);
  }
}

}  // namespace
}  // namespace kesp
