// Fonts and text: mapping of face names, GDI heights, zoom-independent
// measuring, alignment, rotation, opaque cells and text paths.
#include <gtest/gtest.h>

#include <QPaintEngine>
#include <QRawFont>
#include <cmath>

#include "render/canvas/backends.h"
#include "render/canvas/fonts.h"
#include "tests/canvas/canvastest.h"

using namespace kesp;
using namespace kesp::gdi;

namespace {

class Text : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureApp(); }
};

// Builds a font from face name, GDI height and boldness, leaving the other TKFont fields at their
// defaults.
TKFont MakeFont(const char* name, int height, bool bold = false) {
  TKFont f;
  f.name = QString::fromUtf8(name);
  f.height = height;
  f.setBold(bold);
  return f;
}

// An A4 page mapped isotropically onto widthPx pixels, as the page views do.
void MapPage(TKCanvas& cv, int widthPx) {
  cv.SetMapMode(MM_ISOTROPIC);
  cv.SetWindowExt(2100, 2970);
  // The viewport height is the width scaled by 2970 / 2100 and rounded; isotropic fitting then
  // keeps both axes at one scale.
  cv.SetViewportExt(widthPx, int(std::lround(widthPx * 2970.0 / 2100)));
}

// MapFontFamily ignores case and surrounding blanks. It maps the three Windows core faces to the
// Liberation families and returns Tahoma in its installed spelling even when asked for TAHOMA;
// Frutiger comes back as given. IsFontInstalled also ignores case and is false for an unknown or
// empty name.
TEST_F(Text, FaceNamesMapToInstalledFonts) {
  struct Case {
    const char* face;
    const char* family;
  };
  const Case cases[] = {{"Arial", "Liberation Sans"},
                        {"times new roman", "Liberation Serif"},
                        {" Courier New ", "Liberation Mono"},
                        {"TAHOMA", "Tahoma"},
                        {"Frutiger", "Frutiger"}};
  for (const Case& c : cases) EXPECT_EQ(MapFontFamily(c.face), QString(c.family)) << c.face;
  EXPECT_TRUE(IsFontInstalled("Arial"));
  EXPECT_TRUE(IsFontInstalled("TIMEs new roman"));
  EXPECT_TRUE(IsFontInstalled("Courier New"));
  EXPECT_TRUE(IsFontInstalled("tahoma"));
  EXPECT_FALSE(IsFontInstalled("Kein Font dieser Art"));
  EXPECT_FALSE(IsFontInstalled(""));
}

TEST_F(Text, TahomaComesFromWinesFontFolder) {
  EXPECT_FALSE(WineFontFolder().isEmpty());
  for (int weight : {FW_NORMAL, FW_BOLD}) {
    // For each weight a Tahoma face must load from the folder WineFontFolder reports. The raw font
    // must be valid and named Tahoma, and its weight reaches 600 only for FW_BOLD.
    const TKFontFace& face = TKFontFace::Get("Tahoma", weight, false);
    const QRawFont raw = face.RawFont(40);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), QString("Tahoma"));
    EXPECT_EQ(raw.weight() >= 600, weight == FW_BOLD);
  }
}

// Positive heights are cell heights, negative ones em heights (Liberation
// Sans: winAscent 1854, winDescent 434, 2048 units per em).
TEST_F(Text, HeightSignFollowsGdi) {
  // Cell height 40 divides 1854 + 434 = 2288 font units. Ascent is 40 * 1854 / 2288 = 32.4 -> 32,
  // descent 7.6 -> 8, and the em is 35.8, leaving 4 of internal leading. Em height -40 gives
  // ascent 40 * 1854 / 2048 = 36.2 -> 36 and descent 8.5 -> 8, so the cell is 44.
  TKMeasureCanvas cv;
  cv.SetFont(MakeFont("Arial", 40));
  TKTextMetric tm = cv.GetTextMetrics();
  EXPECT_EQ(tm.height, 40);
  EXPECT_EQ(tm.ascent, 32);
  EXPECT_EQ(tm.descent, 8);
  EXPECT_EQ(tm.internalLeading, 4);  // em 35.8
  EXPECT_EQ(cv.TextHeight("g"), 40);
  cv.SetFont(MakeFont("Arial", -40));
  tm = cv.GetTextMetrics();
  EXPECT_EQ(tm.ascent, 36);
  EXPECT_EQ(tm.descent, 8);
  EXPECT_EQ(tm.height, 44);
  EXPECT_EQ(cv.GetTextExtent("").height(), 44);
  // "H" is 1479 units wide: 40 * 1479 / 2048.
  EXPECT_EQ(cv.TextWidth("H"), 29);
  EXPECT_NEAR(cv.TextWidthExact("H"), 40.0 * 1479 / 2048, 1e-9);
  cv.SetTextCharacterExtra(5);
  EXPECT_NEAR(cv.TextWidthExact("HH"), 2 * 40.0 * 1479 / 2048 + 10, 1e-9);
}

