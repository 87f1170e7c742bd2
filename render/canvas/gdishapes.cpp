// Pens, brushes, lines and shapes of TKGdiCanvas.
#include <cmath>

#include "render/canvas/gdicanvas.h"

namespace kesp {

namespace {

// Rounds halves towards positive infinity, so 1.5 gives 2 and -1.5 gives -1, where std::round
// would give -2.
int RoundHalfUp(double v) { return int(std::floor(v + 0.5)); }

// Hatch rows, most significant bit left; set bits are drawn in the brush colour.
constexpr std::uint8_t kHatches[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},  // bsHorizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // bsVertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // bsFDiagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // bsBDiagonal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0xFF},  // bsCross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // bsDiagCross
};

// Dash patterns of the cosmetic pen styles at 96 dpi (on, off, ...).
const QVector<qreal>& DashPattern(TKPenStyle style) {
  // Function-local statics, so the returned references stay valid for the whole run; styles
  // without a dash pattern, solid included, get the empty vector.
  static const QVector<qreal> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6},
      dashDotDot{9, 3, 3, 3, 3, 3}, none;
  switch (style) {
    case TKPenStyle::psDash: return dash;
    case TKPenStyle::psDot: return dot;
    case TKPenStyle::psDashDot: return dashDot;
    case TKPenStyle::psDashDotDot: return dashDotDot;
    default: return none;
  }
}

// A ROP2 given as its truth table f(P, D): bit 3 = f(1,1), 2 = f(1,0), 1 = f(0,1), 0 = f(0,0).
TKPenMode ModeFromTable(int f) {
  // Indexed by the truth table value f: for example f = 12 (pen 1 gives 1, pen 0 gives 0) is
  // pmCopy, and f = 5 (the inverse of the destination) is pmNot.
  static constexpr TKPenMode kByRop2[16] = {
      TKPenMode::pmBlack,      TKPenMode::pmNotMerge,   TKPenMode::pmMaskNotPen,
      TKPenMode::pmNotCopy,    TKPenMode::pmMaskPenNot, TKPenMode::pmNot,
      TKPenMode::pmXor,        TKPenMode::pmNotMask,    TKPenMode::pmMask,
      TKPenMode::pmNotXor,     TKPenMode::pmNop,        TKPenMode::pmMergeNotPen,
      TKPenMode::pmCopy,       TKPenMode::pmMergePenNot, TKPenMode::pmMerge,
      TKPenMode::pmWhite};
  // The mask keeps any int inside the table.
  return kByRop2[f & 15];
}

}  // namespace

// The binary operation of a ternary ROP that does not use the source
// (usesPattern) or does not use the pattern (!usesPattern); false otherwise.
bool RopAsPenMode(std::uint32_t rop, bool pattern, TKPenMode* mode) {
  // Bits 16 to 23 of the ROP hold its eight-entry truth table; entry i is the result for pattern =
  // bit 2 of i, source = bit 1 and destination = bit 0.
  const int c = int((rop >> 16) & 0xFF);
  auto bit = [c](int i) { return (c >> i) & 1; };
  if (pattern) {
    // Entries with source 1 (bits 2, 3, 6, 7) must equal those with source 0 (bits 0, 1, 4, 5);
    // for example c = 0xF0 passes, and its bits 5, 4, 1, 0 = 1, 1, 0, 0 give f = 12, pmCopy.
    if (((c >> 2) & 0x33) != (c & 0x33)) return false;  // depends on the source
    *mode = ModeFromTable(bit(5) << 3 | bit(4) << 2 | bit(1) << 1 | bit(0));
  } else {
    // Here the pattern-1 half (bits 4 to 7) must equal the pattern-0 half, and the source takes
    // the pen's place in the truth table.
    if (((c >> 4) & 0x0F) != (c & 0x0F)) return false;  // depends on the pattern
    *mode = ModeFromTable(bit(3) << 3 | bit(2) << 2 | bit(1) << 1 | bit(0));
  }
  // A false result leaves *mode untouched.
  return true;
}

