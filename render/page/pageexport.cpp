/*
 * Produces pictures and files from pages; each path builds a canvas of its kind and hands it to
 * DrawToCanvas or DrawPage. The bitmap path, which the JPEG path reuses, switches inserter marks
 * off. It can draw at up to six times each side and shrink the result smoothly, then adds a frame
 * and a shadow in pixels. The resolution path instead lowers its dpi to stay under a pixel limit
 * and reports the notes and errors the drawing left. Metafiles are drawn into an EMF device at 96
 * dpi, and PDF export draws a page range at 600 dpi into a file that replaces the target only once
 * it is complete.
 */
#include "render/page/pageexport.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <string>

#include "common/errors.h"
#include "common/safefile.h"
#include "common/worklimits.h"
#include "printjob/druckjob.h"
#include "printjob/graphics.h"
#include "render/canvas/backends.h"
#include "render/emf/emf_paint_device.h"
#include "render/page/drawcontext.h"
#include "render/page/pagedraw.h"
#include "render/page/rounding.h"
#include "render/pictures/smoothstretch.h"

namespace kesp {

namespace {

QColor ToQColor(TColor c) { return QColor(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c)); }

// The job's inserter mode is -1 for the scope: no marks in pictures.
class TNoMarks {
 public:
  // Remembers the old mode and puts it back on destruction, also when drawing throws. Without a
  // job it does nothing.
  explicit TNoMarks(TDruckJob* job) : fJob(job), fOld(job ? job->FormularDoPrintSteuerCodes : 0) {
    if (fJob) fJob->FormularDoPrintSteuerCodes = -1;
  }
  ~TNoMarks() {
    if (fJob) fJob->FormularDoPrintSteuerCodes = fOld;
  }

 private:
  TDruckJob* fJob;
  int fOld;
};

// Gives the resolution at which the pixels cover pageUnits tenths of a millimetre, or 96 for a
// page without size. 1240 pixels over 2100 units give Round(149.98) = 150.
int DpiFor(int pixels, int pageUnits) {
  return pageUnits > 0 ? std::max(1, Round(pixels * 254.0 / pageUnits)) : 96;
}

// A soft shadow of the rectangle (s, s)-(w, h) right and bottom of the page
// image (w x h), with a cosine fall-off over s pixels.
void DrawDropShadow(QImage& img, int w, int h, int s, TColor shadow, TColor background) {
  const QColor sc = ToQColor(shadow), bc = ToQColor(background);
  for (int y = 0; y < img.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      // Pixels inside the page stay as they are. For the others, dx and dy measure the distance to
      // the rectangle from (s, s) to (w, h), so the shadow starts s pixels in from the image's top
      // and left edges.
      if (x < w && y < h) continue;
      const double px = x + 0.5, py = y + 0.5;
      const double dx = std::max({s - px, 0.0, px - w}), dy = std::max({s - py, 0.0, py - h});
      const double d = std::sqrt(dx * dx + dy * dy);
      // a falls from 1 at the rectangle to 0 at distance s. At d = s / 2 it is 0.5, an even blend
      // of background and shadow.
      const double a = d >= s ? 0.0 : (1 + std::cos(M_PI * d / s)) / 2;
      auto mix = [&](int b, int c) { return int(std::lround(b + (c - b) * a)); };
      line[x] = qRgb(mix(bc.red(), sc.red()), mix(bc.green(), sc.green()), mix(bc.blue(), sc.blue()));
    }
  }
}

}  // namespace

