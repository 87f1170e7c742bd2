// Drawing recorded by EmfPaintDevice and played back looks like drawing
// straight onto an image; the header describes the page.
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QPainterPath>

#include "emf_test_util.h"
#include "render/emf/emf_paint_device.h"
#include "render/emf/emf_player.h"
#include "render/emf/emf_reader.h"

namespace kesp {
namespace {

// Four 4 x 4 squares in two colours alternate, so a flipped or shifted bitmap would no longer
// match.
QImage Checker() {
  QImage img(8, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) img.setPixel(x, y, (x / 4 + y / 4) % 2 ? qRgb(0, 128, 255) : qRgb(255, 160, 0));
  return img;
}

// A scene in device pixels of a 100 x 60 mm page at 150 dpi (591 x 354).
void Scene(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);  // as the player's HALFTONE stretching
  p.fillRect(QRectF(20, 20, 150, 80), QColor(220, 0, 0));
  p.setPen(QPen(Qt::black, 3));
  p.setBrush(QColor(0, 0, 200));
  p.drawEllipse(QRectF(200, 20, 160, 90));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 150, 0));
  p.drawPolygon(QPolygonF{QPointF(400, 110), QPointF(560, 30), QPointF(570, 120)});
  QPainterPath curve(QPointF(20, 200));
  curve.cubicTo(QPointF(120, 120), QPointF(220, 280), QPointF(320, 200));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(80, 0, 80), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(curve);
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(QPointF(20, 330), QPointF(570, 330));
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(36);
  p.setFont(f);
  p.setPen(Qt::black);
  // The non-ASCII characters test that text survives as UTF-16.
  p.drawText(QPointF(340, 200), QStringLiteral("Größe 42"));
  p.save();
  p.translate(60, 320);
  p.rotate(-20);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0, 0, 160));
  p.drawText(QPointF(0, 0), QStringLiteral("Rechnung"));
  p.restore();
  p.drawImage(QRectF(380, 220, 120, 90), Checker());
  p.save();
  p.setClipRect(QRectF(240, 240, 100, 60));
  p.setBrush(QColor(255, 220, 0));
  p.setPen(Qt::NoPen);
  // A circle of radius 70 around 290,270 reaches well past the 240..340 x 240..300 clip, which the
  // final checks test.
  p.drawEllipse(QPointF(290, 270), 70, 70);
  p.restore();
}

TEST(RoundTrip, RecordedDrawingPlaysBackLikeDirectDrawing) {
  EmfPaintDevice dev(QSizeF(100, 60), 150);
  // 100 mm at 150 dpi is 100 / 25.4 * 150 = 590.6, and 60 mm is 354.3, which the device reports as
  // 591 x 354.
  ASSERT_EQ(dev.sizePixels(), QSize(591, 354));
  {
    QPainter p(&dev);
    Scene(p);
  }
  const QByteArray emf = dev.data();
  ASSERT_FALSE(emf.isEmpty());
  // Setting KESP_EMF_DUMP also saves the raw metafile for inspection.
  if (const QByteArray dir = qgetenv("KESP_EMF_DUMP"); !dir.isEmpty()) {
    QFile out(QString::fromLocal8Bit(dir) + QStringLiteral("/roundtrip.emf"));
    if (out.open(QIODevice::WriteOnly)) out.write(emf);
  }

  QImage direct(dev.sizePixels(), QImage::Format_ARGB32_Premultiplied);
  // 150 dpi expressed in dots per metre, so the direct image carries the device's resolution.
  direct.setDotsPerMeterX(int(150 / 0.0254));
  direct.setDotsPerMeterY(int(150 / 0.0254));
  direct.fill(Qt::white);
  {
    QPainter p(&direct);
    Scene(p);
  }
  EmfPlayStats stats;
  QImage played(dev.sizePixels(), QImage::Format_ARGB32_Premultiplied);
  played.fill(Qt::white);
  {
    QPainter p(&played);
    ASSERT_TRUE(EmfPlayer::Play(p, QRectF(QPointF(0, 0), QSizeF(dev.sizePixels())), emf, &stats));
  }
  emftest::Dump(direct, QStringLiteral("roundtrip_direct"));
  emftest::Dump(played, QStringLiteral("roundtrip_played"));
  EXPECT_EQ(stats.invalid, 0u);
  EXPECT_EQ(stats.unsupported, 0u);
  EXPECT_FALSE(stats.truncated);
  const emftest::Difference d = emftest::Compare(played, direct);
  std::printf("round trip: mean difference %.2f, differing pixels %.2f%%\n", d.mean, d.differing * 100);
  // Mean channel difference below 2, and under 1% of pixels off by more than 64 in any channel.
  EXPECT_LT(d.mean, 2.0);
  EXPECT_LT(d.differing, 0.01);
  // The clip held: the yellow circle does not leave its clip rectangle.
  EXPECT_TRUE(emftest::Near(played.pixelColor(290, 270), QColor(255, 220, 0)));
  // (290,225) is 45 pixels from the centre, inside the circle, but above the clip's top edge at
  // 240, so it must stay white.
  EXPECT_TRUE(emftest::Near(played.pixelColor(290, 225), Qt::white));
}

