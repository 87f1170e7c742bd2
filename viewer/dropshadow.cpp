/*
 * Draws a soft shadow around a rectangle from eight tiles cut from one sampled 2R by 2R square.
 * Each setter clears fBuilt only when its value changes, so Draw rebuilds the tiles lazily before
 * its next use.
 */
#include "viewer/dropshadow.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kesp {

void TDropShadow::SetRadius(int r) {
  r = std::max(1, r);
  if (r != fRadius) fBuilt = false;
  fRadius = r;
}
void TDropShadow::SetCosinusFull(bool v) {
  if (v != fCosinusFull) fBuilt = false;
  fCosinusFull = v;
}
void TDropShadow::SetGlobalAlpha(int a) {
  if (a != fGlobalAlpha) fBuilt = false;
  fGlobalAlpha = a;
}
void TDropShadow::SetColor(const QColor& c) {
  if (c != fColor) fBuilt = false;
  fColor = c;
}

// t runs from 1 at the centre to 0 at distance R and beyond, and F is the full alpha. Example for
// cosinusFull with d = R/2: t = 0.5, cos(1.5π) is 0, so a = F/2.
int TDropShadow::AlphaAt(double d) const {
  const double R = fRadius;
  const double t = 1 - std::min(1.0, d / R);
  const double F = 255 - fGlobalAlpha;
  double a;
  if (fCosinusFull)
    a = std::nearbyint((std::cos(t * M_PI + M_PI) + 1) * F / 2);
  else
    a = F + std::nearbyint(std::cos(t * M_PI / 2 + M_PI) * F + 1);
  return std::clamp(static_cast<int>(a), 0, 255);
}

void TDropShadow::Build() {
  const int R = fRadius;
  // The virtual 2R x 2R square, sampled once.
  QImage square(2 * R, 2 * R, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 2 * R; ++y) {
    for (int x = 0; x < 2 * R; ++x) {
      const double d = std::hypot(x + 0.5 - R, y + 0.5 - R);
      // The centre pixel is forced to full alpha F. The edge tiles are one-pixel strips taken
      // through the centre row and column, which drawImage stretches along the rectangle's sides.
      const int a = (x == R && y == R) ? 255 - fGlobalAlpha : AlphaAt(d);
      QColor c = fColor;
      c.setAlpha(a);
      square.setPixelColor(x, y, c);
    }
  }
  auto part = [&](int x, int y, int w, int h) { return square.copy(x, y, w, h); };
  fTiles[BottomLeft] = part(0, R, R, R);
  fTiles[Bottom] = part(R, R, 1, R);
  fTiles[BottomRight] = part(R, R, R, R);
  fTiles[Right] = part(R, R, R, 1);
  fTiles[TopRight] = part(R, 0, R, R);
  fTiles[Top] = part(R, 0, 1, R);
  fTiles[TopLeft] = part(0, 0, R, R);
  fTiles[Left] = part(0, R, R, 1);
  fBuilt = true;
}

void TDropShadow::Draw(QPainter& p, const QRect& rect, bool onlyRightBottom, bool fillInside) {
  if (!fBuilt) Build();
  if (fillInside) {
    QColor c = fColor;
    c.setAlpha(255 - fGlobalAlpha);
    p.fillRect(rect, c);
  }
  const int R = fRadius;
  // r and b lie one past the last pixel (left plus width), so the tiles sit directly outside the
  // rectangle.
  const int l = rect.left(), t = rect.top(), r = rect.left() + rect.width(),
            b = rect.top() + rect.height();
  auto put = [&](Tile tile, int x1, int y1, int x2, int y2) {
    // Targets with no width or height are skipped, as with an empty rect.
    if (x2 > x1 && y2 > y1) p.drawImage(QRect(x1, y1, x2 - x1, y2 - y1), fTiles[tile]);
  };
  if (!onlyRightBottom) {
    put(Top, l, t - R, r, t);
    put(TopLeft, l - R, t - R, l, t);
    put(Left, l - R, t, l, b);
  }
  put(BottomLeft, l - R, b, l, b + R);
  put(Bottom, l, b, r, b + R);
  put(BottomRight, r, b, r + R, b + R);
  put(Right, r, t, r + R, b);
  put(TopRight, r, t - R, r + R, t);
}

}  // namespace kesp