QImage GetAsBitmap(TPage& page, int width, int height, int smoothFaktor, TColor backGroundColor,
                   int frame, TColor frameColor, int shadow, TColor shadowColor,
                   QImage::Format format) {
  TNoMarks noMarks(page.DruckJob());
  // The smoothing factor is clamped to 1..5, and a negative shadow counts as 0.
  const int smooth = std::clamp(smoothFaktor, 1, 5);
  shadow = std::max(0, shadow);
  const int fw = page.FullPageWidth(), fh = page.FullPageHeight();
  if (fw <= 0 || fh <= 0) return QImage();
  // Both sizes include the shadow, and a side that is too small is derived from the other through
  // the page's aspect ratio. When both sides are below the shadow, the width is set to shadow + 64
  // to give that derivation a base. For a page of 2100 x 2970 with width 0, height 310 and shadow
  // 10, the width becomes 10 + Round(300 * 2100 / 2970) = 222, and the drawn area is 212 x 300.
  if (height < shadow && width < shadow) width = shadow + 64;
  if (width - shadow < 1) width = shadow + Round(double(height - shadow) * fw / fh);
  if (height - shadow < 1) height = shadow + Round(double(width - shadow) * fh / fw);
  width -= shadow;
  height -= shadow;
  if (width < 4 || height < 4) return QImage();
  // Bitmaps beyond 400 million pixels cannot be had; smoothing draws larger
  // and is left out when its bitmap would pass that.
  constexpr double kMaxPixels = 400e6;
  if (double(width) * height > kMaxPixels)
    throw EKespError("Die Seite kann nicht als Bild mit " + std::to_string(width) + " x " +
                     std::to_string(height) + " Bildpunkten erzeugt werden.");
  // Smoothing factors 2..5 draw at smooth + 1 times each side, so 3 draws at 4 times. If that size
  // would pass the limit, the page is drawn at scale 1 and no smoothing follows.
  int scale = smooth > 1 ? smooth + 1 : 1;
  if (double(width) * scale * height * scale > kMaxPixels) scale = 1;
  QImage img(width * scale, height * scale, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    // The canvas lives in its own block, so it is gone before the image is read or stretched. Its
    // dpi follows from the drawn width.
    TKImageCanvas canvas(&img, DpiFor(img.width(), fw));
    DrawToCanvas(page, canvas, img.width(), img.height(), true);
  }
  if (scale > 1) img = SmoothStretch(img, QSize(width, height));
  if (frame > 0 || shadow > 0) {
    if (shadow > 0) {
      // The shadow enlarges the image to the right and bottom, filled with the background colour.
      QImage grown(width + shadow, height + shadow, QImage::Format_RGB32);
      grown.fill(ToQColor(backGroundColor));
      QPainter p(&grown);
      p.drawImage(0, 0, img);
      p.end();
      img = grown;
    }
    if (frame > 0) {
      QPainter p(&img);
      p.setPen(ToQColor(frameColor));
      p.setBrush(Qt::NoBrush);
      // The frame lies on the page area's edge pixels, not around the shadow.
      p.drawRect(0, 0, width - 1, height - 1);
      p.end();
    }
    // Only pixels outside the page rectangle are overwritten.
    if (shadow > 0) DrawDropShadow(img, width, height, shadow, shadowColor, backGroundColor);
  }
  return img.format() == format ? img : img.convertToFormat(format);
}

