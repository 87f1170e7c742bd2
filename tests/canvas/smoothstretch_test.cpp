// The Mitchell-Netravali resampling against values worked out by hand and
// against a direct two-dimensional evaluation.
#include <gtest/gtest.h>

#include <cmath>

#include "common/errors.h"
#include "render/pictures/smoothstretch.h"
#include "tests/canvas/canvastest.h"

using namespace kesp;

namespace {

class Stretch : public ::testing::Test {
 protected:
  // Each test first makes sure a QGuiApplication exists before any Qt image work.
  void SetUp() override { test::EnsureApp(); }
};

// Builds a one-row image with each value as a grey, so the red channel read back equals the value.
QImage GreyRow(std::initializer_list<int> values) {
  QImage img(int(values.size()), 1, QImage::Format_RGB32);
  int x = 0;
  for (int v : values) img.setPixel(x++, 0, qRgb(v, v, v));
  return img;
}

// Red channel of every pixel in row y, which is enough for grey rows.
std::vector<int> Reds(const QImage& img, int y = 0) {
  std::vector<int> v;
  for (int x = 0; x < img.width(); ++x) v.push_back(qRed(img.pixel(x, y)));
  return v;
}

TEST_F(Stretch, KernelValues) {
  // Hand-checked Mitchell values: 8/9 at 0, 1/18 at plus or minus 1, negative lobes between 1 and
  // 2, and 0 from distance 2 onwards.
  const std::pair<double, double> cases[] = {
      {0.0, 8.0 / 9},          {1.0, 1.0 / 18},          {-1.0, 1.0 / 18},
      {2.0, 0.0},              {2.5, 0.0},               {0.5, 77.0 / 144},
      {1.5, -5.0 / 144},       {0.25, 0.78211805555556}, {1.25, -0.0234375},
  };
  for (auto [x, k] : cases) EXPECT_NEAR(MitchellKernel(x), k, 1e-12) << x;
  // The weights at integer distances add up to one for any shift.
  for (double s : {0.0, 0.1, 0.37, 0.5, 0.99}) {
    double sum = 0;
    // The kernel is nonzero only below distance 2, so taps from -3 to 3 take in every nonzero
    // weight for each shift.
    for (int j = -3; j <= 3; ++j) sum += MitchellKernel(j + s);
    EXPECT_NEAR(sum, 1.0, 1e-12) << s;
  }
}

// Worked out by hand: doubling [0, 255] puts the pixel centres at -1/4, 1/4,
// 3/4 and 5/4; shrinking [0, 0, 255, 255] to two pixels widens the filter by 2.
TEST_F(Stretch, ReferenceValues) {
  // The first output pixel has its centre at -1/4; its only weight on 255 is K(1.25) = -0.0234, so
  // the sum is about -6 and clamps to 0.
  EXPECT_EQ(Reds(SmoothStretch(GreyRow({0, 255}), QSize(4, 1))),
            (std::vector<int>{0, 62, 193, 255}));
  EXPECT_EQ(Reds(SmoothStretch(GreyRow({0, 0, 255, 255}), QSize(2, 1))),
            (std::vector<int>{28, 227}));
  // At scale 1 the output still blurs: the middle gets 255 * (1/18 + 1/18) = 28.3, rounded to 28,
  // and the edge gets 255 * (8/9 + 1/18) = 240.8, rounded to 241, because the tap left of the
  // image clamps onto the edge pixel.
  EXPECT_EQ(Reds(SmoothStretch(GreyRow({255, 0, 255}), QSize(3, 1))),
            (std::vector<int>{241, 28, 241}));
}

// Recomputes independently the normalised weight that source pixel j gets in output pixel i along
// one axis: when shrinking, the kernel is widened by 1/scale; each tap past an edge counts for the
// edge pixel; and the result is divided by the total kernel weight.
double Contribution1D(int srcLen, int dstLen, int i, int j) {
  const double scale = double(dstLen) / srcLen, stretch = std::min(1.0, scale);
  const double center = (i + 0.5) / scale - 0.5;
  double sum = 0, w = 0;
  for (int k = int(std::floor(center - 2 / stretch)); k <= int(std::ceil(center + 2 / stretch));
       ++k) {
    const double kv = MitchellKernel((center - k) * stretch);
    sum += kv;
    // Clamping lets the edge pixels collect the weight of taps outside the image.
    if (std::clamp(k, 0, srcLen - 1) == j) w += kv;
  }
  return w / sum;
}

TEST_F(Stretch, MatchesDirectEvaluationIn2D) {
  QImage src(5, 4, QImage::Format_RGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) src.setPixel(x, y, qRgb((x * 61 + y * 17) % 256, (x * y * 40) % 256, 255 - x * 50));
  // Sizes cover enlarging, shrinking, enlarging one axis while shrinking the other, and a single
  // pixel.
  for (QSize size : {QSize(11, 7), QSize(3, 2), QSize(5, 9), QSize(1, 1)}) {
    const QImage out = SmoothStretch(src, size);
    ASSERT_EQ(out.size(), size);
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) {
        double r = 0, g = 0, b = 0;
        for (int sy = 0; sy < 4; ++sy) {
          const double wy = Contribution1D(4, size.height(), y, sy);
          for (int sx = 0; sx < 5; ++sx) {
            // The filter is separable, so a source pixel's 2D weight is the product of its two 1D
            // weights.
            const double w = wy * Contribution1D(5, size.width(), x, sx);
            const QRgb p = src.pixel(sx, sy);
            r += w * qRed(p);
            g += w * qGreen(p);
            b += w * qBlue(p);
          }
        }
        const QRgb p = out.pixel(x, y);
        // Rounds to the nearest integer and clamps to 0 to 255, as the output channels must be; a
        // difference of 1 is allowed.
        auto clampRound = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
        EXPECT_NEAR(qRed(p), clampRound(r), 1) << size.width() << "x" << size.height();
        EXPECT_NEAR(qGreen(p), clampRound(g), 1);
        EXPECT_NEAR(qBlue(p), clampRound(b), 1);
      }
    }
  }
}

TEST_F(Stretch, UniformStaysUniformAndTransparencyBecomesWhite) {
  QImage src(7, 3, QImage::Format_RGB32);
  src.fill(qRgb(12, 200, 99));
  // Weights sum to one, so a uniform colour must come out exactly unchanged at any size, in RGB32.
  const QImage out = SmoothStretch(src, QSize(50, 2));
  EXPECT_EQ(out.format(), QImage::Format_RGB32);
  for (int x = 0; x < 50; ++x) EXPECT_EQ(out.pixel(x, 1), qRgb(12, 200, 99));
  QImage clear(4, 4, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  // Fully transparent pixels become white rather than black.
  EXPECT_EQ(SmoothStretch(clear, QSize(2, 2)).pixel(1, 1), qRgb(255, 255, 255));
}

TEST_F(Stretch, TooSmallSources) {
  try {
    // A null source throws EInvalidGraphic with this exact message.
    SmoothStretch(QImage(), QSize(10, 10));
    FAIL() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Source bitmap too small");
  }
  // A zero target width returns a null image instead of throwing.
  EXPECT_TRUE(SmoothStretch(GreyRow({1, 2}), QSize(0, 5)).isNull());
}

}  // namespace
