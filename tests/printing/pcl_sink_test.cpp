// The PCL spool sink takes a page painted elsewhere as a finished image: the
// same bytes as a page painted with its own painter, and only an image that
// is one of the open page.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "device/pcl_sink.h"
#include "tests/printing/pcl_decode.h"

namespace kesp {
namespace {

TPrinterMetrics PageMetrics(bool landscape) {
  TPrinterMetrics m;
  m.paperCode = 9;  // A4
  m.landscape = landscape;
  m.dpiX = m.dpiY = 300;
  m.physicalWidth = landscape ? 3508 : 2480;
  m.physicalHeight = landscape ? 2480 : 3508;
  m.offsetX = landscape ? 59 : 71;
  m.pageWidth = m.physicalWidth - 2 * m.offsetX;
  m.pageHeight = m.physicalHeight;
  return m;
}

// What the page drawing would put on the page: a grey bar, a frame, a line.
void Paint(QPainter& p, int page) {
  p.fillRect(100 + 50 * page, 200, 900, 120, QColor(128, 128, 128));
  p.setPen(QPen(Qt::black, 5));
  p.drawRect(80, 80, 1500, 600);
  p.drawLine(150, 500 + 10 * page, 1400, 650);
}

// The job's pages painted on the sink's painter, or elsewhere and handed over.
std::string Spool(TPclSpoolSink& sink, const std::vector<TPrinterMetrics>& pages, bool handOver) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  TSpoolJobSetup setup;
  setup.firstPage = pages.front();
  sink.BeginDocument(buf, setup);
  for (size_t i = 0; i < pages.size(); ++i) {
    sink.BeginPage(pages[i]);
    if (handOver) {
      QImage image = sink.BlankPageImage(pages[i]);
      {
        QPainter p(&image);
        sink.PreparePainter(p);
        Paint(p, static_cast<int>(i));
      }
      EXPECT_TRUE(sink.TakePageImage(image)) << "page " << i + 1;
    } else {
      Paint(*sink.Painter(), static_cast<int>(i));
    }
    sink.EndPage();
  }
  sink.EndDocument();
  return out.toStdString();
}

TEST(PclSink, FinishedPageImagesSpoolLikePaintedPagesAndOnlyImagesOfTheOpenPage) {
  const std::vector<TPrinterMetrics> pages = {PageMetrics(false), PageMetrics(true),
                                              PageMetrics(false)};
  for (QImage::Format format : {QImage::Format_Grayscale8, QImage::Format_RGB32}) {
    SCOPED_TRACE(format);
    TPclSpoolSink painted(format), handed(format);
    const std::string a = Spool(painted, pages, false);
    const std::string b = Spool(handed, pages, true);
    test::TPclJob pcl;
    std::string error;
    ASSERT_TRUE(test::DecodePcl(a, pcl, &error)) << error;
    ASSERT_EQ(pcl.pages.size(), 3u);
    EXPECT_GT(pcl.pages[1].blackPixels, 1000);
    EXPECT_TRUE(a == b) << "the handed images give other bytes";
  }

  // Images that are not of the open page change nothing.
  TPclSpoolSink sink;
  const TPrinterMetrics portrait = PageMetrics(false), landscape = PageMetrics(true);
  QImage outside = sink.BlankPageImage(portrait);
  EXPECT_FALSE(sink.TakePageImage(outside));  // no document, no page
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  TSpoolJobSetup setup;
  setup.firstPage = portrait;
  sink.BeginDocument(buf, setup);
  sink.BeginPage(portrait);
  struct Case {
    const char* what;
    QImage image;
  };
  const Case refused[] = {
      {"another page's size", sink.BlankPageImage(landscape)},
      {"another pixel format", sink.BlankPageImage(portrait).convertToFormat(QImage::Format_RGB32)},
      {"no image", QImage()},
  };
  for (const Case& c : refused) {
    QImage image = c.image;
    EXPECT_FALSE(sink.TakePageImage(image)) << c.what;
    EXPECT_NE(sink.Painter(), nullptr) << c.what;  // the page is still painted here
  }
  QImage fits = sink.BlankPageImage(portrait);
  EXPECT_TRUE(sink.TakePageImage(fits));
  EXPECT_EQ(sink.Painter(), nullptr);
  sink.EndPage();
  sink.EndDocument();
}

}  // namespace
}  // namespace kesp
