/*
 * Converts the engine's colours and font description into Qt objects, measures text with them, and
 * paints a laid-out TBarcodeGeometry. Measuring and drawing both build the font through
 * MakeBarcodeQFont, so widths used for layout match the drawn text.
 */
#include "render/barcode/barcode_qt.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPoint>
#include <climits>
#include <cmath>

#include "common/cp1252.h"

namespace kesp {

QColor BarcodeQColor(TBarcodeColor c) {
  // COLORREF order, red in the low byte: 0x000000FF gives pure red, 0x00FF0000 pure blue.
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QFont MakeBarcodeQFont(const TBarcodeFont& f) {
  QFont font(Cp1252ToQString(f.Name));
  // A GDI-style negative height means the same character height.
  font.setPixelSize(f.Height == INT_MIN ? INT_MAX : std::max(1, std::abs(f.Height)));
  font.setWeight(f.Bold ? QFont::Bold : QFont::Normal);
  font.setItalic(f.Italic);
  font.setUnderline(f.Underline);
  font.setStrikeOut(f.StrikeOut);
  font.setFixedPitch(f.FixedPitch);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

TQtBarcodeTextMetrics::TQtBarcodeTextMetrics(const TBarcodeFont& f) : font_(MakeBarcodeQFont(f)) {}

int TQtBarcodeTextMetrics::TextHeight() const {
  return int(std::lround(QFontMetricsF(font_).height()));
}

int TQtBarcodeTextMetrics::TextWidth(std::string_view cp1252) const {
  return int(std::lround(QFontMetricsF(font_).horizontalAdvance(Cp1252ToQString(cp1252))));
}

namespace {

void FillQuad(QPainter& p, const TBarcodeQuad& q) {
  const QPoint pts[4] = {{q.P[0].X, q.P[0].Y}, {q.P[1].X, q.P[1].Y},
                         {q.P[2].X, q.P[2].Y}, {q.P[3].X, q.P[3].Y}};
  p.drawPolygon(pts, 4);
}

void DrawTextItem(QPainter& p, const QFont& font, const TBarcodeTextItem& t, double grad) {
  const QString s = Cp1252ToQString(t.Text);
  const QFontMetricsF fm(font);
  p.save();
  p.translate(t.Anchor.X, t.Anchor.Y);
  // Negative because Qt rotates clockwise in its y-down space, so grad turns the text
  // anticlockwise on the page.
  p.rotate(-grad);
  const double x = t.Align == TBarcodeTextAlign::Centre ? -fm.horizontalAdvance(s) / 2.0 : 0.0;
  // The baseline sits one descent above the anchor, so the anchor marks the bottom of the
  // descenders; Centre starts a 300-unit-wide text at x = -150.
  p.drawText(QPointF(x, -fm.descent()), s);
  p.restore();
}

}  // namespace

void DrawBarcodeGeometry(QPainter& p, const TBarcodeGeometry& g) {
  if (!g.Ok()) return;
  p.save();
  p.setPen(Qt::NoPen);
  if (g.FillsBackground()) {
    p.setBrush(BarcodeQColor(g.BackgroundColor));
    // Filled before the bars so bars and text paint over it.
    FillQuad(p, g.Background);
  }
  p.setBrush(BarcodeQColor(g.BarColor));
  for (const auto& q : g.Bars) FillQuad(p, q);
  if (!g.Texts.empty()) {
    const QFont font = MakeBarcodeQFont(g.Font);
    p.setFont(font);
    p.setPen(BarcodeQColor(g.Font.Color));
    p.setBackgroundMode(Qt::TransparentMode);
    for (const auto& t : g.Texts) DrawTextItem(p, font, t, g.Grad);
  }
  p.restore();
}

void MapPainterToPageUnits(QPainter& p, double dpi) {
  // 254 page units per inch: at 600 dpi one unit is about 2.36 device pixels.
  p.scale(dpi / 254.0, dpi / 254.0);
}

}  // namespace kesp
