// Inserter marks measured from rendered pixels. Pages are drawn at one pixel
// per page unit (0.1 mm), so a bar's pixel run is its rectangle; the bar
// positions below are written out as numbers, not computed by the code under
// test.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "render/canvas/backends.h"
#include "render/marks/marks.h"
#include "tests/canvas/canvastest.h"

namespace kesp {
namespace {

constexpr int kW = 2100;  // A4 portrait
constexpr int kH = 2970;

struct Span {
  int from;  // first black pixel
  int to;    // one past the last
  bool operator==(const Span&) const = default;
};

bool Black(const QImage& img, int x, int y) { return test::At(img, x, y) == gdi::clBlack; }

std::vector<Span> RunsAlongRow(const QImage& img, int y) {
  std::vector<Span> r;
  for (int x = 0; x < img.width();) {
    if (!Black(img, x, y)) {
      ++x;
      continue;
    }
    int e = x;
    while (e < img.width() && Black(img, e, y)) ++e;
    r.push_back({x, e});
    x = e;
  }
  return r;
}

std::vector<Span> RunsAlongColumn(const QImage& img, int x) {
  std::vector<Span> r;
  for (int y = 0; y < img.height();) {
    if (!Black(img, x, y)) {
      ++y;
      continue;
    }
    int e = y;
    while (e < img.height() && Black(img, x, e)) ++e;
    r.push_back({y, e});
    y = e;
  }
  return r;
}

QImage Render(int w, int h, const std::function<void(TKCanvas&)>& draw) {
  test::EnsureApp();
  QImage img = test::Blank(w, h);
  TKImageCanvas canvas(&img, 254);  // MM_TEXT: one unit, one pixel
  draw(canvas);
  return img;
}

// Where each position's bar lies on A4 portrait: the run across the bars
// (x for Kern 686, y for the others), and the scan line that crosses them.
struct MachineGeometry {
  bool vertical;          // bars stand upright (Kern 686) and are scanned along a row
  int scan;               // row (vertical bars) or column that crosses every bar
  std::vector<Span> runs;  // per position
  int barFrom, barTo;     // the bar's other extent (rows or columns it covers)
};

const std::map<TMarkMachine, MachineGeometry>& Geometry() {
  static const std::map<TMarkMachine, MachineGeometry> g = {
      // x_i = 2100 - 165 - Round(i * 128/3), bar from x_i - 5 to x_i, rows 2820..2939.
      {TMarkMachine::Kern686,
       {true, kH - 90,
        {{1930, 1935}, {1887, 1892}, {1845, 1850}, {1802, 1807}, {1759, 1764}, {1717, 1722},
         {1674, 1679}, {1631, 1636}, {1589, 1594}, {1546, 1551}, {1503, 1508}},
        2820, 2940}},
      // y_i = 180 + Round(i * 128/3), 3 rows, columns 0..139.
      {TMarkMachine::FPi2000_2,
       {false, 70, {{180, 183}, {223, 226}, {265, 268}, {308, 311}}, 0, 140}},
      {TMarkMachine::DS62,
       {false, 70,
        {{180, 183}, {223, 226}, {265, 268}, {308, 311}, {351, 354}, {393, 396}, {436, 439}},
        0, 140}},
      // y_i = 550 + Round(i * 256/7), 4 rows, columns 20..164.
      {TMarkMachine::HefterWickelfalz,
       {false, 90,
        {{550, 554}, {587, 591}, {623, 627}, {660, 664}, {696, 700}, {733, 737}, {769, 773},
         {806, 810}, {843, 847}, {879, 883}, {916, 920}, {952, 956}, {989, 993}, {1025, 1029}},
        20, 165}},
      // Column origin y 2970 - 479 - 270 = 2221; position i at 2221 + Round((13 - i) * 256/7),
      // bars from x 1935 to the page edge (and beyond).
      {TMarkMachine::HefterZFalz,
       {false, 2000,
        {{2696, 2700}, {2660, 2664}, {2623, 2627}, {2587, 2591}, {2550, 2554}, {2514, 2518},
         {2477, 2481}, {2440, 2444}, {2404, 2408}, {2367, 2371}, {2331, 2335}, {2294, 2298},
         {2258, 2262}, {2221, 2225}},
        1935, kW}},
  };
  return g;
}

// Measures the positions that hold a bar; fails on a run that is no position
// or a bar of the wrong size.
std::set<int> MeasuredPositions(const QImage& img, TMarkMachine m) {
  const MachineGeometry& g = Geometry().at(m);
  const auto runs = g.vertical ? RunsAlongRow(img, g.scan) : RunsAlongColumn(img, g.scan);
  std::set<int> found;
  for (const Span& r : runs) {
    int pos = -1;
    for (size_t i = 0; i < g.runs.size(); ++i)
      if (g.runs[i] == r) pos = int(i);
    EXPECT_GE(pos, 0) << "black run " << r.from << ".." << r.to << " is no bar position";
    if (pos < 0) continue;
    found.insert(pos);
    // The bar's length: the crossing run through its middle.
    const int mid = (r.from + r.to) / 2;
    const auto across = g.vertical ? RunsAlongColumn(img, mid) : RunsAlongRow(img, mid);
    bool ok = false;
    for (const Span& a : across) ok |= a.from == g.barFrom && a.to == g.barTo;
    EXPECT_TRUE(ok) << "bar " << pos << " does not span " << g.barFrom << ".." << g.barTo;
  }
  return found;
}

struct MarkCase {
  TMarkMachine machine;
  int counter;
  bool first;
  bool last;
  std::set<int> expected;
  const char* why;
};

// machine, sheet counter, first/last sheet -> positions with a bar.
const std::vector<MarkCase>& Cases() {
  using M = TMarkMachine;
  static const std::vector<MarkCase> c = {
      {M::Kern686, 1, true, false, {0, 2, 6, 10}, "v=1, Kuvertieren, 3 bars -> parity"},
      {M::Kern686, 2, false, false, {0, 3, 5, 10}, "v=2, Sammeln, parity"},
      {M::Kern686, 3, false, true, {0, 2, 3, 5}, "v=3, four bars, no parity"},
      {M::Kern686, 4, false, false, {0, 4, 5, 10}, "v=4"},
      {M::Kern686, 7, true, true, {0, 2, 3, 4, 6, 10}, "v=7"},
      {M::Kern686, 8, true, false, {0, 2, 6, 10}, "wraps at 7: sheet 8 shows v=1 again"},
      {M::Kern686, 14, false, false, {0, 2, 3, 4, 5, 10}, "sheet 14: v=7"},
      {M::Kern686, 10, false, false, {0, 2, 3, 5}, "sheet 10: v=3, even count"},
      {M::FPi2000_2, 1, false, false, {0, 3}, "not the last sheet"},
      {M::FPi2000_2, 5, false, true, {0, 1, 2, 3}, "last sheet: Kuvertieren and parity"},
      {M::DS62, 1, false, false, {0, 6}, "sequence 0, even"},
      {M::DS62, 2, false, false, {0, 4, 5, 6}, "sequence 1, parity"},
      {M::DS62, 6, false, false, {0, 2, 4, 6}, "sequence 5, even"},
      {M::DS62, 8, false, true, {0, 1, 2, 3, 4, 6}, "sequence 7, last, even"},
      {M::DS62, 9, false, true, {0, 1, 5, 6}, "sheet 9: sequence 0 again, parity"},
      {M::HefterWickelfalz, 1, true, true, {0, 1, 4, 5, 9, 13}, "one-sheet set, sequence 0"},
      {M::HefterWickelfalz, 2, true, false, {0, 1, 2, 4, 5, 9, 12, 13}, "first of a set"},
      {M::HefterWickelfalz, 3, false, true, {0, 1, 3, 4, 5, 9, 11, 13}, "last of a set"},
      {M::HefterWickelfalz, 8, false, false, {0, 1, 2, 3, 5, 9, 10, 11, 12, 13},
       "sequence 7, even"},
      {M::HefterWickelfalz, 9, false, false, {0, 1, 2, 3, 4, 5, 9, 13}, "sequence 0 again"},
      {M::HefterZFalz, 1, true, true, {0, 1, 4, 5, 9, 13}, "job's last sheet: counter 1"},
      {M::HefterZFalz, 2, true, false, {0, 1, 2, 4, 5, 9, 12, 13}, "sequence 1"},
      {M::HefterZFalz, 6, false, false, {0, 1, 2, 3, 4, 5, 9, 10, 12, 13}, "sequence 5"},
  };
  return c;
}

void DrawCase(TKCanvas& cv, const TMarkPage& page, const MarkCase& c) {
  switch (c.machine) {
    case TMarkMachine::Kern686:
      OutKuvertiersteuerzeichenKern686(cv, page, c.counter, c.first);
      break;
    case TMarkMachine::FPi2000_2:
      OutKuvertiersteuerzeichenFPi2000_2(cv, page, c.counter, c.last);
      break;
    case TMarkMachine::DS62:
      OutKuvertiersteuerzeichenDS62(cv, page, c.counter, c.last);
      break;
    case TMarkMachine::HefterWickelfalz:
      OutKuvertiersteuerzeichenHefterSI3x00(cv, page, c.counter, c.first, c.last, true);
      break;
    case TMarkMachine::HefterZFalz:
      OutKuvertiersteuerzeichenHefterSI3x00(cv, page, c.counter, c.first, c.last, false);
      break;
  }
}

TEST(MarksPixels, BarPositionsPerMachineAndSheet) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(std::string(MarkMachineName(c.machine)) + " counter " +
                 std::to_string(c.counter) + ": " + c.why);
    const QImage img = Render(kW, kH, [&](TKCanvas& cv) { DrawCase(cv, TMarkPage{}, c); });
    EXPECT_EQ(MeasuredPositions(img, c.machine), c.expected);
    // Parity machines: the total is even.
    if (c.machine != TMarkMachine::FPi2000_2) {
      EXPECT_EQ(c.expected.size() % 2, 0u);
    }
  }
}

