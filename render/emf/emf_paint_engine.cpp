/*
 * Turns QPainter calls into enhanced-metafile records held in an EmfWriter between begin() and
 * end(). updateState() only stores the new state and raises dirty flags; each draw call then runs
 * Sync(), which writes the world transform, then the clip, then the pen and brush it needs, before
 * its own record. end() builds the header from the device-pixel bounds gathered by the draw calls
 * and keeps the finished bytes in result_.
 */
#include "render/emf/emf_paint_engine.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

#include "render/emf/emf_dib.h"
#include "render/canvas/fonts.h"
#include "render/emf/emf_paint_device.h"
#include "render/emf/emf_records.h"

namespace kesp {

using namespace emf;

namespace {

// Handles of the object table: two for each kind, used in turn, so that the
// new object is selected before the old one is deleted.
constexpr uint32_t kPenHandles[2] = {1, 2}, kBrushHandles[2] = {3, 4}, kFontHandles[2] = {5, 6};
constexpr uint16_t kHandleCount = 7;
// Coordinates and pen widths are clamped to plus or minus this so they fit a signed 32-bit field.
constexpr double kLimit = 2.0e9;

// COLORREF order: red in the low byte, blue in the third; alpha is dropped, so the top byte is
// zero.
uint32_t ColorRefOf(const QColor& c) {
  return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

int32_t Clamp32(double v) {
  if (!std::isfinite(v)) return 0;
  return int32_t(std::lround(std::clamp(v, -kLimit, kLimit)));
}

void Select(EmfWriter& w, uint32_t handle) {
  RecordBuilder b(EMR_SELECTOBJECT);
  b.u32(handle);
  w.Add(b);
}

void Delete(EmfWriter& w, uint32_t handle) {
  RecordBuilder b(EMR_DELETEOBJECT);
  b.u32(handle);
  w.Add(b);
}

}  // namespace

EmfPaintEngine::EmfPaintEngine(const QSize& devicePx, const QSizeF& sizeMm, int dpi)
    : QPaintEngine(PrimitiveTransform | PatternTransform | PixmapTransform | PainterPaths |
                   Antialiasing | PatternBrush),
      devicePx_(devicePx), sizeMm_(sizeMm), dpi_(dpi) {}

// Every dirty flag is raised so the first draw writes transform, clip, pen and brush; fillMode_ 0
// and textColor_ 0xFFFFFFFF match no value SetFillMode or ColorRefOf produce, and an empty
// fontKey_ matches no key, so the first fill mode, text colour and font are written too.
bool EmfPaintEngine::begin(QPaintDevice*) {
  writer_.Clear();
  bounds_ = QRectF();
  penDirty_ = brushDirty_ = transformDirty_ = clipDirty_ = true;
  penSlot_ = brushSlot_ = fontSlot_ = 0;
  fillMode_ = 0;
  fontKey_.clear();
  textColor_ = 0xFFFFFFFF;
  clipActive_ = false;
  transform_ = QTransform();
  pen_ = QPen();
  brush_ = QBrush();
  RecordBuilder mode(EMR_SETMAPMODE);
  mode.u32(MM_TEXT);
  writer_.Add(mode);
  RecordBuilder bk(EMR_SETBKMODE);
  bk.u32(BK_TRANSPARENT);
  writer_.Add(bk);
  RecordBuilder align(EMR_SETTEXTALIGN);
  // Baseline-left alignment makes the reference point of EXTTEXTOUTW the baseline origin QPainter
  // hands to drawTextItem.
  align.u32(TA_BASELINE | TA_LEFT);
  writer_.Add(align);
  RecordBuilder stretch(EMR_SETSTRETCHBLTMODE);
  stretch.u32(4);  // HALFTONE
  writer_.Add(stretch);
  setActive(true);
  return true;
}

bool EmfPaintEngine::end() {
  EmfHeaderFields h;
  const QRectF dev(0, 0, devicePx_.width(), devicePx_.height());
  // Only the part inside the device rectangle counts; EMF bounds are inclusive, so 10.2..20.7 by
  // 5.0..8.0 becomes left 10, top 5, right 20, bottom 7.
  const QRectF b = bounds_.intersected(dev);
  if (!b.isEmpty())
    h.bounds = QRect(QPoint(int(std::floor(b.left())), int(std::floor(b.top()))),
                     QPoint(int(std::ceil(b.right())) - 1, int(std::ceil(b.bottom())) - 1));
  else
    h.bounds = QRect();
  // The frame is in hundredths of a millimetre: 210 mm gives 21000.
  h.frame = QRect(0, 0, int(std::lround(sizeMm_.width() * 100)), int(std::lround(sizeMm_.height() * 100)));
  h.device = devicePx_;
  h.millimeters = QSize(int(std::lround(sizeMm_.width())), int(std::lround(sizeMm_.height())));
  h.micrometers = QSize(int(std::lround(sizeMm_.width() * 1000)), int(std::lround(sizeMm_.height() * 1000)));
  h.handles = kHandleCount;
  result_ = writer_.Finish(h);
  writer_.Clear();
  setActive(false);
  return true;
}

void EmfPaintEngine::updateState(const QPaintEngineState& state) {
  const DirtyFlags f = state.state();
  if (f & DirtyPen) {
    pen_ = state.pen();
    penDirty_ = true;
  }
  if (f & DirtyBrush) {
    brush_ = state.brush();
    brushDirty_ = true;
  }
  if (f & DirtyTransform) {
    transform_ = state.transform();
    transformDirty_ = true;
    penDirty_ = true;  // cosmetic widths depend on the scale
  }
  if (f & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) clipDirty_ = true;
}

// Scales logical coordinates by kSubUnits before rounding: x 1.03 becomes 16.48 and then 16,
// keeping a sixteenth of a unit.
QPoint EmfPaintEngine::Pt(const QPointF& p) const {
  return QPoint(Clamp32(p.x() * kSubUnits), Clamp32(p.y() * kSubUnits));
}

QRect EmfPaintEngine::Box(const QRectF& r) const {
  const QRectF n = r.normalized();
  return QRect(Pt(n.topLeft()), Pt(n.bottomRight()));
}

bool EmfPaintEngine::PenVisible() const {
  return pen_.style() != Qt::NoPen && pen_.color().alpha() > 0 && pen_.brush().style() != Qt::NoBrush;
}

bool EmfPaintEngine::BrushVisible() const {
  // Texture brushes count as visible whatever their colour's alpha, since the colour is not what
  // they paint.
  return brush_.style() != Qt::NoBrush && (brush_.style() == Qt::TexturePattern || brush_.color().alpha() > 0);
}

double EmfPaintEngine::PenWidthLogical() const {
  if (!PenVisible()) return 0;
  // A cosmetic width is in device pixels, so it is divided by the linear scale, the square root of
  // the determinant: width 0 under a 2x scale gives max(0, 1) / 2 = 0.5 logical units; a
  // degenerate transform gives 0.
  const double scale = std::sqrt(std::fabs(transform_.determinant()));
  if (pen_.isCosmetic()) return scale > 0 ? std::max(pen_.widthF(), 1.0) / scale : 0;
  return pen_.widthF();
}

void EmfPaintEngine::AddBounds(const QRectF& logical, double penWidth) {
  // The rectangle grows by half the pen width on every side before mapping, since strokes straddle
  // the outline.
  const QRectF r = logical.normalized().adjusted(-penWidth / 2, -penWidth / 2, penWidth / 2, penWidth / 2);
  const QRectF dev = transform_.mapRect(r);
  if (!std::isfinite(dev.width()) || !std::isfinite(dev.height())) return;
  bounds_ = bounds_.isNull() ? dev : bounds_.united(dev);
}

void EmfPaintEngine::SyncTransform() {
  if (!transformDirty_) return;
  transformDirty_ = false;
  // Record coordinates are kSubUnits times logical ones, so the world transform first divides by
  // 16 and then applies the painter's transform.
  const QTransform w = QTransform::fromScale(1 / kSubUnits, 1 / kSubUnits) * transform_;
  RecordBuilder b(EMR_SETWORLDTRANSFORM);
  b.f32(float(w.m11())).f32(float(w.m12())).f32(float(w.m21())).f32(float(w.m22()));
  b.f32(float(w.dx())).f32(float(w.dy()));
  writer_.Add(b);
}

void EmfPaintEngine::SetFillMode(Qt::FillRule rule) {
  const int mode = rule == Qt::WindingFill ? WINDING : ALTERNATE;
  if (mode == fillMode_) return;
  fillMode_ = mode;
  RecordBuilder b(EMR_SETPOLYFILLMODE);
  b.u32(uint32_t(mode));
  writer_.Add(b);
}

void EmfPaintEngine::SyncClip() {
  if (!clipDirty_) return;
  clipDirty_ = false;
  QPainter* p = painter();
  const bool clipping = p && p->hasClipping();
  // A reset to the default clip (empty region with RGN_COPY) is written when a clip path was
  // selected before or when clipping is now off.
  if (clipActive_ || !clipping) {
    RecordBuilder reset(EMR_EXTSELECTCLIPRGN);
    reset.u32(0).u32(RGN_COPY);
    writer_.Add(reset);
    clipActive_ = false;
  }
  if (!clipping) return;
  // The clip path comes in the logical coordinates of the current transform;
  // GDI turns it into a device region when it is selected.
  const QPainterPath clip = p->clipPath();
  // The clip's fill rule is set before the path is selected, and fillMode_ then remembers it for
  // later fills.
  SetFillMode(clip.fillRule());
  writer_.Add(RecordBuilder(EMR_BEGINPATH).take());
  WritePathRecords(clip);
  writer_.Add(RecordBuilder(EMR_ENDPATH).take());
  RecordBuilder sel(EMR_SELECTCLIPPATH);
  sel.u32(RGN_COPY);
  writer_.Add(sel);
  clipActive_ = true;
}

void EmfPaintEngine::SelectPen() {
  const uint32_t handle = kPenHandles[penSlot_ ^ 1];
  if (!PenVisible()) {
    // An invisible pen selects the stock null pen and leaves penSlot_ as it is.
    Select(writer_, kStockObject | NULL_PEN);
  } else {
    uint32_t style = PS_SOLID;
    std::vector<uint32_t> dashes;
    switch (pen_.style()) {
      case Qt::DashLine: style = PS_DASH; break;
      case Qt::DotLine: style = PS_DOT; break;
      case Qt::DashDotLine: style = PS_DASHDOT; break;
      case Qt::DashDotDotLine: style = PS_DASHDOTDOT; break;
      case Qt::CustomDashLine: style = PS_USERSTYLE; break;
      default: break;
    }
    // Width in record units: a 2-unit pen is 32.
    const double width = PenWidthLogical() * kSubUnits;
    // Cosmetic pens up to one pixel wide become width-0 CREATEPEN pens, which GDI draws one device
    // pixel wide under any transform; custom dashes need EXTCREATEPEN.
    const bool thin = pen_.isCosmetic() && pen_.widthF() <= 1.0;
    if (thin && style != PS_USERSTYLE) {
      RecordBuilder b(EMR_CREATEPEN);
      b.u32(handle).u32(style).i32(0).i32(0).u32(ColorRefOf(pen_.color()));
      writer_.Add(b);
    } else {
      style |= PS_GEOMETRIC;
      switch (pen_.capStyle()) {
        case Qt::SquareCap: style |= PS_ENDCAP_SQUARE; break;
        case Qt::FlatCap: style |= PS_ENDCAP_FLAT; break;
        default: style |= PS_ENDCAP_ROUND; break;
      }
      switch (pen_.joinStyle()) {
        case Qt::BevelJoin: style |= PS_JOIN_BEVEL; break;
        case Qt::RoundJoin: style |= PS_JOIN_ROUND; break;
        default: style |= PS_JOIN_MITER; break;
      }
      if ((style & PS_STYLE_MASK) == PS_USERSTYLE) {
        // Qt dash lengths are in pen widths, so they are scaled by the record width: width 32 and
        // dash 4 give 128 units, no entry below 1; an empty pattern turns the pen solid.
        const double unit = std::max(width, 1.0);
        for (qreal d : pen_.dashPattern()) dashes.push_back(uint32_t(std::max(1.0, std::round(d * unit))));
        if (dashes.empty()) style = (style & ~PS_STYLE_MASK) | PS_SOLID;
      }
      RecordBuilder b(EMR_EXTCREATEPEN);
      b.u32(handle).u32(0).u32(0).u32(0).u32(0);  // no pattern bitmap
      // Width is rounded, capped at kLimit and at least 1.
      b.u32(style).u32(uint32_t(std::max(1L, std::lround(std::min(width, kLimit)))));
      b.u32(BS_SOLID).u32(ColorRefOf(pen_.color())).u32(0);
      b.u32(uint32_t(dashes.size()));
      for (uint32_t d : dashes) b.u32(d);
      writer_.Add(b);
    }
    Select(writer_, handle);
    penSlot_ ^= 1;
  }
  // Deletes the handle of the slot that is not in use after the switch.
  Delete(writer_, kPenHandles[penSlot_ ^ 1]);
}

void EmfPaintEngine::SelectBrush() {
  const uint32_t handle = kBrushHandles[brushSlot_ ^ 1];
  if (!BrushVisible()) {
    Select(writer_, kStockObject | NULL_BRUSH);
  } else if (brush_.style() == Qt::TexturePattern) {
    QByteArray header, bits;
    EncodeDib(brush_.textureImage(), false, header, bits);
    RecordBuilder b(EMR_CREATEDIBPATTERNBRUSHPT);
    b.u32(handle).u32(0).u32(32).u32(uint32_t(header.size())).u32(uint32_t(32 + header.size()))
        .u32(uint32_t(bits.size()));
    b.bytes(header).bytes(bits);
    writer_.Add(b);
    Select(writer_, handle);
    brushSlot_ ^= 1;
  } else {
    uint32_t style = BS_SOLID, hatch = 0;
    QColor colour = brush_.color();
    switch (brush_.style()) {
      case Qt::HorPattern: style = BS_HATCHED; hatch = HS_HORIZONTAL; break;
      case Qt::VerPattern: style = BS_HATCHED; hatch = HS_VERTICAL; break;
      case Qt::CrossPattern: style = BS_HATCHED; hatch = HS_CROSS; break;
      case Qt::BDiagPattern: style = BS_HATCHED; hatch = HS_BDIAGONAL; break;
      case Qt::FDiagPattern: style = BS_HATCHED; hatch = HS_FDIAGONAL; break;
      case Qt::DiagCrossPattern: style = BS_HATCHED; hatch = HS_DIAGCROSS; break;
      case Qt::LinearGradientPattern:
      case Qt::RadialGradientPattern:
      case Qt::ConicalGradientPattern:
        // Gradients reach the engine as images (the painter emulates them);
        // a brush that slips through takes its middle colour.
        if (const QGradient* g = brush_.gradient(); g && !g->stops().isEmpty())
          colour = g->stops().at(g->stops().size() / 2).second;
        break;
      default: break;
    }
    RecordBuilder b(EMR_CREATEBRUSHINDIRECT);
    b.u32(handle).u32(style).u32(ColorRefOf(colour)).u32(hatch);
    writer_.Add(b);
    Select(writer_, handle);
    brushSlot_ ^= 1;
  }
  Delete(writer_, kBrushHandles[brushSlot_ ^ 1]);
}

void EmfPaintEngine::Sync(bool needPen, bool needBrush) {
  // The transform goes first because SyncClip writes its path in the logical coordinates that
  // transform defines.
  SyncTransform();
  SyncClip();
  // Only calls that use the pen or brush clear its dirty flag, so a brush change waits until a
  // fill needs it.
  if (needPen && penDirty_) {
    penDirty_ = false;
    SelectPen();
  }
  if (needBrush && brushDirty_) {
    brushDirty_ = false;
    SelectBrush();
  }
}

void EmfPaintEngine::WritePathRecords(const QPainterPath& path) {
  const int n = path.elementCount();
  QPointF start;
  QPointF last;
  bool open = false;
  for (int i = 0; i < n;) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.type == QPainterPath::MoveToElement) {
      // A subpath whose last point returns to its start gets EMR_CLOSEFIGURE before the next move,
      // so the figure is closed with a join.
      if (open && last == start) writer_.Add(RecordBuilder(EMR_CLOSEFIGURE).take());
      RecordBuilder b(EMR_MOVETOEX);
      b.pointl(Pt(e));
      writer_.Add(b);
      start = last = e;
      open = true;
      ++i;
    } else if (e.type == QPainterPath::LineToElement) {
      std::vector<QPoint> pts;
      while (i < n && path.elementAt(i).type == QPainterPath::LineToElement) {
        last = path.elementAt(i);
        pts.push_back(Pt(last));
        ++i;
      }
      RecordBuilder b(EMR_POLYLINETO);
      QRectF box;
      b.i32(0).i32(0).i32(-1).i32(-1).u32(uint32_t(pts.size()));
      for (const QPoint& p : pts) b.pointl(p);
      writer_.Add(b);
    } else {  // CurveToElement followed by two CurveToDataElements
      std::vector<QPoint> pts;
      // Each curve is one control element and two data elements; fewer than three elements left
      // ends the run.
      while (i + 2 < n && path.elementAt(i).type == QPainterPath::CurveToElement) {
        pts.push_back(Pt(path.elementAt(i)));
        pts.push_back(Pt(path.elementAt(i + 1)));
        last = path.elementAt(i + 2);
        pts.push_back(Pt(last));
        i += 3;
      }
      if (pts.empty()) {
        ++i;  // a malformed element: skip it
        continue;
      }
      RecordBuilder b(EMR_POLYBEZIERTO);
      b.i32(0).i32(0).i32(-1).i32(-1).u32(uint32_t(pts.size()));
      for (const QPoint& p : pts) b.pointl(p);
      writer_.Add(b);
    }
  }
  // The last subpath is closed the same way; a path of a single element gets no close.
  if (open && last == start && n > 1) writer_.Add(RecordBuilder(EMR_CLOSEFIGURE).take());
}