TEST(RoundTrip, HeaderDescribesThePage) {
  EmfPaintDevice dev(QSizeF(210, 297), 600);
  {
    QPainter p(&dev);
    // 10 mm .. 50 mm across, 20 mm .. 60 mm down.
    const double mm = 600 / 25.4;
    p.fillRect(QRectF(10 * mm, 20 * mm, 40 * mm, 40 * mm), Qt::black);
  }
  const auto h = ReadEmfHeader(dev.data());
  ASSERT_TRUE(h.has_value());
  // The frame is in 0.01 mm, so 210 x 297 mm is 21000 x 29700.
  EXPECT_EQ(h->frame, QRect(QPoint(0, 0), QPoint(21000, 29700)));
  // 210 / 25.4 * 600 = 4960.6 rounds to 4961, and 297 mm gives 7015.7, which rounds to 7016.
  EXPECT_EQ(h->device, QSize(4961, 7016));
  EXPECT_EQ(h->millimeters, QSize(210, 297));
  EXPECT_EQ(h->micrometers, QSize(210000, 297000));
  EXPECT_EQ(h->bytes, uint32_t(dev.data().size()));
  // The bounds are in device pixels: 10 mm is 236.2, 20 mm is 472.4, 50 mm is 1181.1 and 60 mm is
  // 1417.3.
  EXPECT_NEAR(h->bounds.left(), 236, 1);
  EXPECT_NEAR(h->bounds.top(), 472, 1);
  EXPECT_NEAR(h->bounds.right(), 1181, 1);
  EXPECT_NEAR(h->bounds.bottom(), 1417, 1);
  // At 96 dpi the page is 210 / 25.4 * 96 = 793.7 → 794 by 1122.5 → 1123.
  EXPECT_EQ(EmfPixelSize(dev.data(), 96), QSize(794, 1123));
  // Played into the page's own size the square lands where it was drawn.
  const QImage img = emftest::Render(dev.data(), QSize(210, 297));  // 1 pixel per mm
  // (30,40) lies inside the 10..50 x 20..60 mm square, (8,40) is left of it and (30,62) is below
  // it.
  EXPECT_TRUE(emftest::Near(img.pixelColor(30, 40), Qt::black));
  EXPECT_TRUE(emftest::Near(img.pixelColor(8, 40), Qt::white));
  EXPECT_TRUE(emftest::Near(img.pixelColor(30, 62), Qt::white));
}

TEST(RoundTrip, EmptyDrawingGivesEmptyBounds) {
  EmfPaintDevice dev(QSizeF(50, 50), 300);
  { QPainter p(&dev); }
  const auto h = ReadEmfHeader(dev.data());
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->bounds, QRect(QPoint(0, 0), QPoint(-1, -1)));
  EXPECT_EQ(h->records, 6u);  // header, four settings, EOF
}

TEST(RoundTrip, TextStaysText) {
  EmfPaintDevice dev(QSizeF(50, 20), 300);
  {
    QPainter p(&dev);
    QFont f(QStringLiteral("Liberation Serif"));
    f.setPixelSize(40);
    p.setFont(f);
    p.drawText(QPointF(10, 100), QStringLiteral("Mahnung"));
  }
  const QByteArray emf = dev.data();
  // The string is there in UTF-16, and the font under its Windows name.
  EXPECT_TRUE(emf.contains(QByteArray::fromRawData(reinterpret_cast<const char*>(u"Mahnung"), 14)));
  EXPECT_TRUE(emf.contains(QByteArray::fromRawData(reinterpret_cast<const char*>(u"Times New Roman"), 30)));
}

}  // namespace
}  // namespace kesp
