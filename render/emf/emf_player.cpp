/*
 * Plays a metafile onto a QPainter. Play() reads the header, builds a transform from the header
 * frame in device units to the target rectangle, saves the painter and hands the records to a
 * PlayerContext, which keeps its own device-context state: mapping, world transform, selected
 * objects, text settings, clip, saved states and the path being built. Dispatch() sends each
 * record to the handler that updates that state or draws with it, and problems are counted in
 * EmfPlayStats instead of stopping playback.
 */
#include "render/emf/emf_player.h"

#include <QPaintEngine>
#include <QPainter>
#include <cmath>

#include "common/worklimits.h"
#include "render/emf/emf_dib.h"
#include "render/emf/emf_player_context.h"

namespace kesp {

bool EmfPlayer::Play(QPainter& painter, const QRectF& target, const QByteArray& emf,
                     EmfPlayStats* stats) {
  // st aliases the caller's stats or a local, and is cleared either way.
  EmfPlayStats local;
  EmfPlayStats& st = stats ? *stats : local;
  st = EmfPlayStats();
  const auto header = ReadEmfHeader(emf);
  if (!header || !painter.isActive()) return false;
  const QRectF frame = header->FrameInDevice();
  if (frame.isEmpty() || !target.isValid() || target.isEmpty()) return false;
  if (!std::isfinite(target.width()) || !std::isfinite(target.height())) return false;
  // Maps the frame's top-left onto the target's and scales by the size ratio: frame 0,0 1000x500
  // onto a target at 50,20 sized 200x100 scales by 0.2, so frame point 1000,500 lands at 250,120.
  QTransform playback;
  playback.translate(target.left(), target.top());
  playback.scale(target.width() / frame.width(), target.height() / frame.height());
  playback.translate(-frame.left(), -frame.top());
  painter.save();
  try {
    emf::PlayerContext ctx(painter, *header, playback, st);
    ctx.Play(emf);
  } catch (...) {
    painter.restore();  // a drawing asked to stop leaves the painter as it found it
    throw;
  }
  painter.restore();
  return true;
}

namespace emf {

void PlayerContext::DropPath() {
  // The path is discarded and counted as invalid; if it is still open, pathDropped_ stops the
  // coming EMR_ENDPATH from marking an empty path as ready.
  TDrawWork::Note(limits::kTextEmfPath);
  ++stats_.invalid;
  path_ = QPainterPath();
  havePath_ = false;
  pathDropped_ = inPath_;
}

namespace {

// Six floats in the order m11, m12, m21, m22, dx, dy, as QTransform's constructor takes them.
QTransform ReadXform(const RecordView& r, uint32_t off) {
  return QTransform(r.f32(off), r.f32(off + 4), r.f32(off + 8), r.f32(off + 12), r.f32(off + 16),
                    r.f32(off + 20));
}

// Himetric units per logical unit of the fixed mapping modes.
double MetricUnit(int mode) {
  // Himetric is 0.01 mm: LOMETRIC 0.1 mm is 10, LOENGLISH 0.01 in is 25.4, HIENGLISH 0.001 in is
  // 2.54 and a twip, 1/1440 in, is 2540/1440; other modes return 0.
  switch (mode) {
    case MM_LOMETRIC: return 10.0;
    case MM_HIMETRIC: return 1.0;
    case MM_LOENGLISH: return 25.4;
    case MM_HIENGLISH: return 2.54;
    case MM_TWIPS: return 2540.0 / 1440.0;
    default: return 0;
  }
}

}  // namespace

PlayerContext::PlayerContext(QPainter& painter, const EmfHeader& header,
                             const QTransform& playback, EmfPlayStats& stats)
    : p_(painter), header_(header), playback_(playback), base_(painter.worldTransform()),
      stats_(stats) {
  baseHasClip_ = painter.hasClipping();
  if (baseHasClip_) baseClip_ = painter.clipPath();
  rasterOps_ = painter.paintEngine() &&
               painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
  // StoreObject refuses index 0, so the table gets one more slot than the header's count, up to
  // kMaxObjects.
  objects_.resize(std::min<size_t>(size_t(header.handles) + 1, kMaxObjects));
  p_.setRenderHint(QPainter::Antialiasing, true);
  p_.setRenderHint(QPainter::TextAntialiasing, true);
  // These settings last on the caller's painter only until Play() restores it.
  p_.setBackgroundMode(Qt::TransparentMode);
}

PlayerContext::~PlayerContext() = default;

void PlayerContext::Play(const QByteArray& data) {
  RecordIterator it(data);
  uint32_t type = 0;
  RecordView r;
  bool sawEof = false;
  while (it.Next(type, r)) {
    // The cancellation check runs once every 256 records: at counts 0, 256, 512 and so on.
    if ((stats_.records & 255) == 0) TDrawWork::PollCancel();
    if (stats_.records >= limits::kMaxEmfRecords) {
      TDrawWork::Note(limits::kTextEmfRecords);
      sawEof = true;  // not damaged: cut short on purpose
      break;
    }
    ++stats_.records;
    if (type == EMR_EOF) {
      sawEof = true;
      break;
    }
    Dispatch(type, r);
    // CheckPath runs after each record that leaves a path under construction or pending.
    if (inPath_ || havePath_) CheckPath();
  }
  // Playback counts as truncated when no EOF record was reached or the iterator met damaged data.
  stats_.truncated = !sawEof || it.damaged();
}

QTransform PlayerContext::PageTransform() const {
  double sx = 1, sy = 1;
  const DcState& s = state_;
  // In the two scalable modes the scale is viewport extent over window extent; isotropic keeps the
  // smaller magnitude on both axes with each axis's sign: window 1000x1000 and viewport 500x-250
  // give 0.5 and -0.25, then 0.25 and -0.25.
  if (s.mapMode == MM_ISOTROPIC || s.mapMode == MM_ANISOTROPIC) {
    if (s.windowExt.width() != 0 && s.windowExt.height() != 0) {
      sx = s.viewportExt.width() / s.windowExt.width();
      sy = s.viewportExt.height() / s.windowExt.height();
      if (s.mapMode == MM_ISOTROPIC) {
        const double m = std::min(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
      }
    }
  } else if (const double unit = MetricUnit(s.mapMode); unit > 0) {
    sx = header_.PixelsPerHimetricX() * unit;
    sy = -header_.PixelsPerHimetricY() * unit;
  }
  // A zero or non-finite scale falls back to 1 so the transform stays invertible.
  if (sx == 0 || !std::isfinite(sx)) sx = 1;
  if (sy == 0 || !std::isfinite(sy)) sy = 1;
  // The window origin maps onto the viewport origin.
  return QTransform(sx, 0, 0, sy, s.viewportOrg.x() - s.windowOrg.x() * sx,
                    s.viewportOrg.y() - s.windowOrg.y() * sy);
}

double PlayerContext::LogicalScale() const {
  const QTransform m = LogicalToDevice();
  // The square root of the determinant is the single scale a length gets when one number must
  // stand for both axes.
  const double det = std::fabs(m.m11() * m.m22() - m.m12() * m.m21());
  return std::sqrt(det);
}

void PlayerContext::SetMapMode(int mode) {
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return;
  DcState& s = state_;
  if ((mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) &&
      s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) {
    // The extents start out as the scale of the mode left behind.
    const QTransform page = PageTransform();
    s.windowExt = QSizeF(1, 1);
    s.viewportExt = QSizeF(page.m11(), page.m22());
    // Entering isotropic from MM_TEXT instead seeds the extents from the reference size: a window
    // in tenths of a millimetre over a viewport in device pixels, y flipped.
    if (mode == MM_ISOTROPIC && s.mapMode == MM_TEXT) {
      s.windowExt = QSizeF(header_.millimeters.width() * 10.0, header_.millimeters.height() * 10.0);
      s.viewportExt = QSizeF(header_.device.width(), -header_.device.height());
      // isEmpty() holds when either side is 0 or less, so a header without millimetres falls back
      // to 1x1.
      if (s.windowExt.isEmpty()) s.windowExt = QSizeF(1, 1);
    }
  }
  s.mapMode = mode;
}

void PlayerContext::StoreObject(uint32_t index, GdiObject obj) {
  // Index 0 and any index with the stock bit are refused; the table grows on demand below
  // kMaxObjects, and only an ordinary index at or past that limit is noted as a work limit.
  if (index == 0 || index >= kMaxObjects || (index & kStockObject)) {
    if (index >= kMaxObjects && !(index & kStockObject)) TDrawWork::Note(limits::kTextEmfObjects);
    ++stats_.invalid;
    return;
  }
  if (index >= objects_.size()) objects_.resize(index + 1);
  objects_[index] = std::move(obj);
}

void PlayerContext::SelectObject(uint32_t index) {
  if (index & kStockObject) {
    // Stock objects are built here rather than looked up; DC_BRUSH and DC_PEN stand for a white
    // brush and a black pen, and unknown stock numbers change nothing.
    switch (index & ~kStockObject) {
      case WHITE_BRUSH: state_.brush = BrushObject{BS_SOLID, Qt::white, 0, {}}; break;
      case LTGRAY_BRUSH: state_.brush = BrushObject{BS_SOLID, QColor(192, 192, 192), 0, {}}; break;
      case GRAY_BRUSH: state_.brush = BrushObject{BS_SOLID, QColor(128, 128, 128), 0, {}}; break;
      case DKGRAY_BRUSH: state_.brush = BrushObject{BS_SOLID, QColor(64, 64, 64), 0, {}}; break;
      case BLACK_BRUSH: state_.brush = BrushObject{BS_SOLID, Qt::black, 0, {}}; break;
      case NULL_BRUSH: state_.brush = BrushObject{BS_NULL, Qt::black, 0, {}}; break;
      case DC_BRUSH: state_.brush = BrushObject{BS_SOLID, Qt::white, 0, {}}; break;
      case WHITE_PEN: state_.pen = PenObject{PS_SOLID, 0, true, Qt::white, {}}; break;
      case BLACK_PEN:
      case DC_PEN: state_.pen = PenObject{PS_SOLID, 0, true, Qt::black, {}}; break;
      case NULL_PEN: state_.pen = PenObject{PS_NULL, 0, true, Qt::black, {}}; break;
      case OEM_FIXED_FONT:
      case ANSI_FIXED_FONT:
      case SYSTEM_FIXED_FONT: {
        FontObject f;
        f.height = 12;
        f.face = QStringLiteral("Courier New");
        state_.font = f;
        break;
      }
      case ANSI_VAR_FONT:
      case SYSTEM_FONT:
      case DEVICE_DEFAULT_FONT:
      case DEFAULT_GUI_FONT: {
        FontObject f;
        f.height = -11;
        f.face = QStringLiteral("Tahoma");
        state_.font = f;
        break;
      }
      default: break;
    }
    return;
  }
  if (index >= objects_.size()) {
    ++stats_.invalid;
    return;
  }
  const GdiObject& o = objects_[index];
  // The selected object is copied into state_, so deleting its slot later leaves it in effect; an
  // empty or palette slot selects nothing.
  if (auto* pen = std::get_if<PenObject>(&o)) state_.pen = *pen;
  else if (auto* brush = std::get_if<BrushObject>(&o)) state_.brush = *brush;
  else if (auto* font = std::get_if<FontObject>(&o)) state_.font = *font;
}

void PlayerContext::DeleteObject(uint32_t index) {
  if (index < objects_.size()) objects_[index] = std::monostate();
}

void PlayerContext::SaveDc() {
  // Saves past kMaxSavedStates are refused and counted.
  if (saved_.size() >= kMaxSavedStates) {
    ++stats_.invalid;
    return;
  }
  saved_.push_back(state_);
}

void PlayerContext::RestoreDc(int32_t n) {
  // Negative: relative to the current level; positive: an absolute level.
  size_t keep;
  if (n < 0) {
    const uint64_t back = uint64_t(-int64_t(n));
    if (back > saved_.size()) {
      ++stats_.invalid;
      return;
    }
    keep = saved_.size() - size_t(back);
  } else {
    if (n == 0 || size_t(n) > saved_.size()) {
      ++stats_.invalid;
      return;
    }
    keep = size_t(n) - 1;
  }
  const uint64_t serial = state_.clipSerial;
  // The state at index keep is restored and leaves the stack: three saved with n = -1 gives keep
  // 2, restoring saved_[2] and leaving two; n = 1 gives keep 0, restoring the first and leaving
  // none.
  state_ = saved_[keep];
  saved_.resize(keep);
  // A different clip serial means the painter's clip must be rebuilt from the restored state.
  if (state_.clipSerial != serial) clipDirty_ = true;
}

void PlayerContext::CreatePen(const RecordView& r) {
  PenObject pen;
  // Offsets: handle at 8, style at 12, the width's x at 16 (its y at 20 is not read), colour at
  // 24.
  pen.style = r.u32(12);
  const int32_t w = r.i32(16);
  pen.width = std::abs(double(w));
  pen.cosmetic = w <= 1 && (pen.style & PS_GEOMETRIC) == 0;
  // Any width of 1 or less ends up cosmetic, geometric bit or not.
  if (w <= 1) pen.cosmetic = true;
  pen.color = ColorRef(r.u32(24));
  // The pen is stored only if r.ok() still holds after all the reads.
  if (r.ok()) StoreObject(r.u32(8), pen);
  else ++stats_.invalid;
}

void PlayerContext::ExtCreatePen(const RecordView& r) {
  PenObject pen;
  pen.style = r.u32(28);
  pen.width = double(r.u32(32));
  // Non-geometric pens and geometric ones of width 1 or less are cosmetic.
  pen.cosmetic = (pen.style & PS_GEOMETRIC) == 0 || pen.width <= 1;
  const uint32_t brushStyle = r.u32(36);
  pen.color = ColorRef(r.u32(40));
  // A BS_NULL brush makes the pen a null pen whatever its line style.
  if (brushStyle == BS_NULL) pen.style = (pen.style & ~PS_STYLE_MASK) | PS_NULL;
  const uint32_t n = r.u32(48);
  // User dashes are read only when all n entries lie inside the record and n is at most 64.
  if ((pen.style & PS_STYLE_MASK) == PS_USERSTYLE && r.has(52, uint64_t(n) * 4) && n <= 64) {
    for (uint32_t i = 0; i < n; ++i) pen.userDashes.push_back(double(r.u32(52 + 4 * i)));
  }
  if (r.ok()) StoreObject(r.u32(8), pen);
  else ++stats_.invalid;
}

void PlayerContext::CreateBrush(const RecordView& r) {
  BrushObject b;
  b.style = r.u32(12);
  b.color = ColorRef(r.u32(16));
  b.hatch = r.u32(20);
  // Styles other than solid, null and hatched are drawn as solid.
  if (b.style != BS_SOLID && b.style != BS_NULL && b.style != BS_HATCHED) b.style = BS_SOLID;
  if (r.ok()) StoreObject(r.u32(8), b);
  else ++stats_.invalid;
}

void PlayerContext::CreateDibBrush(const RecordView& r, bool mono) {
  BrushObject b;
  b.style = mono ? BS_PATTERN : BS_DIBPATTERNPT;
  // Offsets: usage at 12 (not read), header offset and size at 16 and 20, bits offset and size at
  // 24 and 28.
  const uint32_t offBmi = r.u32(16), cbBmi = r.u32(20), offBits = r.u32(24), cbBits = r.u32(28);
  const uchar* bmi = r.bytes(offBmi, cbBmi);
  const uchar* bits = r.bytes(offBits, cbBits);
  b.pattern = DecodeDib(bmi, cbBmi, bits, cbBits);
  if (b.pattern.isNull()) {
    // An undecodable pattern still paints: a mid grey stands in for it.
    b.style = BS_SOLID;
    b.color = QColor(128, 128, 128);
    ++stats_.invalid;
  } else if (mono) {
    // A monochrome pattern paints its set bits in the text colour and the
    // others in the background colour at the time it is used; a two-colour
    // image is close enough.
    b.pattern = b.pattern.convertToFormat(QImage::Format_RGB32);
  }
  StoreObject(r.u32(8), b);
}

void PlayerContext::CreateFont(const RecordView& r) {
  FontObject f;
  f.height = r.i32(12);
  f.width = r.i32(16);
  f.escapement = r.i32(20);
  f.orientation = r.i32(24);
  f.weight = r.i32(28);
  f.italic = r.u8(32) != 0;
  f.underline = r.u8(33) != 0;
  f.strikeOut = r.u8(34) != 0;
  f.charset = r.u8(35);
  QString face;
  // The face is up to 32 UTF-16 units and ends at the first zero.
  for (uint32_t i = 0; i < 32; ++i) {
    const uint16_t c = r.u16(40 + 2 * i);
    if (c == 0) break;
    face.append(QChar(c));
  }
  if (!r.ok()) {
    ++stats_.invalid;
    return;
  }
  // A blank face leaves the FontObject's default face in place.
  if (!face.trimmed().isEmpty()) f.face = face;
  StoreObject(r.u32(8), f);
}

void PlayerContext::Dispatch(uint32_t type, const RecordView& r) {
  DcState& s = state_;
  switch (type) {
    case EMR_HEADER:
    case EMR_GDICOMMENT:  // EMF+ and private data: the plain records carry the picture
    case EMR_SETMAPPERFLAGS:
    case EMR_SETICMMODE:
    case EMR_SETCOLORADJUSTMENT:
    case EMR_SETMETARGN:
    case EMR_SELECTPALETTE:
    case EMR_REALIZEPALETTE:
    case EMR_SETLAYOUT:
    case EMR_FLATTENPATH:
    case EMR_SETTEXTJUSTIFICATION:
      break;
    case EMR_SETMAPMODE: SetMapMode(int(r.u32(8))); break;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETVIEWPORTEXTEX: {
      const QSizeF ext(r.i32(8), r.i32(12));
      if (!r.ok() || ext.width() == 0 || ext.height() == 0) {
        ++stats_.invalid;
        break;
      }
      // Extents change only in the two scalable modes; zero extents are refused because
      // PageTransform divides by the window extent.
      if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) break;
      (type == EMR_SETWINDOWEXTEX ? s.windowExt : s.viewportExt) = ext;
      break;
    }
    case EMR_SETWINDOWORGEX: s.windowOrg = r.pointl(8); break;
    case EMR_SETVIEWPORTORGEX: s.viewportOrg = r.pointl(8); break;
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX: {
      const int32_t xn = r.i32(8), xd = r.i32(12), yn = r.i32(16), yd = r.i32(20);
      if (!r.ok() || xd == 0 || yd == 0 || xn == 0 || yn == 0) {
        ++stats_.invalid;
        break;
      }
      if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) break;
      QSizeF& ext = type == EMR_SCALEWINDOWEXTEX ? s.windowExt : s.viewportExt;
      // Each axis is multiplied by its numerator over denominator: width 100 with 3/2 becomes 150.
      ext = QSizeF(ext.width() * xn / xd, ext.height() * yn / yd);
      break;
    }
    case EMR_SETWORLDTRANSFORM: {
      const QTransform t = ReadXform(r, 8);
      if (r.ok() && t.isInvertible()) s.world = t;
      else ++stats_.invalid;
      break;
    }
    case EMR_MODIFYWORLDTRANSFORM: {
      const QTransform t = ReadXform(r, 8);
      switch (r.u32(32)) {
        case MWT_IDENTITY: s.world = QTransform(); break;
        // Left multiplication applies t before the current world transform, right multiplication
        // after it.
        case MWT_LEFTMULTIPLY: if (t.isInvertible()) s.world = t * s.world; break;
        case MWT_RIGHTMULTIPLY: if (t.isInvertible()) s.world = s.world * t; break;
        case MWT_SET: if (t.isInvertible()) s.world = t; break;
        default: ++stats_.invalid; break;
      }
      break;
    }
    case EMR_SETBRUSHORGEX: break;
    case EMR_SAVEDC: SaveDc(); break;
    case EMR_RESTOREDC: RestoreDc(r.i32(8)); break;
    case EMR_SETBKMODE: s.bkMode = int(r.u32(8)); break;
    case EMR_SETBKCOLOR: s.bkColor = ColorRef(r.u32(8)); break;
    case EMR_SETTEXTCOLOR: s.textColor = ColorRef(r.u32(8)); break;
    case EMR_SETTEXTALIGN: s.textAlign = r.u32(8); break;
    case EMR_SETPOLYFILLMODE: s.polyFillMode = int(r.u32(8)); break;
    case EMR_SETROP2: s.rop2 = int(r.u32(8)); break;
    case EMR_SETSTRETCHBLTMODE: s.stretchMode = int(r.u32(8)); break;
    case EMR_SETARCDIRECTION: s.arcDirection = int(r.u32(8)); break;
    case EMR_SETMITERLIMIT: break;
    case EMR_MOVETOEX:
      s.curPos = r.pointl(8);
      // Inside a path a move also starts a new subpath.
      if (inPath_) PathMoveTo(s.curPos);
      break;
    case EMR_SELECTOBJECT: SelectObject(r.u32(8)); break;
    case EMR_DELETEOBJECT: DeleteObject(r.u32(8)); break;
    case EMR_CREATEPEN: CreatePen(r); break;
    case EMR_EXTCREATEPEN: ExtCreatePen(r); break;
    case EMR_CREATEBRUSHINDIRECT: CreateBrush(r); break;
    case EMR_CREATEDIBPATTERNBRUSHPT: CreateDibBrush(r, false); break;
    case EMR_CREATEMONOBRUSH: CreateDibBrush(r, true); break;
    case EMR_EXTCREATEFONTINDIRECTW: CreateFont(r); break;
    case EMR_CREATEPALETTE: StoreObject(r.u32(8), std::monostate()); break;

    case EMR_LINETO: {
      const QPointF to = r.pointl(8);
      if (!r.ok()) { ++stats_.invalid; break; }
      if (inPath_) {
        PathLineTo(to);
      } else {
        // Outside a path the line is drawn at once from the current position; either way its end
        // becomes the new position.
        QPainterPath line(s.curPos);
        line.lineTo(to);
        DrawShape(line, false, true);
      }
      s.curPos = to;
      break;
    }
    case EMR_RECTANGLE:
    case EMR_ELLIPSE:
    case EMR_ROUNDRECT: {
      const QRect box = r.rectl(8);
      if (!r.ok()) { ++stats_.invalid; break; }
      const QRectF rect = QRectF(QPointF(box.left(), box.top()), QPointF(box.right(), box.bottom()))
                              .normalized();
      QPainterPath path;
      // ROUNDRECT stores the corner ellipse's width and height at 24 and 28; halved, they are the
      // radii.
      if (type == EMR_RECTANGLE) path.addRect(rect);
      else if (type == EMR_ELLIPSE) path.addEllipse(rect);
      else path.addRoundedRect(rect, std::fabs(double(r.i32(24))) / 2.0, std::fabs(double(r.i32(28))) / 2.0);
      // Inside a path the shape is added to it instead of drawn.
      if (inPath_) PathAdd(path, true);
      else DrawShape(path, true, true);
      break;
    }
    case EMR_ARC:
    case EMR_ARCTO:
    case EMR_CHORD:
    case EMR_PIE: ArcRecord(r, type); break;
    case EMR_ANGLEARC: AngleArc(r); break;
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO: case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16:
      Poly(r, type);
      break;
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
      PolyPoly(r, type);
      break;
    case EMR_SETPIXELV: {
      const QPointF pt = LogicalToDevice().map(QPointF(r.pointl(8)));
      if (!r.ok()) { ++stats_.invalid; break; }
      QPainterPath px;
      // The pixel is one device pixel square at the floored device position, so world scaling does
      // not enlarge it.
      px.addRect(QRectF(std::floor(pt.x()), std::floor(pt.y()), 1, 1));
      FillDevicePath(px, QBrush(ColorRef(r.u32(16))));
      break;
    }

    case EMR_BEGINPATH:
      inPath_ = true;
      havePath_ = false;
      pathDropped_ = false;
      path_ = QPainterPath();
      // The new path starts at the current position mapped to device pixels; path_ is held in
      // device coordinates.
      path_.moveTo(LogicalToDevice().map(s.curPos));
      break;
    case EMR_ENDPATH:
      // A dropped path stays unavailable until the next BEGINPATH.
      if (inPath_ && !pathDropped_) havePath_ = true;
      inPath_ = false;
      break;
    case EMR_ABORTPATH:
      inPath_ = havePath_ = false;
      path_ = QPainterPath();
      break;
    case EMR_CLOSEFIGURE:
      if (inPath_) path_.closeSubpath();
      break;
    case EMR_FILLPATH:
    case EMR_STROKEPATH:
    case EMR_STROKEANDFILLPATH:
      if (havePath_) {
        if (type != EMR_STROKEPATH) FillPath(path_);
        if (type != EMR_FILLPATH) StrokePath(path_);
      }
      // Filling, stroking and clipping each consume the path, even when none was ready.
      inPath_ = havePath_ = false;
      path_ = QPainterPath();
      break;
    case EMR_WIDENPATH:
      if (havePath_) {
        // A widened path has many times the elements of its outline.
        if (int64_t(path_.elementCount()) * 16 > limits::kMaxEmfPathElements) {
          DropPath();
          break;
        }
        QPainterPathStroker stroker(MakePen(LogicalScale()));
        // A zero-width pen would widen to nothing, so the stroker uses width 1 then.
        if (stroker.width() <= 0) stroker.setWidth(1);
        path_ = stroker.createStroke(path_);
        CheckPath();
      }
      break;
    case EMR_SELECTCLIPPATH:
      if (havePath_) {
        QPainterPath clip = path_;
        // The clip takes the fill mode current when it is selected.
        clip.setFillRule(s.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        CombineClip(clip, int(r.u32(8)));
      }
      inPath_ = havePath_ = false;
      path_ = QPainterPath();
      break;

    case EMR_INTERSECTCLIPRECT:
    case EMR_EXCLUDECLIPRECT: {
      const QRect box = r.rectl(8);
      if (!r.ok()) { ++stats_.invalid; break; }
      QPainterPath rect;
      rect.addRect(QRectF(QPointF(box.left(), box.top()), QPointF(box.right(), box.bottom()))
                       .normalized());
      const QTransform m = LogicalToDevice();
      const int mode = type == EMR_INTERSECTCLIPRECT ? RGN_AND : RGN_DIFF;
      const QRectF dev = m.mapRect(rect.boundingRect());
      // When the transform is only scale and translate and the box passes Reasonable(), the clip
      // becomes a pixel region with rounded edges: device x 10.4 to 20.6 gives pixels 10 through
      // 20; rotated or sheared boxes stay paths.
      if (m.type() <= QTransform::TxScale && Reasonable(dev)) {
        // Device regions are whole pixels, as GDI keeps them.
        CombineClip(QRegion(QRect(QPoint(int(std::lround(dev.left())), int(std::lround(dev.top()))),
                                  QPoint(int(std::lround(dev.right())) - 1, int(std::lround(dev.bottom())) - 1))),
                    mode);
      } else {
        CombineClip(m.map(rect), mode);
      }
      break;
    }
    case EMR_OFFSETCLIPRGN: {
      const QPointF off = r.pointl(8);
      // An offset is ignored while clip.all is set.
      if (!r.ok() || s.clip.all) break;
      const QTransform m = LogicalToDevice();
      // The offset is a vector, so the mapped origin is subtracted to drop the translation;
      // regions move by whole rounded pixels, paths exactly.
      const QPointF d = m.map(off) - m.map(QPointF(0, 0));
      if (!std::isfinite(d.x()) || !std::isfinite(d.y()) || std::fabs(d.x()) > kMaxCoord ||
          std::fabs(d.y()) > kMaxCoord)
        break;
      if (s.clip.isRegion) s.clip.region.translate(int(std::lround(d.x())), int(std::lround(d.y())));
      else s.clip.path.translate(d);
      ClipChanged();
      break;
    }
    case EMR_EXTSELECTCLIPRGN:
    case EMR_FILLRGN:
    case EMR_FRAMERGN:
    case EMR_PAINTRGN:
    case EMR_INVERTRGN:
      RegionRecord(r, type);
      break;

    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_STRETCHDIBITS:
    case EMR_SETDIBITSTODEVICE:
    case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT:
      Blit(r, type);
      break;
    case EMR_GRADIENTFILL: GradientFill(r); break;

    case EMR_EXTTEXTOUTW:
    case EMR_EXTTEXTOUTA:
    case EMR_SMALLTEXTOUT:
      TextOut(r, type);
      break;

    default:
      // Records not listed are skipped and counted as unsupported.
      ++stats_.unsupported;
      break;
  }
}

}  // namespace emf
}  // namespace kesp
