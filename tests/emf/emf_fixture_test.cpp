// Metafiles written by an independent producer (LibreOffice's EMF export,
// see tests/data/emf/README) must render recognisably: colours of filled
// shapes and dark text pixels at known places, and closeness to the PNG that
// LibreOffice itself rendered from the same file.
#include <gtest/gtest.h>

#include <QPainter>

#include "emf_test_util.h"
#include "render/emf/emf_player.h"
#include "render/emf/emf_reader.h"

namespace kesp {
namespace {

using emftest::At;
using emftest::Near;

struct Probe {
  double fx, fy;
  QColor colour;
};

struct FixtureCase {
  const char* name;
  std::vector<Probe> probes;
};

const std::vector<FixtureCase> kFixtures = {
    {"shapes",
     {{0.216, 0.237, QColor(255, 0, 0)},
      {0.749, 0.228, QColor(0, 0, 255)},
      {0.305, 0.800, QColor(0, 160, 0)},
      {0.909, 0.563, Qt::white},
      {0.50, 0.05, Qt::white}}},
    {"bitmap",
     {{0.297, 0.297, QColor(255, 0, 0)},
      {0.636, 0.297, QColor(0, 255, 0)},
      {0.297, 0.636, QColor(0, 0, 255)},
      {0.636, 0.636, QColor(255, 255, 0)},
      {0.04, 0.04, Qt::white}}},
    // A bitmap masked to a circle with SRCPAINT/SRCAND blits: the corners of
    // the bitmap lie outside the circle and stay white.
    {"clip",
     {{0.42, 0.42, QColor(255, 0, 0)},
      {0.58, 0.42, QColor(0, 255, 0)},
      {0.42, 0.58, QColor(0, 0, 255)},
      {0.58, 0.58, QColor(255, 255, 0)},
      {0.13, 0.13, Qt::white},
      {0.87, 0.87, Qt::white}}},
    {"text", {{0.02, 0.02, Qt::white}}},
};

// Bounding box of everything that is not white.
QRect ContentBox(const QImage& img) {
  int l = img.width(), t = img.height(), r = -1, b = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      if (qRed(c) < 200 || qGreen(c) < 200 || qBlue(c) < 200) {
        l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
      }
    }
  return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// The reference PNG shows the picture on an A4 page, sized by its drawing
// rather than its frame: the drawn content of both is compared, the
// reference scaled onto ours.
emftest::Difference CompareWithReference(const QImage& mine, const QImage& page) {
  const QRect a = ContentBox(mine), b = ContentBox(page);
  if (a.isEmpty() || b.isEmpty()) return {255, 1};
  const double ra = double(a.width()) / a.height(), rb = double(b.width()) / b.height();
  EXPECT_NEAR(ra, rb, 0.05 * rb) << "aspect of the drawn content";
  const QImage ref = page.copy(b).scaled(a.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return emftest::Compare(mine.copy(a), ref);
}

class FixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureTest, RendersLikeTheProducer) {
  const FixtureCase& c = GetParam();
  const QByteArray emf = emftest::LoadFixture(QString::fromLatin1(c.name) + QStringLiteral(".emf"));
  ASSERT_FALSE(emf.isEmpty());
  const QSize size = EmfPixelSize(emf, 96.0);
  ASSERT_FALSE(size.isEmpty());
  EmfPlayStats stats;
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    ASSERT_TRUE(EmfPlayer::Play(p, QRectF(QPointF(0, 0), QSizeF(size)), emf, &stats));
  }
  emftest::Dump(img, QString::fromLatin1(c.name));
  EXPECT_FALSE(stats.truncated);
  EXPECT_EQ(stats.invalid, 0u);
  EXPECT_EQ(stats.unsupported, 0u);
  for (const Probe& pr : c.probes)
    EXPECT_TRUE(Near(At(img, pr.fx, pr.fy), pr.colour))
        << c.name << " at " << pr.fx << "," << pr.fy << " is " << At(img, pr.fx, pr.fy).name().toStdString()
        << ", expected " << pr.colour.name().toStdString();

  const QImage page(QStringLiteral(KESP_TESTDATA_DIR "/emf/") + QString::fromLatin1(c.name) + QStringLiteral(".png"));
  ASSERT_FALSE(page.isNull());
  const emftest::Difference d = CompareWithReference(img, page);
  RecordProperty("mean_difference", QString::number(d.mean, 'f', 2).toStdString());
  std::printf("%s: mean difference %.2f, differing pixels %.2f%%\n", c.name, d.mean, d.differing * 100);
  // LibreOffice smooths stretched bitmaps and hints its text differently;
  // the bounds leave room for that and nothing more.
  EXPECT_LT(d.mean, 20.0) << c.name;
  EXPECT_LT(d.differing, 0.20) << c.name;
  // The metric tells pictures apart: the same picture turned upside down is far off.
  QImage other = img.mirrored(true, true);
  const emftest::Difference turned = CompareWithReference(other, page);
  std::printf("%s: turned upside down %.2f, %.2f%%\n", c.name, turned.mean, turned.differing * 100);
  EXPECT_GT(turned.mean, d.mean * 2) << c.name;
}

INSTANTIATE_TEST_SUITE_P(LibreOffice, FixtureTest, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FixtureText, TextLinesHaveDarkAndRedPixels) {
  const QByteArray emf = emftest::LoadFixture(QStringLiteral("text.emf"));
  const QSize size = EmfPixelSize(emf, 192.0);
  const QImage img = emftest::Render(emf, size);
  // First line black ("Hallo EMF"), second line dark red ("Größe 42").
  int black = 0, red = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() < 60 && c.green() < 60 && c.blue() < 60) {
        ++black;
        EXPECT_LT(y, img.height() / 2 + 2) << "black pixel in the second line at " << x << "," << y;
      }
      if (c.red() > 150 && c.green() < 60 && c.blue() < 60) {
        ++red;
        EXPECT_GT(y, img.height() / 2 - 2);
      }
    }
  EXPECT_GT(black, size.width() * size.height() / 100);
  EXPECT_GT(red, size.width() * size.height() / 200);
}

TEST(FixtureHeader, FrameAndBoundsAsWritten) {
  const auto h = ReadEmfHeader(emftest::LoadFixture(QStringLiteral("shapes.emf")));
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->frame, QRect(QPoint(0, 0), QPoint(9373, 5373)));
  EXPECT_EQ(h->bounds, QRect(QPoint(0, 0), QPoint(353, 202)));
  EXPECT_EQ(h->device, QSize(354, 203));
  EXPECT_EQ(h->micrometers, QSize(93740, 53740));
  EXPECT_EQ(EmfPixelSize(emftest::LoadFixture(QStringLiteral("shapes.emf")), 96.0), QSize(354, 203));
}

}  // namespace
}  // namespace kesp