// The same text measures the same in page units at every zoom and on the
// measuring canvas, and its width scales exactly with the font height.
TEST_F(Text, ExtentIsIndependentOfZoom) {
  const QString text = QString::fromUtf8("Sehr geehrte Damen und Herren, Größe 1.234,56 €");
  const char* faces[] = {"Arial", "Times New Roman", "Courier New", "Tahoma"};
  for (const char* face : faces) {
    for (bool bold : {false, true}) {
      // The reference is taken from the measuring canvas mapped across its own 4773 pixels. Every
      // zoom from 50 to 4961 pixels must give the same extent in page units. An 80 height must
      // give exactly double the exact width.
      TKMeasureCanvas measure;
      MapPage(measure, measure.GetDeviceCaps(HORZRES));
      measure.SetFont(MakeFont(face, 40, bold));
      const QSize ref = measure.GetTextExtent(text);
      const double exact = measure.TextWidthExact(text);
      for (int widthPx : {50, 173, 500, 1240, 4961}) {
        // A height of widthPx * 1.42 + 1 leaves room for the A4 page, whose height is about 1.414
        // times its width.
        TKMeasureCanvas cv(TKDeviceGeometry::Full(widthPx, int(widthPx * 1.42) + 1, 96, 96));
        MapPage(cv, widthPx);
        cv.SetFont(MakeFont(face, 40, bold));
        EXPECT_EQ(cv.GetTextExtent(text), ref) << face << " at " << widthPx;
        EXPECT_DOUBLE_EQ(cv.TextWidthExact(text), exact) << face << " at " << widthPx;
        cv.SetFont(MakeFont(face, 80, bold));
        EXPECT_DOUBLE_EQ(cv.TextWidthExact(text), 2 * exact) << face << " at " << widthPx;
      }
    }
  }
}

// Glyphs land where the measurement puts them, at every zoom: the ink of a
// line of "l" ends within a pixel of the measured width.
TEST_F(Text, DrawnRunMatchesTheMeasurement) {
  const QString text = QString(60, QChar('l'));
  for (int widthPx : {120, 333, 500, 1000, 2480}) {
    QImage img = test::Blank(widthPx, int(widthPx * 1.42) + 1);
    double measured = 0, scale = 0;
    {
      TKImageCanvas cv(&img, 96);
      MapPage(cv, widthPx);
      cv.SetFont(MakeFont("Arial", 60));
      cv.SetBkMode(TRANSPARENT);
      cv.TextOut(100, 100, text);
      measured = cv.TextWidthExact(text);
      // Scale is device pixels per page unit, used to turn the logical ink edges into pixels.
      scale = double(cv.GetViewportExt().width()) / cv.GetWindowExt().width();
    }
    const QRect ink = test::InkBox(img);
    ASSERT_FALSE(ink.isNull()) << widthPx;
    // "l" has equal side bearings: the ink spans the advance less one bearing.
    const TKFontFace& face = TKFontFace::Get("Arial", FW_NORMAL, false);
    // Raw glyph metrics are in font units, because the raw font is made at the face's
    // units-per-em. emScale converts them to page units for a cell height of 60. Ink starts one
    // left bearing after x = 100 and ends one right bearing before the measured advance.
    const QRawFont raw = face.RawFont(face.unitsPerEm);
    const QRectF l = raw.boundingRect(raw.glyphIndexesForString("l").value(0));
    const double emScale = 60.0 / (face.winAscent + face.winDescent);
    const double inkStart = 100 + l.left() * emScale;
    const double inkEnd = 100 + measured - (face.Advance("l") - l.right()) * emScale;
    EXPECT_NEAR(ink.left(), inkStart * scale, 1.5) << widthPx;
    EXPECT_NEAR(ink.right() + 1, inkEnd * scale, 1.5) << widthPx;
  }
}

