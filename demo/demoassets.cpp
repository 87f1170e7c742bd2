/*
 * Draws the demo pictures with QPainter at run time: raster images are encoded to BMP or JPEG
 * bytes, and signatures are drawn as metafiles through EmfPaintDevice. The logo, skyline and
 * signatures are parsed once into the picture types and kept for the life of the process. The
 * seal, treasurer and city map pictures are encoded anew on each call and handed out as bytes,
 * together with their keys and versions.
 */
#include "demo/demoassets.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <memory>
#include <mutex>

#include "common/errors.h"
#include "demo/demodata.h"
#include "demo/demorandom.h"
#include "render/emf/emf_paint_device.h"
#include "render/pictures/pictures.h"

namespace kesp {

namespace {

// White RGB32 canvas, so everything left unpainted is white in the encoded file.
QImage Canvas(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

// A stylised town hall: steps, columns, gable and a clock.
QImage LogoImage() {
  QImage img = Canvas(360, 150);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor blue(0, 70, 140), gold(215, 160, 20);
  p.setPen(Qt::NoPen);
  p.setBrush(blue);
  p.drawRect(20, 120, 120, 10);
  p.drawRect(28, 112, 104, 8);
  // Five columns 20 pixels apart, spanning x 36 to 125, stand on the upper step, whose top is at y
  // 112.
  for (int i = 0; i < 5; ++i) p.drawRect(36 + i * 20, 60, 9, 52);
  p.drawPolygon(QPolygon({QPoint(24, 58), QPoint(80, 18), QPoint(136, 58)}));
  p.setBrush(gold);
  p.drawEllipse(QPoint(80, 44), 9, 9);
  p.setBrush(blue);
  // Six bars, each 22 pixels shorter than the one above, from 180 down to 70 wide.
  for (int i = 0; i < 6; ++i) p.drawRect(160, 30 + i * 16, 180 - i * 22, 8);
  p.setBrush(gold);
  p.drawRect(160, 128, 180, 4);
  return img;
}

// A skyline at dusk with soft gradients (compresses like a photograph).
QImage SkylineImage() {
  QImage img = Canvas(480, 200);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 200);
  sky.setColorAt(0, QColor(40, 80, 160));
  sky.setColorAt(0.7, QColor(250, 190, 120));
  sky.setColorAt(1, QColor(250, 230, 200));
  p.fillRect(img.rect(), sky);
  TDemoRandom r(7, 1);
  p.setPen(Qt::NoPen);
  // Buildings are placed left to right until x passes 480; the last one may reach past the right
  // edge and is cut off by the image.
  for (int x = 0; x < 480;) {
    const int w = r.Uniform(18, 46), h = r.Uniform(40, 130);
    p.setBrush(QColor(30 + r.Uniform(0, 30), 30 + r.Uniform(0, 20), 50 + r.Uniform(0, 30)));
    p.drawRect(x, 200 - h, w, h);
    p.setBrush(QColor(255, 220, 120));
    // Window spots lie on a 10 by 14 pixel grid inside each building and stop above y 190; each is
    // drawn or skipped by r.Chance(40).
    for (int wy = 200 - h + 8; wy < 190; wy += 14)
      for (int wx = x + 4; wx < x + w - 6; wx += 10)
        if (r.Chance(40)) p.drawRect(wx, wy, 4, 6);
    x += w + r.Uniform(0, 6);
  }
  p.setBrush(QColor(255, 240, 200));
  p.drawEllipse(QPoint(390, 50), 18, 18);
  return img;
}

QImage SealImage(int version) {
  QImage img = Canvas(240, 240);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Version 1 is red and any other version blue; versions above 1 also get a bar under the
  // triangle, so the two seal versions differ in colour and shape.
  const QColor ink = version == 1 ? QColor(170, 20, 30) : QColor(20, 50, 150);
  p.setPen(QPen(ink, 8));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPoint(120, 120), 108, 108);
  p.setPen(QPen(ink, 3));
  p.drawEllipse(QPoint(120, 120), 80, 80);
  for (int i = 0; i < 24; ++i) {
    // 24 ticks 15 degrees (pi/12) apart, running from radius 86 to 100, in the gap between the
    // ring of radius 108 and the ring of radius 80.
    const double a = i * 3.14159265358979 / 12;
    p.drawLine(QPointF(120 + 86 * std::cos(a), 120 + 86 * std::sin(a)),
               QPointF(120 + 100 * std::cos(a), 120 + 100 * std::sin(a)));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPolygon(QPolygon({QPoint(80, 150), QPoint(120, 80), QPoint(160, 150)}));
  if (version > 1) p.drawRect(100, 155, 40, 10);
  return img;
}

QImage TreasurerImage() {
  QImage img = Canvas(420, 140);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 30, 90), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // One continuous path of three cubic segments from x 20 to 400, with a line under it, drawn with
  // round caps and joins like a pen stroke.
  QPainterPath path(QPointF(20, 90));
  path.cubicTo(60, 10, 90, 130, 130, 60);
  path.cubicTo(160, 20, 190, 120, 230, 70);
  path.cubicTo(260, 40, 300, 110, 400, 60);
  p.drawPath(path);
  p.drawLine(40, 115, 380, 112);
  return img;
}

QImage CityMapImage() {
  QImage img = Canvas(300, 220);
  QPainter p(&img);
  p.fillRect(img.rect(), QColor(236, 240, 228));
  p.setPen(QPen(QColor(255, 255, 255), 9));
  for (int x = 20; x < 300; x += 70) p.drawLine(x, 0, x + 30, 220);
  for (int y = 30; y < 220; y += 60) p.drawLine(0, y, 300, y - 20);
  p.setPen(QPen(QColor(120, 170, 220), 14));
  p.drawLine(0, 200, 300, 150);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 30, 30));
  p.drawEllipse(QPoint(160, 95), 10, 10);
  return img;
}

