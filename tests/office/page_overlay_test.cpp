// What the screen shows of the printer: the grid's box of the printable area
// on landscape and A5 pages, and the diagnostic overlay's labels of the
// inserter marks and the Hefter's free area, in pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <memory>

#include "printjob/druckjob.h"
#include "render/canvas/backends.h"
#include "render/page/drawsettings.h"
#include "render/page/pagedraw.h"
#include "render/page/printercanvas.h"
#include "tests/render/testjobs.h"

namespace kesp {
namespace {

constexpr double kDpi = 100;

int Px(int units) { return static_cast<int>(std::lround(units * kDpi / 254.0)); }

QImage Draw(TPage& page) {
  const TPageDrawOptions o = TPageDrawOptions::ForDpi(page, kDpi);
  QImage img(o.width, o.height, QImage::Format_RGB32);
  img.fill(Qt::white);
  TKImageCanvas canvas(&img, kDpi);
  DrawPage(page, canvas, o);
  return img;
}

// A portrait A4 printer at 300 dpi with these unprintable margins (millimetres).
std::unique_ptr<TKCanvas> A4Printer(int left, int top, int right, int bottom) {
  auto px = [](int mm) { return static_cast<int>(std::lround(mm * 300 / 25.4)); };
  TKDeviceGeometry g;
  g.dpiX = g.dpiY = 300;
  g.physicalWidth = 2480;
  g.physicalHeight = 3508;
  g.offsetX = px(left);
  g.offsetY = px(top);
  g.horzRes = g.physicalWidth - px(left) - px(right);
  g.vertRes = g.physicalHeight - px(top) - px(bottom);
  return std::make_unique<TKPrinterCanvas>(g);
}

struct Box {
  int left, top, right, bottom;  // page units
};

class PageOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureRenderApp();
    DrawSettings().DiagnosticOverlay = false;
  }
  void TearDown() override { DrawSettings().DiagnosticOverlay = false; }
};

// The grid's dotted box follows the printer's margins turned with the page
// and lies inside the page: the pixels that change between two printers
// with other margins are those of the two boxes, nothing runs off the page.
TEST_F(PageOverlay, GridBoxOfThePrintableAreaLiesInsideLandscapeAndA5Pages) {
  const struct {
    const char* name;
    int w, h;  // page units
    bool landscape;
    Box a, b;  // expected boxes for the margins (4, 5, 6, 7) and (10, 12, 14, 16) mm
  } cases[] = {
      // landscape: the paper turned a quarter to the left (left <- top, top <- right, ...)
      {"A4 quer", 2970, 2100, true, {50, 60, 2970 - 70, 2100 - 40}, {120, 140, 2970 - 160, 2100 - 100}},
      {"A5 hoch", 1480, 2100, false, {40, 50, 1480 - 60, 2100 - 70}, {100, 120, 1480 - 140, 2100 - 160}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDruckJob job;
    TPage* page = test::AddPage(job, 1, c.landscape ? c.h : c.w, c.landscape ? c.w : c.h);
    page->SetOrientation(c.landscape ? poLandscape : poPortrait);
    ASSERT_EQ(page->FullPageWidth(), c.w);
    ASSERT_EQ(page->FullPageHeight(), c.h);
    job.SetDrawGitter(true);
    SetJobPrinterCanvas(job, A4Printer(4, 5, 6, 7));
    const QImage first = Draw(*page);
    SetJobPrinterCanvas(job, A4Printer(10, 12, 14, 16));
    const QImage second = Draw(*page);
    ASSERT_EQ(first.size(), second.size());

    auto nearLine = [](int v, int units) { return std::abs(v - Px(units)) <= 2; };
    auto onBox = [&](const Box& b, int x, int y) {
      const bool inX = x >= Px(b.left) - 2 && x <= Px(b.right) + 2;
      const bool inY = y >= Px(b.top) - 2 && y <= Px(b.bottom) + 2;
      return (inY && (nearLine(x, b.left) || nearLine(x, b.right))) ||
             (inX && (nearLine(y, b.top) || nearLine(y, b.bottom)));
    };
    int stray = 0, right = 0, bottom = 0;
    for (int y = 0; y < first.height(); ++y)
      for (int x = 0; x < first.width(); ++x) {
        if (first.pixel(x, y) == second.pixel(x, y)) continue;
        if (!onBox(c.a, x, y) && !onBox(c.b, x, y)) ++stray;
        if (nearLine(x, c.a.right)) ++right;
        if (nearLine(y, c.a.bottom)) ++bottom;
      }
    EXPECT_EQ(stray, 0);
    // The right and bottom edges are on the page, dotted along most of it.
    EXPECT_GT(right, Px(c.a.bottom - c.a.top) / 4);
    EXPECT_GT(bottom, Px(c.a.right - c.a.left) / 4);
  }
}

// Reddish pixels: the labels' dark red, antialiased on white.
int RedPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      if (qRed(p) - qGreen(p) > 40 && std::abs(qGreen(p) - qBlue(p)) < 30) ++n;
    }
  return n;
}

// Grey pixels in a rectangle of page units (the Hefter's dotted free area).
int GreyPixels(const QImage& img, const Box& b) {
  int n = 0;
  for (int y = std::max(0, Px(b.top)); y <= std::min(img.height() - 1, Px(b.bottom)); ++y)
    for (int x = std::max(0, Px(b.left)); x <= std::min(img.width() - 1, Px(b.right)); ++x) {
      const QRgb p = img.pixel(x, y);
      if (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) < 230) ++n;
    }
  return n;
}

TEST_F(PageOverlay, OverlayShowsTheMarkLabelsOfEveryModeAndTheHefterFreeArea) {
  TDruckJob job;
  TPage* first = test::AddPage(job, 1);
  test::AddPage(job, 2);
  // The Hefter's free areas: Wickelfalz along the left edge, Z-Falz along the right.
  const Box wickelfalz{2, 10, 200, 1160}, zfalz{2100 - 202, 2970 - 1000, 2100 - 2, 2970 - 2};
  for (int mode = 1; mode <= 6; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    job.FormularDoPrintSteuerCodes = mode;
    DrawSettings().DiagnosticOverlay = false;
    const QImage plain = Draw(*first);
    DrawSettings().DiagnosticOverlay = true;
    const QImage overlay = Draw(*first);
    EXPECT_EQ(RedPixels(plain), 0);
    EXPECT_GT(RedPixels(overlay), 40);
    if (mode == 5 || mode == 6) {
      const Box& area = mode == 5 ? wickelfalz : zfalz;
      EXPECT_GT(GreyPixels(overlay, area), GreyPixels(plain, area) + 40);
    }
  }
}

}  // namespace
}  // namespace kesp