std::unique_ptr<TJPEGImage> GetAsJpegImage(TPage& page, int width, int height,
                                           int compressionQuality, bool progressiveEncoding,
                                           int smoothFaktor, TColor backGroundColor, int frame,
                                           TColor frameColor, int shadow, TColor shadowColor) {
  const QImage img = GetAsBitmap(page, width, height, smoothFaktor, backGroundColor, frame,
                                 frameColor, shadow, shadowColor, QImage::Format_RGB888);
  // A page without size, or one drawn too small, gives nullptr instead of an error.
  if (img.isNull()) return nullptr;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(std::clamp(compressionQuality, 1, 100));
  writer.setProgressiveScanWrite(progressiveEncoding);
  if (!writer.write(img)) throw EInvalidGraphic("JPEG-Bild kann nicht erzeugt werden");
  return TJPEGImage::FromFileBytes(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
}

std::unique_ptr<TMetafile> GetAsMetaFile(TPage& page, int width, int height, int scale,
                                         TColor fillPage, bool raiseExceptions) {
  try {
    // A scale below 1 counts as 1.
    const int w = width * std::max(1, scale), h = height * std::max(1, scale);
    if (w < 1 || h < 1) throw EKespError("Metafile ohne Fläche");
    // The size is given in millimetres at 96 dpi, so 960 pixels become 254 mm.
    EmfPaintDevice device(QSizeF(w * 25.4 / 96.0, h * 25.4 / 96.0), 96);
    {
      TKPaintDeviceCanvas canvas(&device, true);
      // gdi::clNone means no fill. After filling, the brush is made clear so that components do
      // not fill by default.
      if (fillPage != gdi::clNone) {
        canvas.SetBrush(TKBrush{fillPage, TKBrushStyle::bsSolid, {}});
        canvas.FillRect(TKRect{0, 0, device.sizePixels().width(), device.sizePixels().height()});
        TKBrush b = canvas.Brush();
        b.style = TKBrushStyle::bsClear;
        canvas.SetBrush(b);
      }
      TKFont f = canvas.Font();
      f.color = gdi::clBlack;
      canvas.SetFont(f);
      DrawToCanvas(page, canvas, device.sizePixels().width(), device.sizePixels().height(), false);
    }
    // The device's data is read only after the canvas block has closed.
    const QByteArray emf = device.data();
    return TMetafile::FromFileBytes(std::string(emf.constData(), static_cast<size_t>(emf.size())));
  } catch (...) {
    if (raiseExceptions) throw;
    return nullptr;
  }
}

QImage RenderPageImage(TPage& page, double dpi, std::vector<std::string>* warnings) {
  TPageDrawOptions o = TPageDrawOptions::ForDpi(page, dpi);
  if (o.width < 1 || o.height < 1) return QImage();
  // A paper of metres at a high resolution: drawn at a lower one.
  const double area = double(o.width) * o.height;
  if (area > double(limits::kMaxRenderPixels)) {
    // The dpi shrinks by the square root of the area ratio and is rounded down. With a limit of a
    // quarter of the area at 600 dpi, the page is drawn at 300 dpi.
    dpi = std::max(1.0, std::floor(dpi * std::sqrt(double(limits::kMaxRenderPixels) / area)));
    o = TPageDrawOptions::ForDpi(page, dpi);
    // If the lower resolution still fails the limit, drawing is refused.
    if (o.width < 1 || o.height < 1 || double(o.width) * o.height > double(limits::kMaxRenderPixels))
      throw EKespError(limits::kTextRenderRefused);
    if (warnings)
      warnings->push_back(std::string(limits::kTextRenderPixels) + " (" + std::to_string(int(dpi)) +
                          " dpi)");
  }
  QImage img(o.width, o.height, QImage::Format_RGB32);
  img.fill(Qt::white);
  TKImageCanvas canvas(&img, Round(dpi));
  DrawPage(page, canvas, o);
  if (warnings) {
    // Takes the limit notes and the draw errors that this drawing left behind.
    for (auto& n : TDrawWork::TakeLastNotes()) warnings->push_back(std::move(n));
    for (auto& e : TakeLastDrawErrors()) warnings->push_back(std::move(e));
  }
  return img;
}

void ExportPdf(TDruckJob& job, const QString& fileName, int first, int last,
               const std::function<void(double)>& progress) {
  first = std::max(first, 0);
  // The range is cut to the job's pages, and an empty range is an error.
  last = std::min(last, job.Count() - 1);
  if (first > last) throw EKespError("Keine Seiten zum Exportieren");
  constexpr int kDpi = 600;
  TPage* p0 = job.Pages(first);
  // Written beside the target and renamed over it once complete: a failed or
  // broken-off export leaves the old file as it was.
  TSafeFile out(QFile::encodeName(fileName).toStdString());
  // The first page's size opens the document; each later page starts a page of its own size.
  TKPdfCanvas canvas(&out.Device(), p0->FullPageWidth(), p0->FullPageHeight(), kDpi,
                     QString::fromStdString(job.Title()));
  for (int i = first; i <= last; ++i) {
    TPage* page = job.Pages(i);
    if (i > first) canvas.NewPage(page->FullPageWidth(), page->FullPageHeight());
    const TKDeviceGeometry g = canvas.DeviceGeometry();
    // Saving and restoring the canvas state keeps each page's mapping and objects from reaching
    // the next page.
    canvas.SaveDC();
    DrawToCanvas(*page, canvas, g.horzRes, g.vertRes, false);
    canvas.RestoreDC(-1);
    // Progress is the fraction of pages done: for pages 2..5, after page 4 it is 3 / 4 = 0.75.
    if (progress) progress(double(i - first + 1) / (last - first + 1));
  }
  // A failed finish throws before Commit, so the target file stays as it was.
  if (!canvas.Finish()) throw EFOpenError("PDF-Datei \"" + fileName.toStdString() + "\" konnte nicht vollständig geschrieben werden");
  out.Commit();
  if (progress) progress(0);
}

}  // namespace kesp