// Modes whose result is a fixed colour or the pen colour itself are emulated by changing *color
// and drawing normally, so they work on any paint engine; only the others need raster operations.
QPainter::CompositionMode TKGdiCanvas::CompositionFor(TKPenMode mode, QColor* color) const {
  using CM = QPainter::CompositionMode;
  auto setColor = [color](const QColor& c) {
    if (color) *color = c;
  };
  switch (mode) {
    case TKPenMode::pmBlack: setColor(Qt::black); return CM::CompositionMode_SourceOver;
    case TKPenMode::pmWhite: setColor(Qt::white); return CM::CompositionMode_SourceOver;
    case TKPenMode::pmNotCopy:
      // Inverts the caller's colour in place, so color must already hold the pen or brush colour;
      // with a null pointer pmNotCopy draws as plain copy.
      if (color) *color = QColor(255 - color->red(), 255 - color->green(), 255 - color->blue());
      return CM::CompositionMode_SourceOver;
    case TKPenMode::pmCopy:
    case TKPenMode::pmNop: return CM::CompositionMode_SourceOver;
    default: break;
  }
  // Without raster operations every mode that combines with the destination falls back to plain
  // source-over drawing.
  if (!HasRasterOps()) return CM::CompositionMode_SourceOver;
  switch (mode) {
    case TKPenMode::pmNot: return CM::RasterOp_NotDestination;
    case TKPenMode::pmMergePenNot: return CM::RasterOp_SourceOrNotDestination;
    case TKPenMode::pmMaskPenNot: return CM::RasterOp_SourceAndNotDestination;
    case TKPenMode::pmMergeNotPen: return CM::RasterOp_NotSourceOrDestination;
    case TKPenMode::pmMaskNotPen: return CM::RasterOp_NotSourceAndDestination;
    case TKPenMode::pmMerge: return CM::RasterOp_SourceOrDestination;
    case TKPenMode::pmNotMerge: return CM::RasterOp_NotSourceAndNotDestination;
    case TKPenMode::pmMask: return CM::RasterOp_SourceAndDestination;
    case TKPenMode::pmNotMask: return CM::RasterOp_NotSourceOrNotDestination;
    case TKPenMode::pmXor: return CM::RasterOp_SourceXorDestination;
    case TKPenMode::pmNotXor: return CM::RasterOp_NotSourceXorDestination;
    default: return CM::CompositionMode_SourceOver;
  }
}

// Converts the logical pen in fState into device terms: a width in whole pixels, cosmetic or not,
// a colour adjusted for the ROP2, a composition mode and a dash pattern.
TKGdiCanvas::PenDraw TKGdiCanvas::ResolvePen() const {
  PenDraw p;
  const TKPen& pen = fState.pen;
  // The early return skips every field set below, leaving the PenDraw as constructed.
  if (pen.style == TKPenStyle::psClear || pen.mode == TKPenMode::pmNop) return p;
  p.none = false;
  // Width 0 means one device pixel whatever the mapping; otherwise the width follows the x scale,
  // so width 3 at ScaleX 0.5 gives 1.5, rounded to 2.
  const double w = pen.width == 0 ? 1.0 : std::abs(pen.width * ScaleX());
  p.width = std::max(1, RoundHalfUp(w));
  // A pen that rounds to one pixel or less, such as width 3 at ScaleX 0.25 (0.75, rounded to 1),
  // is drawn as a hairline and is the only kind that gets dashes.
  p.cosmetic = pen.width == 0 || p.width <= 1;
  if (p.cosmetic) p.width = 1;
  p.color = QtColor(pen.color);
  p.mode = CompositionFor(pen.mode, &p.color);
  if (p.cosmetic) {
    const QVector<qreal>& base = DashPattern(pen.style);
    // Dashes grow with the device resolution but never shrink below their 96 dpi lengths: at 192
    // dpi k is 2 and the pattern 18, 6 becomes 36, 12, while at 72 dpi k stays 1.
    const double k = std::max(1.0, fGeometry.dpiX / 96.0);
    for (qreal v : base) p.dashes.append(std::max(1, RoundHalfUp(v * k)));
  }
  return p;
}

