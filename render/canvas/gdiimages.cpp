// Pictures on TKGdiCanvas: stretching, DIB output with raster operations,
// alpha blending.
#include "render/canvas/gdicanvas.h"

namespace kesp {

// d is in device pixels and may be flipped. A flipped axis mirrors a copy of the source area, and
// the target is then normalised. Smoothing and opacity are put back afterwards, and the
// composition mode is reset by the next Prepare.
void TKGdiCanvas::DrawImageDevice(const TKRect& d, const QImage& image, const QRect& src,
                                  bool smooth, QPainter::CompositionMode mode, qreal opacity) {
  if (!Prepare()) return;
  const bool mirrorX = d.right < d.left, mirrorY = d.bottom < d.top;
  QImage img = image;
  QRect s = src;
  if (mirrorX || mirrorY) {
    img = image.copy(src).mirrored(mirrorX, mirrorY);
    s = img.rect();
  }
  const QRectF target(std::min(d.left, d.right), std::min(d.top, d.bottom),
                      std::abs(d.right - d.left), std::abs(d.bottom - d.top));
  if (target.isEmpty()) return;
  fPainter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  fPainter->setCompositionMode(mode);
  fPainter->setOpacity(opacity);
  fPainter->drawImage(target, img, QRectF(s));
  fPainter->setOpacity(1.0);
  fPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
}

void TKGdiCanvas::StretchDraw(const TKRect& dest, const QImage& image, bool smooth) {
  if (image.isNull()) return;
  // The HALFTONE stretch mode forces smoothing.
  DrawImageDevice(LPtoDP(dest), image, image.rect(), smooth || fState.stretchMode == gdi::HALFTONE,
                  QPainter::CompositionMode_SourceOver, 1.0);
}

// Raster operations that need the pattern fail with GDI_ERROR. The result is the number of source
// rows after clipping to the image: a 100×50 source on an 80×40 image gives 40. A no-op, or having
// no painter, returns the count without drawing.
int TKGdiCanvas::StretchDIBits(const TKRect& dest, const QRect& src, const QImage& image,
                               std::uint32_t rop) {
  TKPenMode mode;
  if (!RopAsPenMode(rop, false, &mode)) return gdi::GDI_ERROR;
  if (image.isNull()) return 0;
  const QRect s = src.intersected(image.rect());
  if (s.isEmpty()) return 0;
  if (mode == TKPenMode::pmNop || !Prepare()) return s.height();
  const TKRect d = LPtoDP(dest);
  const bool smooth = fState.stretchMode == gdi::HALFTONE;
  // A device-independent bitmap has no transparency.
  QImage img = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
  // Black and white fill the destination without the image. Inverting the destination is done here
  // only where the engine has raster operations; otherwise it goes through CompositionFor.
  if (mode == TKPenMode::pmBlack || mode == TKPenMode::pmWhite ||
      (mode == TKPenMode::pmNot && HasRasterOps())) {
    const QRect r(std::min(d.left, d.right), std::min(d.top, d.bottom), std::abs(d.right - d.left),
                  std::abs(d.bottom - d.top));
    fPainter->setCompositionMode(mode == TKPenMode::pmNot ? QPainter::RasterOp_NotDestination
                                                          : QPainter::CompositionMode_SourceOver);
    fPainter->fillRect(r, mode == TKPenMode::pmWhite ? Qt::white : Qt::black);
    return s.height();
  }
  if (mode == TKPenMode::pmNotCopy) {
    // For a NotCopy raster operation, the source pixels are inverted before drawing.
    img = img.convertToFormat(QImage::Format_RGB32);
    img.invertPixels();
  }
  DrawImageDevice(d, img, s, smooth, CompositionFor(mode, nullptr), 1.0);
  return s.height();
}

// constantAlpha 0..255 becomes an opacity: 128 gives 0.502. The source must lie inside the image.
// Mirrored destinations are refused. Without a painter the call succeeds without drawing.
// Per-pixel alpha keeps the alpha channel, premultiplied; otherwise the alpha is dropped.
bool TKGdiCanvas::AlphaBlend(const TKRect& dest, const QImage& image, const QRect& src,
                             int constantAlpha, bool perPixelAlpha) {
  if (image.isNull() || constantAlpha < 0 || constantAlpha > 255) return false;
  if (src.isEmpty() || !image.rect().contains(src)) return false;
  const TKRect d = LPtoDP(dest);
  if (d.right <= d.left || d.bottom <= d.top) return false;  // no mirroring, as GDI
  if (!fPainter) return true;
  const QImage img = perPixelAlpha ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   : image.convertToFormat(QImage::Format_RGB32);
  DrawImageDevice(d, img, src, fState.stretchMode == gdi::HALFTONE,
                  QPainter::CompositionMode_SourceOver, constantAlpha / 255.0);
  return true;
}

}  // namespace kesp
