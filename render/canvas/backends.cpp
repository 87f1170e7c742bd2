/*
 * Each constructor passes a device kind and geometry to TKGdiCanvas and then attaches a painter.
 * Ownership is true when the painter was opened here and false when the caller supplied it.
 * OpenPainter yields nullptr for a missing device, a null image or a failed begin, and that null
 * is attached as it is. The PDF canvas sets resolution and page layout on a QPdfWriter before
 * opening its painter, and lays out each new page again. The printer canvas keeps the painter's
 * starting transform and, for devices counting from the paper corner, shifts it by the geometry's
 * offsets.
 */
#include "render/canvas/backends.h"

#include <QPageLayout>
#include <QPageSize>
#include <cmath>

#include "common/errors.h"

namespace kesp {

namespace {

int DpiOf(const QImage& image, int dpi, bool x) {
  // An explicit dpi wins; otherwise dots per metre are converted: 3780 gives 96.012, rounded to
  // 96. A zero resolution gives 96.
  if (dpi > 0) return dpi;
  const int dpm = x ? image.dotsPerMeterX() : image.dotsPerMeterY();
  const int d = int(std::lround(dpm * 0.0254));
  return d > 0 ? d : 96;
}

TKDeviceGeometry GeometryOf(QPaintDevice* device) {
  // Without a device the geometry is empty at 96 dpi.
  if (!device) return TKDeviceGeometry::Full(0, 0, 96, 96);
  return TKDeviceGeometry::Full(device->width(), device->height(), device->logicalDpiX(),
                                device->logicalDpiY());
}

QPainter* OpenPainter(QPaintDevice* device) {
  if (!device) return nullptr;
  // A null image cannot be painted on, so begin is not tried.
  if (device->devType() == QInternal::Image && static_cast<QImage*>(device)->isNull())
    return nullptr;
  // The caller receives ownership; the painter is deleted here only when begin fails.
  auto* p = new QPainter();
  if (!p->begin(device)) {
    delete p;
    return nullptr;
  }
  return p;
}

}  // namespace

// --- image --------------------------------------------------------------------

TKImageCanvas::TKImageCanvas(QImage* image, int dpi)
    : TKGdiCanvas(Kind::Screen,
                  image ? TKDeviceGeometry::Full(image->width(), image->height(),
                                                 DpiOf(*image, dpi, true), DpiOf(*image, dpi, false))
                        : TKDeviceGeometry::Full(0, 0, 96, 96)),
      fImage(image) {
  AttachPainter(OpenPainter(image), true);
}

TKImageCanvas::~TKImageCanvas() { DetachPainter(); }

// --- screen -------------------------------------------------------------------

TKScreenCanvas::TKScreenCanvas(QPaintDevice* device)
    : TKGdiCanvas(Kind::Screen, GeometryOf(device)) {
  AttachPainter(OpenPainter(device), true);
}

TKScreenCanvas::TKScreenCanvas(QPainter* painter, QSize size, int dpi)
    : TKGdiCanvas(Kind::Screen, TKDeviceGeometry::Full(size.width(), size.height(), dpi, dpi)) {
  // The caller's painter is used but not owned.
  AttachPainter(painter, false);
}

// --- any paint device ---------------------------------------------------------

TKPaintDeviceCanvas::TKPaintDeviceCanvas(QPaintDevice* device, bool metafile)
    : TKGdiCanvas(metafile ? Kind::Metafile : Kind::Screen, GeometryOf(device)) {
  AttachPainter(OpenPainter(device), true);
}

TKPaintDeviceCanvas::TKPaintDeviceCanvas(QPainter* painter, bool metafile)
    : TKGdiCanvas(metafile ? Kind::Metafile : Kind::Screen,
                  GeometryOf(painter ? painter->device() : nullptr)) {
  // A null painter gives the empty 96 dpi geometry.
  AttachPainter(painter, false);
}

// --- PDF ----------------------------------------------------------------------

TKPdfCanvas::TKPdfCanvas(const QString& fileName, int pageWidth, int pageHeight, int dpi,
                         const QString& title)
    : TKGdiCanvas(Kind::Screen, TKDeviceGeometry::Full(0, 0, dpi > 0 ? dpi : 600,
                                                       dpi > 0 ? dpi : 600)),
      fWriter(std::make_unique<QPdfWriter>(fileName)),
      fDpi(dpi > 0 ? dpi : 600) {
  // The geometry passed above has no size yet; ApplyLayout inside Open sets it from the page size.
  Open(pageWidth, pageHeight, title, fileName.toStdString());
}

TKPdfCanvas::TKPdfCanvas(QIODevice* device, int pageWidth, int pageHeight, int dpi,
                         const QString& title)
    : TKGdiCanvas(Kind::Screen, TKDeviceGeometry::Full(0, 0, dpi > 0 ? dpi : 600,
                                                       dpi > 0 ? dpi : 600)),
      fWriter(std::make_unique<QPdfWriter>(device)),
      fDpi(dpi > 0 ? dpi : 600) {
  // No file name, so an open failure reports an empty name.
  Open(pageWidth, pageHeight, title, "");
}

void TKPdfCanvas::Open(int pageWidth, int pageHeight, const QString& title, const std::string& name) {
  // Set before the painter opens, so device pixels are 1/fDpi inch.
  fWriter->setResolution(fDpi);
  fWriter->setCreator(QStringLiteral("KESP Nachdruck"));
  if (!title.isEmpty()) fWriter->setTitle(title);
  ApplyLayout(pageWidth, pageHeight);
  QPainter* p = OpenPainter(fWriter.get());
  if (!p) {
    throw EFOpenError("PDF-Datei \"" + name + "\" kann nicht geschrieben werden");
  }
  AttachPainter(p, true);
}

TKPdfCanvas::~TKPdfCanvas() { Finish(); }

void TKPdfCanvas::ApplyLayout(int pageWidth, int pageHeight) {
  // Page units are tenths of a millimetre; the minimum of 1 keeps the page size non-zero.
  const double wmm = std::max(1, pageWidth) / 10.0, hmm = std::max(1, pageHeight) / 10.0;
  const bool landscape = wmm > hmm;
  // QPageSize takes the portrait size and the orientation turns it: 2970 x 2100 gives 210 x 297
  // mm, landscape.
  const QPageSize size(QSizeF(std::min(wmm, hmm), std::max(wmm, hmm)), QPageSize::Millimeter);
  fWriter->setPageLayout(QPageLayout(size,
                                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  // Device size in pixels at fDpi: 297 mm at 600 dpi is about 7015.7, rounded to 7016.
  SetGeometry(TKDeviceGeometry::Full(int(std::lround(wmm / 25.4 * fDpi)),
                                     int(std::lround(hmm / 25.4 * fDpi)), fDpi, fDpi));
}

void TKPdfCanvas::NewPage(int pageWidth, int pageHeight) {
  if (fFinished) return;
  // Laid out before newPage so the new page takes the new size.
  ApplyLayout(pageWidth, pageHeight);
  fWriter->newPage();
  ++fPages;
  InvalidatePainterState();
}

bool TKPdfCanvas::Finish() {
  // A second call returns true whatever the first call returned.
  if (fFinished) return true;
  fFinished = true;
  QPainter* p = Painter();
  // Counts as written only when an active painter ends successfully; ending the painter completes
  // the PDF output.
  const bool ok = p && p->isActive() && p->end();
  DetachPainter();
  return ok;
}

// --- measuring ----------------------------------------------------------------

TKDeviceGeometry TKMeasureCanvas::DefaultGeometry() {
  // 2100 x 2970 page units is A4 and 40 units a 4 mm margin, at 600 dpi on both axes.
  return TKDeviceGeometry::Paper(2100, 2970, 40, 600, 600);
}

TKMeasureCanvas::TKMeasureCanvas() : TKGdiCanvas(Kind::Measure, DefaultGeometry()) {}

TKMeasureCanvas::TKMeasureCanvas(const TKDeviceGeometry& geometry)
    : TKGdiCanvas(Kind::Measure, geometry) {}

// --- printer ------------------------------------------------------------------

TKPrinterCanvas::TKPrinterCanvas(const TKDeviceGeometry& geometry)
    : TKGdiCanvas(Kind::Printer, geometry), fAtPaperCorner(false) {}

TKPrinterCanvas::TKPrinterCanvas(QPaintDevice* device, const TKDeviceGeometry& geometry,
                                 bool deviceAtPaperCorner)
    : TKGdiCanvas(Kind::Printer, geometry), fAtPaperCorner(deviceAtPaperCorner) {
  QPainter* p = OpenPainter(device);
  AttachPainter(p, true);
  // Captured before UpdateOrigin builds on it; a failed open leaves the identity.
  if (p) fPainterBase = p->worldTransform();
  UpdateOrigin();
}

TKPrinterCanvas::TKPrinterCanvas(QPainter* painter, const TKDeviceGeometry& geometry,
                                 bool deviceAtPaperCorner)
    : TKGdiCanvas(Kind::Printer, geometry), fAtPaperCorner(deviceAtPaperCorner) {
  AttachPainter(painter, false);
  if (painter) fPainterBase = painter->worldTransform();
  UpdateOrigin();
}

void TKPrinterCanvas::SetPrinterGeometry(const TKDeviceGeometry& geometry) {
  SetGeometry(geometry);
  // New paper can change the offsets, so the origin is computed again.
  UpdateOrigin();
}

void TKPrinterCanvas::UpdateOrigin() {
  const TKDeviceGeometry g = DeviceGeometry();
  // QTransform applies the left factor first, so the offset shift happens in canvas pixels before
  // the painter's own transform. Canvas pixel (0, 0) then lands on the printable corner on a
  // device that counts from the paper.
  SetBaseTransform(fAtPaperCorner ? QTransform::fromTranslate(g.offsetX, g.offsetY) * fPainterBase
                                  : fPainterBase);
}

}  // namespace kesp