// Only the bars: nothing else on the page is black.
TEST(MarksPixels, NothingButTheBars) {
  const QImage img = Render(kW, kH, [](TKCanvas& cv) {
    OutKuvertiersteuerzeichenKern686(cv, TMarkPage{}, 1, true);
  });
  EXPECT_EQ(test::CountColour(img, gdi::clBlack), 4 * 5 * 120);
  EXPECT_EQ(test::InkBox(img), QRect(QPoint(1503, 2820), QPoint(1934, 2939)));
}

// The canvas brush is the caller's again afterwards.
TEST(MarksPixels, BrushRestored) {
  Render(200, 200, [](TKCanvas& cv) {
    TKBrush b;
    b.color = 0x123456;
    b.style = TKBrushStyle::bsDiagCross;
    cv.SetBrush(b);
    OutKuvertiersteuerzeichenDS62(cv, TMarkPage{}, 3, true);
    EXPECT_EQ(cv.Brush(), b);
  });
}

// Landscape pages: the Kern 686 row keeps its distance from the right and
// lower edges, the Z-Falz column from the right and lower edges.
TEST(MarksPixels, LandscapeKeepsDistancesFromTheEdges) {
  TMarkPage page;
  page.FullWidth = 2970;
  page.FullHeight = 2100;
  QImage img = Render(2970, 2100, [&](TKCanvas& cv) {
    OutKuvertiersteuerzeichenKern686(cv, page, 1, true);
  });
  // x_i = 2970 - 165 - Round(i * 128/3): positions 10, 6, 2, 0 from the left.
  EXPECT_EQ(RunsAlongRow(img, 2100 - 90),
            (std::vector<Span>{{2373, 2378}, {2544, 2549}, {2715, 2720}, {2800, 2805}}));
  img = Render(2970, 2100, [&](TKCanvas& cv) {
    OutKuvertiersteuerzeichenHefterSI3x00(cv, page, 1, true, true, false);
  });
  // Position 0 (bottom) at 2100 - 479 - 270 + 475 = 1826; position 13 (top) at 1351.
  const auto runs = RunsAlongColumn(img, 2900);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front(), (Span{1351, 1355}));
  EXPECT_EQ(runs.back(), (Span{1826, 1830}));
  EXPECT_EQ(RunsAlongRow(img, 1827), (std::vector<Span>{{2805, 2970}}));
}

