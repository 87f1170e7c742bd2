/*
 * Shared helpers for the metafile tests. They load fixtures from the test data directory and play
 * a metafile into a white image of any size. They also compare images and colours with tolerances
 * and save images only when KESP_EMF_DUMP names a directory. MakeEmf wraps caller-written records
 * in a fixed header for a 100 x 100 pixel, 100 mm device, the same size the record tests play
 * into.
 */
#include "emf_test_util.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <cstdlib>

#include "render/emf/emf_player.h"

namespace kesp::emftest {

QByteArray LoadFixture(const QString& name) {
  QFile f(QStringLiteral(KESP_TESTDATA_DIR "/emf/") + name);
  // An unreadable file gives an empty array, which callers test with isEmpty.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QImage Render(const QByteArray& emf, const QSize& size) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter p(&img);
  // The play result is ignored, so a refused metafile yields a plain white image.
  EmfPlayer::Play(p, QRectF(QPointF(0, 0), QSizeF(size)), emf);
  p.end();
  return img;
}

Difference Compare(const QImage& a0, const QImage& b0) {
  Difference d;
  const QImage a = a0.convertToFormat(QImage::Format_RGB32);
  // b is scaled to a's size, so images of different sizes are still compared pixel by pixel.
  const QImage b = b0.convertToFormat(QImage::Format_RGB32).scaled(a.size());
  double sum = 0;
  qint64 differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int dr = std::abs(qRed(la[x]) - qRed(lb[x]));
      const int dg = std::abs(qGreen(la[x]) - qGreen(lb[x]));
      const int db = std::abs(qBlue(la[x]) - qBlue(lb[x]));
      sum += dr + dg + db;
      // A pixel counts as differing when any channel is off by more than 64.
      if (std::max({dr, dg, db}) > 64) ++differing;
    }
  }
  const double n = double(a.width()) * a.height();
  // The mean is per channel. A 2-pixel image whose channel differences sum to 30 gives 30 / 6 = 5.
  d.mean = sum / (3 * n);
  d.differing = differing / n;
  return d;
}

// tol bounds each RGB channel on its own, and alpha is not compared.
bool Near(QColor a, QColor e, int tol) {
  return std::abs(a.red() - e.red()) <= tol && std::abs(a.green() - e.green()) <= tol &&
         std::abs(a.blue() - e.blue()) <= tol;
}

QColor At(const QImage& img, double fx, double fy) {
  // fx and fy are fractions of width and height. Clamping keeps 1.0 on the last pixel.
  const int x = std::clamp(int(fx * img.width()), 0, img.width() - 1);
  const int y = std::clamp(int(fy * img.height()), 0, img.height() - 1);
  return img.pixelColor(x, y);
}

void Dump(const QImage& img, const QString& name) {
  const QByteArray dir = qgetenv("KESP_EMF_DUMP");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  img.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QByteArray MakeEmf(const std::function<void(emf::EmfWriter&)>& records, uint16_t handles) {
  emf::EmfWriter w;
  records(w);
  emf::EmfHeaderFields h;
  h.bounds = QRect(0, 0, 100, 100);
  h.frame = QRect(0, 0, 10000, 10000);
  h.device = QSize(100, 100);
  h.millimeters = QSize(100, 100);
  h.micrometers = QSize(100000, 100000);
  // The handle count is the caller's. The bounds, frame and sizes describe the same 100 x 100 page
  // for every test metafile.
  h.handles = handles;
  return w.Finish(h);
}

}  // namespace kesp::emftest
