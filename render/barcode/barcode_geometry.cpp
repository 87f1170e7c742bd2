/*
 * Computes where each bar, the background and each piece of human-readable text go, in page units,
 * rotated about the centre of the box. LayoutBarcode encodes the text and takes the bar height as
 * the box height minus the text height. It splits the box width into a whole number of units per
 * module. Rotator turns every rectangle into a quad while RectGrower accumulates their bounding
 * box. Text placements follow only when text is shown, the call is not a measuring pass and the
 * bars fit.
 */
#include "render/barcode/barcode_geometry.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <numbers>

namespace kesp {

namespace {

// Stored coordinates come from print files; sums are formed in 64 bits and
// results clamped, so that absurd values give an absurd picture, not overflow.
int ClampToInt(double v) {
  // Every comparison with NaN is false, so NaN ends up as INT_MIN.
  if (!(v > double(INT_MIN))) return INT_MIN;  // also NaN
  if (v >= double(INT_MAX)) return INT_MAX;
  return int(v);
}

// Rotation of page points about the box centre by -Grad degrees.
class Rotator {
 public:
  explicit Rotator(const TBarcodeSettings& s)
      : cx_(double(std::int64_t(s.LeftPos) + s.Width / 2)),
        cy_(double(std::int64_t(s.TopPos) + s.Height / 2)) {
    double a = -s.Grad * std::numbers::pi / 180.0;
    cos_ = std::cos(a);
    sin_ = std::sin(a);
  }
  // Round to nearest, halves to the even neighbour (default rounding mode).
  TBarcodePoint operator()(std::int64_t x, std::int64_t y) const {
    double dx = double(x) - cx_;
    double dy = double(y) - cy_;
    // A plain 2-D rotation of the offset from the centre; at Grad 0, cos is 1 and sin is 0, so
    // points come back unchanged.
    return {ClampToInt(std::nearbyint(cx_ + dx * cos_ - dy * sin_)),
            ClampToInt(std::nearbyint(cy_ + dy * cos_ + dx * sin_))};
  }
  TBarcodeQuad Rect(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) const {
    return {{(*this)(x1, y1), (*this)(x2, y1), (*this)(x2, y2), (*this)(x1, y2)}};
  }

 private:
  double cx_;
  double cy_;
  double cos_ = 1.0;
  double sin_ = 0.0;
};

class RectGrower {
 public:
  void Add(const TBarcodeQuad& q) {
    for (const auto& p : q.P) {
      // The first point seeds the box, so quads at negative coordinates are not mixed with a
      // default rectangle.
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
  // The bars get the box height minus the text cell height, or all of it when ViewText is off.
  const std::int64_t barHeight = std::int64_t(s.Height) - g.TextHeight;
  g.BarHeight = barHeight > 0 ? int(barHeight) : 0;
  if (barHeight <= 0) {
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
  // EAN-13 reserves one digit width on the left for its leading digit, and UPC-A and UPC-E reserve
  // one on each side; EAN-8 reserves none.
  int marginLeft = 0;
  int marginRight = 0;
  if (s.ViewText) {
    if (type == bct_EAN13 || type == bct_UPCA || type == bct_UPCE) marginLeft = digitWidth;
    if (type == bct_UPCA || type == bct_UPCE) marginRight = digitWidth;
  }
  const std::int64_t barWidth = std::int64_t(s.Width) - marginLeft - marginRight;
  g.BarWidth = int(std::clamp<std::int64_t>(barWidth, INT_MIN, INT_MAX));
  // The module width is the whole-unit quotient, so a width of 200 over 95 modules gives 2 units
  // and uses 190, leaving the rest unused on the right.
  g.LineWidth = barWidth > 0 ? int(barWidth / pw) : 0;
  const std::int64_t lw = g.LineWidth;
  const std::int64_t barArea = pw * lw;
  // With lw 0 the bars have zero width, but layout continues, so DrawedRect still covers the
  // background.
  g.Fits = lw >= 1;

  const Rotator rot(s);
  RectGrower grow;
  const std::int64_t x = s.LeftPos;
  const std::int64_t top = s.TopPos;
  // The background spans the used bar area plus the margins, not the full Width.
  g.Background = rot.Rect(x, top, x + barArea + marginLeft + marginRight, top + s.Height);
  grow.Add(g.Background);

  std::int64_t bx = x + marginLeft;
  for (const auto& el : g.Encoding.Elements) {
    const std::int64_t w = el.Modules * lw;
    if (el.Bar) {
      // Guard bars reach the full box height, down into the text line; the other bars stop at
      // BarHeight.
      g.Bars.push_back(rot.Rect(bx, top, bx + w, top + (el.Guard ? s.Height : g.BarHeight)));
      grow.Add(g.Bars.back());
    }
    bx += w;
  }
  g.DrawedRect = grow.Rect();

  // Digits under invisible bars would be a code that no reader finds, so
  // text goes only with bars that are at least one unit per module.
  if (!s.ViewText || calcRect || !g.Fits) return g;
  const std::int64_t y = top + s.Height;
  // Outer UPC digits anchored at yHigh sit beside the bars, one text height above the other
  // groups.
  const std::int64_t yHigh = y - g.TextHeight;
  auto text = [&](std::string t, std::int64_t tx, std::int64_t ty, TBarcodeTextAlign align) {
    g.Texts.push_back({std::move(t), rot(tx, ty), align});
  };
  const std::string& d = g.Encoding.Data;
  const std::int64_t xb = x + marginLeft;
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
      // The halves are centred at a quarter and three quarters of the bar area, while the leading
      // EAN-13 digit sits in the left margin.
      text(d.substr(1, 6), xb + barArea / 4, y, A::Centre);
      text(d.substr(7, 6), xb + barArea * 3 / 4, y, A::Centre);
      break;
    case bct_UPCA:
      text(d.substr(0, 1), x, yHigh, A::Left);
      text(d.substr(1, 5), xb + barArea / 4, y, A::Centre);
      text(d.substr(6, 5), xb + barArea * 3 / 4, y, A::Centre);
      // The UPC-A check digit starts at the right end of the bars, inside the right margin.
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
