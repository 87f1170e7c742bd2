// Device-context state of TKGdiCanvas: mapping, attributes, state stack,
// clipping and paths.
#include "render/canvas/gdicanvas.h"

#include <QPaintEngine>
#include <cmath>

#include "render/canvas/fonts.h"

namespace kesp {

namespace {

// Halves round toward positive infinity because of the floor: 2.5 gives 3, but -2.5 gives
// floor(-2.0) = -2, and -236.25 gives -236.
int RoundHalfUp(double v) { return int(std::floor(v + 0.5)); }

}  // namespace

// Builds an 8×8 one-bit image from eight row bytes, with bit value 0 drawn black and bit value 1
// drawn white.
QImage MonoPattern8x8(const std::uint8_t rows[8]) {
  QImage img(8, 8, QImage::Format_Mono);
  img.setColorCount(2);
  img.setColor(0, qRgb(0, 0, 0));
  img.setColor(1, qRgb(255, 255, 255));
  // One byte covers the whole row. Format_Mono puts the most significant bit at the left, so a row
  // byte of 0x80 makes only the first pixel white.
  for (int y = 0; y < 8; ++y) *img.scanLine(y) = rows[y];
  return img;
}

// The whole device counts as printable: the physical size equals the resolution. A dpi of zero or
// below falls back to 96, and negative sizes become 0.
TKDeviceGeometry TKDeviceGeometry::Full(int widthPx, int heightPx, int dpiX, int dpiY) {
  TKDeviceGeometry g;
  g.dpiX = dpiX > 0 ? dpiX : 96;
  g.dpiY = dpiY > 0 ? dpiY : 96;
  g.physicalWidth = g.horzRes = std::max(0, widthPx);
  g.physicalHeight = g.vertRes = std::max(0, heightPx);
  return g;
}

// Paper sizes and the margin are in tenths of a millimetre (254 per inch). The margin is taken off
// both sides. At 600 dpi, a width of 2100 gives 2100*600/254 = 4960.6, rounded to 4961 pixels. A
// margin of 50 gives 118, so horzRes is 4961 - 236 = 4725. Margins wider than the paper clamp the
// resolution to 0.
TKDeviceGeometry TKDeviceGeometry::Paper(int paperWidth, int paperHeight, int margin, int dpiX,
                                         int dpiY) {
  TKDeviceGeometry g;
  g.dpiX = dpiX > 0 ? dpiX : 600;
  g.dpiY = dpiY > 0 ? dpiY : 600;
  g.physicalWidth = RoundHalfUp(paperWidth * g.dpiX / 254.0);
  g.physicalHeight = RoundHalfUp(paperHeight * g.dpiY / 254.0);
  g.offsetX = RoundHalfUp(margin * g.dpiX / 254.0);
  g.offsetY = RoundHalfUp(margin * g.dpiY / 254.0);
  g.horzRes = std::max(0, g.physicalWidth - 2 * g.offsetX);
  g.vertRes = std::max(0, g.physicalHeight - 2 * g.offsetY);
  return g;
}

TKGdiCanvas::TKGdiCanvas(Kind kind, const TKDeviceGeometry& geometry)
    : fKind(kind), fGeometry(geometry) {
  // The face of the initial font is looked up at once. Later font changes only clear fFace.
  fFace = &TKFontFace::Get(fState.font.name, fState.font.weight, fState.font.italic);
}

TKGdiCanvas::~TKGdiCanvas() { DetachPainter(); }

// A painter attached earlier is detached first, which ends and deletes it if the canvas owned it.
// fBase keeps the painter's transform at attach time, and Prepare returns the painter to it before
// each drawing. Antialiasing stays off so that filled pixels follow GDI's rules.
void TKGdiCanvas::AttachPainter(QPainter* painter, bool owned) {
  DetachPainter();
  fPainter = painter;
  fOwnsPainter = owned;
  if (fPainter) {
    fBase = fPainter->worldTransform();
    fPainter->setRenderHint(QPainter::Antialiasing, false);
    fPainter->setRenderHint(QPainter::TextAntialiasing, true);
  }
  fClipDirty = true;
}

// Only an owned painter is ended and deleted. A borrowed one is just forgotten, and its caller
// still has to end it.
void TKGdiCanvas::DetachPainter() {
  if (fPainter && fOwnsPainter) {
    if (fPainter->isActive()) fPainter->end();
    delete fPainter;
  }
  fPainter = nullptr;
  fOwnsPainter = false;
}

// Extents already set for a fixed map mode are kept. They change only on the next SetMapMode.
void TKGdiCanvas::SetGeometry(const TKDeviceGeometry& geometry) { fGeometry = geometry; }

// The millimetre sizes come from the pixel count and dpi: 4725 px at 600 dpi is 4725*25.4/600 =
// 200.0, so 200. Indexes not listed return 0.
int TKGdiCanvas::GetDeviceCaps(int index) const {
  const TKDeviceGeometry& g = fGeometry;
  switch (index) {
    case gdi::HORZSIZE: return RoundHalfUp(g.horzRes * 25.4 / g.dpiX);
    case gdi::VERTSIZE: return RoundHalfUp(g.vertRes * 25.4 / g.dpiY);
    case gdi::HORZRES: return g.horzRes;
    case gdi::VERTRES: return g.vertRes;
    case gdi::LOGPIXELSX: return g.dpiX;
    case gdi::LOGPIXELSY: return g.dpiY;
    case gdi::PHYSICALWIDTH: return g.physicalWidth;
    case gdi::PHYSICALHEIGHT: return g.physicalHeight;
    case gdi::PHYSICALOFFSETX: return g.offsetX;
    case gdi::PHYSICALOFFSETY: return g.offsetY;
    default: return 0;
  }
}

// --- state stack --------------------------------------------------------------

int TKGdiCanvas::SaveDC() {
  // The return value is the new depth, 1 for the first save. A positive argument to RestoreDC
  // takes this number.
  fStack.push_back(fState);
  return int(fStack.size());
}

// A positive savedDC names the level that SaveDC returned. A negative one counts back from the
// top. At depth 3, -1 gives index 2 and 2 gives index 1. The restored entry and every entry above
// it are removed. A savedDC of 0, or a level out of range, fails and leaves the state alone.
bool TKGdiCanvas::RestoreDC(int savedDC) {
  const int depth = int(fStack.size());
  int index;
  if (savedDC < 0)
    index = depth + savedDC;
  else if (savedDC > 0)
    index = savedDC - 1;
  else
    return false;
  if (index < 0 || index >= depth) return false;
  fState = fStack[size_t(index)];
  fStack.resize(size_t(index));
  // The restored font may name another face, and the restored clip differs from the one on the
  // painter. The path is not part of DcState, so a path in progress survives a restore.
  fFace = nullptr;
  fClipDirty = true;
  return true;
}

// --- mapping ------------------------------------------------------------------

int TKGdiCanvas::SetMapMode(int mode) {
  // Returns the previous mode; an out-of-range mode is refused with 0. Fixed modes set the window
  // extent to the physical size in millimetres times units per millimetre, and the viewport extent
  // to the resolution with y negated, so logical y grows upward. Example for MM_LOMETRIC with 200
  // mm over 4725 px: winExt width 2000, vpExt width 4725. The clamps to 1 keep ScaleX and ScaleY
  // from dividing by zero. MM_ANISOTROPIC keeps the current extents, and no mode touches the
  // origins.
  if (mode < gdi::MM_TEXT || mode > gdi::MM_ANISOTROPIC) return 0;
  const int old = fState.mapMode;
  fState.mapMode = mode;
  const int hs = std::max(1, GetDeviceCaps(gdi::HORZSIZE));
  const int vs = std::max(1, GetDeviceCaps(gdi::VERTSIZE));
  const int hr = std::max(1, fGeometry.horzRes);
  const int vr = std::max(1, fGeometry.vertRes);
  auto fixed = [&](double unitsPerMm) {
    fState.winExt = QSize(std::max(1, RoundHalfUp(hs * unitsPerMm)),
                          std::max(1, RoundHalfUp(vs * unitsPerMm)));
    fState.vpExt = QSize(hr, -vr);
  };
  switch (mode) {
    case gdi::MM_TEXT:
      // One logical unit per device pixel, with y growing downward.
      fState.winExt = fState.vpExt = QSize(1, 1);
      break;
    case gdi::MM_LOMETRIC: fixed(10); break;
    case gdi::MM_HIMETRIC: fixed(100); break;
    case gdi::MM_LOENGLISH: fixed(100 / 25.4); break;
    case gdi::MM_HIENGLISH: fixed(1000 / 25.4); break;
    case gdi::MM_TWIPS: fixed(1440 / 25.4); break;
    case gdi::MM_ISOTROPIC: FixIsotropic(); break;
    default: break;
  }
  return old;
}

bool TKGdiCanvas::SetWindowExt(int cx, int cy) {
  // Extents are read-only in the fixed modes. A zero component would be a divisor in ScaleX or
  // ScaleY. Negative values flip the axis. In MM_ISOTROPIC the viewport is fitted again after each
  // change, so the last call decides the result.
  if (fState.mapMode != gdi::MM_ISOTROPIC && fState.mapMode != gdi::MM_ANISOTROPIC) return false;
  if (cx == 0 || cy == 0) return false;
  fState.winExt = QSize(cx, cy);
  if (fState.mapMode == gdi::MM_ISOTROPIC) FixIsotropic();
  return true;
}

bool TKGdiCanvas::SetViewportExt(int cx, int cy) {
  if (fState.mapMode != gdi::MM_ISOTROPIC && fState.mapMode != gdi::MM_ANISOTROPIC) return false;
  if (cx == 0 || cy == 0) return false;
  fState.vpExt = QSize(cx, cy);
  if (fState.mapMode == gdi::MM_ISOTROPIC) FixIsotropic();
  return true;
}

// One logical unit gets the same physical length in x and y: the larger of the
// two scales is brought down to the smaller one.
void TKGdiCanvas::FixIsotropic() {
  QSize& vp = fState.vpExt;
  const QSize& win = fState.winExt;
  // Zero extents would divide by zero below; the extents are left as they are.
  if (win.width() == 0 || win.height() == 0 || vp.width() == 0 || vp.height() == 0) return;
  // Each dim is inches of device per logical unit on that axis. Window 1000×1000 with viewport
  // 960×-480 at 96 dpi gives xdim 0.01 and ydim 0.005. The width then shrinks to 960*0.005/0.01 =
  // 480, and the viewport becomes 480×-480. Signs are kept, so flipped axes stay flipped.
  const double xdim = std::abs(double(vp.width())) / fGeometry.dpiX / std::abs(double(win.width()));
  const double ydim =
      std::abs(double(vp.height())) / fGeometry.dpiY / std::abs(double(win.height()));
  if (xdim > ydim) {
    const int w = std::max(1, RoundHalfUp(std::abs(double(vp.width())) * ydim / xdim));
    vp.setWidth(vp.width() < 0 ? -w : w);
  } else if (ydim > xdim) {
    const int h = std::max(1, RoundHalfUp(std::abs(double(vp.height())) * xdim / ydim));
    vp.setHeight(vp.height() < 0 ? -h : h);
  }
}

// device = vpOrg + (logical - winOrg) × vpExt/winExt, rounded half up. With scale 2.3625 and
// -2.3625 and zero origins, (100, 100) maps to (236.25, -236.25), which gives (236, -236).
QPoint TKGdiCanvas::ToDevice(int x, int y) const {
  const double dx = fState.vpOrg.x() + (double(x) - fState.winOrg.x()) * ScaleX();
  const double dy = fState.vpOrg.y() + (double(y) - fState.winOrg.y()) * ScaleY();
  return QPoint(RoundHalfUp(dx), RoundHalfUp(dy));
}

QPoint TKGdiCanvas::LPtoDP(QPoint logical) const { return ToDevice(logical.x(), logical.y()); }

// Inverse of ToDevice, dividing by the scale. Because both directions round, a round trip need not
// return the same logical point when one pixel spans several logical units.
QPoint TKGdiCanvas::DPtoLP(QPoint device) const {
  const double lx = fState.winOrg.x() + (double(device.x()) - fState.vpOrg.x()) / ScaleX();
  const double ly = fState.winOrg.y() + (double(device.y()) - fState.vpOrg.y()) / ScaleY();
  return QPoint(RoundHalfUp(lx), RoundHalfUp(ly));
}

// Corners are mapped on their own and not normalised, so a flipped axis gives right < left.
// DrawImageDevice reads that as mirroring.
TKRect TKGdiCanvas::LPtoDP(const TKRect& r) const {
  const QPoint a = ToDevice(r.left, r.top), b = ToDevice(r.right, r.bottom);
  return TKRect{a.x(), a.y(), b.x(), b.y()};
}

TKRect TKGdiCanvas::DPtoLP(const TKRect& r) const {
  const QPoint a = DPtoLP(QPoint(r.left, r.top)), b = DPtoLP(QPoint(r.right, r.bottom));
  return TKRect{a.x(), a.y(), b.x(), b.y()};
}

// The same mapping as ToDevice, but unrounded.
QTransform TKGdiCanvas::LogicalToDevice() const {
  const double sx = ScaleX(), sy = ScaleY();
  return QTransform(sx, 0, 0, sy, fState.vpOrg.x() - fState.winOrg.x() * sx,
                    fState.vpOrg.y() - fState.winOrg.y() * sy);
}

// The result is normalised. The right and bottom edges are excluded, as GDI excludes them: logical
// (10,10,20,20) in MM_TEXT gives QRect(10,10,10,10), which covers pixels 10 to 19.
QRect TKGdiCanvas::DeviceRect(int left, int top, int right, int bottom) const {
  QPoint a = ToDevice(left, top), b = ToDevice(right, bottom);
  const int l = std::min(a.x(), b.x()), r = std::max(a.x(), b.x());
  const int t = std::min(a.y(), b.y()), bt = std::max(a.y(), b.y());
  return QRect(l, t, r - l, bt - t);
}

QRect TKGdiCanvas::DeviceBounds() const {
  int w = fGeometry.horzRes, h = fGeometry.vertRes;
  // The painter device's size counts only when fBase is the identity. Otherwise its pixels are not
  // device pixels.
  if (fPainter && fPainter->device() && fBase.isIdentity()) {
    w = std::max(w, fPainter->device()->width());
    h = std::max(h, fPainter->device()->height());
  }
  return QRect(0, 0, w, h);
}

// --- attributes ---------------------------------------------------------------

void TKGdiCanvas::SetFont(const TKFont& font) {
  // Only name, weight and italic decide the face, as in TKFontFace::Get, so a colour change keeps
  // the cached face.
  const bool faceChanged = font.name != fState.font.name || font.weight != fState.font.weight ||
                           font.italic != fState.font.italic;
  fState.font = font;
  fState.textColor = font.color;
  if (faceChanged) fFace = nullptr;
}

void TKGdiCanvas::SetBrush(const TKBrush& brush) {
  fState.brush = brush;
  fState.bkColor = brush.color;
  // The background colour and mode follow the brush: solid means OPAQUE, any other style
  // TRANSPARENT. Earlier SetBkColor or SetBkMode calls are overwritten.
  fState.bkMode = brush.style == TKBrushStyle::bsSolid ? gdi::OPAQUE : gdi::TRANSPARENT;
}

void TKGdiCanvas::Refresh() {
  fState.textColor = fState.font.color;
  // A copy is passed because SetBrush assigns fState.brush from its argument.
  SetBrush(TKBrush(fState.brush));
}

TColor TKGdiCanvas::SetTextColor(TColor color) {
  const TColor old = fState.textColor;
  fState.textColor = color;
  // The font colour is written too, so Refresh keeps this text colour.
  fState.font.color = color;
  return old;
}

TColor TKGdiCanvas::SetBkColor(TColor color) {
  const TColor old = fState.bkColor;
  fState.bkColor = color;
  return old;
}

int TKGdiCanvas::SetBkMode(int mode) {
  const int old = fState.bkMode;
  // Other modes leave the state as it is, but the old mode is still returned; SetPolyFillMode and
  // SetStretchBltMode below do the same.
  if (mode == gdi::TRANSPARENT || mode == gdi::OPAQUE) fState.bkMode = mode;
  return old;
}

unsigned TKGdiCanvas::SetTextAlign(unsigned flags) {
  const unsigned old = fState.textAlign;
  // Flags are stored unchecked.
  fState.textAlign = flags;
  return old;
}

int TKGdiCanvas::SetTextCharacterExtra(int extra) {
  const int old = fState.charExtra;
  fState.charExtra = extra;
  return old;
}

int TKGdiCanvas::SetPolyFillMode(int mode) {
  const int old = fState.polyFill;
  if (mode == gdi::ALTERNATE || mode == gdi::WINDING) fState.polyFill = mode;
  return old;
}

int TKGdiCanvas::SetStretchBltMode(int mode) {
  const int old = fState.stretchMode;
  if (mode >= gdi::BLACKONWHITE && mode <= gdi::HALFTONE) fState.stretchMode = mode;
  return old;
}

// --- painter ------------------------------------------------------------------

bool TKGdiCanvas::Prepare() {
  // Returns false without an active painter, so measuring canvases only keep state. Painter
  // settings are reset on every drawing because earlier drawings or native drawing may have
  // changed them. The clip is set after the world transform returns to fBase, so the painter reads
  // it in device pixels.
  if (!fPainter || !fPainter->isActive()) return false;
  fPainter->setWorldTransform(fBase);
  fPainter->setOpacity(1.0);
  fPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  fPainter->setRenderHint(QPainter::Antialiasing, false);
  fPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (fClipDirty) {
    switch (fState.clipKind) {
      case 1: fPainter->setClipRegion(fState.clipRegion); break;
      case 2: fPainter->setClipPath(fState.clipPath); break;
      default: fPainter->setClipping(false); break;
    }
    fClipDirty = false;
  }
  return true;
}

bool TKGdiCanvas::HasRasterOps() const {
  // RasterOp composition modes work only on engines that report this feature.
  return fPainter && fPainter->paintEngine() &&
         fPainter->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
}

QColor TKGdiCanvas::QtColor(TColor c) const {
  return QColor(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c));
}

