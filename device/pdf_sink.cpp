/*
 * Streams a PDF through QPdfWriter, giving each page its own paper size, orientation and margins
 * before that page starts. The painter begins on the first page, and later pages are added with
 * newPage. Painting on a page therefore needs its BeginPage first.
 */
#include "device/pdf_sink.h"

#include <QPageLayout>
#include <QPageSize>

#include "common/errors.h"

namespace kesp {

QPageLayout PdfPageLayout(const TPrinterMetrics& m) {
  // QPageSize wants the portrait size; the orientation turns it.
  double w = (m.landscape ? m.paperHeight : m.paperWidth) / 10.0;
  double h = (m.landscape ? m.paperWidth : m.paperHeight) / 10.0;
  QPageSize size(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
  auto mm = [](int px, int dpi) { return dpi > 0 ? px * 25.4 / dpi : 0.0; };
  double left = mm(m.offsetX, m.dpiX);
  double top = mm(m.offsetY, m.dpiY);
  // At 300 dpi an offset of 50 px is 50 * 25.4 / 300 = 4.23 mm. Right and bottom are what remains
  // beyond offset and printable size, and negative values become 0.
  double right = mm(m.physicalWidth - m.offsetX - m.pageWidth, m.dpiX);
  double bottom = mm(m.physicalHeight - m.offsetY - m.pageHeight, m.dpiY);
  return QPageLayout(size, m.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(left, top, std::max(0.0, right), std::max(0.0, bottom)),
                     QPageLayout::Millimeter);
}

TPdfSpoolSink::~TPdfSpoolSink() {
  if (fPainter.isActive()) fPainter.end();
}

void TPdfSpoolSink::BeginDocument(QIODevice& out, const TSpoolJobSetup& job) {
  fPages = 0;
  fWriter = std::make_unique<QPdfWriter>(&out);
  fWriter->setResolution(job.firstPage.dpiX);
  fWriter->setTitle(QString::fromStdString(job.title));
  fWriter->setCreator(QStringLiteral("KESP Nachdruck"));
  fWriter->setPageLayout(PdfPageLayout(job.firstPage));
}

void TPdfSpoolSink::BeginPage(const TPrinterMetrics& page) {
  if (!fWriter) return;
  // The layout is set before begin or newPage so that the page being opened takes it.
  fWriter->setPageLayout(PdfPageLayout(page));
  if (fPages == 0) {
    if (!fPainter.begin(fWriter.get())) throw EWriteError("PDF-Druckdaten konnten nicht erzeugt werden");
  } else {
    fWriter->newPage();
  }
  ++fPages;
}

void TPdfSpoolSink::EndDocument() {
  if (fPainter.isActive()) fPainter.end();
  fWriter.reset();
}

void TPdfSpoolSink::AbortDocument() {
  if (fPainter.isActive()) fPainter.end();
  fWriter.reset();
}

}  // namespace kesp
