// Shapes, paths, regions, clipping and bitmaps of the metafile player.
#include <QLinearGradient>
#include <QPainterPathStroker>
#include <cmath>

#include "render/emf/emf_dib.h"
#include "render/emf/emf_player_context.h"

namespace kesp::emf {

namespace {

// Compared with state_.stretchMode in DrawBlitImage; only this stretch mode turns on smooth
// scaling of bitmaps, every other mode scales without filtering.
constexpr int HALFTONE = 4;

// The box runs from the QRect's left/top to its right()/bottom() corners and is normalized, so a
// box given with its corners reversed still gets a positive width and height.
QRectF BoxRect(const QRect& box) {
  return QRectF(QPointF(box.left(), box.top()), QPointF(box.right(), box.bottom())).normalized();
}

// Any hatch index outside the six known ones falls back to a solid brush of the hatch colour
// rather than drawing nothing.
Qt::BrushStyle QtHatch(uint32_t hatch) {
  switch (hatch) {
    case HS_HORIZONTAL: return Qt::HorPattern;
    case HS_VERTICAL: return Qt::VerPattern;
    case HS_FDIAGONAL: return Qt::FDiagPattern;
    case HS_BDIAGONAL: return Qt::BDiagPattern;
    case HS_CROSS: return Qt::CrossPattern;
    case HS_DIAGCROSS: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
  }
}

// Only red, green and blue are inverted; the result is always opaque.
QColor Inverted(const QColor& c) { return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()); }

}  // namespace

// The square root of the absolute determinant is the geometric mean of the two axis scales and
// ignores rotation and mirroring. Example: scale(2, 8) has determinant 16, giving 4.
double TransformScaleOf(const QTransform& t) {
  return std::sqrt(std::fabs(t.m11() * t.m22() - t.m12() * t.m21()));
}

// NaN and infinities fail isfinite, and all four edges must lie strictly inside ±kMaxCoord.
// Example: left 9e6 with width 2e6 puts right at 1.1e7, so the rectangle is rejected.
bool Reasonable(const QRectF& r) {
  return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.width()) &&
         std::isfinite(r.height()) && std::fabs(r.left()) < kMaxCoord &&
         std::fabs(r.top()) < kMaxCoord && std::fabs(r.right()) < kMaxCoord &&
         std::fabs(r.bottom()) < kMaxCoord;
}

// ---------------------------------------------------------------- pens, brushes

QPen PlayerContext::MakePen(double unitScale) const {
  // unitScale converts the logical pen width into units of the painter's current world transform.
  // Callers must set that transform first: DrawShape sets LogicalToPainter and passes 1.0, and
  // StrokePath sets DeviceToPainter and passes LogicalScale().
  const PenObject& pen = state_.pen;
  const uint32_t style = pen.style & PS_STYLE_MASK;
  if (style == PS_NULL) return QPen(Qt::NoPen);
  QPen q(pen.color);
  double width = pen.cosmetic ? 0.0 : pen.width * unitScale;
  // A geometric pen thinner than a pixel of the output still draws one pixel.
  const double toPainter = TransformScaleOf(p_.worldTransform());
  // A width that is not finite, or narrower than one output pixel, becomes 0, which is a cosmetic
  // one-pixel pen. Example: width 0.3 under a transform of scale 2 gives 0.6 pixels, so the pen
  // draws one pixel.
  if (!std::isfinite(width) || !std::isfinite(toPainter) || width * toPainter < 1.0) width = 0;
  // Caps the stroke at 1e5 output pixels so a huge logical width cannot make Qt stroke an enormous
  // outline.
  if (width * toPainter > 1e5) width = 1e5 / toPainter;
  q.setWidthF(width);
  if (width == 0) q.setCosmetic(true);
  switch (pen.style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE: q.setCapStyle(Qt::SquareCap); break;
    case PS_ENDCAP_FLAT: q.setCapStyle(Qt::FlatCap); break;
    default: q.setCapStyle(Qt::RoundCap); break;
  }
  switch (pen.style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL: q.setJoinStyle(Qt::BevelJoin); break;
    case PS_JOIN_MITER: q.setJoinStyle(Qt::MiterJoin); break;
    default: q.setJoinStyle(Qt::RoundJoin); break;
  }
  // Qt measures dash entries in multiples of the pen width, and a cosmetic pen counts as one
  // pixel. Thin pens therefore get pixel-sized patterns, while wide pens get short patterns scaled
  // by their width.
  const bool thin = width == 0;
  QList<qreal> dashes;
  switch (style) {
    case PS_DASH: dashes = thin ? QList<qreal>{18, 6} : QList<qreal>{3, 1}; break;
    case PS_DOT: dashes = thin ? QList<qreal>{3, 3} : QList<qreal>{1, 1}; break;
    case PS_DASHDOT: dashes = thin ? QList<qreal>{9, 6, 3, 6} : QList<qreal>{3, 1, 1, 1}; break;
    case PS_DASHDOTDOT:
      dashes = thin ? QList<qreal>{9, 3, 3, 3, 3, 3} : QList<qreal>{3, 1, 1, 1, 1, 1};
      break;
    case PS_ALTERNATE: dashes = {1, 1}; break;
    case PS_USERSTYLE: {
      // User dash lengths are in logical units and are divided by the pen width to get Qt's
      // width-relative units. Each entry is kept at 0.01 or more, so no dash or gap has zero
      // length.
      const double unit = thin ? 1.0 : std::max(pen.width, 1.0);
      for (double d : pen.userDashes) dashes.append(std::max(d / unit, 0.01));
      // Qt needs dash and gap pairs, so an odd list repeats its last entry. Example: {4, 2, 1}
      // becomes {4, 2, 1, 1}. An empty list stays empty, and the pen stays solid.
      if (dashes.size() % 2) dashes.append(dashes.back());
      break;
    }
    default: break;
  }
  if (!dashes.isEmpty()) {
    // On wide dashed pens, round and square caps would stretch each dash by half the width into
    // the gaps, so every such pen is drawn with flat caps.
    if (!thin && (pen.style & PS_ENDCAP_MASK) != PS_ENDCAP_FLAT) q.setCapStyle(Qt::FlatCap);
    q.setDashPattern(dashes);
  }
  return q;
}