// Must be paired with EndNativeDrawing, which restores the painter. When this returns nullptr the
// counter is not raised, so a matching End call does nothing.
QPainter* TKGdiCanvas::BeginNativeDrawing() {
  if (!Prepare()) return nullptr;
  fPainter->save();
  ++fNative;
  return fPainter;
}

void TKGdiCanvas::EndNativeDrawing() {
  if (fNative <= 0 || !fPainter) return;
  --fNative;
  fPainter->restore();
  // The caller may have changed the clip on the painter, so it is applied again.
  fClipDirty = true;
}

// --- clipping -----------------------------------------------------------------

int TKGdiCanvas::ClipComplexity() const {
  switch (fState.clipKind) {
    case 1:
      if (fState.clipRegion.isEmpty()) return gdi::NULLREGION;
      return fState.clipRegion.rectCount() == 1 ? gdi::SIMPLEREGION : gdi::COMPLEXREGION;
    case 2:
      return fState.clipPath.isEmpty() ? gdi::NULLREGION : gdi::COMPLEXREGION;
    default:
      // No clip means the whole device, a single rectangle.
      return gdi::SIMPLEREGION;
  }
}

// Regions and paths are in device pixels; without a path, region must be set. RGN_COPY replaces
// the clip and prefers the path. Combinations of regions stay exact pixel regions. Once a path
// takes part, the result becomes a path, with XOR made as the union minus the intersection. An
// unknown mode returns RGN_ERROR.
int TKGdiCanvas::CombineClip(const QPainterPath* path, const QRegion* region, int mode) {
  DcState& s = fState;
  fClipDirty = true;
  if (mode == gdi::RGN_COPY) {
    if (path) {
      s.clipKind = 2;
      s.clipPath = *path;
    } else {
      s.clipKind = 1;
      s.clipRegion = *region;
    }
    return ClipComplexity();
  }
  // Without a clip the whole device is the current region.
  if (s.clipKind == 0) {
    s.clipKind = 1;
    s.clipRegion = QRegion(DeviceBounds());
  }
  if (!path && s.clipKind == 1) {
    switch (mode) {
      case gdi::RGN_AND: s.clipRegion &= *region; break;
      case gdi::RGN_OR: s.clipRegion |= *region; break;
      case gdi::RGN_XOR: s.clipRegion ^= *region; break;
      case gdi::RGN_DIFF: s.clipRegion -= *region; break;
      default: return gdi::RGN_ERROR;
    }
    return ClipComplexity();
  }
  QPainterPath current;
  if (s.clipKind == 1)
    current.addRegion(s.clipRegion);
  else
    current = s.clipPath;
  QPainterPath other;
  if (path)
    other = *path;
  else
    other.addRegion(*region);
  switch (mode) {
    case gdi::RGN_AND: current = current.intersected(other); break;
    case gdi::RGN_OR: current = current.united(other); break;
    case gdi::RGN_XOR: current = current.united(other).subtracted(current.intersected(other)); break;
    case gdi::RGN_DIFF: current = current.subtracted(other); break;
    default: return gdi::RGN_ERROR;
  }
  s.clipKind = 2;
  s.clipPath = current;
  return ClipComplexity();
}

