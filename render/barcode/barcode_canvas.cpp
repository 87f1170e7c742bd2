/*
 * Converts between the engine's font description and canvas fonts, measures the human-readable
 * text through a canvas, and draws a laid-out barcode as filled polygons and text. The metrics
 * object holds a reference to its canvas, so the canvas must outlive it.
 */
#include "render/barcode/barcode_canvas.h"

#include <QPolygon>
#include <climits>
#include <cmath>

#include "common/cp1252.h"

namespace kesp {

TKFont BarcodeCanvasFont(const TBarcodeFont& f) {
  TKFont font;
  font.name = Cp1252ToQString(f.Name);
  // A negative height asks for the character height; INT_MIN has no positive counterpart for
  // std::abs, so it maps to -INT_MAX.
  font.height = f.Height == INT_MIN ? -INT_MAX : -std::abs(f.Height);
  font.setBold(f.Bold);
  font.italic = f.Italic;
  font.underline = f.Underline;
  font.strikeOut = f.StrikeOut;
  font.color = f.Color;
  return font;
}

TBarcodeFont BarcodeFontFromCanvas(const TKFont& f) {
  TBarcodeFont b;
  b.Name = QStringToCp1252(f.name);
  // INT_MIN maps to INT_MAX because std::abs of it would overflow.
  b.Height = f.height == INT_MIN ? INT_MAX : std::abs(f.height);
  b.Bold = f.bold();
  b.Italic = f.italic;
  b.Underline = f.underline;
  b.StrikeOut = f.strikeOut;
  b.Color = f.color;
  return b;
}

TCanvasBarcodeTextMetrics::TCanvasBarcodeTextMetrics(TKCanvas& canvas, const TBarcodeFont& f)
    : fCanvas(canvas), fFont(BarcodeCanvasFont(f)) {}

QSize TCanvasBarcodeTextMetrics::Extent(const QString& text) const {
  // The canvas font and text colour are put back afterwards, so measuring leaves the caller's
  // canvas as it was.
  const TKFont saved = fCanvas.Font();
  const TColor savedText = fCanvas.TextColor();
  fCanvas.SetFont(fFont);
  const QSize r = fCanvas.GetTextExtent(text);
  fCanvas.SetFont(saved);
  fCanvas.SetTextColor(savedText);
  return r;
}

int TCanvasBarcodeTextMetrics::TextHeight() const {
  // The height of the digit 0 in the text font stands for the text height.
  return Extent(QStringLiteral("0")).height();
}

int TCanvasBarcodeTextMetrics::TextWidth(std::string_view cp1252) const {
  return Extent(Cp1252ToQString(cp1252)).width();
}

namespace {

void FillQuad(TKCanvas& c, const TBarcodeQuad& q) {
  QPolygon p;
  for (const auto& pt : q.P) p << QPoint(pt.X, pt.Y);
  c.Polygon(p);
}

TKBrush Solid(TColor color) {
  TKBrush b;
  b.color = color;
  b.style = TKBrushStyle::bsSolid;
  return b;
}

}  // namespace

void DrawBarcodeGeometry(TKCanvas& c, const TBarcodeGeometry& g) {
  if (!g.Ok()) return;
  c.SaveDC();
  TKPen clear;
  clear.width = 0;
  clear.style = TKPenStyle::psClear;
  c.SetPen(clear);
  // The background is filled only when the geometry asks for it.
  if (g.FillsBackground()) {
    c.SetBrush(Solid(g.BackgroundColor));
    FillQuad(c, g.Background);
  }
  c.SetBrush(Solid(g.BarColor));
  for (const auto& q : g.Bars) FillQuad(c, q);
  if (!g.Texts.empty()) {
    TKFont font = BarcodeCanvasFont(g.Font);
    // Escapement in tenths of a degree; angles beyond the int range draw
    // unrotated rather than overflowing.
    const double esc = std::fmod(g.Grad, 360.0) * 10.0;
    // For example, Grad 450 gives fmod 90 and an escapement of 900; an infinite or NaN angle makes
    // fmod NaN and gives 0.
    font.escapement = std::isfinite(esc) ? int(std::lround(esc)) : 0;
    font.orientation = font.escapement;
    c.SetFont(font);
    c.SetBkMode(gdi::TRANSPARENT);
    for (const auto& t : g.Texts) {
      // The text is aligned to its bottom, and either centred on the anchor or starting at it.
      c.SetTextAlign(gdi::TA_BOTTOM |
                     (t.Align == TBarcodeTextAlign::Centre ? gdi::TA_CENTER : gdi::TA_LEFT));
      c.TextOut(t.Anchor.X, t.Anchor.Y, Cp1252ToQString(t.Text));
    }
  }
  // This undoes the pen, brush, font, background mode and alignment set above, so they do not
  // carry over to later drawing.
  c.RestoreDC(-1);
}

}  // namespace kesp