TEST_F(Text, AlignmentFlags) {
  struct Case {
    unsigned align;
    int dx;  // expected left of the cell relative to x, in cell widths (0, -1/2, -1)
    int dy;  // 0 top at y, 1 baseline at y, 2 bottom at y
  };
  // dx picks the horizontal anchor: 0 is left, 1 is centre (half the extent) and 2 is right (the
  // whole extent). dy picks the vertical one: 0 is top, 1 is baseline (minus the ascent) and 2 is
  // bottom (minus the cell height). The solid red brush makes the cell opaque, so the ink box is
  // the whole text cell.
  const Case cases[] = {{TA_LEFT | TA_TOP, 0, 0},     {TA_CENTER | TA_TOP, 1, 0},
                        {TA_RIGHT | TA_TOP, 2, 0},    {TA_LEFT | TA_BASELINE, 0, 1},
                        {TA_RIGHT | TA_BOTTOM, 2, 2}, {TA_CENTER | TA_BASELINE, 1, 1}};
  for (const Case& c : cases) {
    QImage img = test::Blank(300, 200);
    QSize ext;
    TKTextMetric tm;
    {
      TKImageCanvas cv(&img, 96);
      cv.SetFont(MakeFont("Arial", 40));
      cv.SetBrush(TKBrush{clRed, TKBrushStyle::bsSolid, {}});  // opaque, red cell
      cv.SetTextAlign(c.align);
      cv.TextOut(150, 100, "Hxg");
      ext = cv.GetTextExtent("Hxg");
      tm = cv.GetTextMetrics();
    }
    const QRect cell = test::InkBox(img);
    const int left = 150 - (c.dx == 0 ? 0 : c.dx == 1 ? ext.width() / 2 : ext.width());
    const int top = c.dy == 0 ? 100 : c.dy == 1 ? 100 - tm.ascent : 100 - tm.height;
    EXPECT_NEAR(cell.left(), left, 1) << c.align;
    EXPECT_NEAR(cell.top(), top, 1) << c.align;
    EXPECT_NEAR(cell.width(), ext.width(), 1) << c.align;
    EXPECT_EQ(cell.height(), ext.height()) << c.align;
    EXPECT_GT(test::CountColour(img, clBlack) + test::CountColour(img, clRed), 0);
  }
}

// With TA_UPDATECP the pen moves from (10, 20) by the width of "HH". The (0, 0) passed to TextOut
// has no part in the result.
TEST_F(Text, UpdateCurrentPositionAdvancesThePen) {
  TKMeasureCanvas cv;
  cv.SetFont(MakeFont("Arial", 40));
  cv.SetTextAlign(TA_UPDATECP);
  cv.MoveTo(10, 20);
  cv.TextOut(0, 0, "HH");
  EXPECT_EQ(cv.PenPos(), QPoint(10 + cv.TextWidth("HH"), 20));
}