// At 300 dpi on a mapped canvas the bars land within a pixel of their place
// in millimetres.
TEST(MarksPixels, MappedAt300Dpi) {
  test::EnsureApp();
  const int pw = 2480, ph = 3508;  // A4 at 300 dpi
  QImage img = test::Blank(pw, ph);
  TKImageCanvas cv(&img, 300);
  cv.SetMapMode(gdi::MM_ANISOTROPIC);
  cv.SetWindowExt(kW, kH);
  cv.SetViewportExt(pw, ph);
  OutKuvertiersteuerzeichenKern686(cv, TMarkPage{}, 7, true);
  const auto runs = RunsAlongRow(img, ph - 100);
  // v=7, first sheet: positions 10, 6, 4, 3, 2, 0 from left to right.
  const std::vector<int> positions = {10, 6, 4, 3, 2, 0};
  ASSERT_EQ(runs.size(), positions.size());
  for (size_t k = 0; k < runs.size(); ++k) {
    // Bar centre in mm: 210 - 16.5 - i * 128/30 - 0.25.
    const double mm = 210.0 - 16.5 - positions[k] * 128.0 / 30.0 - 0.25;
    const double px = mm * 300.0 / 25.4;
    EXPECT_NEAR((runs[k].from + runs[k].to) / 2.0, px, 1.0) << "position " << positions[k];
    EXPECT_NEAR(runs[k].to - runs[k].from, 0.5 * 300 / 25.4, 1.0);
  }
}

}  // namespace
}  // namespace kesp
