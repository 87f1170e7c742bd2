/*
 * Adapts the PCL writer to the spool-sink calls. BeginDocument creates the writer and sends the
 * job header, each page is painted onto a white image of its printable area, and EndPage passes
 * that image to the writer. One image and one painter are reused from page to page, and every page
 * is sent at the first page's horizontal resolution.
 */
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

namespace {

// The image of a page's printable area at its resolution, white.
void MakeBlank(QImage& image, const TPrinterMetrics& page, QImage::Format format) {
  // The image is reallocated only when size or format changed, so consecutive pages of one paper
  // reuse the buffer.
  if (image.width() != page.pageWidth || image.height() != page.pageHeight ||
      image.format() != format)
    image = QImage(page.pageWidth, page.pageHeight, format);
  // 300 dpi becomes 300 / 0.0254 = 11811.02, rounded to 11811 dots per metre.
  image.setDotsPerMeterX(static_cast<int>(page.dpiX / 0.0254 + 0.5));
  image.setDotsPerMeterY(static_cast<int>(page.dpiY / 0.0254 + 0.5));
  image.fill(Qt::white);
}

}  // namespace

QImage TPclSpoolSink::BlankPageImage(const TPrinterMetrics& page) const {
  QImage image;
  MakeBlank(image, page, fFormat);
  return image;
}

void TPclSpoolSink::PreparePainter(QPainter& painter) const {
  // The printer gets one bit per pixel: grey edges would only become dither noise.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
}

void TPclSpoolSink::BeginPage(const TPrinterMetrics& page) {
  if (fPainter.isActive()) fPainter.end();
  fPage = page;
  MakeBlank(fImage, page, fFormat);
  fPainter.begin(&fImage);
  PreparePainter(fPainter);
}

// Refused, with both images untouched, unless a page is open and the image matches its format and
// size. On success the caller receives the sink's previous image, and Painter() returns null from
// then on.
bool TPclSpoolSink::TakePageImage(QImage& image) {
  if (!fWriter || !fPainter.isActive() || image.format() != fFormat || image.width() != fPage.pageWidth ||
      image.height() != fPage.pageHeight)
    return false;
  if (fPainter.isActive()) fPainter.end();
  fImage.swap(image);
  return true;
}

void TPclSpoolSink::EndPage() {
  if (fPainter.isActive()) fPainter.end();
  // Without a writer, before BeginDocument or after AbortDocument, the page is dropped.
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
  // Unlike EndDocument, no job trailer is written; bytes already sent stay in the output.
  fWriter.reset();
}

}  // namespace kesp
