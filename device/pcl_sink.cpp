#include "device/pcl_sink.h"

namespace kesp {

TPclSpoolSink::TPclSpoolSink(QImage::Format format) : fFormat(format) {}

TPclSpoolSink::~TPclSpoolSink() {
  if (fPainter.isActive()) fPainter.end();
}

void TPclSpoolSink::BeginDocument(QIODevice& out, const TSpoolJobSetup& job) {
  fWriter = std::make_unique<TPclWriter>(out);
  TPclJobSetup setup;
  setup.dpi = job.firstPage.dpiX;
  setup.duplex = job.duplex;
  fWriter->BeginJob(setup);
}

void TPclSpoolSink::BeginPage(const TPrinterMetrics& page) {
  if (fPainter.isActive()) fPainter.end();
  fPage = page;
  if (fImage.width() != page.pageWidth || fImage.height() != page.pageHeight ||
      fImage.format() != fFormat)
    fImage = QImage(page.pageWidth, page.pageHeight, fFormat);
  fImage.setDotsPerMeterX(static_cast<int>(page.dpiX / 0.0254 + 0.5));
  fImage.setDotsPerMeterY(static_cast<int>(page.dpiY / 0.0254 + 0.5));
  fImage.fill(Qt::white);
  fPainter.begin(&fImage);
  // The printer gets one bit per pixel: grey edges would only become dither noise.
  fPainter.setRenderHint(QPainter::Antialiasing, false);
  fPainter.setRenderHint(QPainter::TextAntialiasing, false);
}

void TPclSpoolSink::EndPage() {
  if (fPainter.isActive()) fPainter.end();
  if (!fWriter) return;
  fWriter->WritePage(fImage, {fPage.paperCode, fPage.landscape, fPage.paperSource});
}

void TPclSpoolSink::EndDocument() {
  if (fPainter.isActive()) fPainter.end();
  if (fWriter) fWriter->EndJob();
  fWriter.reset();
}

void TPclSpoolSink::AbortDocument() {
  if (fPainter.isActive()) fPainter.end();
  fWriter.reset();
}

}  // namespace kesp
