#pragma once
// A soft shadow around a rectangle, drawn from eight pre-computed tiles
// (four corners and four edges of a 2R x 2R square with a radial fall-off).
#include <QColor>
#include <QImage>
#include <QRect>
#include <array>

class QPainter;

namespace kesp {

class TDropShadow {
 public:
  int Radius() const { return fRadius; }
  void SetRadius(int r);
  bool CosinusFull() const { return fCosinusFull; }
  void SetCosinusFull(bool v);
  int GlobalAlpha() const { return fGlobalAlpha; }
  void SetGlobalAlpha(int a);
  QColor Color() const { return fColor; }
  void SetColor(const QColor& c);

  // Alpha of a sample point at distance d from the centre of the square.
  int AlphaAt(double distance) const;

  // Draws the shadow around rect; without onlyRightBottom also along the
  // top and left edges. fillInside also covers rect itself with the
  // shadow's full strength (for a shadow offset behind a page).
  void Draw(QPainter& p, const QRect& rect, bool onlyRightBottom = false, bool fillInside = false);

 private:
  enum Tile { BottomLeft, Bottom, BottomRight, Right, TopRight, Top, TopLeft, Left };
  void Build();
  int fRadius = 20;
  bool fCosinusFull = false;
  int fGlobalAlpha = 128;
  QColor fColor = Qt::black;
  bool fBuilt = false;
  std::array<QImage, 8> fTiles;
};

}  // namespace kesp
