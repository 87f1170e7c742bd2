#pragma once
// The canvas backends. All are TKCanvas (canvas.h) with device-context
// semantics (TKGdiCanvas); they differ in the device and in what they answer to
// IsPrinterCanvas/IsMetafileCanvas.
//
//   TKImageCanvas       bitmap export and off-screen page images (QImage)
//   TKScreenCanvas      any widget, pixmap or an existing painter (the viewer)
//   TKPaintDeviceCanvas any QPaintDevice; by default a metafile canvas (the EMF
//                       recorder plugs in here)
//   TKPdfCanvas         vector PDF, text stays text, one page size per page
//   TKMeasureCanvas     no drawing: 600 dpi, A4 with 4 mm unprintable margins;
//                       the job's printer canvas until the printer supplies one
//   TKPrinterCanvas     IsPrinterCanvas() = true over the device the printer
//                       layer supplies, with the printer's geometry
#include <QImage>
#include <QPdfWriter>
#include <memory>

#include "render/canvas/gdicanvas.h"

namespace kesp {

// Draws into *image (must outlive the canvas; Format_RGB32 or ARGB32, as
// QPainter can paint on). dpi 0 takes the image's dots per metre.
class TKImageCanvas : public TKGdiCanvas {
 public:
  explicit TKImageCanvas(QImage* image, int dpi = 0);
  ~TKImageCanvas() override;

 protected:
  const QImage* RasterImage() const override { return fImage; }

 private:
  QImage* fImage;
};

class TKScreenCanvas : public TKGdiCanvas {
 public:
  // Opens its own painter on device.
  explicit TKScreenCanvas(QPaintDevice* device);
  // Draws with painter (not owned, must be active); its current transform
  // defines the device pixels. size and dpi describe the device.
  TKScreenCanvas(QPainter* painter, QSize size, int dpi = 96);
};

class TKPaintDeviceCanvas : public TKGdiCanvas {
 public:
  // Opens its own painter on device. Text reaches a metafile device as
  // QPainter::drawText (the text with a QFont whose point size gives the em
  // height at the device's logical dpi), so recorders can keep it as text.
  explicit TKPaintDeviceCanvas(QPaintDevice* device, bool metafile = true);
  // Draws with painter (not owned, must be active) on its device.
  explicit TKPaintDeviceCanvas(QPainter* painter, bool metafile = true);
};

// A PDF file; each page has its own paper size (page units, tenths of a
// millimetre; width > height gives a landscape page). Device pixels are
// 1/dpi inch. Throws EFOpenError when the file cannot be written.
class TKPdfCanvas : public TKGdiCanvas {
 public:
  TKPdfCanvas(const QString& fileName, int pageWidth, int pageHeight, int dpi = 600,
              const QString& title = QString());
  // Into an open device (a file written safely, a buffer); the device is not owned.
  TKPdfCanvas(QIODevice* device, int pageWidth, int pageHeight, int dpi = 600,
              const QString& title = QString());
  ~TKPdfCanvas() override;
  // Ends the current page and starts one of the given size.
  void NewPage(int pageWidth, int pageHeight);
  int PageCount() const { return fPages; }
  // Ends the document; false when it could not be written completely.
  bool Finish();

 private:
  void ApplyLayout(int pageWidth, int pageHeight);
  void Open(int pageWidth, int pageHeight, const QString& title, const std::string& name);
  std::unique_ptr<QPdfWriter> fWriter;
  int fDpi;
  int fPages = 1;
  bool fFinished = false;
};

class TKMeasureCanvas : public TKGdiCanvas {
 public:
  TKMeasureCanvas();  // 600 dpi, A4 portrait, 4 mm margins
  explicit TKMeasureCanvas(const TKDeviceGeometry& geometry);
  static TKDeviceGeometry DefaultGeometry();
};

class TKPrinterCanvas : public TKGdiCanvas {
 public:
  // An information context: measures with the printer's geometry, draws nothing.
  explicit TKPrinterCanvas(const TKDeviceGeometry& geometry);
  // Opens its own painter on device. Device pixel (0, 0) is the printable
  // area's corner as with GDI; when the device counts from the paper's corner
  // instead (QPrinter with full page), pass deviceAtPaperCorner.
  TKPrinterCanvas(QPaintDevice* device, const TKDeviceGeometry& geometry,
                  bool deviceAtPaperCorner = false);
  // Draws with painter (not owned, must be active).
  TKPrinterCanvas(QPainter* painter, const TKDeviceGeometry& geometry,
                  bool deviceAtPaperCorner = false);
  // The printer changed paper or orientation (between pages).
  void SetPrinterGeometry(const TKDeviceGeometry& geometry);

 private:
  void UpdateOrigin();
  bool fAtPaperCorner;
  QTransform fPainterBase;
};

}  // namespace kesp