int TKGdiCanvas::IntersectClipRect(int left, int top, int right, int bottom) {
  // The rectangle is mapped with the current mapping, so later mapping changes do not move the
  // clip.
  const QRegion r(DeviceRect(left, top, right, bottom));
  return CombineClip(nullptr, &r, gdi::RGN_AND);
}

int TKGdiCanvas::ExcludeClipRect(int left, int top, int right, int bottom) {
  const QRegion r(DeviceRect(left, top, right, bottom));
  return CombineClip(nullptr, &r, gdi::RGN_DIFF);
}

int TKGdiCanvas::SelectClipRgn(const QRegion* deviceRegion, int mode) {
  // A null region removes the clip, but only with RGN_COPY.
  if (!deviceRegion) {
    if (mode != gdi::RGN_COPY) return gdi::RGN_ERROR;
    fState.clipKind = 0;
    fState.clipRegion = QRegion();
    fState.clipPath = QPainterPath();
    fClipDirty = true;
    return gdi::SIMPLEREGION;
  }
  return CombineClip(nullptr, deviceRegion, mode);
}

// The clip box is the device bounds cut to the clip's bounding box, turned back into logical
// units. The exclusive bottom-right corner is mapped as a point, and the result is normalised for
// flipped axes.
TKRect TKGdiCanvas::GetClipBox() const {
  QRect box = DeviceBounds();
  if (fState.clipKind == 1) box &= fState.clipRegion.boundingRect();
  if (fState.clipKind == 2) box &= fState.clipPath.boundingRect().toAlignedRect();
  const QPoint a = DPtoLP(box.topLeft());
  const QPoint b = DPtoLP(QPoint(box.left() + box.width(), box.top() + box.height()));
  return TKRect{std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()),
                std::max(a.y(), b.y())};
}