void EmfPaintEngine::drawPath(const QPainterPath& path) {
  if (path.isEmpty()) return;
  const bool pen = PenVisible(), brush = BrushVisible();
  if (!pen && !brush) return;
  Sync(true, true);
  SetFillMode(path.fillRule());
  writer_.Add(RecordBuilder(EMR_BEGINPATH).take());
  WritePathRecords(path);
  writer_.Add(RecordBuilder(EMR_ENDPATH).take());
  const QRect box = Box(path.controlPointRect());
  // One of three records consumes the path, chosen by what is visible; its bounds field comes from
  // the control points, which enclose the curves.
  RecordBuilder b(pen && brush ? EMR_STROKEANDFILLPATH : brush ? EMR_FILLPATH : EMR_STROKEPATH);
  b.rectl(box);
  writer_.Add(b);
  AddBounds(path.controlPointRect(), PenWidthLogical());
}

void EmfPaintEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) {
  // Fewer than two points draw nothing; a polyline does not fill, so only its pen matters.
  if (count < 2) return;
  const bool polyline = mode == PolylineMode;
  const bool pen = PenVisible(), brush = !polyline && BrushVisible();
  if (!pen && !brush) return;
  Sync(true, true);
  // OddEvenMode and ConvexMode take ALTERNATE, WindingMode takes WINDING.
  if (!polyline) SetFillMode(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
  QPolygonF poly(points, points + count);
  const QRectF bound = poly.boundingRect();
  RecordBuilder b(polyline ? EMR_POLYLINE : EMR_POLYGON);
  b.rectl(Box(bound)).u32(uint32_t(count));
  for (int i = 0; i < count; ++i) b.pointl(Pt(points[i]));
  writer_.Add(b);
  AddBounds(bound, PenWidthLogical());
}

void EmfPaintEngine::drawRects(const QRectF* rects, int count) {
  if (!PenVisible() && !BrushVisible()) return;
  Sync(true, true);
  for (int i = 0; i < count; ++i) {
    RecordBuilder b(EMR_RECTANGLE);
    b.rectl(Box(rects[i]));
    writer_.Add(b);
    AddBounds(rects[i], PenWidthLogical());
  }
}

void EmfPaintEngine::drawEllipse(const QRectF& rect) {
  if (!PenVisible() && !BrushVisible()) return;
  Sync(true, true);
  RecordBuilder b(EMR_ELLIPSE);
  b.rectl(Box(rect));
  writer_.Add(b);
  AddBounds(rect, PenWidthLogical());
}

void EmfPaintEngine::drawLines(const QLineF* lines, int count) {
  if (!PenVisible()) return;
  Sync(true, false);
  for (int i = 0; i < count; ++i) {
    RecordBuilder m(EMR_MOVETOEX);
    m.pointl(Pt(lines[i].p1()));
    writer_.Add(m);
    RecordBuilder l(EMR_LINETO);
    l.pointl(Pt(lines[i].p2()));
    writer_.Add(l);
    AddBounds(QRectF(lines[i].p1(), lines[i].p2()), PenWidthLogical());
  }
}

void EmfPaintEngine::drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) {
  drawImage(r, pm.toImage(), sr, Qt::AutoColor);
}