// Builds an ARGB tile for a hatch or pattern brush and keeps the last one in fTile, so repeated
// fills with unchanged brush and colour state reuse it.
QImage TKGdiCanvas::BrushTile(bool whiteTransparent) const {
  const TKBrush& b = fState.brush;
  const bool opaque = fState.bkMode == gdi::OPAQUE;
  // Mixes every input the tile depends on; with a transparent background a fixed value replaces
  // bkColor, so changing the unused background colour does not force a rebuild.
  const quint64 key = (quint64(b.style) << 56) ^ (quint64(b.color) << 28) ^
                      (quint64(opaque ? fState.bkColor : 0x1000000) << 3) ^
                      (quint64(fState.textColor) * 0x9E3779B97F4A7C15ull) ^
                      (b.pattern.isNull() ? 0 : quint64(b.pattern.cacheKey()) * 31) ^
                      (whiteTransparent ? 1 : 0);
  // Only one tile is kept; a different key replaces it below.
  if (key == fTileKey && !fTile.isNull()) return fTile;
  QImage tile;
  if (b.style == TKBrushStyle::bsPattern) {
    const QImage& pat = b.pattern;
    // Monochrome patterns take their colours from the DC, index 0 in the text colour and any other
    // index in the background colour, in either background mode; other formats keep their own
    // pixels.
    const bool mono = pat.format() == QImage::Format_Mono || pat.format() == QImage::Format_MonoLSB;
    tile = QImage(pat.size(), QImage::Format_ARGB32);
    const QRgb fg = QtColor(fState.textColor).rgb(), bg = QtColor(fState.bkColor).rgb();
    const QImage src = mono ? pat : pat.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pat.height(); ++y) {
      QRgb* out = reinterpret_cast<QRgb*>(tile.scanLine(y));
      for (int x = 0; x < pat.width(); ++x) {
        QRgb c = mono ? (src.pixelIndex(x, y) ? bg : fg) : src.pixel(x, y);
        // With whiteTransparent, pure white pixels become fully transparent whatever their alpha.
        if (whiteTransparent && (c & 0xFFFFFF) == 0xFFFFFF) c = 0;
        out[x] = c;
      }
    }
  } else {
    // Indexes kHatches by the style's distance from bsHorizontal, so the hatch styles must stay in
    // the enum in the table's order.
    const int h = int(b.style) - int(TKBrushStyle::bsHorizontal);
    tile = QImage(8, 8, QImage::Format_ARGB32);
    const QRgb fg = QtColor(b.color).rgb();
    // Clear hatch bits show the background colour only in OPAQUE mode; otherwise they are
    // transparent.
    const QRgb bg = opaque ? QtColor(fState.bkColor).rgb() : 0;
    for (int y = 0; y < 8; ++y) {
      QRgb* out = reinterpret_cast<QRgb*>(tile.scanLine(y));
      for (int x = 0; x < 8; ++x) {
        // Bit 7 of a row byte is column 0, so each row is read left to right.
        QRgb c = (kHatches[h][y] >> (7 - x)) & 1 ? fg : bg;
        if (whiteTransparent && (c & 0xFFFFFF) == 0xFFFFFF) c = 0;
        out[x] = c;
      }
    }
  }
  fTile = tile;
  fTileKey = key;
  return tile;
}

// Yields false when nothing is to be filled: a pmNop ROP2, a clear brush or a pattern brush
// without an image; the ROP2 is taken from the pen's mode.
bool TKGdiCanvas::ResolveBrush(QBrush* brush, QPainter::CompositionMode* mode,
                               bool whiteTransparent) const {
  const TKBrush& b = fState.brush;
  if (fState.pen.mode == TKPenMode::pmNop) return false;
  switch (b.style) {
    case TKBrushStyle::bsClear: return false;
    case TKBrushStyle::bsSolid: {
      // A solid brush is just its colour, passed through CompositionFor so pmBlack, pmWhite and
      // pmNotCopy change it.
      QColor c = QtColor(b.color);
      *mode = CompositionFor(fState.pen.mode, &c);
      *brush = QBrush(c);
      return true;
    }
    case TKBrushStyle::bsPattern:
      if (b.pattern.isNull()) return false;
      [[fallthrough]];
    default: {
      QColor dummy;
      *mode = CompositionFor(fState.pen.mode, &dummy);
      // These modes ignore the brush's pixels, so a plain colour brush replaces the tile.
      if (fState.pen.mode == TKPenMode::pmBlack || fState.pen.mode == TKPenMode::pmWhite) {
        *brush = QBrush(dummy);
        return true;
      }
      QImage tile = BrushTile(whiteTransparent);
      // The tiled counterpart of the colour inversion CompositionFor applies to solid colours.
      if (fState.pen.mode == TKPenMode::pmNotCopy) tile.invertPixels();
      *brush = QBrush(tile);
      return true;
    }
  }
}

