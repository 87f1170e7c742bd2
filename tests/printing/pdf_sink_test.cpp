// PDF spool data: one document, each page with its own paper and orientation,
// painter coordinates starting at the printable area's corner.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>

#include "device/paper.h"
#include "device/pdf_sink.h"
#include "tests/printing/cups_fixture.h"

namespace kesp {
namespace {

TPrinterMetrics Page(int paperW, int paperH, bool landscape, int offset) {
  TPrinterMetrics m;
  m.landscape = landscape;
  m.paperWidth = landscape ? paperH : paperW;
  m.paperHeight = landscape ? paperW : paperH;
  m.dpiX = m.dpiY = 300;
  m.physicalWidth = static_cast<int>(m.paperWidth * 300 / 254.0 + 0.5);
  m.physicalHeight = static_cast<int>(m.paperHeight * 300 / 254.0 + 0.5);
  m.offsetX = m.offsetY = offset;
  m.pageWidth = m.physicalWidth - 2 * offset;
  m.pageHeight = m.physicalHeight - 2 * offset;
  return m;
}

// The page on white paper (the renderer leaves the background transparent).
QImage Render(QPdfDocument& doc, int page, QSize size) {
  QImage out(size, QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, doc.render(page, size));
  return out;
}

TEST(PdfSink, PagesKeepPaperAndOrientation) {
  test::EnsureGuiApp();
  QByteArray pdf;
  QBuffer buf(&pdf);
  buf.open(QIODevice::WriteOnly);
  const TPrinterMetrics pages[] = {Page(2100, 2970, false, 0), Page(1480, 2100, false, 0),
                                   Page(2100, 2970, true, 118)};
  TPdfSpoolSink sink;
  TSpoolJobSetup job;
  job.title = "Test";
  job.firstPage = pages[0];
  sink.BeginDocument(buf, job);
  for (const auto& m : pages) {
    sink.BeginPage(m);
    ASSERT_NE(sink.Painter(), nullptr);
    sink.Painter()->fillRect(0, 0, 300, 300, Qt::black);  // one inch at the printable corner
    sink.EndPage();
  }
  sink.EndDocument();
  buf.close();

  QBuffer in(&pdf);
  in.open(QIODevice::ReadOnly);
  QPdfDocument doc;
  doc.load(&in);
  ASSERT_EQ(doc.status(), QPdfDocument::Status::Ready);
  ASSERT_EQ(doc.pageCount(), 3);
  auto mm = [](double pt) { return pt / 72.0 * 25.4; };
  EXPECT_NEAR(mm(doc.pagePointSize(0).width()), 210, 0.5);
  EXPECT_NEAR(mm(doc.pagePointSize(0).height()), 297, 0.5);
  EXPECT_NEAR(mm(doc.pagePointSize(1).width()), 148, 0.5);
  EXPECT_NEAR(mm(doc.pagePointSize(1).height()), 210, 0.5);
  EXPECT_NEAR(mm(doc.pagePointSize(2).width()), 297, 0.5);
  EXPECT_NEAR(mm(doc.pagePointSize(2).height()), 210, 0.5);
  // at 30 dpi the inch square is 30 pixels; on page 3 it starts 118/10 pixels in
  QImage p1 = Render(doc, 0, QSize(248, 351));
  EXPECT_LT(qGray(p1.pixel(5, 5)), 64);
  EXPECT_GT(qGray(p1.pixel(40, 40)), 192);
  QImage p3 = Render(doc, 2, QSize(351, 248));
  EXPECT_GT(qGray(p3.pixel(5, 5)), 192);
  EXPECT_LT(qGray(p3.pixel(20, 20)), 64);
  EXPECT_GT(qGray(p3.pixel(50, 50)), 192);

}

}  // namespace
}  // namespace kesp
