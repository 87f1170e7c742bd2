#pragma once
// Spool sink for a raw queue: each page is painted on an image of the
// printable area at the queue's resolution and written as PCL raster. The
// image may also be painted elsewhere and handed over (TakePageImage).
#include <QImage>
#include <QPainter>
#include <memory>

#include "device/pcl_writer.h"
#include "device/spool_sink.h"

namespace kesp {

class TPclSpoolSink : public TSpoolSink {
 public:
  // format: the pixel format pages are painted in (grey or 32-bit colour).
  explicit TPclSpoolSink(QImage::Format format = QImage::Format_Grayscale8);
  ~TPclSpoolSink() override;

  std::string DocumentFormat() const override { return "application/vnd.cups-raw"; }
  void BeginDocument(QIODevice& out, const TSpoolJobSetup& job) override;
  void BeginPage(const TPrinterMetrics& page) override;
  void EndPage() override;
  void EndDocument() override;
  void AbortDocument() override;
  QPainter* Painter() override { return fPainter.isActive() ? &fPainter : nullptr; }
  QImage BlankPageImage(const TPrinterMetrics& page) const override;
  void PreparePainter(QPainter& painter) const override;
  bool TakePageImage(QImage& image) override;

  // The image of the open page (valid between BeginPage and EndPage).
  QImage& PageImage() { return fImage; }
  const TPclWriter* Writer() const { return fWriter.get(); }

 private:
  QImage::Format fFormat;
  std::unique_ptr<TPclWriter> fWriter;
  QImage fImage;
  QPainter fPainter;
  TPrinterMetrics fPage;
};

}  // namespace kesp