// Fills with the current brush and ROP2 and no outline; the composition mode stays set on the
// painter afterwards.
void TKGdiCanvas::FillShape(const QPainterPath& shape) {
  QBrush brush;
  QPainter::CompositionMode mode;
  // ResolveBrush runs first, so nothing is prepared when there is nothing to fill.
  if (!ResolveBrush(&brush, &mode) || !Prepare()) return;
  fPainter->setCompositionMode(mode);
  fPainter->fillPath(shape, brush);
}

// Strokes a device-space path with an already resolved pen and always ends with the world
// transform back at fBase.
void TKGdiCanvas::StrokeShape(const QPainterPath& shape, const PenDraw& pen) {
  if (pen.none || !Prepare()) return;
  fPainter->setBrush(Qt::NoBrush);
  fPainter->setCompositionMode(pen.mode);
  if (pen.cosmetic) {
    // Width 0 makes a Qt cosmetic pen, one device pixel wide under any transform.
    QPen qp(pen.color, 0);
    qp.setCapStyle(Qt::FlatCap);
    qp.setJoinStyle(Qt::MiterJoin);
    if (!pen.dashes.isEmpty()) {
      // In OPAQUE mode the whole line is first drawn in the background colour, so the dashes drawn
      // over it leave gaps in bkColor rather than holes.
      if (fState.bkMode == gdi::OPAQUE) {
        QPen gap(qp);
        gap.setColor(QtColor(fState.bkColor));
        fPainter->setPen(gap);
        fPainter->drawPath(shape);
      }
      qp.setDashPattern(pen.dashes);
    }
    fPainter->setPen(qp);
  } else {
    // Wide outlines are centred on the pixels the coordinates name.
    fPainter->setWorldTransform(QTransform::fromTranslate(0.5, 0.5) * fBase);
    fPainter->setPen(QPen(pen.color, pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }
  fPainter->drawPath(shape);
  fPainter->setWorldTransform(fBase);
}

// Gives the rectangle the outline runs through: the device box shrunk by one pixel at right and
// bottom, so Rectangle(0, 0, 10, 10) at identity mapping runs from (0, 0) to (9, 9) and covers
// pixels 0 to 9.
QRectF TKGdiCanvas::FigureRect(int left, int top, int right, int bottom,
                               const PenDraw& pen) const {
  const QRect d = DeviceRect(left, top, right, bottom);
  QRectF r(d.left(), d.top(), d.width() - 1, d.height() - 1);
  // An inside-frame pen moves the outline in by half its extra width: width 5 insets by 2, giving
  // (2, 2) to (7, 7), and the 5-pixel stroke around it still covers only pixels 0 to 9.
  if (!pen.none && !pen.cosmetic && fState.pen.style == TKPenStyle::psInsideFrame) {
    const double inset = (pen.width - 1) / 2.0;
    r.adjust(inset, inset, -inset, -inset);
    // Clamped so a pen wider than the box still draws a degenerate figure instead of failing the
    // callers' negative-size checks.
    if (r.width() < 0) r.setWidth(0);
    if (r.height() < 0) r.setHeight(0);
  }
  return r;
}

// Fills the figure with the brush, then draws its outline with the pen.
void TKGdiCanvas::DrawFigure(const QPainterPath& fill, const QPainterPath& outline, bool fillIt) {
  // The fill comes first so the outline is drawn over it.
  if (fillIt) FillShape(fill);
  StrokeShape(outline, ResolvePen());
}

// --- lines --------------------------------------------------------------------

void TKGdiCanvas::MoveTo(int x, int y) {
  // The pen position stays in logical coordinates; only the path gets device coordinates.
  fState.penPos = QPoint(x, y);
  if (fInPath) {
    // Inside a path bracket a move starts a new subpath and marks a figure open for the lines that
    // follow.
    fPath.moveTo(LPtoDP(fState.penPos));
    fFigureOpen = true;
  }
}

void TKGdiCanvas::LineTo(int x, int y) {
  // Both ends are converted now, before penPos changes below.
  const QPoint from = LPtoDP(fState.penPos), to = ToDevice(x, y);
  if (fInPath) {
    PathMoveToCurrent();
    fPath.lineTo(to);
  } else {
    const PenDraw pen = ResolvePen();
    // A zero-length line draws nothing.
    if (!pen.none && from != to) {
      QPainterPath p;
      p.moveTo(from);
      p.lineTo(to);
      StrokeShape(p, pen);
    }
  }
  // The position advances even when nothing was drawn.
  fState.penPos = QPoint(x, y);
}

void TKGdiCanvas::Polyline(const QPolygon& points) {
  // Fewer than two points draw nothing; unlike LineTo, the pen position is neither used nor moved.
  if (points.size() < 2) return;
  QPainterPath p;
  p.moveTo(LPtoDP(points[0]));
  for (int i = 1; i < points.size(); ++i) p.lineTo(LPtoDP(points[i]));
  if (fInPath) {
    fPath.addPath(p);
    // The polyline forms its own subpath, so no figure stays open for a following LineTo to
    // continue.
    fFigureOpen = false;
    return;
  }
  StrokeShape(p, ResolvePen());
}

void TKGdiCanvas::Polygon(const QPolygon& points) {
  if (points.size() < 2) return;
  QPolygonF dev;
  dev.reserve(points.size() + 1);
  for (const QPoint& pt : points) dev.append(LPtoDP(pt));
  QPainterPath p;
  // WINDING fills self-overlapping parts that the other mode leaves empty.
  p.setFillRule(fState.polyFill == gdi::WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  p.addPolygon(dev);
  // Closing adds the edge back to the first point to both fill and outline.
  p.closeSubpath();
  if (fInPath) {
    fPath.addPath(p);
    fFigureOpen = false;
    return;
  }
  DrawFigure(p, p);
}

// --- shapes with a bounding box -------------------------------------------------

void TKGdiCanvas::Rectangle(int left, int top, int right, int bottom) {
  // Inside a path the full device box is recorded, without FigureRect's shrinking or the
  // inside-frame inset.
  if (fInPath) {
    fPath.addRect(QRectF(DeviceRect(left, top, right, bottom)));
    fFigureOpen = false;
    return;
  }
  const PenDraw pen = ResolvePen();
  const QRectF r = FigureRect(left, top, right, bottom, pen);
  // A device box without width or height leaves a negative size here and draws nothing.
  if (r.width() < 0 || r.height() < 0) return;
  QPainterPath p;
  p.addRect(r);
  DrawFigure(p, p);
}

void TKGdiCanvas::Ellipse(int left, int top, int right, int bottom) {
  if (fInPath) {
    fPath.addEllipse(QRectF(DeviceRect(left, top, right, bottom)));
    fFigureOpen = false;
    return;
  }
  const PenDraw pen = ResolvePen();
  const QRectF r = FigureRect(left, top, right, bottom, pen);
  if (r.width() < 0 || r.height() < 0) return;
  QPainterPath p;
  p.addEllipse(r);
  // A one-pixel outline runs through the centres of the edge pixels; the
  // filling inside it follows it.
  if (!pen.none && pen.cosmetic) p.translate(0.5, 0.5);
  DrawFigure(p, p);
}

void TKGdiCanvas::RoundRect(int left, int top, int right, int bottom, int cornerWidth,
                            int cornerHeight) {
  // Corner width and height are logical diameters, so they are scaled and halved into device
  // radii.
  const double rx = std::abs(cornerWidth * ScaleX()) / 2, ry = std::abs(cornerHeight * ScaleY()) / 2;
  if (fInPath) {
    fPath.addRoundedRect(QRectF(DeviceRect(left, top, right, bottom)), rx, ry);
    fFigureOpen = false;
    return;
  }
  const PenDraw pen = ResolvePen();
  const QRectF r = FigureRect(left, top, right, bottom, pen);
  if (r.width() < 0 || r.height() < 0) return;
  QPainterPath p;
  // Radii are clamped to half the rectangle so the corners never overlap.
  p.addRoundedRect(r, std::min(rx, r.width() / 2), std::min(ry, r.height() / 2));
  // As in Ellipse, a hairline outline and its fill move to pixel centres together.
  if (!pen.none && pen.cosmetic) p.translate(0.5, 0.5);
  DrawFigure(p, p);
}

void TKGdiCanvas::FillRect(const TKRect& rect) {
  const QRect d = DeviceRect(rect.left, rect.top, rect.right, rect.bottom);
  // An empty device rectangle fills nothing.
  if (d.isEmpty()) return;
  QBrush brush;
  QPainter::CompositionMode mode;
  if (fState.brush.style == TKBrushStyle::bsClear) return;
  const TKPen savedPen = fState.pen;
  // Any ROP2 in the pen is set aside while the brush is resolved and then restored, so the mix
  // mode never changes the brush colour here.
  fState.pen.mode = TKPenMode::pmCopy;  // FillRect always copies the brush
  const bool ok = ResolveBrush(&brush, &mode);
  fState.pen = savedPen;
  if (!ok || !Prepare()) return;
  // No outline is drawn.
  fPainter->fillRect(d, brush);
}

// Runs a pattern ROP through the pen-mode code; it returns false only when the ROP uses a source,
// and true even when nothing is drawn.
bool TKGdiCanvas::PatBlt(int x, int y, int width, int height, std::uint32_t rop) {
  TKPenMode mode;
  if (!RopAsPenMode(rop, true, &mode)) return false;
  const QRect d = DeviceRect(x, y, x + width, y + height);
  // A do-nothing ROP, an empty rectangle or a failed Prepare still count as handled.
  if (d.isEmpty() || mode == TKPenMode::pmNop || !Prepare()) return true;
  const bool raster = HasRasterOps();
  const bool usesPattern = mode != TKPenMode::pmBlack && mode != TKPenMode::pmWhite &&
                           mode != TKPenMode::pmNot;
  QBrush brush;
  QPainter::CompositionMode cm = QPainter::CompositionMode_SourceOver;
  if (usesPattern) {
    const TKPen savedPen = fState.pen;
    // Without raster operations the pattern is copied; for pmMask its white pixels become
    // transparent instead, since ANDing with white leaves the destination as it is.
    fState.pen.mode = raster ? mode : TKPenMode::pmCopy;
    const bool transparentWhite = !raster && mode == TKPenMode::pmMask;
    const bool ok = ResolveBrush(&brush, &cm, transparentWhite);
    fState.pen = savedPen;
    if (!ok) return true;
  } else if (mode == TKPenMode::pmNot) {
    // Inverting the destination cannot be emulated, so without raster operations it is skipped.
    if (!raster) return true;
    cm = QPainter::RasterOp_NotDestination;
    // Under RasterOp_NotDestination the brush colour has no effect.
    brush = QBrush(Qt::black);
  } else {
    brush = QBrush(mode == TKPenMode::pmBlack ? Qt::black : Qt::white);
  }
  fPainter->setCompositionMode(cm);
  fPainter->fillRect(d, brush);
  return true;
}

// --- pixels -------------------------------------------------------------------

TColor TKGdiCanvas::SetPixel(int x, int y, TColor color) {
  const QPoint p = ToDevice(x, y);
  // clipKind 1 tests the point against a region, clipKind 2 against a path at the pixel's centre;
  // a clipped pixel returns CLR_INVALID without drawing.
  if (fState.clipKind == 1 && !fState.clipRegion.contains(p)) return gdi::CLR_INVALID;
  if (fState.clipKind == 2 && !fState.clipPath.contains(QPointF(p) + QPointF(0.5, 0.5)))
    return gdi::CLR_INVALID;
  if (Prepare()) fPainter->fillRect(QRect(p, QSize(1, 1)), QtColor(color));
  // The colour comes back with its top byte cleared, even when Prepare fails.
  return color & 0xFFFFFF;
}

TColor TKGdiCanvas::GetPixel(int x, int y) const {
  // Reading needs a raster image target; any other target gives CLR_INVALID.
  const QImage* img = RasterImage();
  if (!img) return gdi::CLR_INVALID;
  // Device coordinates pass through fBase to reach image pixels.
  const QPoint p = fBase.map(ToDevice(x, y));
  if (!img->rect().contains(p)) return gdi::CLR_INVALID;
  const QRgb c = img->pixel(p);
  return gdi::RGB(qRed(c), qGreen(c), qBlue(c));
}

}  // namespace kesp
