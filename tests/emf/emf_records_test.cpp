// Handmade metafiles, one behaviour each: mapping, objects, state, shapes,
// paths, clipping, bitmaps and text, checked by pixels. The device is
// 100 x 100 pixels and is played 1:1 into a 100 x 100 image.
#include <gtest/gtest.h>

#include <QPainter>

#include "emf_test_util.h"
#include "render/emf/emf_dib.h"
#include "render/emf/emf_player.h"
#include "render/emf/emf_records.h"

namespace kesp {
namespace {

using namespace emf;
using W = EmfWriter;

// Appends one record of the given type whose body is the fields written in order as 32-bit signed
// values.
void Rec(W& w, uint32_t type, std::initializer_list<int32_t> fields) {
  RecordBuilder b(type);
  for (int32_t f : fields) b.i32(f);
  w.Add(b);
}
void Brush(W& w, uint32_t handle, QColor c) {
  // The colour is packed with red in the low byte, then green, then blue, so pure red is 0x0000FF.
  // The brush is created on the given handle and selected at once, so it fills every later shape.
  Rec(w, EMR_CREATEBRUSHINDIRECT, {int32_t(handle), BS_SOLID, int32_t(c.red() | c.green() << 8 | c.blue() << 16), 0});
  Rec(w, EMR_SELECTOBJECT, {int32_t(handle)});
}
// The stock null pen keeps outlines off, so pixel checks see only the brush colour.
void NullPen(W& w) { Rec(w, EMR_SELECTOBJECT, {int32_t(kStockObject | NULL_PEN)}); }
void Rect(W& w, int l, int t, int r, int b) { Rec(w, EMR_RECTANGLE, {l, t, r, b}); }
void Region(W& w, int mode, std::vector<QRect> rects) {
  RecordBuilder b(EMR_EXTSELECTCLIPRGN);
  // The first word is the data size: the 32 bytes of region header plus 16 bytes per rectangle.
  // One rectangle gives 48. The second word is the combine mode.
  b.u32(uint32_t(32 + 16 * rects.size())).u32(uint32_t(mode));
  // The region header words are 32, 1, the rectangle count, the rectangle bytes and a 0..100
  // bounds.
  b.u32(32).u32(1).u32(uint32_t(rects.size())).u32(uint32_t(16 * rects.size())).i32(0).i32(0).i32(100).i32(100);
  // QRect right() and bottom() are inclusive, so QRect(QPoint(0, 0), QPoint(50, 100)) writes
  // exactly 0, 0, 50, 100.
  for (const QRect& r : rects) b.i32(r.left()).i32(r.top()).i32(r.right()).i32(r.bottom());
  w.Add(b);
}
// A DIB record body for STRETCHDIBITS at dest (x, y, cx, cy).
void StretchDib(W& w, const QImage& img, QRect dest, uint32_t rop = SRCCOPY) {
  QByteArray header, bits;
  EncodeDib(img, false, header, bits);
  RecordBuilder b(EMR_STRETCHDIBITS);
  // After the bounds come the destination x and y, a source origin of 0, 0 and the whole image as
  // the source extent.
  b.i32(0).i32(0).i32(-1).i32(-1).i32(dest.x()).i32(dest.y()).i32(0).i32(0).i32(img.width()).i32(img.height());
  // The offsets count from the record start. The DIB header sits at 80, right after the fixed
  // fields, and the bits follow it at 80 plus the header size.
  b.u32(80).u32(uint32_t(header.size())).u32(uint32_t(80 + header.size())).u32(uint32_t(bits.size()));
  // Usage 0 and the raster operation come next, then the destination size. The 2 x 2 Quadrants
  // image stretched to 80 x 80 makes each pixel a 40 x 40 block.
  b.u32(0).u32(rop).i32(dest.width()).i32(dest.height());
  b.bytes(header).bytes(bits);
  w.Add(b);
}

// One expected colour at pixel x, y of the played 100 x 100 image.
struct Check {
  int x, y;
  QColor colour;
};

// The name labels the test instance and its dumped image. records is run inside MakeEmf to write
// the body, and checks are compared after playback.
struct RecordCase {
  const char* name;
  std::function<void(W&)> records;
  std::vector<Check> checks;
};

const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kBlack(0, 0, 0), kWhite(255, 255, 255);

// Red, green, blue and yellow at top-left, top-right, bottom-left and bottom-right, so a flipped
// or mirrored bitmap fails the checks.
QImage Quadrants() {
  QImage img(2, 2, QImage::Format_RGB32);
  img.setPixel(0, 0, qRgb(255, 0, 0));
  img.setPixel(1, 0, qRgb(0, 255, 0));
  img.setPixel(0, 1, qRgb(0, 0, 255));
  img.setPixel(1, 1, qRgb(255, 255, 0));
  return img;
}

const std::vector<RecordCase> kCases = {
    {"RectangleWithBrush",
     [](W& w) { Brush(w, 1, kRed); NullPen(w); Rect(w, 10, 10, 50, 50); },
     {{30, 30, kRed}, {60, 60, kWhite}}},
    {"LoMetricTurnsTheYAxisUp",
     [](W& w) {
       // MM_LOMETRIC units are 0.1 mm with y growing upward. The page is 100 mm on 100 pixels, so
       // 10 units make 1 pixel: x 100..500 becomes 10..50 and y -100..-500 becomes 10..50 down.
       Rec(w, EMR_SETMAPMODE, {MM_LOMETRIC});
       Brush(w, 1, kRed); NullPen(w); Rect(w, 100, -100, 500, -500);
     },
     {{30, 30, kRed}, {30, 60, kWhite}, {60, 30, kWhite}}},
    {"AnisotropicExtentsAndOrigins",
     [](W& w) {
       // The x scale is 100/1000 and the y scale 100/2000, and the window origin shifts x by 100
       // units. So x 200 gives (200 - 100) / 10 = 10, and y 1000 gives 1000 / 20 = 50.
       Rec(w, EMR_SETMAPMODE, {MM_ANISOTROPIC});
       Rec(w, EMR_SETWINDOWEXTEX, {1000, 2000});
       Rec(w, EMR_SETVIEWPORTEXTEX, {100, 100});
       Rec(w, EMR_SETWINDOWORGEX, {100, 0});
       Brush(w, 1, kRed); NullPen(w); Rect(w, 200, 200, 600, 1000);  // device 10..50 x 10..50
     },
     {{30, 30, kRed}, {5, 30, kWhite}, {30, 55, kWhite}}},
    {"WorldTransform",
     [](W& w) {
       RecordBuilder b(EMR_SETWORLDTRANSFORM);
       // The floats are M11, M12, M21, M22, Dx and Dy: a scale of 2 followed by a 10-pixel shift
       // in x.
       b.f32(2).f32(0).f32(0).f32(2).f32(10).f32(0);
       w.Add(b);
       Brush(w, 1, kRed); NullPen(w); Rect(w, 0, 0, 20, 20);  // device 10..50 x 0..40
     },
     {{45, 35, kRed}, {5, 20, kWhite}, {30, 45, kWhite}}},
    {"RestoreDcBringsBackTheBrush",
     [](W& w) {
       Brush(w, 1, kRed); NullPen(w);
       Rec(w, EMR_SAVEDC, {});
       Brush(w, 2, kBlue);
       // A count of -1 returns to the latest save, which drops the blue brush selected after it
       // and brings the red one back.
       Rec(w, EMR_RESTOREDC, {-1});
       Rect(w, 10, 10, 90, 90);
     },
     {{50, 50, kRed}}},
    {"StockBrushes",
     [](W& w) {
       NullPen(w);
       // Stock objects are selected by OR-ing kStockObject with the stock index. The null brush
       // afterwards leaves the right half white.
       Rec(w, EMR_SELECTOBJECT, {int32_t(kStockObject | BLACK_BRUSH)});
       Rect(w, 0, 0, 50, 100);
       Rec(w, EMR_SELECTOBJECT, {int32_t(kStockObject | NULL_BRUSH)});
       Rect(w, 50, 0, 100, 100);
     },
     {{25, 50, kBlack}, {75, 50, kWhite}}},
    {"ClipPathFromEllipse",
     [](W& w) {
       Rec(w, EMR_BEGINPATH, {});
       Rec(w, EMR_ELLIPSE, {20, 20, 80, 80});
       Rec(w, EMR_ENDPATH, {});
       // The ellipse recorded into the path becomes the clip. (23,23) lies inside the bounding box
       // but 38 pixels from the centre, outside the radius of 30; (50,22) is 28 pixels away, just
       // inside.
       Rec(w, EMR_SELECTCLIPPATH, {RGN_COPY});
       Brush(w, 1, kBlack); NullPen(w); Rect(w, 0, 0, 100, 100);
     },
     {{50, 50, kBlack}, {5, 5, kWhite}, {23, 23, kWhite}, {50, 22, kBlack}}},
    {"ExcludeClipRect",
     [](W& w) {
       // Excluding 40..60 cuts a hole in the clip, so the full-page black fill leaves the centre
       // white.
       Rec(w, EMR_EXCLUDECLIPRECT, {40, 40, 60, 60});
       Brush(w, 1, kBlack); NullPen(w); Rect(w, 0, 0, 100, 100);
     },
     {{50, 50, kWhite}, {20, 20, kBlack}}},
    {"RegionClipAndReset",
     [](W& w) {
       Region(w, RGN_COPY, {QRect(QPoint(0, 0), QPoint(50, 100))});
       Brush(w, 1, kBlack); NullPen(w); Rect(w, 0, 0, 100, 50);
       // A region record with data size 0 and RGN_COPY resets the clip, so this second fill
       // reaches across the full width.
       Rec(w, EMR_EXTSELECTCLIPRGN, {0, RGN_COPY});
       Rect(w, 0, 50, 100, 100);
     },
     {{25, 25, kBlack}, {75, 25, kWhite}, {75, 75, kBlack}}},
    {"PolyPolygonAlternateLeavesAHole",
     [](W& w) {
       Brush(w, 1, kBlack); NullPen(w);
       RecordBuilder b(EMR_POLYPOLYGON16);
       // The fields are the bounds 0..100, two polygons, eight points in all, and four points for
       // each polygon. The second square lies inside the first.
       b.i32(0).i32(0).i32(100).i32(100).u32(2).u32(8).u32(4).u32(4);
       for (auto [x, y] : {std::pair{10, 10}, {90, 10}, {90, 90}, {10, 90}, {30, 30}, {70, 30}, {70, 70}, {30, 70}})
         b.u16(uint16_t(x)).u16(uint16_t(y));
       w.Add(b);
     },
     {{20, 20, kBlack}, {50, 50, kWhite}}},
    {"PolyPolygonWindingFillsTheHole",
     [](W& w) {
       Brush(w, 1, kBlack); NullPen(w);
       // Both squares run the same way round, so under WINDING the inner one is filled too. Under
       // the default alternate mode of the previous case it stays a hole.
       Rec(w, EMR_SETPOLYFILLMODE, {WINDING});
       RecordBuilder b(EMR_POLYPOLYGON16);
       b.i32(0).i32(0).i32(100).i32(100).u32(2).u32(8).u32(4).u32(4);
       for (auto [x, y] : {std::pair{10, 10}, {90, 10}, {90, 90}, {10, 90}, {30, 30}, {70, 30}, {70, 70}, {30, 70}})
         b.u16(uint16_t(x)).u16(uint16_t(y));
       w.Add(b);
     },
     {{20, 20, kBlack}, {50, 50, kBlack}}},
    {"PieCounterClockwise",
     [](W& w) {
       Brush(w, 1, kBlack); NullPen(w);
       // Bounding box 10..90, then the start radial point (90,50) and the end point (50,10). The
       // checks require the top-right quarter filled and the other three quarters empty.
       Rec(w, EMR_PIE, {10, 10, 90, 90, 90, 50, 50, 10});  // from 3 o'clock to 12 o'clock
     },
     {{65, 35, kBlack}, {35, 65, kWhite}, {35, 35, kWhite}, {65, 65, kWhite}}},
    {"WidePenLine",
     [](W& w) {
       // The fields are pen handle 1, solid style, width 10, a zero word and the colour 0x0000FF,
       // red in the byte order Brush uses. A width of 10 reaches 5 pixels either side of y 50, so
       // y 46 is covered and y 35 is not.
       Rec(w, EMR_CREATEPEN, {1, PS_SOLID, 10, 0, 0x0000FF});
       Rec(w, EMR_SELECTOBJECT, {1});
       Rec(w, EMR_MOVETOEX, {10, 50});
       Rec(w, EMR_LINETO, {90, 50});
     },
     {{50, 50, kRed}, {50, 46, kRed}, {50, 35, kWhite}}},
    {"StretchDibitsQuadrants",
     [](W& w) { StretchDib(w, Quadrants(), QRect(10, 10, 80, 80)); },
     {{30, 30, kRed}, {70, 30, QColor(0, 255, 0)}, {30, 70, kBlue}, {70, 70, QColor(255, 255, 0)}, {5, 5, kWhite}}},
    {"BitBltPatCopyFillsWithTheBrush",
     [](W& w) {
       Brush(w, 1, kBlue);
       RecordBuilder b(EMR_BITBLT);
       // The fields are the bounds, destination 20,20 of size 60 x 60, PATCOPY and source origin
       // 0,0. The next line holds an identity source transform and six zero words, so no bitmap
       // travels with the record and the blue brush fills 20..80.
       b.i32(0).i32(0).i32(-1).i32(-1).i32(20).i32(20).i32(60).i32(60).u32(PATCOPY).i32(0).i32(0);
       b.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
       w.Add(b);
     },
     {{50, 50, kBlue}, {10, 10, kWhite}}},
    {"EmfPlusCommentIsIgnored",
     [](W& w) {
       RecordBuilder c(EMR_GDICOMMENT);
       // The first word is the comment's data size, 12 bytes for the three words that follow. The
       // test requires no invalid or unsupported counts, so the player must step over it.
       c.u32(12).u32(kEmfPlusComment).u32(0xDEADBEEF).u32(0x12345678);
       w.Add(c);
       Brush(w, 1, kRed); NullPen(w); Rect(w, 0, 0, 100, 100);
     },
     {{50, 50, kRed}}},
    {"SelectClipPathIntersects",
     [](W& w) {
       Rec(w, EMR_INTERSECTCLIPRECT, {0, 0, 50, 100});
       Rec(w, EMR_BEGINPATH, {});
       Rect(w, 0, 0, 100, 50);
       Rec(w, EMR_ENDPATH, {});
       // The clip is first cut to the left half, and RGN_AND with the top-half path leaves only
       // the top-left quarter.
       Rec(w, EMR_SELECTCLIPPATH, {RGN_AND});
       Brush(w, 1, kBlack); NullPen(w); Rect(w, 0, 0, 100, 100);
     },
     {{25, 25, kBlack}, {75, 25, kWhite}, {25, 75, kWhite}}},
    {"FillPathWithBeziers",
     [](W& w) {
       Rec(w, EMR_BEGINPATH, {});
       Rec(w, EMR_MOVETOEX, {10, 10});
       RecordBuilder b(EMR_POLYLINETO);
       // Zero bounds, two points, then (90,10) and (90,90). With the move to (10,10) and
       // CLOSEFIGURE this forms a triangle above the diagonal: (70,30) is inside it and (30,70) is
       // not.
       b.i32(0).i32(0).i32(0).i32(0).u32(2).i32(90).i32(10).i32(90).i32(90);
       w.Add(b);
       Rec(w, EMR_CLOSEFIGURE, {});
       Rec(w, EMR_ENDPATH, {});
       Brush(w, 1, kRed);
       // FILLPATH carries only bounds and fills with the red brush selected after ENDPATH.
       Rec(w, EMR_FILLPATH, {0, 0, 100, 100});
     },
     {{70, 30, kRed}, {30, 70, kWhite}}},
};

class RecordTest : public ::testing::TestWithParam<RecordCase> {};

// Plays each case 1:1 into a white image. Any invalid or unsupported record fails the case, and
// each check allows 60 per colour channel.
TEST_P(RecordTest, DrawsAsGdiWould) {
  const RecordCase& c = GetParam();
  const QByteArray emf = emftest::MakeEmf(c.records);
  EmfPlayStats stats;
  QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  {
    // The painter has its own scope, so painting ends before the pixels are read.
    QPainter p(&img);
    ASSERT_TRUE(EmfPlayer::Play(p, QRectF(0, 0, 100, 100), emf, &stats));
  }
  // Dump writes a PNG only when KESP_EMF_DUMP is set.
  emftest::Dump(img, QString::fromLatin1(c.name));
  EXPECT_EQ(stats.invalid, 0u);
  EXPECT_EQ(stats.unsupported, 0u);
  for (const Check& k : c.checks)
    EXPECT_TRUE(emftest::Near(img.pixelColor(k.x, k.y), k.colour, 60))
        << c.name << " at " << k.x << "," << k.y << " is " << img.pixelColor(k.x, k.y).name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Records, RecordTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Text: the font height is in logical units; TA_TOP puts the cell below the
// reference point, TA_BASELINE above it; dx advances place the characters.
TEST(RecordText, AlignmentAndAdvances) {
  auto text = [](uint32_t align) {
    return emftest::MakeEmf([align](W& w) {
      RecordBuilder f(EMR_EXTCREATEFONTINDIRECTW);
      // Font handle 1 with height -20 (a negative height asks for a character height of 20 units,
      // which is 20 pixels at 1:1). Width, escapement and orientation are 0 and the weight is 700,
      // followed by two zero words of byte-sized flags.
      f.u32(1).i32(-20).i32(0).i32(0).i32(0).i32(700).u32(0).u32(0);
      // The face field is 32 UTF-16 units: Arial padded with zeros, and all 32 are written.
      const char16_t face[32] = u"Arial";
      for (char16_t ch : face) f.u16(ch);
      w.Add(f);
      Rec(w, EMR_SELECTOBJECT, {1});
      Rec(w, EMR_SETTEXTALIGN, {int32_t(align)});
      Rec(w, EMR_SETBKMODE, {BK_TRANSPARENT});
      RecordBuilder t(EMR_EXTTEXTOUTW);
      // The fields are bounds, graphics mode 1 and two zero scale factors. Those fixed fields plus
      // the 8-byte record header reach offset 44, where the text object begins.
      t.i32(0).i32(0).i32(-1).i32(-1).u32(1).f32(0).f32(0);
      // Reference point 10,50, two characters with the string at offset 76, options 0, an empty
      // rectangle and the dx array at 80. The two characters fill bytes 76..79, so the dx array
      // follows straight after them.
      t.i32(10).i32(50).u32(2).u32(76).u32(0).i32(0).i32(0).i32(-1).i32(-1).u32(80);
      t.u16('H').u16('H').i32(50).i32(50);  // second H 50 units to the right
      w.Add(t);
    });
  };
  // Returns the first and last rows that hold a pixel of lightness below 100 in columns x0..x1-1.
  // It returns 1000 and -1 when there is none.
  auto darkRows = [](const QImage& img, int x0, int x1) {
    int top = 1000, bottom = -1;
    for (int y = 0; y < img.height(); ++y)
      for (int x = x0; x < x1; ++x)
        if (img.pixelColor(x, y).lightness() < 100) top = std::min(top, y), bottom = std::max(bottom, y);
    return std::pair{top, bottom};
  };
  const QImage topAligned = emftest::Render(text(TA_TOP), QSize(100, 100));
  const QImage baseAligned = emftest::Render(text(TA_BASELINE), QSize(100, 100));
  const auto [t1, b1] = darkRows(topAligned, 0, 40);
  const auto [t2, b2] = darkRows(baseAligned, 0, 40);
  // TA_TOP hangs the glyphs below y 50, while TA_BASELINE stands the letter bottoms on or just
  // above it.
  EXPECT_GE(t1, 50);
  EXPECT_LE(t1, 56);
  EXPECT_LE(b2, 50);
  EXPECT_GE(b2, 48);
  EXPECT_NEAR(b2 - t2, 14, 2);  // capital height of a 20 pixel Arial
  // The second H starts 50 pixels after the first.
  const auto [t3, b3] = darkRows(baseAligned, 60, 80);
  // The first H starts at 10, so the second starts at 60. An equal top row shows it sits on the
  // same baseline.
  EXPECT_EQ(t3, t2);
  const auto [t4, b4] = darkRows(baseAligned, 40, 58);
  EXPECT_EQ(b4, -1) << "nothing between the two letters";
}

}  // namespace
}  // namespace kesp
