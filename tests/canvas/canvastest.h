#pragma once
// Helpers of the canvas tests: a GUI application for the font system, images
// to draw on and pixel queries.
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <string>

#include "render/canvas/canvastypes.h"

namespace kesp::test {

inline void EnsureApp() {
  if (QGuiApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

inline QImage Blank(int w, int h, QRgb fill = 0xFFFFFFFF) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(fill);
  return img;
}

inline TColor At(const QImage& img, int x, int y) {
  const QRgb c = img.pixel(x, y);
  return gdi::RGB(qRed(c), qGreen(c), qBlue(c));
}

// Row y from x0 to x1 (exclusive): '#' for pixels of colour c, '.' otherwise.
inline std::string Row(const QImage& img, int y, int x0, int x1, TColor c = gdi::clBlack) {
  std::string s;
  for (int x = x0; x < x1; ++x) s += At(img, x, y) == c ? '#' : '.';
  return s;
}

inline std::string Column(const QImage& img, int x, int y0, int y1, TColor c = gdi::clBlack) {
  std::string s;
  for (int y = y0; y < y1; ++y) s += At(img, x, y) == c ? '#' : '.';
  return s;
}

// Bounding box of all pixels that differ from the background.
inline QRect InkBox(const QImage& img, QRgb background = 0xFFFFFFFF) {
  int l = img.width(), t = img.height(), r = -1, b = -1;
  for (int y = 0; y < img.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      if ((line[x] | 0xFF000000) != (background | 0xFF000000)) {
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
      }
    }
  }
  if (r < 0) return QRect();
  return QRect(QPoint(l, t), QPoint(r, b));
}

inline int CountColour(const QImage& img, TColor c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += At(img, x, y) == c;
  return n;
}

}  // namespace kesp::test
