#pragma once
// Fixture of the renderer's tests: a job with pages of known size drawn at
// 254 dpi, so that one page unit is one pixel.
#include <gtest/gtest.h>

#include <QImage>

#include "render/canvas/backends.h"
#include "render/page/drawsettings.h"
#include "render/page/pageexport.h"
#include "render/page/pagedraw.h"
#include "render/page/renderlinks.h"
#include "render/text/textstate.h"
#include "render/text/texttags.h"
#include "tests/canvas/canvastest.h"
#include "tests/render/testjobs.h"

namespace kesp::test {

class RenderTest : public ::testing::Test {
 protected:
  // Before the members of derived fixtures (canvases need the font system).
  RenderTest() { EnsureRenderApp(); }
  void SetUp() override {
    EnsureRenderApp();
    ResetTextState();
    DrawSettings() = TDrawSettings();
  }
  void TearDown() override {
    ResetTextState();
    DrawSettings() = TDrawSettings();
  }

  // A page of w x h units (one pixel each at 254 dpi).
  TPage* Page(int w = 400, int h = 300, int internPage = 1) {
    return AddPage(job, internPage, w, h);
  }
  QImage Draw(TPage& page) { return RenderPageImage(page, 254); }

  TDruckJob job;
};

// A canvas on a white image with one unit per pixel (MM_TEXT).
struct PixelCanvas {
  explicit PixelCanvas(int w = 400, int h = 200) : image(Blank(w, h)), canvas(&image, 254) {}
  QImage image;
  TKImageCanvas canvas;
};

inline bool IsInk(QRgb c) { return qGray(c) < 160; }

// Columns [x0, x1) of the image that hold ink.
inline int InkColumns(const QImage& img, int x0, int x1) {
  int n = 0;
  for (int x = x0; x < x1; ++x)
    for (int y = 0; y < img.height(); ++y)
      if (IsInk(img.pixel(x, y))) {
        ++n;
        break;
      }
  return n;
}

}  // namespace kesp::test