// BS_SOLID and any unknown style reach the default and give a solid brush of b.color.
QBrush PlayerContext::MakeBrush(const BrushObject& b) const {
  switch (b.style) {
    case BS_NULL: return QBrush(Qt::NoBrush);
    case BS_HATCHED: return QBrush(b.color, QtHatch(b.hatch));
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT:
      // A pattern brush whose image could not be decoded is drawn as mid-grey, so the area stays
      // visible.
      if (!b.pattern.isNull()) return QBrush(b.pattern);
      return QBrush(QColor(128, 128, 128));
    default: return QBrush(b.color);
  }
}

// Sets the composition mode for ROP2 and adjusts the colours; false when
// nothing is to be drawn.
bool PlayerContext::ApplyRop2(QBrush* brush, QPen* pen) {
  // Without rasterOps_ the painter is assumed to lack bitwise raster operations. R2_MASKPEN and
  // R2_MERGEPEN then fall back to Darken and Lighten, R2_XORPEN draws like a plain copy, and
  // R2_NOT draws nothing.
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  auto setColour = [&](const QColor& c) {
    if (brush && brush->style() != Qt::NoBrush) brush->setColor(c);
    if (pen && pen->style() != Qt::NoPen) pen->setColor(c);
  };
  switch (state_.rop2) {
    case R2_NOP: return false;
    case R2_BLACK: setColour(Qt::black); break;
    case R2_WHITE: setColour(Qt::white); break;
    case R2_NOTCOPYPEN:
      // R2_NOTCOPYPEN inverts the colour even of a brush or pen that draws nothing; this does no
      // harm because such objects are never painted.
      if (brush) brush->setColor(Inverted(brush->color()));
      if (pen) pen->setColor(Inverted(pen->color()));
      break;
    case R2_NOT:
      if (!rasterOps_) return false;
      mode = QPainter::RasterOp_NotDestination;
      break;
    case R2_XORPEN:
      if (rasterOps_) mode = QPainter::RasterOp_SourceXorDestination;
      break;
    case R2_MASKPEN:
      mode = rasterOps_ ? QPainter::RasterOp_SourceAndDestination : QPainter::CompositionMode_Darken;
      break;
    case R2_MERGEPEN:
      mode = rasterOps_ ? QPainter::RasterOp_SourceOrDestination : QPainter::CompositionMode_Lighten;
      break;
    default: break;
  }
  // The caller must restore SourceOver and antialiasing after drawing; every drawing method in
  // this file does so. On R2_NOP this function returns before touching the painter.
  p_.setCompositionMode(mode);
  // Antialiasing stays on only for plain SourceOver; every other mode is drawn with aliased edges.
  p_.setRenderHint(QPainter::Antialiasing, mode == QPainter::CompositionMode_SourceOver);
  return true;
}

// ---------------------------------------------------------------- shapes