// A signature: a few loops along a baseline, drawn into a metafile in
// millimetres.
std::string SignatureEmf(int variant) {
  EmfPaintDevice dev(QSizeF(60, 20), 600);
  QPainter p(&dev);
  const double scale = dev.sizePixels().width() / 60.0;  // pixels per millimetre
  // After scaling, every coordinate below is in millimetres, for example the underline's start at
  // (5, 17.5).
  p.scale(scale, scale);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(15, 30, 110), 0.45, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  TDemoRandom r(1000 + static_cast<uint64_t>(variant), 2);
  QPainterPath path(QPointF(3, 13));
  double x = 3;
  // Variant n draws 6 + n loops, each about 4 to 7 mm wide, so variant 3 has nine loops.
  for (int i = 0; i < 6 + variant; ++i) {
    const double w = 4 + r.Uniform(0, 30) / 10.0;
    path.cubicTo(x + w * 0.2, 2 + r.Uniform(0, 40) / 10.0, x + w * 0.8, 18 - r.Uniform(0, 30) / 10.0,
                 x + w, 10 + r.Uniform(0, 40) / 10.0);
    x += w;
  }
  p.drawPath(path);
  // The underline ends at the last loop, but no further than 57 mm; nine loops of up to 7 mm can
  // carry x to 66.
  p.drawLine(QPointF(5, 17.5), QPointF(std::min(57.0, x), 16.8));
  // Painting is ended before the bytes are read, so the painter has finished with the device.
  p.end();
  const QByteArray d = dev.data();
  // Copied with the explicit length, so zero bytes inside the metafile are kept.
  return std::string(d.constData(), static_cast<size_t>(d.size()));
}

}  // namespace

const TBitmap& DemoLogoBitmap() {
  // Built on the first call and kept; C++ makes this static initialization thread-safe.
  static const std::unique_ptr<TBitmap> logo = TBitmap::FromFileBytes(EncodeImage(LogoImage(), "bmp"));
  return *logo;
}

const TJPEGImage& DemoLogoJpeg() {
  static const std::unique_ptr<TJPEGImage> logo =
      TJPEGImage::FromFileBytes(EncodeImage(SkylineImage().convertToFormat(QImage::Format_RGB888), "jpeg", 85));
  return *logo;
}

const TMetafile& DemoSignature(int variant) {
  static std::array<std::unique_ptr<TMetafile>, 4> signatures;
  static std::once_flag once;
  // call_once fills all four signatures together on the first call from any thread; later calls
  // only read the array.
  std::call_once(once, [] {
    for (int i = 0; i < 4; ++i) signatures[static_cast<size_t>(i)] = TMetafile::FromFileBytes(SignatureEmf(i));
  });
  // Wraps any variant into 0..3, negatives included: 5 gives 1, and -1 gives (-1 + 4) % 4 = 3.
  return *signatures[static_cast<size_t>(((variant % 4) + 4) % 4)];
}

std::string DemoSealBmp(int version) { return EncodeImage(SealImage(version), "bmp"); }
std::string DemoTreasurerJpeg() {
  return EncodeImage(TreasurerImage().convertToFormat(QImage::Format_RGB888), "jpeg", 90);
}
std::string DemoCityMapBmp() { return EncodeImage(CityMapImage(), "bmp"); }

// Each call encodes all four pictures anew; the seal key appears twice, with versions 1 and 2.
std::vector<TDemoOutsidePicture> DemoOutsidePictures() {
  return {
      {kDemoSealKey, 1, DemoSealBmp(1)},
      {kDemoSealKey, 2, DemoSealBmp(2)},
      {kDemoCouncilKey, 1, DemoTreasurerJpeg()},
      {kDemoCityMapKey, 1, DemoCityMapBmp()},
  };
}

}  // namespace kesp
