#include "render/barcode/barcode_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kesp {

namespace {

// Rotation of page points about the box centre by -Grad degrees.
class Rotator {
 public:
  Rotator(const TBarcodeSettings& s)
      : cx_(s.LeftPos + s.Width / 2), cy_(s.TopPos + s.Height / 2) {
    double a = -s.Grad * std::numbers::pi / 180.0;
    cos_ = std::cos(a);
    sin_ = std::sin(a);
  }
  // Round to nearest, halves to the even neighbour (default rounding mode).
  TBarcodePoint operator()(int x, int y) const {
    double dx = double(x) - cx_;
    double dy = double(y) - cy_;
    return {int(std::nearbyint(cx_ + dx * cos_ - dy * sin_)),
            int(std::nearbyint(cy_ + dy * cos_ + dx * sin_))};
  }
  TBarcodeQuad Rect(int x1, int y1, int x2, int y2) const {
    return {{(*this)(x1, y1), (*this)(x2, y1), (*this)(x2, y2), (*this)(x1, y2)}};
  }

 private:
  int cx_;
  int cy_;
  double cos_ = 1.0;
  double sin_ = 0.0;
};

class RectGrower {
 public:
  void Add(const TBarcodeQuad& q) {
    for (const auto& p : q.P) {
      if (!any_) {
        r_ = {p.X, p.Y, p.X, p.Y};
        any_ = true;
      }
      r_.Left = std::min(r_.Left, p.X);
      r_.Top = std::min(r_.Top, p.Y);
      r_.Right = std::max(r_.Right, p.X);
      r_.Bottom = std::max(r_.Bottom, p.Y);
    }
  }
  TBarcodeRect Rect() const { return any_ ? r_ : kBarcodeEmptyDrawedRect; }

 private:
  TBarcodeRect r_ = kBarcodeEmptyDrawedRect;
  bool any_ = false;
};

bool IsEanUpc(int t) { return t == bct_EAN13 || t == bct_EAN8 || t == bct_UPCA || t == bct_UPCE; }

}  // namespace

TBarcodeGeometry LayoutBarcode(const TBarcodeSettings& s, const TBarcodeTextMetrics& metrics,
                               bool calcRect) {
  TBarcodeGeometry g;
  g.Grad = s.Grad;
  g.BarColor = s.BarColor;
  g.BackgroundColor = s.Background;
  g.Font = s.Font;
  if (s.Text.empty()) {
    g.Error = bce_EmptyText;
    return g;
  }
  g.TextHeight = s.ViewText ? metrics.TextHeight() : 0;
  g.BarHeight = s.Height - g.TextHeight;
  if (g.BarHeight <= 0) {
    g.Error = bce_NoRoomForBars;
    return g;
  }
  g.Encoding = EncodeBarcode(s.BarcodeType, s.Text, s.Checksum);
  g.Error = g.Encoding.Error;
  if (!g.Ok()) return g;
  const int type = s.BarcodeType;
  const int pw = g.Encoding.PatternWidth;
  g.PatternWidth = pw;

  // EAN-13, UPC-A and UPC-E print digits beside the bars when the text is shown.
  const int digitWidth = s.ViewText && IsEanUpc(type) ? metrics.TextWidth("0") : 0;
  int marginLeft = 0;
  int marginRight = 0;
  if (s.ViewText) {
    if (type == bct_EAN13 || type == bct_UPCA || type == bct_UPCE) marginLeft = digitWidth;
    if (type == bct_UPCA || type == bct_UPCE) marginRight = digitWidth;
  }
  g.BarWidth = s.Width - marginLeft - marginRight;
  g.LineWidth = g.BarWidth > 0 ? g.BarWidth / pw : 0;
  const int lw = g.LineWidth;
  const int barArea = pw * lw;
  g.Fits = lw >= 1;

  const Rotator rot(s);
  RectGrower grow;
  const int x = s.LeftPos;
  const int top = s.TopPos;
  g.Background = rot.Rect(x, top, x + barArea + marginLeft + marginRight, top + s.Height);
  grow.Add(g.Background);

  int bx = x + marginLeft;
  for (const auto& el : g.Encoding.Elements) {
    const int w = el.Modules * lw;
    if (el.Bar) {
      g.Bars.push_back(rot.Rect(bx, top, bx + w, top + (el.Guard ? s.Height : g.BarHeight)));
      grow.Add(g.Bars.back());
    }
    bx += w;
  }
  g.DrawedRect = grow.Rect();

  // Digits under invisible bars would be a code that no reader finds, so
  // text goes only with bars that are at least one unit per module.
  if (!s.ViewText || calcRect || !g.Fits) return g;
  const int y = top + s.Height;
  const int yHigh = y - g.TextHeight;
  auto text = [&](std::string t, int tx, int ty, TBarcodeTextAlign align) {
    g.Texts.push_back({std::move(t), rot(tx, ty), align});
  };
  const std::string& d = g.Encoding.Data;
  const int xb = x + marginLeft;
  using A = TBarcodeTextAlign;
  switch (type) {
    case bct_Code39:
    case bct_ExtendedCode39:
    case bct_Code128A:
    case bct_Code128B:
    case bct_Code128C:
      text(g.Encoding.HumanText(s.ViewChecksum), x, y, A::Left);
      break;
    case bct_Code93:
    case bct_Industrial2of5:
    case bct_Interleaved2of5:
      text(g.Encoding.HumanText(s.ViewChecksum), x + barArea / 2, y, A::Centre);
      break;
    case bct_EAN13:
      text(d.substr(0, 1), x, y, A::Left);
      text(d.substr(1, 6), xb + barArea / 4, y, A::Centre);
      text(d.substr(7, 6), xb + barArea * 3 / 4, y, A::Centre);
      break;
    case bct_UPCA:
      text(d.substr(0, 1), x, yHigh, A::Left);
      text(d.substr(1, 5), xb + barArea / 4, y, A::Centre);
      text(d.substr(6, 5), xb + barArea * 3 / 4, y, A::Centre);
      text(d.substr(11, 1), xb + barArea, yHigh, A::Left);
      break;
    case bct_EAN8:
      text(d.substr(0, 4), xb + barArea / 4, y, A::Centre);
      text(d.substr(4, 4), xb + barArea * 3 / 4, y, A::Centre);
      break;
    case bct_UPCE:
      text(d.substr(0, 1), x, yHigh, A::Left);
      text(d.substr(1, 6), xb + barArea / 2, y, A::Centre);
      text(d.substr(7, 1), xb + barArea, yHigh, A::Left);
      break;
  }
  return g;
}

}  // namespace kesp