void EmfPaintEngine::drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                               Qt::ImageConversionFlags) {
  if (image.isNull() || r.isEmpty()) return;
  // The source rectangle is rounded outward to whole pixels and cut to the image; nothing is drawn
  // if no pixel is left.
  const QRect src = sr.toAlignedRect().intersected(image.rect());
  if (src.isEmpty()) return;
  Sync(false, false);
  const QImage part = src == image.rect() ? image : image.copy(src);
  // The alpha path is taken only when some pixel of the part is not fully opaque; an image with an
  // alpha channel but no transparent pixel goes through STRETCHDIBITS.
  const bool alpha = part.hasAlphaChannel() && [&] {
                       const QImage a = part.convertToFormat(QImage::Format_ARGB32);
                       for (int y = 0; y < a.height(); ++y) {
                         const QRgb* line = reinterpret_cast<const QRgb*>(a.constScanLine(y));
                         for (int x = 0; x < a.width(); ++x)
                           if (qAlpha(line[x]) != 255) return true;
                       }
                       return false;
                     }();
  QByteArray header, bits;
  EncodeDib(part, alpha, header, bits);
  const QRect box = Box(r);
  const int32_t cx = box.right() - box.left(), cy = box.bottom() - box.top();
  if (alpha) {
    RecordBuilder b(EMR_ALPHABLEND);
    b.i32(0).i32(0).i32(-1).i32(-1).i32(box.left()).i32(box.top()).i32(cx).i32(cy);
    b.u8(0).u8(0).u8(255).u8(1);  // AC_SRC_OVER, constant alpha 255, AC_SRC_ALPHA
    b.i32(0).i32(0);              // source origin
    b.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0);  // source transform
    b.u32(0).u32(0);                               // background colour, DIB_RGB_COLORS
    // 108 is the size of ALPHABLEND's fixed fields (type and size, bounds, destination, blend
    // function, source origin, transform, colour and usage, offsets and sizes, source size), so
    // header and bits follow directly.
    const uint32_t off = 108;
    b.u32(off).u32(uint32_t(header.size())).u32(uint32_t(off + header.size())).u32(uint32_t(bits.size()));
    b.i32(part.width()).i32(part.height());
    b.bytes(header).bytes(bits);
    writer_.Add(b);
  } else {
    RecordBuilder b(EMR_STRETCHDIBITS);
    b.i32(0).i32(0).i32(-1).i32(-1).i32(box.left()).i32(box.top());
    b.i32(0).i32(0).i32(part.width()).i32(part.height());
    // 80 is the fixed part of STRETCHDIBITS; the source is the whole part, stretched to the
    // destination box.
    const uint32_t off = 80;
    b.u32(off).u32(uint32_t(header.size())).u32(uint32_t(off + header.size())).u32(uint32_t(bits.size()));
    b.u32(0).u32(SRCCOPY).i32(cx).i32(cy);
    b.bytes(header).bytes(bits);
    writer_.Add(b);
  }
  AddBounds(r, 0);
}