TEST_F(Text, EscapementRotatesCounterClockwise) {
  const QString text = "HHHHHHHH";
  QImage flat = test::Blank(400, 400), up = test::Blank(400, 400), slant = test::Blank(400, 400);
  int width = 0;
  // Escapement is in tenths of a degree, so 900 is 90 and 450 is 45 degrees. Each canvas is built
  // and destroyed inside one loop pass, so its drawing is finished before the ink boxes are read.
  for (auto [img, esc] : {std::pair{&flat, 0}, std::pair{&up, 900}, std::pair{&slant, 450}}) {
    TKImageCanvas cv(img, 96);
    TKFont f = MakeFont("Arial", -40);
    f.escapement = esc;
    f.orientation = esc;
    cv.SetFont(f);
    cv.SetBkMode(TRANSPARENT);
    cv.SetTextAlign(TA_LEFT | TA_BASELINE);
    cv.TextOut(200, 200, text);
    width = cv.TextWidth(text);
  }
  const QRect a = test::InkBox(flat), b = test::InkBox(up), s = test::InkBox(slant);
  // At 90 degrees the run's width becomes the ink height and its height the width. The baseline
  // then lies along x = 200, which is why the right edge is 199 and the glyph tops point left.
  EXPECT_NEAR(a.width(), b.height(), 2);
  EXPECT_NEAR(a.height(), b.width(), 2);
  // Upwards from the reference point, glyph tops to the left.
  EXPECT_NEAR(b.bottom(), 200 - (a.left() - 200), 2);
  EXPECT_NEAR(b.right(), 199, 1);
  EXPECT_NEAR(b.top(), 200 - (a.right() - 200) - 1, 2);
  // 45 degrees: up and to the right.
  EXPECT_LT(s.top(), 200 - width / 2);
  EXPECT_GT(s.right(), 200 + width / 2);
  EXPECT_LE(s.bottom(), 202);
}

// The watermark's clip: the outline of the text as clip region.
TEST_F(Text, TextPathAsClipRegion) {
  QImage drawn = test::Blank(300, 150), clipped = test::Blank(300, 150);
  {
    TKImageCanvas cv(&drawn, 96);
    cv.SetFont(MakeFont("Tahoma", 100, true));
    cv.SetBkMode(TRANSPARENT);
    cv.TextOut(20, 20, "HIT");
  }
  {
    TKImageCanvas cv(&clipped, 96);
    cv.SetFont(MakeFont("Tahoma", 100, true));
    cv.SetBkMode(TRANSPARENT);
    cv.SetPolyFillMode(WINDING);
    cv.BeginPath();
    cv.TextOut(20, 20, "HIT");
    EXPECT_TRUE(cv.EndPath());
    // Inside a path TextOut only records outlines, so no black reaches the image yet.
    EXPECT_EQ(test::CountColour(clipped, clBlack), 0);  // nothing drawn in a path
    EXPECT_TRUE(cv.SelectClipPath(RGN_COPY));
    EXPECT_FALSE(cv.SelectClipPath(RGN_COPY));  // the path is used up
    cv.SetBrush(TKBrush{clBlack, TKBrushStyle::bsSolid, {}});
    cv.FillRect(TKRect{0, 0, 300, 150});
  }
  const QRect a = test::InkBox(drawn), b = test::InkBox(clipped);
  EXPECT_NEAR(a.left(), b.left(), 1);
  EXPECT_NEAR(a.right(), b.right(), 1);
  EXPECT_NEAR(a.top(), b.top(), 1);
  EXPECT_NEAR(a.bottom(), b.bottom(), 1);
  int both = 0, onlyOne = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 300; ++x) {
      // A pixel counts as drawn text if it is anything but white, because antialiased text leaves
      // grey edges. Clipped fill counts only where fully black.
      const bool p = test::At(drawn, x, y) != clWhite, q = test::At(clipped, x, y) == clBlack;
      both += p && q;
      onlyOne += p != q;
    }
  EXPECT_GT(both, 2000);
  EXPECT_LT(onlyOne, both / 5);  // only antialiased edges differ
}

