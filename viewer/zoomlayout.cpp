/*
 * Turns a zoom value into page pixels and a page grid, and computes the zoom that keyboard and
 * wheel steps lead to. Zoom values of 0 or more are percentages; the negative values -1 to -5
 * select fit modes. PageWidthForZoom supplies the pixel width b. LayoutPages reduces b by one
 * pixel to size and place every page and derives the real zoom from b. The step functions take
 * that real zoom back in.
 */
#include "viewer/zoomlayout.h"

#include <algorithm>
#include <cmath>

namespace kesp {

// With the default floating-point rounding mode, nearbyint sends halves to the even neighbour, so
// 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

int ClampViewZoom(int value, int maxZoom) {
  if (value > maxZoom) value = maxZoom;
  if (value >= 0 && value <= 9) value = 10;
  return value;
}

std::optional<int> ParseTypedZoom(const QString& text) {
  QString digits;
  for (QChar c : text)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
  // Text with no digit at all, such as "%", gives no zoom instead of 5.
  if (digits.isEmpty()) return std::nullopt;
  // A long run of digits is simply a very large number.
  if (digits.size() > 6) return 500;
  // Any seven or more digits are already at least 1000000, far above the clamp, so only runs of up
  // to six digits reach toInt.
  return std::clamp(digits.toInt(), 5, 500);
}

const std::vector<QString>& ZoomEntries() {
  static const std::vector<QString> entries = {
      QStringLiteral("SeitenBreite"), QStringLiteral("GanzeSeite"), QStringLiteral("Doppelseiten"),
      QStringLiteral("Dreifach"),     QStringLiteral("Vierfach"),   QStringLiteral("25 %"),
      QStringLiteral("50 %"),         QStringLiteral("75 %"),       QStringLiteral("100 %"),
      QStringLiteral("150 %"),        QStringLiteral("175 %"),      QStringLiteral("200 %"),
      QStringLiteral("300 %")};
  return entries;
}

int ZoomOfEntry(int index) {
  // Same order as ZoomEntries, so entries 0 to 4 give the fit modes -1 to -5.
  static const int zooms[] = {-1, -2, -3, -4, -5, 25, 50, 75, 100, 150, 175, 200, 300};
  if (index < 0 || index >= static_cast<int>(std::size(zooms))) return 0;
  return zooms[index];
}

int EntryOfZoom(int zoom) { return zoom < 0 && zoom >= -5 ? -zoom - 1 : -1; }

int PageWidthForZoom(int zoom, const TScrollBoxMetrics& m, int pageWidth, int pageHeight) {
  const int W = m.width, H = m.height, S = m.scrollBar, R = m.margin;
  if (zoom >= 0) return zoom * 5;
  switch (zoom) {
    case kZoomPageWidth:
      return W - S - 2 * R - 8;
    case kZoomWholePage:
      if (pageHeight <= 0) return 0;
      // Fits the height: H=1000, S=20, R=10 leaves 956 pixels, and an A4 page of 2100×2970 gives
      // 956/2970×2100 ≈ 676.
      return RoundEven(double(H - S - 2 * R - 4) / pageHeight * pageWidth);
    default: {
      const int across = -zoom - 1;  // 2, 3 or 4 pages
      if (across <= 0) return 0;
      // With W=800, S=20, R=10 and two pages (zoom -3): (12×-3 + 780) div 2 = 372.
      return ((R + 2) * zoom + W - S) / across;
    }
  }
}

double RealZoomForWidth(int b) { return b / 5.0; }

TGridLayout LayoutPages(int zoom, const TScrollBoxMetrics& m, const std::vector<TPageSize>& pages) {
  TGridLayout g;
  if (pages.empty()) return g;
  const int R = m.margin;
  std::vector<int> widths(pages.size()), heights(pages.size());
  int widest = 1;
  for (size_t k = 0; k < pages.size(); ++k) {
    const TPageSize& p = pages[k];
    const int pw = std::max(1, p.width), ph = std::max(1, p.height);
    int b = PageWidthForZoom(zoom, m, pw, ph);
    // The real zoom comes from the first page's width before the one-pixel reduction, so zoom 100
    // gives b=500 and exactly 100.
    if (k == 0) g.realZoom = RealZoomForWidth(b);
    b = std::max(1, b - 1);
    widths[k] = b;
    heights[k] = std::max(1, RoundEven(double(b) / pw * ph));
    widest = std::max(widest, b);
  }
  // Every column uses the widest page's width. For example, 770 div (10+249) gives 2 columns at 50
  // %.
  g.columns = std::max(1, (m.width - m.scrollBar - R) / (R + widest));
  g.panels.resize(pages.size());
  int top = R, rowHeight = 0, right = 0, bottom = 0;
  for (size_t k = 0; k < pages.size(); ++k) {
    const int col = static_cast<int>(k % static_cast<size_t>(g.columns));
    if (col == 0 && k > 0) {
      top += rowHeight + R;
      rowHeight = 0;
    }
    const QRect r(col * (R + widest) + R, top, widths[k], heights[k]);
    g.panels[k] = r;
    rowHeight = std::max(rowHeight, heights[k]);
    right = std::max(right, r.x() + r.width());
    bottom = std::max(bottom, r.y() + r.height());
  }
  g.content = QSize(right + 8, bottom + 8);
  return g;
}

int ZoomStepIn(double realZoom) { return RoundEven(std::max(0.1, realZoom * 1.2)); }

int ZoomStepOut(double realZoom) { return RoundEven(std::max(0.1, realZoom / 1.2)); }

int WheelZoom(double realZoom, int steps, bool shift, bool alt, int maxZoom) {
  if (steps == 0) return RoundEven(realZoom);
  const int dir = steps > 0 ? 1 : -1;
  if (alt) return std::clamp(RoundEven(realZoom) + dir, 10, std::max(10, maxZoom));
  const double k = shift ? 2 : 1;
  const double s = realZoom > 100 ? 2 : 1;
  const double exact = realZoom * (1 + dir * k * 0.16 * s);
  int z = RoundEven(exact);
  // This bump applies only to upward steps. For example, a real zoom of 3 gives 3.48, which rounds
  // back to 3, so the result becomes 4 before the clamp.
  if (z == RoundEven(realZoom) && exact > realZoom) ++z;
  return std::clamp(z, 10, std::max(10, maxZoom));
}

}  // namespace kesp