// --- paths --------------------------------------------------------------------

bool TKGdiCanvas::BeginPath() {
  // Any earlier path is discarded. The fill rule is taken now, and the users of the path set it
  // again when they consume it.
  fInPath = true;
  fPathDone = false;
  fFigureOpen = false;
  fPath = QPainterPath();
  fPath.setFillRule(fState.polyFill == gdi::WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  return true;
}

bool TKGdiCanvas::EndPath() {
  // Only a closed path can be used by SelectClipPath or the fill and stroke calls.
  if (!fInPath) return false;
  fInPath = false;
  fPathDone = true;
  fFigureOpen = false;
  return true;
}

bool TKGdiCanvas::AbortPath() {
  fInPath = false;
  fPathDone = false;
  fFigureOpen = false;
  fPath = QPainterPath();
  return true;
}

bool TKGdiCanvas::CloseFigure() {
  if (!fInPath) return false;
  // The next figure starts in PathMoveToCurrent at the pen position.
  if (fFigureOpen) fPath.closeSubpath();
  fFigureOpen = false;
  return true;
}

void TKGdiCanvas::PathMoveToCurrent() {
  // A subpath is started only once per figure, at the pen position in device pixels.
  if (!fFigureOpen) {
    fPath.moveTo(LPtoDP(fState.penPos));
    fFigureOpen = true;
  }
}

bool TKGdiCanvas::SelectClipPath(int mode) {
  if (!fPathDone) return false;
  // The path is copied before AbortPath clears it. It is consumed even when the combine fails. The
  // fill rule comes from the poly-fill mode at this call.
  QPainterPath p = fPath;
  p.setFillRule(fState.polyFill == gdi::WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  AbortPath();
  return CombineClip(&p, nullptr, mode) != gdi::RGN_ERROR;
}

bool TKGdiCanvas::FillPath() {
  if (!fPathDone) return false;
  // The path is taken and cleared, as in SelectClipPath.
  QPainterPath p = fPath;
  p.setFillRule(fState.polyFill == gdi::WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  AbortPath();
  FillShape(p);
  return true;
}

bool TKGdiCanvas::StrokePath() {
  if (!fPathDone) return false;
  // Strokes ignore the fill rule, so none is set.
  QPainterPath p = fPath;
  AbortPath();
  StrokeShape(p, ResolvePen());
  return true;
}

bool TKGdiCanvas::StrokeAndFillPath() {
  if (!fPathDone) return false;
  QPainterPath p = fPath;
  p.setFillRule(fState.polyFill == gdi::WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  AbortPath();
  // Filling comes first, so the outline is drawn on top of the fill.
  FillShape(p);
  StrokeShape(p, ResolvePen());
  return true;
}

}  // namespace kesp