// Large glyphs on bitmaps come from a glyph image cache: they must sit where
// the outlines are.
TEST_F(Text, LargeGlyphsSitOnTheirOutlines) {
  QImage drawn = test::Blank(400, 200), filled = test::Blank(400, 200);
  for (QImage* img : {&drawn, &filled}) {
    // At 600 dpi an em of 120 gives large glyphs. The plain run is drawn twice so the second copy
    // comes from the glyph cache. The filled image gets the same text as a path filled by winding,
    // and the two must cover nearly the same pixels.
    TKImageCanvas cv(img, 600);
    cv.SetFont(MakeFont("Times New Roman", -120));
    cv.SetBrush(TKBrush{clBlack, TKBrushStyle::bsSolid, {}});
    cv.SetBkMode(TRANSPARENT);  // after SetBrush, which makes it opaque
    cv.SetPen(TKPen{clBlack, 1, TKPenStyle::psClear, TKPenMode::pmCopy});
    if (img == &filled) cv.BeginPath();
    cv.TextOut(20, 20, "Hxg Hxg");
    cv.TextOut(20, 20, "Hxg Hxg");  // the second run is drawn from the cache
    if (img == &filled) {
      cv.EndPath();
      cv.SetPolyFillMode(WINDING);
      cv.FillPath();
    }
  }
  const QRect a = test::InkBox(drawn), b = test::InkBox(filled);
  EXPECT_NEAR(a.left(), b.left(), 1);
  EXPECT_NEAR(a.right(), b.right(), 1);
  EXPECT_NEAR(a.top(), b.top(), 1);
  EXPECT_NEAR(a.bottom(), b.bottom(), 1);
  int differ = 0, ink = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) {
      // Red below 128 is taken as ink, so half-covered edge pixels count the same way in both
      // images. Fewer than a tenth of the ink pixels may differ.
      const bool p = qRed(drawn.pixel(x, y)) < 128, q = qRed(filled.pixel(x, y)) < 128;
      ink += q;
      differ += p != q;
    }
  EXPECT_GT(ink, 3000);
  EXPECT_LT(differ, ink / 10);
}

TEST_F(Text, UnderlineAndStrikeOutRules) {
  QImage img = test::Blank(200, 80);
  {
    TKImageCanvas cv(&img, 96);
    TKFont f = MakeFont("Arial", -40);
    f.underline = true;
    f.strikeOut = true;
    cv.SetFont(f);
    cv.SetBkMode(TRANSPARENT);
    // The three blanks draw no glyph ink. Their advance is 3 * 40 * 569 / 2048 = 33.3 pixels, the
    // width of both rules. With ascent 36, the baseline lies at y = 46, and the underline must sit
    // below it and the strike-out above.
    cv.TextOut(10, 10, "   ");  // blanks: only the two rules show
  }
  const QRect ink = test::InkBox(img);
  EXPECT_NEAR(ink.left(), 10, 1);
  EXPECT_NEAR(ink.width(), 3 * 40.0 * 569 / 2048, 1.5);
  EXPECT_GT(ink.bottom(), 10 + 36);  // underline below the baseline
  EXPECT_LT(ink.top(), 10 + 36);     // strike-out above it
}

// A recording device gets the text as text (for metafiles).
class RecordingEngine : public QPaintEngine {
 public:
  // All features are claimed so QPainter passes text to drawTextItem, where it is recorded,
  // instead of drawing outlines. drawPixmap must be overridden and ignores what it gets.
  RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawTextItem(const QPointF&, const QTextItem& item) override {
    texts << item.text();
    families << item.font().family();
  }
  Type type() const override { return User; }
  QStringList texts, families;
};

class RecordingDevice : public QPaintDevice {
 public:
  // The engine is mutable because paintEngine() is const and must still hand out a writable
  // pointer.
  QPaintEngine* paintEngine() const override { return &engine; }
  // The device is 2100 x 2970 at 254 dpi, so one device pixel is a tenth of a millimetre. Metrics
  // not listed answer 0.
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return 2100;
      case PdmHeight: return 2970;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 254;
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }
  mutable RecordingEngine engine;
};

TEST_F(Text, MetafileCanvasRecordsTextAsText) {
  RecordingDevice dev;
  {
    // Built with the default flag, this paint-device canvas reports itself as a metafile canvas.
    TKPaintDeviceCanvas cv(&dev);
    EXPECT_TRUE(cv.IsMetafileCanvas());
    EXPECT_FALSE(cv.IsPrinterCanvas());
    cv.SetFont(MakeFont("Times New Roman", 40));
    cv.TextOut(100, 100, QString::fromUtf8("Grüße"));
  }
  // One TextOut must arrive as exactly one text item. The string is kept with its umlauts, and the
  // family is the one Times New Roman maps to.
  ASSERT_EQ(dev.engine.texts.size(), 1);
  EXPECT_EQ(dev.engine.texts[0], QString::fromUtf8("Grüße"));
  EXPECT_EQ(dev.engine.families[0], QString("Liberation Serif"));
}

}  // namespace