void EmfPaintEngine::SelectFont(const QFont& font, double pixelSize) {
  // A negative height asks GDI for a character height without internal leading: 100 px becomes
  // -1600 in record units.
  const int32_t height = -Clamp32(pixelSize * kSubUnits);
  const QString face = WindowsFaceName(font.family());
  // The key holds every field written below, so an unchanged font writes nothing.
  const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                          .arg(face)
                          .arg(height)
                          .arg(int(font.weight()))
                          .arg(font.italic())
                          .arg(font.underline())
                          .arg(font.strikeOut());
  if (key == fontKey_) return;
  fontKey_ = key;
  const uint32_t handle = kFontHandles[fontSlot_ ^ 1];
  RecordBuilder b(EMR_EXTCREATEFONTINDIRECTW);
  b.u32(handle);
  b.i32(height).i32(0).i32(0).i32(0).i32(int(font.weight()));
  b.u8(font.italic()).u8(font.underline()).u8(font.strikeOut()).u8(1);  // DEFAULT_CHARSET
  b.u8(0).u8(0).u8(4).u8(0);  // precision, clip precision, ANTIALIASED_QUALITY, pitch
  // The face fills a 32-unit field, cut to 31 characters so a terminating zero remains.
  for (int i = 0; i < 32; ++i) b.u16(i < face.size() && i < 31 ? face.at(i).unicode() : 0);
  writer_.Add(b);
  Select(writer_, handle);
  fontSlot_ ^= 1;
  Delete(writer_, kFontHandles[fontSlot_ ^ 1]);
}

