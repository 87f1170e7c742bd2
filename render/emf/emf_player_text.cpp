// Text records of the metafile player: fonts in logical units, reference
// point and alignment, per-character advances, opaque and clipping rectangles.
#include <QGlyphRun>
#include <QTextLayout>
#include <cmath>

#include "common/cp1252.h"
#include "render/canvas/fonts.h"
#include "render/emf/emf_player_context.h"

namespace kesp::emf {

namespace {

// Decodes the two text-output record layouts into a reference point, a string and optional
// per-character advances, then lays the string out and either adds its outlines to the current
// path or paints it. TextOut reads the record fields and hands them to DrawText. DrawText sizes
// the font through RawFont, which caches raw fonts by face, pixel size, weight and italic.
// Positions are computed in logical units and drawn through a text-space transform built from the
// reference point, an axis flip and the escapement. Size and distortion limits are checked before
// the painter state is saved, changed and restored.
constexpr int kMaxFontPixels = 2000;
constexpr uint8_t SYMBOL_CHARSET = 2;

}  // namespace

QRawFont PlayerContext::RawFont(const FontObject& f, int pixelSize) {
  const QString key = QStringLiteral("%1|%2|%3|%4")
                          .arg(f.face)
                          .arg(pixelSize)
                          .arg(f.weight)
                          .arg(f.italic ? 1 : 0);
  // The key includes the pixel size, so the 256-pixel probe font and the drawing font are separate
  // entries.
  auto it = fontCache_.find(key);
  if (it != fontCache_.end()) return it.value();
  EnsureCanvasFonts();
  QFont font(MapFontFamily(f.face));
  font.setPixelSize(pixelSize);
  // A weight of zero or below means the default 400; anything else is clamped to 1..1000.
  const int weight = f.weight <= 0 ? 400 : std::clamp(f.weight, 1, 1000);
  font.setWeight(QFont::Weight(weight));
  font.setItalic(f.italic);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(false);
  QRawFont raw = QRawFont::fromFont(font);
  // The cache is emptied all at once when it holds more than 64 entries, so it never exceeds 65.
  if (fontCache_.size() > 64) fontCache_.clear();
  fontCache_.insert(key, raw);
  return raw;
}

void PlayerContext::TextOut(const RecordView& r, uint32_t type) {
  QPointF ref;
  QString text;
  std::vector<double> dx;
  uint32_t options = 0;
  QRect rect;
  bool haveRect = false;
  // Small layout: the reference is at 8 and 12, the count at 16 and the options at 20; a clip
  // rectangle at 36 is present unless ETO_NO_RECT is set, and it moves the string from 36 to 52.
  if (type == EMR_SMALLTEXTOUT) {
    ref = QPointF(r.i32(8), r.i32(12));
    const uint32_t chars = r.u32(16);
    options = r.u32(20);
    uint32_t strOff = 36;
    if (!(options & ETO_NO_RECT)) {
      rect = r.rectl(36);
      haveRect = true;
      strOff = 52;
    }
    const bool narrow = options & ETO_SMALL_CHARS;
    // The byte count is computed in 64 bits, so a huge character count cannot wrap before the
    // bounds check.
    const uchar* s = r.bytes(strOff, uint64_t(chars) * (narrow ? 1 : 2));
    if (!s || !r.ok()) {
      ++stats_.invalid;
      return;
    }
    for (uint32_t i = 0; i < chars; ++i)
      text.append(narrow ? QChar(s[i]) : QChar(uint16_t(s[2 * i] | (s[2 * i + 1] << 8))));
  } else {
    // Extended layout: the reference is at 36, the count and string offset are at 44 and 48, and
    // the options are at 52; the advance-table offset field sits at 72 after the rectangle, or at
    // 56 without it.
    ref = r.pointl(36);
    const uint32_t chars = r.u32(44), offString = r.u32(48);
    options = r.u32(52);
    uint32_t offDxField = 72;
    if (options & ETO_NO_RECT) {
      offDxField = 56;
    } else {
      rect = r.rectl(56);
      haveRect = true;
    }
    const uint32_t offDx = r.u32(offDxField);
    const bool wide = type == EMR_EXTTEXTOUTW;
    const uchar* s = r.bytes(offString, uint64_t(chars) * (wide ? 2 : 1));
    // A null string only fails when characters were requested, so an empty string still reaches
    // DrawText and its opaque rectangle is painted.
    if (!r.ok() || (!s && chars > 0)) {
      ++stats_.invalid;
      return;
    }
    if (wide) {
      for (uint32_t i = 0; i < chars; ++i) text.append(QChar(uint16_t(s[2 * i] | (s[2 * i + 1] << 8))));
    } else if (state_.font.charset == SYMBOL_CHARSET) {
      for (uint32_t i = 0; i < chars; ++i) text.append(QChar(s[i]));
    } else {
      text = Cp1252ToQString(std::string_view(reinterpret_cast<const char*>(s), chars));
    }
    // With ETO_PDY each entry is an x,y pair of 8 bytes and only x is read; a table that does not
    // fit is ignored entirely.
    const uint32_t step = (options & ETO_PDY) ? 8 : 4;
    if (offDx != 0 && r.has(offDx, uint64_t(chars) * step)) {
      dx.resize(chars);
      for (uint32_t i = 0; i < chars; ++i) dx[i] = r.i32(offDx + i * step);
    }
  }
  if (options & ETO_GLYPH_INDEX) {
    // Glyph numbers of the producer's font do not match the fonts here.
    ++stats_.unsupported;
    return;
  }
  DrawText(ref, text, dx, options, haveRect ? &rect : nullptr);
}

void PlayerContext::DrawText(QPointF ref, const QString& text, const std::vector<double>& dx,
                             uint32_t options, const QRect* rect) {
  const FontObject& f = state_.font;
  const QTransform toDevice = LogicalToDevice();
  const QTransform toPainter = LogicalToPainter();
  const double scale = TransformScaleOf(toPainter);
  if (scale <= 0 || !std::isfinite(scale)) return;

  // The opaque box is filled before the empty-text return, and it is skipped while a path is being
  // recorded.
  if ((options & ETO_OPAQUE) && rect && !inPath_) {
    const QRectF box = QRectF(QPointF(rect->left(), rect->top()), QPointF(rect->right(), rect->bottom())).normalized();
    FillLogicalRect(box, QBrush(state_.bkColor));
  }
  if (text.isEmpty()) return;

  // Em size in logical units: a negative height is the character height, a
  // positive one the cell height (ascent plus descent).
  double em = std::fabs(double(f.height));
  if (em == 0) em = 12.0 / std::max(LogicalScale(), 1e-9);
  const int probe = 256;
  QRawFont probeFont = RawFont(f, probe);
  if (!probeFont.isValid()) return;
  // Example of a positive cell height: height 100 with a probe cell of ascent plus descent 300 at
  // 256 pixels gives em = 100*256/300 ≈ 85.3 logical units.
  if (f.height > 0) {
    const double cell = probeFont.ascent() + probeFont.descent();
    if (cell > 0) em = em * probe / cell;
  }
  const double emPainter = em * scale;
  if (emPainter < 0.05 || em > kMaxCoord) return;
  // Example: em 85.3 at painter scale 0.5 gives 42.67, so px is 43 and k = 85.3/43 ≈ 1.98.
  const int px = std::clamp(int(std::lround(emPainter)), 1, kMaxFontPixels);
  QRawFont raw = RawFont(f, px);
  if (!raw.isValid()) return;
  const double k = em / px;  // logical units per font pixel
  double stretch = 1.0;
  if (f.width > 0) {
    const double avg = raw.averageCharWidth() * k;
    // Example: a requested width of 20 against an average of 40 gives stretch 0.5, so glyphs are
    // drawn at half width.
    if (avg > 0) stretch = std::clamp(f.width / avg, 0.05, 20.0);
  }

  QVector<quint32> glyphs = raw.glyphIndexesForString(text);
  // The glyph list is kept the same length as the text, so index i of glyphs, advances and pos all
  // refer to the same character.
  if (glyphs.size() != text.size()) glyphs.resize(text.size());
  QVector<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
  // Positions along the baseline in logical units.
  std::vector<double> pos(text.size() + 1, 0.0);
  for (int i = 0; i < text.size(); ++i) {
    // A record's advance is used as given; otherwise the font advance is converted to logical
    // units and stretched.
    const double step = i < int(dx.size()) && !dx.empty() ? dx[size_t(i)]
                                                          : advances.value(i).x() * k * stretch;
    pos[size_t(i) + 1] = pos[size_t(i)] + step;
  }
  const double width = pos.back();
  const double ascent = raw.ascent() * k, descent = raw.descent() * k;

  const uint32_t align = state_.textAlign;
  // When TA_UPDATECP is set the record's reference is ignored; the current position moves by the
  // width for left or right alignment and stays put when centred.
  if (align & TA_UPDATECP) ref = state_.curPos;
  double x0 = 0;
  switch (align & TA_HMASK) {
    case TA_RIGHT: x0 = -width; break;
    case TA_CENTER: x0 = -width / 2; break;
    default: break;
  }
  double baseline = 0;
  switch (align & TA_VMASK) {
    case TA_BASELINE: break;
    case TA_BOTTOM: baseline = -descent; break;
    // TA_TOP moves the baseline down by the ascent, so the top of the cell sits at the reference
    // point in y-down text space.
    default: baseline = ascent; break;  // TA_TOP
  }
  if (align & TA_UPDATECP) {
    if ((align & TA_HMASK) == TA_LEFT) state_.curPos.rx() += width;
    else if ((align & TA_HMASK) == TA_RIGHT) state_.curPos.rx() -= width;
  }

  // Text space: x along the baseline, y downwards, in logical units; text
  // stays upright when the mapping turns the y axis upwards.
  QTransform local;
  local.translate(ref.x(), ref.y());
  const QTransform lin(toDevice.m11(), toDevice.m12(), toDevice.m21(), toDevice.m22(), 0, 0);
  // A negative determinant means the mapping mirrors the y axis, and flipping text space back
  // keeps the glyphs upright.
  if (lin.determinant() < 0) local.scale(1, -1);
  // Escapement is in tenths of a degree and is negated for y-down space; for example, 900 rotates
  // by -90.
  local.rotate(-double(f.escapement) / 10.0);

  // In a path, the outlines are mapped to device space and appended with no colour or background.
  if (inPath_) {
    QPainterPath outline;
    for (int i = 0; i < glyphs.size(); ++i) {
      QPainterPath g = raw.pathForGlyph(glyphs[i]);
      QTransform gt;
      gt.translate(x0 + pos[size_t(i)], baseline);
      gt.scale(k * stretch, k);
      outline.addPath(gt.map(g));
    }
    path_.addPath((local * toDevice).map(outline));
    return;
  }

  const QRectF cell(x0, baseline - ascent, width, ascent + descent);
  if (!Reasonable((local * toDevice).mapRect(cell))) {
    ++stats_.invalid;
    return;
  }
  // Glyphs are drawn through the painter's glyph cache, one image per glyph
  // at its size on the target: a stretched font would ask for gigabytes.
  const QTransform onTarget = local * toPainter;
  const double axis = std::max(std::hypot(onTarget.m11(), onTarget.m12()),
                               std::hypot(onTarget.m21(), onTarget.m22()));
  // The largest extent in target pixels that one glyph image would have.
  const double glyphPixels = px * std::max(std::fabs(k * stretch), std::fabs(k)) * axis;
  // A glyph squeezed to a sliver (thousands of pixels along one axis, a
  // fraction of one along the other) makes the font rasteriser overflow.
  const double alongX = px * std::fabs(k * stretch) * std::hypot(onTarget.m11(), onTarget.m12());
  const double alongY = px * std::fabs(k) * std::hypot(onTarget.m21(), onTarget.m22());
  const double thinner = std::min(alongX, alongY), thicker = std::max(alongX, alongY);
  if (!std::isfinite(glyphPixels) || glyphPixels > limits::kMaxEmfGlyphPixels) {
    TDrawWork::Note(limits::kTextEmfGlyph);
    ++stats_.invalid;
    return;
  }
  // The !(thinner > 0) test also rejects zero and NaN extents.
  if (!(thinner > 0) || thicker / thinner > limits::kMaxEmfGlyphDistortion) {
    TDrawWork::Note(limits::kTextEmfGlyphDistorted);
    ++stats_.invalid;
    return;
  }
  BeforeDraw();
  p_.save();
  if ((options & ETO_CLIPPED) && rect) {
    // The clip rectangle is in logical units, so it is set under the logical-to-painter transform
    // and intersected with any existing clip.
    p_.setWorldTransform(toPainter);
    p_.setClipRect(QRectF(QPointF(rect->left(), rect->top()), QPointF(rect->right(), rect->bottom())).normalized(),
                   p_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  }
  p_.setWorldTransform(local * toPainter);
  // The background cell is filled only when ETO_OPAQUE has not already filled a box.
  if (state_.bkMode == BK_OPAQUE && !(options & ETO_OPAQUE)) p_.fillRect(cell, state_.bkColor);
  p_.setPen(state_.textColor);

  // One glyph run for everything the font has; characters it lacks go
  // through the font fallback one by one.
  QVector<quint32> runGlyphs;
  QVector<QPointF> runPos;
  // Run positions are in font pixels because the painter is scaled by k*stretch and k before
  // drawing; for example, baseline y becomes baseline/k.
  const double inv = 1.0 / (k * stretch);
  for (int i = 0; i < glyphs.size(); ++i) {
    // Spaces draw nothing but still advance, through pos.
    if (text.at(i).isSpace()) continue;
    // Glyph 0 is treated as missing and drawn through the QFont fallback; a lone surrogate half is
    // skipped.
    if (glyphs[i] != 0) {
      runGlyphs.append(glyphs[i]);
      runPos.append(QPointF((x0 + pos[size_t(i)]) * inv, baseline / k));
    } else if (!text.at(i).isSurrogate()) {
      p_.save();
      p_.translate(x0 + pos[size_t(i)], baseline);
      p_.scale(k * stretch, k);
      QFont fb(MapFontFamily(f.face));
      fb.setPixelSize(px);
      fb.setWeight(QFont::Weight(f.weight <= 0 ? 400 : std::clamp(f.weight, 1, 1000)));
      fb.setItalic(f.italic);
      p_.setFont(fb);
      p_.drawText(QPointF(0, 0), QString(text.at(i)));
      p_.restore();
    }
  }
  if (!runGlyphs.isEmpty()) {
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(runGlyphs);
    run.setPositions(runPos);
    p_.scale(k * stretch, k);
    p_.drawGlyphRun(QPointF(0, 0), run);
    // The scale is undone so that the line rectangles below are in logical text-space units.
    p_.scale(1 / (k * stretch), 1 / k);
  }
  if (f.underline || f.strikeOut) {
    const double thick = std::max(raw.lineThickness() * k, 0.0);
    if (f.underline)
      p_.fillRect(QRectF(x0, baseline + raw.underlinePosition() * k, width, thick), state_.textColor);
    if (f.strikeOut)
      p_.fillRect(QRectF(x0, baseline - ascent * 0.3 - thick / 2, width, thick), state_.textColor);
  }
  p_.restore();
}

}  // namespace kesp::emf