void PlayerContext::DrawShape(const QPainterPath& logical, bool fill, bool stroke) {
  // The size check uses device coordinates, so a shape that is small in logical units but blown up
  // by the mapping is rejected and counted invalid.
  const QTransform toPainter = LogicalToPainter();
  if (!Reasonable(LogicalToDevice().mapRect(logical.controlPointRect()))) {
    ++stats_.invalid;
    return;
  }
  // ApplyClip sets its own world transform, so the clip must be applied before the drawing
  // transform is set. In the reverse order the shape would be drawn under the clip's transform.
  BeforeDraw();
  // The path is drawn in logical coordinates under the full transform. This is why MakePen below
  // receives a scale of 1.0.
  p_.setWorldTransform(toPainter);
  QPainterPath path = logical;
  path.setFillRule(state_.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  if (fill && state_.brush.style != BS_NULL) {
    QBrush brush = MakeBrush(state_.brush);
    if (ApplyRop2(&brush, nullptr)) {
      // With an opaque background, hatched brushes first fill the shape with the background
      // colour, and the hatch lines then go on top of it.
      if (state_.brush.style == BS_HATCHED && state_.bkMode == BK_OPAQUE)
        p_.fillPath(path, state_.bkColor);
      p_.fillPath(path, brush);
    }
  }
  if (stroke && (state_.pen.style & PS_STYLE_MASK) != PS_NULL) {
    QPen pen = MakePen(1.0);
    if (ApplyRop2(nullptr, &pen)) {
      // With an opaque background, a dashed line is first stroked solid in the background colour,
      // so the gaps between the dashes show that colour.
      if (pen.style() == Qt::CustomDashLine && state_.bkMode == BK_OPAQUE) {
        QPen gaps = pen;
        gaps.setStyle(Qt::SolidLine);
        gaps.setColor(state_.bkColor);
        p_.strokePath(path, gaps);
      }
      p_.strokePath(path, pen);
    }
  }
  // Restores the painter after ApplyRop2, including after an R2_NOP that drew nothing.
  p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p_.setRenderHint(QPainter::Antialiasing, true);
}

// The path is already in device coordinates and is filled as given. ROP2, the fill mode and the
// background colour are not applied, and a rejected path is skipped without counting it invalid.
void PlayerContext::FillDevicePath(const QPainterPath& device, const QBrush& brush) {
  if (!Reasonable(device.controlPointRect())) return;
  BeforeDraw();
  p_.setWorldTransform(DeviceToPainter());
  p_.fillPath(device, brush);
}

// Fills the bracketed path of FILLPATH-style records. The path is in device coordinates, so only
// the device-to-painter part of the transform is set.
void PlayerContext::FillPath(const QPainterPath& device) {
  if (state_.brush.style == BS_NULL || !Reasonable(device.controlPointRect())) return;
  BeforeDraw();
  p_.setWorldTransform(DeviceToPainter());
  QPainterPath path = device;
  path.setFillRule(state_.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  QBrush brush = MakeBrush(state_.brush);
  if (ApplyRop2(&brush, nullptr)) {
    if (state_.brush.style == BS_HATCHED && state_.bkMode == BK_OPAQUE)
      p_.fillPath(path, state_.bkColor);
    p_.fillPath(path, brush);
  }
  p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p_.setRenderHint(QPainter::Antialiasing, true);
}

void PlayerContext::StrokePath(const QPainterPath& device) {
  if ((state_.pen.style & PS_STYLE_MASK) == PS_NULL || !Reasonable(device.controlPointRect()))
    return;
  BeforeDraw();
  p_.setWorldTransform(DeviceToPainter());
  // Under the device transform the logical pen width must be turned into device pixels, which is
  // what LogicalScale() provides.
  QPen pen = MakePen(LogicalScale());
  if (ApplyRop2(nullptr, &pen)) p_.strokePath(device, pen);
  p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p_.setRenderHint(QPainter::Antialiasing, true);
}

// The mode lets blit records draw DSTINVERT and PATINVERT as raster operations. The mode is reset
// afterwards, but antialiasing is left as it was.
void PlayerContext::FillLogicalRect(const QRectF& rect, const QBrush& brush,
                                    QPainter::CompositionMode mode) {
  QPainterPath path;
  path.addRect(rect);
  if (!Reasonable(LogicalToDevice().mapRect(rect))) return;
  BeforeDraw();
  p_.setWorldTransform(LogicalToPainter());
  p_.setCompositionMode(mode);
  p_.fillPath(path, brush);
  p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// ---------------------------------------------------------------- paths

void PlayerContext::PathMoveTo(QPointF logical) { path_.moveTo(LogicalToDevice().map(logical)); }

// path_ holds device coordinates, so each point is mapped with the transform in effect when its
// record is played; a later change of mapping does not move points already added.
void PlayerContext::PathLineTo(QPointF logical) { path_.lineTo(LogicalToDevice().map(logical)); }

// A closed piece starts its own subpath. An open piece is joined by connectPath, which draws a
// line from the current end of path_ to the piece's first point, so the figure continues.
void PlayerContext::PathAdd(const QPainterPath& logical, bool closed) {
  QPainterPath device = LogicalToDevice().map(logical);
  if (closed) path_.addPath(device);
  else path_.connectPath(device);
}

// ---------------------------------------------------------------- poly records

void PlayerContext::Poly(const RecordView& r, uint32_t type) {
  const bool small = type >= EMR_POLYBEZIER16;
  const uint32_t ptSize = small ? 4 : 8;
  // The point count is at offset 24, and the points start at offset 28 as 16-bit or 32-bit pairs.
  uint32_t count = r.u32(24);
  const uint32_t fits = r.size() > 28 ? (r.size() - 28) / ptSize : 0;
  // An overstated count is cut to the points actually in the record. The shape is still drawn, and
  // the record is also counted invalid.
  if (count > fits) {
    ++stats_.invalid;
    count = fits;
  }
  auto pt = [&](uint32_t i) -> QPointF {
    const uint32_t off = 28 + i * ptSize;
    return small ? QPointF(r.i16(off), r.i16(off + 2)) : QPointF(r.i32(off), r.i32(off + 4));
  };
  const uint32_t base = small ? type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : type;
  switch (base) {
    case EMR_POLYGON:
    case EMR_POLYLINE: {
      // Fewer than two points describe no line, so the record draws nothing and adds nothing to a
      // path.
      if (count < 2) return;
      QPolygonF poly;
      poly.reserve(int(count));
      for (uint32_t i = 0; i < count; ++i) poly << pt(i);
      QPainterPath path;
      path.addPolygon(poly);
      if (base == EMR_POLYGON) path.closeSubpath();
      // Inside a path bracket, polylines are also added as a new figure. They are not connected to
      // the current position.
      if (inPath_) PathAdd(path, true);
      else DrawShape(path, base == EMR_POLYGON, true);
      return;
    }
    case EMR_POLYBEZIER: {
      // Bezier points come as one start point followed by groups of three. Leftover points are
      // ignored. Example: 5 points give one curve through points 1–3 ending at point 3, and point
      // 4 is dropped.
      if (count < 4) return;
      QPainterPath path(pt(0));
      for (uint32_t i = 1; i + 2 < count; i += 3) path.cubicTo(pt(i), pt(i + 1), pt(i + 2));
      if (inPath_) PathAdd(path, true);
      else DrawShape(path, false, true);
      return;
    }
    case EMR_POLYLINETO:
    case EMR_POLYBEZIERTO: {
      if (count == 0) return;
      // The local path starts at the current position and is used only for immediate drawing. In a
      // path bracket, the points go straight onto path_ below, so they continue its figure without
      // a new moveTo.
      QPainterPath path(state_.curPos);
      QPointF last = state_.curPos;
      if (base == EMR_POLYLINETO) {
        for (uint32_t i = 0; i < count; ++i) path.lineTo(last = pt(i));
      } else {
        // With fewer than three points no curve is added, and last stays at the current position.
        for (uint32_t i = 0; i + 2 < count; i += 3) path.cubicTo(pt(i), pt(i + 1), last = pt(i + 2));
      }
      if (inPath_) {
        const QTransform m = LogicalToDevice();
        if (base == EMR_POLYLINETO) {
          for (uint32_t i = 0; i < count; ++i) path_.lineTo(m.map(pt(i)));
        } else {
          for (uint32_t i = 0; i + 2 < count; i += 3)
            path_.cubicTo(m.map(pt(i)), m.map(pt(i + 1)), m.map(pt(i + 2)));
        }
      } else {
        DrawShape(path, false, true);
      }
      // The current position moves to the last point used, in logical coordinates, in both cases.
      state_.curPos = last;
      return;
    }
    default: return;
  }
}

void PlayerContext::PolyPoly(const RecordView& r, uint32_t type) {
  // Layout: polygon count at offset 24, total point count at 28, the per-polygon counts from 32,
  // and then the points.
  const bool small = type == EMR_POLYPOLYLINE16 || type == EMR_POLYPOLYGON16;
  const bool polygon = type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16;
  const uint32_t ptSize = small ? 4 : 8;
  const uint32_t n = r.u32(24);
  const uint32_t total = r.u32(28);
  // The 64-bit products keep a huge count from wrapping around and passing the bounds check.
  if (!r.ok() || !r.has(32, uint64_t(n) * 4)) {
    ++stats_.invalid;
    return;
  }
  const uint64_t ptsOff = 32 + uint64_t(n) * 4;
  if (!r.has(ptsOff, uint64_t(total) * ptSize)) {
    ++stats_.invalid;
    return;
  }
  QPainterPath path;
  uint64_t index = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t c = r.u32(32 + 4 * k);
    // Each polygon's count is checked against the points still left. When one overruns, the rest
    // of the record is dropped, but the polygons already read are still drawn.
    if (c > total - index) {
      ++stats_.invalid;
      break;
    }
    QPolygonF poly;
    poly.reserve(int(c));
    for (uint32_t i = 0; i < c; ++i, ++index) {
      const uint32_t off = uint32_t(ptsOff + index * ptSize);
      poly << (small ? QPointF(r.i16(off), r.i16(off + 2)) : QPointF(r.i32(off), r.i32(off + 4)));
    }
    // A polygon with fewer than two points still uses up its points in the shared array. It is
    // skipped only after they are read, so the following polygons start at the right index.
    if (c < 2) continue;
    path.addPolygon(poly);
    if (polygon) path.closeSubpath();
  }
  if (path.isEmpty()) return;
  if (inPath_) PathAdd(path, true);
  else DrawShape(path, polygon, true);
}

// ---------------------------------------------------------------- arcs

QPainterPath PlayerContext::ArcPath(const QRectF& box, QPointF start, QPointF end, bool moveToStart,
                                    QPointF* endPoint, QPointF origin) const {
  QPainterPath path;
  const QPointF c = box.center();
  const double rx = box.width() / 2, ry = box.height() / 2;
  // A degenerate ellipse gives an empty path, and callers take that as nothing to draw.
  if (rx <= 0 || ry <= 0) return path;
  auto angle = [&](QPointF p) {
    // Dividing by the radii gives the ellipse's parametric angle, which is what QPainterPath arc
    // angles use. The y axis is negated because Qt counts angles counter-clockwise on a y-down
    // device.
    return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180.0 / M_PI;
  };
  const double a0 = angle(start), a1 = angle(end);
  // Adding 720 keeps the fmod argument positive, since a1 - a0 lies within ±360. The result is the
  // counter-clockwise sweep in [0, 360). Example: a0 = 90 and a1 = 0 give 270, or -90 when
  // clockwise.
  double sweep = std::fmod(a1 - a0 + 720.0, 360.0);
  if (state_.arcDirection == AD_CLOCKWISE) {
    sweep = sweep - 360.0;
    // Equal start and end angles mean a full ellipse in either direction, not an empty arc.
    if (sweep == 0) sweep = -360;
  } else if (sweep == 0) {
    sweep = 360;
  }
  if (moveToStart) path.arcMoveTo(box, a0);
  else path.moveTo(origin);  // arcTo draws the line from here to the arc's start
  path.arcTo(box, a0, sweep);
  // The end point is in the same coordinates as the box, here logical, so it can go straight into
  // curPos.
  if (endPoint) *endPoint = path.currentPosition();
  return path;
}

void PlayerContext::ArcRecord(const RecordView& r, uint32_t type) {
  // Bounding box at offset 8, then the start radial point at 24 and the end radial point at 32.
  // Validity is checked only after all fields have been read.
  const QRectF box = BoxRect(r.rectl(8));
  const QPointF start = r.pointl(24), end = r.pointl(32);
  if (!r.ok() || box.isEmpty()) {
    ++stats_.invalid;
    return;
  }
  QPointF endPt;
  QPainterPath path;
  bool fill = false;
  switch (type) {
    case EMR_ARC: path = ArcPath(box, start, end, true, &endPt); break;
    case EMR_ARCTO: path = ArcPath(box, start, end, false, &endPt, state_.curPos); break;
    case EMR_CHORD:
      path = ArcPath(box, start, end, true, &endPt);
      // A chord closes the arc with a straight line back to the arc's start.
      path.closeSubpath();
      fill = true;
      break;
    case EMR_PIE:
      // A pie starts at the centre, so arcTo draws the first radius, and closeSubpath draws the
      // second one.
      path = ArcPath(box, start, end, false, &endPt, box.center());
      path.closeSubpath();
      fill = true;
      break;
  }
  // Any type other than the four arc records leaves the path empty and so ends here.
  if (path.isEmpty()) return;
  if (inPath_) {
    // ArcTo continues the open figure from the current position; the other arc records start a
    // figure of their own.
    if (type == EMR_ARCTO) PathAdd(path, false);
    else PathAdd(path, true);
  } else {
    DrawShape(path, fill, true);
  }
  // ArcTo leaves the current position at the end of the arc (the conversion
  // back to logical units goes through the path's own coordinates).
  if (type == EMR_ARCTO) state_.curPos = endPt;
}

void PlayerContext::AngleArc(const RecordView& r) {
  // Centre at offset 8, a 32-bit unsigned radius at 16, and start and sweep angles in degrees as
  // floats at 20 and 24.
  const QPointF c = r.pointl(8);
  const double radius = r.u32(16);
  const double start = r.f32(20), sweep = r.f32(24);
  if (!r.ok() || radius <= 0 || radius > kMaxCoord) {
    ++stats_.invalid;
    return;
  }
  const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
  QPainterPath path(state_.curPos);
  // The path starts at the current position, so arcTo draws a line to the arc's start. The sweep
  // is clamped to ten turns either way so a wild value cannot produce a huge path.
  path.arcTo(box, start, std::clamp(sweep, -3600.0, 3600.0));
  if (inPath_) PathAdd(path, false);
  else DrawShape(path, false, true);
  // The current position becomes the end of the arc, in logical coordinates.
  state_.curPos = path.currentPosition();
}

// ---------------------------------------------------------------- regions and clipping

QPainterPath Clip::AsPath() const {
  // A path clip is returned as it is; a region clip is converted each time it is called.
  if (!isRegion) return path;
  QPainterPath p;
  p.addRegion(region);
  return p;
}

bool PlayerContext::ReadRegion(const RecordView& r, uint32_t off, uint32_t size, QRegion& out) {
  // The region data starts with a header whose own size is at off and whose rectangle count is at
  // off + 8. The rectangles follow the header, 16 bytes each.
  if (size < 32 || !r.has(off, size)) return false;
  const uint32_t headerSize = r.u32(off);
  uint32_t count = r.u32(off + 8);
  if (headerSize < 32 || headerSize > size) return false;
  const uint32_t fits = (size - headerSize) / 16;
  // A count larger than the data is cut silently. Only the kMaxRegionRects cap below counts as
  // damage.
  if (count > fits) count = fits;
  if (count > kMaxRegionRects) {
    ++stats_.invalid;
    count = kMaxRegionRects;
  }
  QList<QRect> rects;
  rects.reserve(count);
  const QRect limit(QPoint(-int(kMaxCoord), -int(kMaxCoord)), QPoint(int(kMaxCoord), int(kMaxCoord)));
  for (uint32_t i = 0; i < count; ++i) {
    // RECTL right and bottom lie outside the region.
    const QRect rc = r.rectl(off + headerSize + 16 * i);
    // Empty or inverted rectangles are skipped, and each remaining cell is clipped to ±kMaxCoord,
    // so QRegion never handles extreme coordinates.
    if (rc.left() >= rc.right() || rc.top() >= rc.bottom()) continue;
    const QRect cell = QRect(QPoint(rc.left(), rc.top()), QPoint(rc.right() - 1, rc.bottom() - 1)) & limit;
    if (!cell.isEmpty()) rects.append(cell);
  }
  // The output is reset in every successful case. A region whose rectangles were all dropped comes
  // back empty, and the function still returns true.
  out = QRegion();
  out.setRects(rects.constData(), int(rects.size()));
  return true;
}

void PlayerContext::RegionRecord(const RecordView& r, uint32_t type) {
  QRegion region;
  auto brushAt = [&](uint32_t index, BrushObject& out) {
    // A stock index is turned into a brush by briefly selecting it. The previously selected brush
    // is put back afterwards, so the DC's brush does not change.
    if (index & kStockObject) {
      const BrushObject saved = state_.brush;
      SelectObject(index);
      out = state_.brush;
      state_.brush = saved;
      return true;
    }
    // An index past the table, or one holding a pen, font or empty slot, fails the record.
    if (index >= objects_.size()) return false;
    if (auto* b = std::get_if<BrushObject>(&objects_[index])) {
      out = *b;
      return true;
    }
    return false;
  };
  auto asPath = [](const QRegion& rg) {
    QPainterPath p;
    p.addRegion(rg);
    return p;
  };
  switch (type) {
    case EMR_EXTSELECTCLIPRGN: {
      // Region byte size at offset 8, combine mode at 12, and region data from 16.
      const uint32_t size = r.u32(8), mode = r.u32(12);
      // Copying an empty region removes the metafile's clip entirely; this is the only way back to
      // the state with no clip.
      if (mode == RGN_COPY && size == 0) {
        state_.clip = Clip();
        ClipChanged();
        return;
      }
      if (!ReadRegion(r, 16, size, region)) break;
      CombineClip(region, int(mode));
      return;
    }
    case EMR_FILLRGN: {
      BrushObject b;
      // Region size at 24, brush index at 28, region data from 32.
      if (!ReadRegion(r, 32, r.u32(24), region) || !brushAt(r.u32(28), b)) break;
      FillDevicePath(asPath(region), MakeBrush(b));
      return;
    }
    case EMR_FRAMERGN: {
      BrushObject b;
      if (!ReadRegion(r, 40, r.u32(24), region) || !brushAt(r.u32(28), b)) break;
      // The frame is the part of the region within width/height of its edge.
      const double scale = LogicalScale();
      // The frame width and height are logical units at offsets 32 and 36. They are converted to
      // device pixels and clamped to between 1 and 10000 pixels.
      const int fw = int(std::clamp(std::lround(std::abs(double(r.i32(32))) * scale), 1L, 10000L));
      const int fh = int(std::clamp(std::lround(std::abs(double(r.i32(36))) * scale), 1L, 10000L));
      // Keeps only the pixels whose neighbours fw pixels to each side and fh above and below are
      // all in the region. Example: a 10×10 square with fw = fh = 2 keeps a 6×6 core, which leaves
      // a 2-pixel ring as the frame.
      const QRegion inner = region & region.translated(fw, 0) & region.translated(-fw, 0) &
                            region.translated(0, fh) & region.translated(0, -fh);
      FillDevicePath(asPath(region - inner), MakeBrush(b));
      return;
    }
    case EMR_PAINTRGN:
    case EMR_INVERTRGN: {
      if (!ReadRegion(r, 28, r.u32(24), region)) break;
      if (type == EMR_PAINTRGN) {
        FillDevicePath(asPath(region), MakeBrush(state_.brush));
      } else if (rasterOps_) {
        // FillDevicePath does not change the composition mode, so the mode set here is in effect
        // for the fill.
        p_.setCompositionMode(QPainter::RasterOp_NotDestination);
        FillDevicePath(asPath(region), QBrush(Qt::black));
        p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
      }
      return;
    }
  }
  // A region that cannot be read or a brush that cannot be found breaks out of the switch to here;
  // so does any other type.
  ++stats_.invalid;
}

void PlayerContext::ClipChanged() {
  // Each change gets a new serial. ApplyClip compares serials, so a RestoreDc back to a clip that
  // is already applied does not set it on the painter again.
  state_.clipSerial = nextClipSerial_++;
  clipDirty_ = true;
}

void PlayerContext::CombineClip(const QRegion& device, int mode) {
  Clip& c = state_.clip;
  // Once the clip is a path it stays a path, so the region is converted and combined the path way.
  if (!c.all && !c.isRegion) {
    QPainterPath p;
    p.addRegion(device);
    CombineClip(p, mode);
    return;
  }
  // With no clip, an area of ±kMaxCoord stands in for the whole plane in the set operations.
  const QRegion everything(QRect(QPoint(-int(kMaxCoord), -int(kMaxCoord)), QPoint(int(kMaxCoord), int(kMaxCoord))));
  const QRegion cur = c.all ? everything : c.region;
  // Combining regions of stripes across and along multiplies their rectangles.
  if (mode != RGN_COPY &&
      int64_t(cur.rectCount()) * std::max(1, device.rectCount()) > limits::kMaxEmfClipWork) {
    TDrawWork::Note(limits::kTextEmfClip);
    ++stats_.invalid;
    return;
  }
  QRegion result;
  switch (mode) {
    case RGN_COPY: result = device; break;
    case RGN_AND: result = cur & device; break;
    case RGN_OR:
      // Adding anything to an unlimited clip leaves it unlimited, so no clip is created.
      if (c.all) return;
      result = cur | device;
      break;
    case RGN_XOR: result = cur ^ device; break;
    case RGN_DIFF: result = cur - device; break;
    default:
      ++stats_.invalid;
      return;
  }
  // A result with too many rectangles is dropped, and the earlier clip remains.
  if (result.rectCount() > limits::kMaxEmfClipRects) {
    TDrawWork::Note(limits::kTextEmfClip);
    ++stats_.invalid;
    return;
  }
  c.region = std::move(result);
  c.all = false;
  c.isRegion = true;
  c.path = QPainterPath();
  ClipChanged();
}

void PlayerContext::CombineClip(const QPainterPath& device, int mode) {
  static const QRectF everything(-kMaxCoord, -kMaxCoord, 2 * kMaxCoord, 2 * kMaxCoord);
  Clip& c = state_.clip;
  QPainterPath all;
  all.addRect(everything);
  // The current clip, region or path, is turned into a path; with no clip, a ±kMaxCoord rectangle
  // is used.
  const QPainterPath cur = c.all ? all : c.AsPath();
  // Set operations on paths grow with their size; beyond a limit the clip
  // is left as it is rather than spending minutes on one record.
  if (mode != RGN_COPY && (cur.elementCount() + device.elementCount() > kMaxClipElements)) {
    TDrawWork::Note(limits::kTextEmfClip);
    ++stats_.invalid;
    return;
  }
  QPainterPath result;
  switch (mode) {
    case RGN_COPY: result = device; break;
    // Intersecting with an unlimited clip gives the device path itself, so no path operation is
    // needed.
    case RGN_AND: result = c.all ? device : cur.intersected(device); break;
    case RGN_OR:
      if (c.all) return;
      result = cur.united(device);
      break;
    // QPainterPath has no XOR operation, so XOR is computed as the union minus the intersection.
    case RGN_XOR: result = cur.united(device).subtracted(cur.intersected(device)); break;
    case RGN_DIFF: result = cur.subtracted(device); break;
    default:
      ++stats_.invalid;
      return;
  }
  // The result may be larger than its inputs, so it gets a looser limit of its own. When the limit
  // is exceeded, the old clip stays.
  if (result.elementCount() > 4 * kMaxClipElements) {
    TDrawWork::Note(limits::kTextEmfClip);
    ++stats_.invalid;
    return;
  }
  c.all = false;
  c.isRegion = false;
  c.region = QRegion();
  c.path = result;
  ClipChanged();
}

void PlayerContext::ApplyClip() {
  // Clearing the dirty flag first means a clip that is already applied costs only the serial
  // comparison.
  clipDirty_ = false;
  if (appliedClipSerial_ == state_.clipSerial) return;
  appliedClipSerial_ = state_.clipSerial;
  // The caller's own clip is restored under the caller's transform. The metafile clip is then
  // intersected with it, so drawing never escapes the clip the caller set.
  p_.setWorldTransform(base_);
  if (baseHasClip_) p_.setClipPath(baseClip_, Qt::ReplaceClip);
  else p_.setClipping(false);
  if (!state_.clip.all) {
    // The clip is stored in device coordinates, so it is given under the device-to-painter
    // transform. The world transform is left changed, and every caller sets its own afterwards.
    p_.setWorldTransform(DeviceToPainter());
    const Qt::ClipOperation op = baseHasClip_ ? Qt::IntersectClip : Qt::ReplaceClip;
    if (state_.clip.isRegion) p_.setClipRegion(state_.clip.region, op);
    else p_.setClipPath(state_.clip.path, op);
  }
}

// ---------------------------------------------------------------- bitmaps

void PlayerContext::DrawBlitImage(const QImage& image, const QRectF& dest, QRectF src,
                                  uint32_t rop, int constAlpha) {
  // The source rectangle is cut to the bitmap, so a source reaching past the bitmap's edge draws
  // only the part that exists.
  src = src.normalized().intersected(QRectF(image.rect()));
  if (src.isEmpty() || dest.width() == 0 || dest.height() == 0) return;
  if (!Reasonable(LogicalToDevice().mapRect(dest))) {
    ++stats_.invalid;
    return;
  }
  QImage part = image.copy(src.toAlignedRect());
  if (part.isNull()) return;
  // A negative destination width or height means the blit is mirrored. The image is flipped, and
  // the normalized rectangle is drawn below.
  if (dest.width() < 0 || dest.height() < 0) part = part.mirrored(dest.width() < 0, dest.height() < 0);
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  switch (rop) {
    case SRCCOPY: case MERGECOPY: break;
    case NOTSRCCOPY: part.invertPixels(); break;
    case SRCPAINT:
      mode = rasterOps_ ? QPainter::RasterOp_SourceOrDestination : QPainter::CompositionMode_Lighten;
      break;
    case SRCAND:
      mode = rasterOps_ ? QPainter::RasterOp_SourceAndDestination : QPainter::CompositionMode_Darken;
      break;
    case SRCINVERT:
      if (!rasterOps_) return;
      mode = QPainter::RasterOp_SourceXorDestination;
      break;
    case SRCERASE:
      if (!rasterOps_) return;
      mode = QPainter::RasterOp_SourceAndNotDestination;
      break;
    case NOTSRCERASE:
      if (!rasterOps_) return;
      mode = QPainter::RasterOp_NotSourceAndNotDestination;
      break;
    case MERGEPAINT:
      if (!rasterOps_) return;
      mode = QPainter::RasterOp_NotSourceOrDestination;
      break;
    default: break;
  }
  // This relies on every raster-op value in QPainter's enum following
  // RasterOp_SourceOrDestination. The alpha channel is dropped so the raster operations combine
  // colour bits only.
  if (mode >= QPainter::RasterOp_SourceOrDestination && part.hasAlphaChannel())
    part = part.convertToFormat(QImage::Format_RGB32);
  BeforeDraw();
  p_.setWorldTransform(LogicalToPainter());
  p_.setCompositionMode(mode);
  p_.setRenderHint(QPainter::SmoothPixmapTransform, state_.stretchMode == HALFTONE);
  p_.setRenderHint(QPainter::Antialiasing, false);
  // A negative constAlpha means no constant opacity. Opacity is reset afterwards, so it does not
  // affect later records.
  if (constAlpha >= 0) p_.setOpacity(constAlpha / 255.0);
  p_.drawImage(dest.normalized(), part);
  p_.setOpacity(1.0);
  p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p_.setRenderHint(QPainter::Antialiasing, true);
}

void PlayerContext::Blit(const RecordView& r, uint32_t type) {
  QRectF dest, src;
  uint32_t rop = SRCCOPY, offBmi = 0, cbBmi = 0, offBits = 0, cbBits = 0;
  int constAlpha = -1;
  bool keepAlpha = false, dibBottomUpSource = false, transparent = false;
  QColor transColor;
  switch (type) {
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT: {
      // Destination rectangle at offset 24, raster operation at 40, source origin at 44, and
      // bitmap header and bits offsets and sizes at 84–96. Offsets are relative to the start of
      // the record.
      dest = QRectF(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
      // A BitBlt source has the destination's size; the other three types replace it with the
      // source size at offsets 100 and 104.
      src = QRectF(r.i32(44), r.i32(48), dest.width(), dest.height());
      offBmi = r.u32(84), cbBmi = r.u32(88), offBits = r.u32(92), cbBits = r.u32(96);
      if (type == EMR_BITBLT) {
        rop = r.u32(40);
      } else {
        src.setSize(QSizeF(r.i32(100), r.i32(104)));
        if (type == EMR_STRETCHBLT) rop = r.u32(40);
      }
      if (type == EMR_ALPHABLEND) {
        // Offsets 40–43 hold the blend function. Byte 42 is the constant alpha and byte 43 the
        // alpha format, whose low bit keeps the bitmap's per-pixel alpha.
        constAlpha = r.u8(42);
        keepAlpha = (r.u8(43) & 1) != 0;  // AC_SRC_ALPHA
      } else if (type == EMR_TRANSPARENTBLT) {
        transparent = true;
        transColor = ColorRef(r.u32(40));
      }
      break;
    }
    case EMR_STRETCHDIBITS:
      dest = QRectF(r.i32(24), r.i32(28), r.i32(72), r.i32(76));
      src = QRectF(r.i32(32), r.i32(36), r.i32(40), r.i32(44));
      offBmi = r.u32(48), cbBmi = r.u32(52), offBits = r.u32(56), cbBits = r.u32(60);
      rop = r.u32(68);
      dibBottomUpSource = true;
      break;
    case EMR_SETDIBITSTODEVICE:
      src = QRectF(r.i32(32), r.i32(36), r.i32(40), r.i32(44));
      // SetDIBitsToDevice has no destination size, so the destination takes the source's size.
      dest = QRectF(r.i32(24), r.i32(28), src.width(), src.height());
      offBmi = r.u32(48), cbBmi = r.u32(52), offBits = r.u32(56), cbBits = r.u32(60);
      dibBottomUpSource = true;
      break;
  }
  if (!r.ok()) {
    ++stats_.invalid;
    return;
  }
  // With no bitmap, only brush-and-destination operations can be drawn; any other raster operation
  // draws nothing.
  if (cbBmi == 0) {
    // No source bitmap: the operation combines the brush with the destination.
    switch (rop) {
      case PATCOPY: FillLogicalRect(dest.normalized(), MakeBrush(state_.brush)); break;
      case BLACKNESS: FillLogicalRect(dest.normalized(), QBrush(Qt::black)); break;
      case WHITENESS: FillLogicalRect(dest.normalized(), QBrush(Qt::white)); break;
      case DSTINVERT:
        if (rasterOps_)
          FillLogicalRect(dest.normalized(), QBrush(Qt::black), QPainter::RasterOp_NotDestination);
        break;
      case PATINVERT:
        if (rasterOps_)
          FillLogicalRect(dest.normalized(), MakeBrush(state_.brush),
                          QPainter::RasterOp_SourceXorDestination);
        break;
      default: break;
    }
    return;
  }
  const uchar* bmi = r.bytes(offBmi, cbBmi);
  const uchar* bits = r.bytes(offBits, cbBits);
  QImage img = DecodeDib(bmi, cbBmi, bits, cbBits, keepAlpha);
  if (img.isNull()) {
    ++stats_.invalid;
    return;
  }
  if (dibBottomUpSource && cbBmi >= 12) {
    // DIB source rectangles count rows from the bottom of a bottom-up bitmap.
    const int32_t h = cbBmi >= 40 ? r.i32(offBmi + 8) : r.i16(offBmi + 6);
    // Converts the bottom-based source rectangle to the top-based rows of the decoded image.
    // Example: image height 100 with source top 10 and height 20 becomes top 70.
    if (h > 0) src.moveTop(img.height() - src.top() - src.height());
  }
  if (transparent) {
    img = img.convertToFormat(QImage::Format_ARGB32);
    // The key compares RGB only, and every matching pixel becomes fully transparent whatever its
    // alpha was.
    const QRgb key = transColor.rgb() & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x)
        if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
  }
  DrawBlitImage(img, dest, src, rop, constAlpha);
}

void PlayerContext::GradientFill(const RecordView& r) {
  // Vertex count at offset 24, item count at 28, mode at 32. The vertices follow from offset 36,
  // 16 bytes each.
  const uint32_t nVer = r.u32(24), nTri = r.u32(28), mode = r.u32(32);
  if (!r.ok() || !r.has(36, uint64_t(nVer) * 16)) {
    ++stats_.invalid;
    return;
  }
  auto vertex = [&](uint32_t i, QPointF& pt, QColor& c) {
    if (i >= nVer) return false;
    const uint32_t off = 36 + 16 * i;
    pt = QPointF(r.i32(off), r.i32(off + 4));
    // Vertex colours are 16-bit channels, and shifting right by 8 keeps the high byte. The alpha
    // channel at offset 14 is not used.
    c = QColor(r.u16(off + 8) >> 8, r.u16(off + 10) >> 8, r.u16(off + 12) >> 8);
    return true;
  };
  const uint64_t idxOff = 36 + uint64_t(nVer) * 16;
  // Mode 2 items are triangles of three 32-bit vertex indices. Every other mode uses rectangles of
  // two indices.
  const uint32_t per = mode == 2 ? 12 : 8;
  uint64_t count = nTri;
  // An item count that overruns the record is cut to the items that fit.
  if (!r.has(idxOff, count * per)) count = (r.size() - idxOff) / per;
  for (uint64_t k = 0; k < count; ++k) {
    const uint32_t off = uint32_t(idxOff + k * per);
    if (mode == 2) {
      QPointF p[3];
      QColor c[3];
      bool ok = true;
      for (int j = 0; j < 3; ++j) ok = ok && vertex(r.u32(off + 4 * j), p[j], c[j]);
      // An item naming a vertex that does not exist is skipped; the other items are still drawn.
      if (!ok) continue;
      QPainterPath tri;
      tri.addPolygon(QPolygonF{p[0], p[1], p[2]});
      tri.closeSubpath();
      // Triangles are filled flat with the average of their three colours. Example: red, black and
      // black vertices give (85, 0, 0).
      const QColor avg((c[0].red() + c[1].red() + c[2].red()) / 3,
                       (c[0].green() + c[1].green() + c[2].green()) / 3,
                       (c[0].blue() + c[1].blue() + c[2].blue()) / 3);
      FillDevicePath(LogicalToDevice().map(tri), QBrush(avg));
    } else {
      QPointF a, b;
      QColor ca, cb;
      if (!vertex(r.u32(off), a, ca) || !vertex(r.u32(off + 4), b, cb)) continue;
      const QRectF rect = QRectF(a, b).normalized();
      // Mode 0 runs the gradient along x from a to b; any other rectangle mode runs it along y.
      QLinearGradient g(a, mode == 0 ? QPointF(b.x(), a.y()) : QPointF(a.x(), b.y()));
      g.setColorAt(0, ca);
      g.setColorAt(1, cb);
      FillLogicalRect(rect, QBrush(g));
    }
  }
}

}  // namespace kesp::emf