void EmfPaintEngine::drawTextItem(const QPointF& p, const QTextItem& item) {
  const QString text = item.text();
  if (text.isEmpty()) return;
  Sync(false, false);
  QFont font = item.font();
  // Point sizes convert at the engine's dpi: 12 pt at 600 dpi is 100 px.
  double pixelSize = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi_ / 72.0;
  if (!(pixelSize > 0)) return;
  SelectFont(font, pixelSize);
  const uint32_t colour = ColorRefOf(pen_.color());
  // Text takes the pen colour; the record is written only when it changes.
  if (colour != textColor_) {
    textColor_ = colour;
    RecordBuilder c(EMR_SETTEXTCOLOR);
    c.u32(colour);
    writer_.Add(c);
  }
  // Advances as the painter lays the text out (kerning included), rounded
  // cumulatively so that the end of the string stays where it belongs.
  QFont measure = font;
  // Metrics are taken at a whole pixel size and scaled back by fix: 100.4 px measures at 100 with
  // fix 1.004.
  measure.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  const double fix = pixelSize / measure.pixelSize();
  const QFontMetricsF fm(measure);
  const int n = int(text.size());
  std::vector<int32_t> dx(static_cast<size_t>(n));
  double prev = 0;
  int32_t prevUnits = 0;
  for (int i = 0; i < n; ++i) {
    // Up to 256 characters each prefix is measured anew, so kerning counts; longer strings add
    // each character's own advance to the running total, one measurement per character.
    const double x = (n <= 256 ? fm.horizontalAdvance(text.left(i + 1))
                               : prev / fix + fm.horizontalAdvance(text.at(i))) * fix;
    const int32_t units = Clamp32(x * kSubUnits);
    // Each dx is the step between rounded cumulative positions: two advances of 10.4 px reach
    // 166.4 and 332.8 units, rounded 166 and 333, so dx is 166 then 167 and the end lands on 333
    // rather than 332.
    dx[size_t(i)] = units - prevUnits;
    prevUnits = units;
    prev = x;
  }
  const QPoint ref = Pt(p);
  RecordBuilder b(EMR_EXTTEXTOUTW);
  b.i32(0).i32(0).i32(-1).i32(-1);
  b.u32(2).f32(0).f32(0);  // GM_ADVANCED, no extra scaling
  b.pointl(ref).u32(uint32_t(n));
  // 76 is the fixed part up to and including the dx offset; the UTF-16 string follows, padded to
  // four bytes, then the dx array: three characters take 6 bytes, padded to 8, so dx starts at 84.
  const uint32_t offString = 76;
  const uint32_t offDx = offString + uint32_t((n * 2 + 3) / 4 * 4);
  b.u32(offString).u32(0);       // options
  b.i32(0).i32(0).i32(-1).i32(-1);  // no opaque or clip rectangle
  b.u32(offDx);
  for (int i = 0; i < n; ++i) b.u16(text.at(i).unicode());
  b.pad4();
  for (int32_t d : dx) b.i32(d);
  writer_.Add(b);
  // Text bounds run from ascent above to descent below the baseline and across the summed advance.
  AddBounds(QRectF(p.x(), p.y() - item.ascent(), prev, item.ascent() + item.descent()), 0);
}

}  // namespace kesp
