// Text of TKGdiCanvas: measuring with design metrics, drawing glyphs at the
// measured positions, text outlines for paths.
#include <QGlyphRun>
#include <QPaintEngine>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "render/canvas/fonts.h"
#include "render/canvas/gdicanvas.h"

namespace kesp {

namespace {

// Saturates beyond the int range (a position from a hostile file), NaN gives 0.
int RoundHalfUp(double v) {
  const double r = std::floor(v + 0.5);
  // NaN is the only value not equal to itself.
  if (!(r == r)) return 0;
  return int(std::clamp(r, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

constexpr double kPi = 3.14159265358979323846;

// Qt's raster engine draws glyphs above 64 pixels as paths, every time. Large
// unrotated text on bitmaps (high-resolution exports) draws from this cache of
// coloured glyph images instead, at whole-pixel positions.
struct GlyphImage {
  QImage image;  // premultiplied, the glyph in its colour
  QPoint offset; // from the glyph origin to the image's corner
};

// Keeps rendered glyph images keyed by face, size, glyph and colour, and drops all of them on a
// miss once their images exceed 64 MiB; a returned reference stays valid only until such a
// clearing miss.
class LargeGlyphCache {
 public:
  const GlyphImage& Get(const TKFontFace* face, const QRawFont& raw, int sizeKey, quint32 glyph,
                        QRgb color) {
    const Key key{face, sizeKey, glyph, color};
    auto it = fMap.find(key);
    if (it != fMap.end()) return it->second;
    if (fBytes > (64 << 20)) {
      fMap.clear();
      fBytes = 0;
    }
    GlyphImage g;
    const QPainterPath path = raw.pathForGlyph(glyph);
    // The outline's box grows by one pixel on each side to keep the antialiased edge: a box from
    // (0, -50) sized 30 by 50 becomes 32 by 52 with offset (-1, -51).
    const QRect box = path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    // Glyphs without an outline, such as a space, are cached with a null image, which callers
    // skip.
    if (!path.isEmpty() && !box.isEmpty()) {
      g.image = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
      g.image.fill(Qt::transparent);
      QPainter p(&g.image);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.translate(-box.topLeft());
      p.fillPath(path, QColor::fromRgb(color));
      g.offset = box.topLeft();
      // Only image bytes count towards the limit; null-image entries add nothing.
      fBytes += g.image.sizeInBytes();
    }
    return fMap.emplace(key, std::move(g)).first->second;
  }

 private:
  struct Key {
    const TKFontFace* face;
    int size;
    quint32 glyph;
    QRgb color;
    bool operator==(const Key&) const = default;
  };
  struct Hash {
    size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.face) ^ (size_t(k.size) * 0x9E3779B1u) ^
             (size_t(k.glyph) << 20) ^ (size_t(k.color) * 31);
    }
  };
  std::unordered_map<Key, GlyphImage, Hash> fMap;
  qint64 fBytes = 0;
};

LargeGlyphCache& GlyphCache() {
  // One cache per thread, so painting threads never share it and need no locking.
  thread_local LargeGlyphCache cache;
  return cache;
}

// Em sizes in device pixels above this, up to kMaxGlyphImage, may use the image cache.
constexpr double kLargeGlyph = 60.0;
// Above this em size (pixels) glyphs are drawn as paths, not kept as images
// (a glyph image grows with the square of the size).
constexpr double kMaxGlyphImage = 1000.0;

}  // namespace

const TKFontFace& TKGdiCanvas::Face() const {
  // Looked up on first use; later calls return the kept pointer.
  if (!fFace) fFace = &TKFontFace::Get(fState.font.name, fState.font.weight, fState.font.italic);
  return *fFace;
}

double TKGdiCanvas::EmLogical() const {
  // The default em is 12 points in device pixels converted to logical units: 16 at 96 dpi and
  // ScaleY 1.
  const double defaultEm = 12.0 * fGeometry.dpiY / 72.0 / std::abs(ScaleY());
  return Face().EmForHeight(fState.font.height, defaultEm);
}

// Logical width per design width. Glyphs keep their shape on the device, so
// only an anisotropic mapping with unequal physical scales changes widths.
double TKGdiCanvas::WidthFactor() const {
  if (fState.mapMode != gdi::MM_ANISOTROPIC) return 1.0;
  // Compares device pixels per inch in y with those in x: with 96 dpi both ways, ScaleX 1 and
  // ScaleY 2, f is 2, so text needs twice the design width in logical x units.
  const double f = (std::abs(ScaleY()) / fGeometry.dpiY) / (std::abs(ScaleX()) / fGeometry.dpiX);
  // Near-equal scales snap to exactly 1 to avoid rounding drift.
  return std::abs(f - 1.0) < 1e-9 ? 1.0 : f;
}

TKTextMetric TKGdiCanvas::GetTextMetrics() const {
  const TKFontFace& face = Face();
  const double em = EmLogical();
  const double s = em / face.unitsPerEm;
  const double factor = WidthFactor();
  TKTextMetric tm;
  // A positive font height is the cell height, split in the face's ascent to descent ratio: height
  // 20 with winAscent 1800 and winDescent 200 gives ascent 18 and descent 2.
  if (fState.font.height > 0) {
    tm.height = fState.font.height;
    tm.ascent = RoundHalfUp(face.winAscent * tm.height / (face.winAscent + face.winDescent));
    tm.descent = tm.height - tm.ascent;
  } else {
    tm.ascent = RoundHalfUp(face.winAscent * s);
    tm.descent = RoundHalfUp(face.winDescent * s);
    // The sum is taken in 64 bits and saturates at the int maximum.
    tm.height = int(std::min<int64_t>(int64_t(tm.ascent) + tm.descent, std::numeric_limits<int>::max()));
  }
  // Never negative, even when rounding makes the height smaller than the em.
  tm.internalLeading = std::max(0, tm.height - RoundHalfUp(em));
  tm.externalLeading = RoundHalfUp(face.lineGap * s);
  tm.aveCharWidth = RoundHalfUp(face.avgCharWidth * s * factor);
  tm.maxCharWidth = RoundHalfUp(face.maxAdvance * s * factor);
  return tm;
}

double TKGdiCanvas::TextWidthExact(const QString& text) const {
  if (text.isEmpty()) return 0;
  const TKFontFace& face = Face();
  // charExtra is added once per UTF-16 code unit of the text.
  return face.Advance(text) * EmLogical() / face.unitsPerEm * WidthFactor() +
         double(fState.charExtra) * text.size();
}

QSize TKGdiCanvas::GetTextExtent(const QString& text) const {
  return QSize(RoundHalfUp(TextWidthExact(text)), GetTextMetrics().height);
}

void TKGdiCanvas::TextOut(int x, int y, const QString& text) {
  // With TA_UPDATECP the given coordinates are ignored and the text starts at the pen position.
  const bool updateCp = fState.textAlign & gdi::TA_UPDATECP;
  const QPoint ref = updateCp ? fState.penPos : QPoint(x, y);
  // Empty text returns before any drawing or pen position update.
  if (text.isEmpty()) return;

  const TKFontFace& face = Face();
  QVector<quint32> glyphs;
  QVector<double> adv;
  face.Layout(text, &glyphs, &adv);
  const double em = EmLogical();
  const double factor = WidthFactor();
  const double sxA = std::abs(ScaleX()), syA = std::abs(ScaleY());
  const double perDesign = em / face.unitsPerEm * factor * sxA;
  const double extraDev = fState.charExtra * sxA;
  QVector<QPointF> pos(glyphs.size());
  double cur = 0;
  // Positions run along the baseline in device pixels, each glyph's scaled advance plus charExtra
  // after it.
  for (int i = 0; i < glyphs.size(); ++i) {
    pos[i] = QPointF(cur, 0);
    cur += adv[i] * perDesign + extraDev;
  }
  const double totalDev = cur;
  const TKTextMetric tm = GetTextMetrics();
  const double ascDev = tm.ascent * syA, descDev = tm.descent * syA;
  const double emDev = em * syA;

  const unsigned h = fState.textAlign & gdi::TA_CENTER;
  const unsigned v = fState.textAlign & gdi::TA_BASELINE;
  // Right alignment ends the run at the reference point and centre alignment puts its middle
  // there.
  const double ox = h == gdi::TA_CENTER ? -totalDev / 2 : h == gdi::TA_RIGHT ? -totalDev : 0.0;
  // Top alignment moves the baseline down by the ascent, bottom alignment up by the descent.
  const double oy = v == gdi::TA_BASELINE ? 0.0 : v == gdi::TA_BOTTOM ? -descDev : ascDev;
  // Escapement is in tenths of a degree; the negated rotation turns counterclockwise on a y-down
  // device.
  const double angle = fState.font.escapement / 10.0;
  const QPoint dev = LPtoDP(ref);
  QTransform frame;
  frame.translate(dev.x(), dev.y());
  frame.rotate(-angle);
  frame.translate(ox, oy);
  // Glyphs are drawn at the y scale; the x positions follow the x scale.
  const double aspect = emDev > 0 ? perDesign / (emDev / face.unitsPerEm) : 1.0;

  if (fInPath) {
    // Sizes of a hundredth of a pixel or less add no outlines but still close the figure.
    if (emDev > 0.01) {
      const QRawFont raw = face.RawFont(emDev);
      QTransform glyphScale;
      // aspect is x device pixels per design unit over y device pixels per design unit; under
      // MM_ANISOTROPIC the width factor cancels the scales and it reduces to dpiX / dpiY.
      glyphScale.scale(aspect, 1.0);
      for (int i = 0; i < glyphs.size(); ++i) {
        QPainterPath gp = glyphScale.map(raw.pathForGlyph(glyphs[i]));
        gp.translate(pos[i]);
        fPath.addPath(frame.map(gp));
      }
      const double s = emDev / face.unitsPerEm;
      if (fState.font.underline) {
        QPainterPath r;
        // Design-unit offsets count upwards, so they are negated for the y-down frame; each rule
        // is at least one pixel thick.
        r.addRect(QRectF(0, -face.underlinePosition * s, totalDev,
                         std::max(1.0, face.underlineThickness * s)));
        fPath.addPath(frame.map(r));
      }
      if (fState.font.strikeOut) {
        QPainterPath r;
        r.addRect(QRectF(0, -face.strikeoutPosition * s, totalDev,
                         std::max(1.0, face.strikeoutSize * s)));
        fPath.addPath(frame.map(r));
      }
    }
    fFigureOpen = false;
  } else if (Prepare()) {
    fPainter->setWorldTransform(frame * fBase);
    if (fState.bkMode == gdi::OPAQUE)
      fPainter->fillRect(QRectF(0, -ascDev, totalDev, ascDev + descDev), QtColor(fState.bkColor));
    DrawTextRun(frame, text, glyphs, pos, emDev, aspect, totalDev);
    fPainter->setWorldTransform(fBase);
  }

  // Centred text leaves the pen position where it was.
  if (updateCp && h != gdi::TA_CENTER) {
    // Right-aligned text moves the pen back by the text's width.
    const double w = TextWidthExact(text) * (h == gdi::TA_RIGHT ? -1 : 1);
    const double a = angle * kPi / 180.0;
    fState.penPos = QPoint(ref.x() + RoundHalfUp(w * std::cos(a)),
                           ref.y() - RoundHalfUp(w * std::sin(a)));
  }
}

// Draws on the painter whose world transform is frame * base: origin at the
// start of the baseline, x along it.
void TKGdiCanvas::DrawTextRun(const QTransform& /*frame*/, const QString& text,
                              const QVector<quint32>& glyphs, const QVector<QPointF>& positions,
                              double emDev, double aspect, double totalDev) {
  // Text below a twentieth of a pixel is not drawn.
  if (emDev < 0.05) return;
  const TKFontFace& face = Face();
  const QColor color = QtColor(fState.textColor);
  const bool scaled = std::abs(aspect - 1.0) > 0.01;
  if (scaled) {
    QTransform t = fPainter->worldTransform();
    // The x scale goes into the world transform, so positions and rule widths below are divided by
    // aspect to land where TextOut placed them.
    fPainter->setWorldTransform(QTransform::fromScale(aspect, 1.0) * t);
  }
  const double xs = scaled ? 1.0 / aspect : 1.0;
  // When RecordsText holds, the text goes out through a QFont sized in points from the device em
  // and dpi; that font draws its own underline and strike-out, hence the early return.
  if (RecordsText()) {
    const int dpi = fPainter->device() ? fPainter->device()->logicalDpiY() : fGeometry.dpiY;
    QFont f = face.MakeQFont(emDev * 72.0 / std::max(1, dpi));
    f.setUnderline(fState.font.underline);
    f.setStrikeOut(fState.font.strikeOut);
    if (fState.charExtra != 0)
      f.setLetterSpacing(QFont::AbsoluteSpacing, fState.charExtra * std::abs(ScaleX()) * xs);
    fPainter->setFont(f);
    fPainter->setPen(color);
    fPainter->drawText(QPointF(0, 0), text);
    return;
  }
  const QTransform& world = fPainter->worldTransform();
  // The image path needs a translation-only world, so rotated or x-scaled text never takes it.
  if (emDev > kLargeGlyph && emDev <= kMaxGlyphImage && world.type() <= QTransform::TxTranslate &&
      fPainter->paintEngine() &&
      fPainter->paintEngine()->type() == QPaintEngine::Raster) {
    const QRawFont raw = face.RawFont(emDev);
    // Sizes within a sixty-fourth of a pixel share cached images.
    const int sizeKey = int(std::lround(emDev * 64));
    const QRgb rgb = color.rgb();
    const QPointF origin(world.dx(), world.dy());
    // Images are placed in device pixels at whole-pixel positions, with an identity world
    // transform during the loop.
    fPainter->setWorldTransform(QTransform());
    for (int i = 0; i < glyphs.size(); ++i) {
      const GlyphImage& g = GlyphCache().Get(&face, raw, sizeKey, glyphs[i], rgb);
      if (g.image.isNull()) continue;
      const QPointF at = origin + positions[i];
      fPainter->drawImage(QPoint(int(std::floor(at.x() + 0.5)) + g.offset.x(),
                                 int(std::floor(at.y() + 0.5)) + g.offset.y()),
                          g.image);
    }
    fPainter->setWorldTransform(world);
  } else {
    QGlyphRun run;
    run.setRawFont(face.RawFont(emDev));
    run.setGlyphIndexes(glyphs);
    if (scaled) {
      QVector<QPointF> p(positions);
      for (QPointF& pt : p) pt.rx() *= xs;
      run.setPositions(p);
    } else {
      run.setPositions(positions);
    }
    fPainter->setPen(color);
    fPainter->drawGlyphRun(QPointF(0, 0), run);
  }
  const double s = emDev / face.unitsPerEm;
  // The rules use the painter's current transform, so they rotate and scale with the glyphs.
  if (fState.font.underline)
    fPainter->fillRect(QRectF(0, -face.underlinePosition * s, totalDev * xs,
                              std::max(1.0, face.underlineThickness * s)),
                       color);
  if (fState.font.strikeOut)
    fPainter->fillRect(QRectF(0, -face.strikeoutPosition * s, totalDev * xs,
                              std::max(1.0, face.strikeoutSize * s)),
                       color);
}

}  // namespace kesp
