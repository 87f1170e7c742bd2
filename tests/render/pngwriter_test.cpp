// The fast PNG writer: valid files that Qt's PNG reader decodes to exactly
// the pixels written, palette and 24-bit alike.
#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include "render/pictures/pngwriter.h"
#include "tests/render/render_fixture.h"

namespace kesp::test {
namespace {

// Reads PNG bytes through Qt's reader from an in-memory buffer, prints the reader's error on
// failure, and converts to RGB32 for comparison.
QImage Decoded(const QByteArray& png) {
  QBuffer b;
  b.setData(png);
  b.open(QIODevice::ReadOnly);
  QImageReader reader(&b, "png");
  QImage img = reader.read();
  EXPECT_FALSE(img.isNull()) << reader.errorString().toStdString();
  return img.convertToFormat(QImage::Format_RGB32);
}

// Channels are masked to 0..255. For 256x1 every pixel differs by x; for 16x17 the 272 (x, y)
// pairs give 272 distinct colours.
QImage Gradient(int w, int h) {  // w * h different colours
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x & 255, y & 255, (x * 7 + y) & 255));
  return img;
}

TEST(PngWriterTest, DecodesToThePixelsWritten) {
  QImage white(1, 1, QImage::Format_RGB32);
  white.fill(Qt::white);
  QImage few(333, 17, QImage::Format_RGB32);
  few.fill(Qt::white);
  {
    QPainter p(&few);
    p.fillRect(10, 2, 100, 5, Qt::red);
    p.fillRect(200, 8, 77, 9, QColor(1, 2, 3));
  }
  QImage alpha(40, 30, QImage::Format_ARGB32);
  alpha.fill(qRgba(10, 20, 30, 255));
  // palette says whether Qt must read the file back as Indexed8: expected up to 256 colours, not
  // at 272 or more.
  const struct {
    const char* name;
    QImage image;
    bool palette;
  } cases[] = {
      {"one pixel", white, true},
      {"few colours, odd width", few, true},
      {"exactly 256 colours", Gradient(256, 1), true},
      {"272 colours", Gradient(16, 17), false},
      {"many colours", Gradient(301, 203), false},
      {"opaque ARGB", alpha, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray png = EncodePngFast(c.image);
    // Every output must begin with the eight-byte PNG signature.
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    QBuffer b;
    b.setData(png);
    b.open(QIODevice::ReadOnly);
    QImageReader reader(&b, "png");
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(read.format() == QImage::Format_Indexed8, c.palette);
    // Both sides are converted to RGB32, so palette and 24-bit files compare by pixel value only.
    EXPECT_TRUE(read.convertToFormat(QImage::Format_RGB32) == c.image.convertToFormat(QImage::Format_RGB32));
  }
  // A null image yields no bytes at all.
  EXPECT_TRUE(EncodePngFast(QImage()).isEmpty());
}

TEST_F(RenderTest, RenderedPageSurvivesThePngWriterPixelForPixel) {
  auto business = MakeBusinessJob(1);
  // A full business page at 150 dpi must come back identical after encoding.
  const QImage page = RenderPageImage(*business->Pages(0), 150);
  EXPECT_TRUE(Decoded(EncodePngFast(page)) == page);
}

}  // namespace
}  // namespace kesp::test
