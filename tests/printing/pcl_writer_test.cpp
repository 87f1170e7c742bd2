// PCL raster writer: what a printer would decode from our stream.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <random>

#include "device/paper.h"
#include "device/pcl_writer.h"
#include "tests/printing/cups_fixture.h"
#include "tests/printing/pcl_decode.h"

namespace kesp {
namespace {

using test::DecodePcl;
using test::TPclJob;

// Spools the pages as one TPclWriter job into an in-memory buffer and returns the bytes. The calls
// go BeginJob, then one WritePage per page, then EndJob. setups needs an entry for every page, but
// before may be shorter: a page without an entry gets an empty string as its prefix.
std::string Write(const std::vector<QImage>& pages, const std::vector<TPclPageSetup>& setups,
                  const std::vector<std::string>& before, TPclJobSetup job = {}) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  TPclWriter w(buf);
  w.BeginJob(job);
  for (size_t i = 0; i < pages.size(); ++i)
    w.WritePage(pages[i], setups[i], i < before.size() ? before[i] : std::string());
  w.EndJob();
  return out.toStdString();
}

// Builds a Grayscale8 image that holds only pure black (0) and pure white (255). The same seed
// always gives the same pixels, because std::mt19937's output sequence is fixed by the standard.
QImage Noise(int w, int h, unsigned seed) {
  QImage img(w, h, QImage::Format_Grayscale8);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    uchar* line = img.scanLine(y);
    // A draw divisible by 3 gives black, so about one pixel in three is black.
    for (int x = 0; x < w; ++x) line[x] = (rng() % 3 == 0) ? 0 : 255;
  }
  return img;
}

// Every pure black pixel prints, every white one stays blank.
void ExpectSamePixels(const QImage& src, const test::TPclPage& page) {
  // The decoded page must have exactly the source's size. The source is converted to Grayscale8,
  // and a value below 128 is expected black. For the pure black and white images used here, this
  // is an exact comparison.
  ASSERT_EQ(page.width, src.width());
  ASSERT_EQ(page.height, src.height());
  QImage g = src.convertToFormat(QImage::Format_Grayscale8);
  for (int y = 0; y < g.height(); ++y) {
    const uchar* line = g.constScanLine(y);
    for (int x = 0; x < g.width(); ++x)
      ASSERT_EQ(page.Black(x, y), line[x] < 128) << "x=" << x << " y=" << y;
  }
}

TEST(PclWriter, BlackAndWhitePagesSurviveTheRoundTrip) {
  // widths not a multiple of 8, rows repeating, blank stretches, random rows
  QImage a = Noise(333, 120, 1);
  // 517 = 64 * 8 + 5, again a row that ends in a partial byte.
  QImage b(517, 200, QImage::Format_RGB32);
  b.fill(Qt::white);
  {
    QPainter p(&b);
    p.fillRect(10, 10, 300, 40, Qt::black);       // repeated rows (delta row)
    p.fillRect(0, 150, 517, 3, Qt::black);        // full-width rows
    p.fillRect(516, 199, 1, 1, Qt::black);        // the very last pixel
  }
  QImage c(64, 64, QImage::Format_Grayscale8);
  c.fill(255);  // blank page
  // Each page gets its own paper and orientation. The before list is empty, so no page gets prefix
  // bytes.
  std::string data = Write({a, b, c}, {{DMPAPER_A4, false}, {DMPAPER_A5, true}, {DMPAPER_LETTER, false}},
                           {});
  TPclJob job;
  std::string err;
  ASSERT_TRUE(DecodePcl(data, job, &err)) << err;
  ASSERT_EQ(job.pages.size(), 3u);
  EXPECT_TRUE(job.uel);
  EXPECT_TRUE(job.reset);
  EXPECT_TRUE(job.endReset);
  ExpectSamePixels(a, job.pages[0]);
  ExpectSamePixels(b, job.pages[1]);
  ExpectSamePixels(c, job.pages[2]);
  // The all-white page must decode without a single black pixel.
  EXPECT_EQ(job.pages[2].blackPixels, 0);
  // page size and orientation commands per page
  EXPECT_EQ(job.pages[0].pageSizeCode, 26);
  EXPECT_EQ(job.pages[0].orientation, 0);
  EXPECT_EQ(job.pages[1].pageSizeCode, 25);
  EXPECT_EQ(job.pages[1].orientation, 1);
  EXPECT_EQ(job.pages[2].pageSizeCode, 2);
}

TEST(PclWriter, VerbatimBytesPrecedeTheirPage) {
  QImage img = Noise(100, 50, 7);
  const std::string tray1 = "\x1B&l1H";
  // tray4 holds a NUL and a 0xFF byte. The NUL is appended as a char because a string literal
  // would end there, and the decoder must still return all of tray4's bytes unchanged.
  const std::string tray4 = std::string("\x1B&l4H\x1B&l1S") + '\0' + "\xFF";
  std::string data = Write({img, img, img}, {{DMPAPER_A4, false}, {DMPAPER_A4, false}, {DMPAPER_A4, false}},
                           {tray1, "", tray4});
  TPclJob job;
  std::string err;
  ASSERT_TRUE(DecodePcl(data, job, &err)) << err;
  ASSERT_EQ(job.pages.size(), 3u);
  EXPECT_EQ(job.pages[0].before, tray1);
  // A page with an empty prefix must decode with an empty prefix, not with the previous page's
  // bytes.
  EXPECT_EQ(job.pages[1].before, "");
  EXPECT_EQ(job.pages[2].before, tray4);
}

TEST(PclWriter, JobHeaderCarriesDuplexAndResolution) {
  struct Case {
    int duplex;
    int dpi;
  } cases[] = {{-1, 300}, {0, 300}, {1, 600}, {2, 600}};
  for (const auto& c : cases) {
    TPclJobSetup setup;
    setup.duplex = c.duplex;
    setup.dpi = c.dpi;
    std::string data = Write({Noise(40, 8, 3)}, {{DMPAPER_A4, false}}, {}, setup);
    TPclJob job;
    ASSERT_TRUE(DecodePcl(data, job, nullptr));
    EXPECT_EQ(job.duplex, c.duplex);
    EXPECT_EQ(job.dpi, c.dpi);
    EXPECT_EQ(job.pages[0].dpi, c.dpi);
  }
}

TEST(PclWriter, GreyIsDitheredAndExtremesAreExact) {
  QImage img(256, 64, QImage::Format_Grayscale8);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 256; ++x) img.scanLine(y)[x] = static_cast<uchar>(x);
  std::string data = Write({img}, {{DMPAPER_A4, false}}, {});
  TPclJob job;
  ASSERT_TRUE(DecodePcl(data, job, nullptr));
  const auto& p = job.pages[0];
  // Fraction of black pixels in the 32-column band that starts at x0, over all 64 rows. For
  // example, darkness(112) covers grey values 112 to 143, just under mid grey, so about half of
  // its pixels should print.
  auto darkness = [&](int x0) {
    int n = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = x0; x < x0 + 32; ++x) n += p.Black(x, y);
    return n / (32.0 * 64);
  };
  for (int y = 0; y < 64; ++y) {
    EXPECT_TRUE(p.Black(0, y));     // 0 = black
    EXPECT_FALSE(p.Black(255, y));  // 255 = white
  }
  // Band 0 covers values 0 to 31 and must be mostly black; band 224 covers 224 to 255 and must be
  // mostly white.
  EXPECT_GT(darkness(0), 0.85);
  EXPECT_NEAR(darkness(112), 0.5, 0.1);
  EXPECT_LT(darkness(224), 0.15);
}

TEST(PclWriter, MonoImagesKeepTheirColours) {
  // index 0 may be black or white: the writer goes by the colour table
  for (bool blackFirst : {true, false}) {
    QImage img(70, 10, QImage::Format_Mono);
    if (blackFirst)
      img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    else
      img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Fills with the index of white in the colour table, which is index 1 when black comes first
    // and index 0 otherwise.
    img.fill(blackFirst ? 1 : 0);  // white
    // Black dots go at x = 5, 8, ..., 59, which is (59 - 5) / 3 + 1 = 19 pixels. That is the count
    // checked below for both colour tables.
    for (int x = 5; x < 60; x += 3) img.setPixel(x, 4, blackFirst ? 0 : 1);
    std::string data = Write({img}, {{DMPAPER_A4, false}}, {});
    TPclJob job;
    ASSERT_TRUE(DecodePcl(data, job, nullptr));
    EXPECT_EQ(job.pages[0].blackPixels, 19) << blackFirst;
    EXPECT_TRUE(job.pages[0].Black(5, 4));
  }
}

TEST(PclWriter, RowCompressionsDecodeToTheRow) {
  std::mt19937 rng(42);
  // Edge rows: empty, one byte, two equal bytes, three distinct bytes, 300 alternating-bit bytes,
  // and a run of 129 equal bytes.
  std::vector<std::vector<uint8_t>> rows = {
      {}, {0}, {1, 1}, {1, 2, 3}, std::vector<uint8_t>(300, 0xAA), std::vector<uint8_t>(129, 7)};
  std::vector<uint8_t> r(500);
  // About a quarter of the bytes are random and the rest are zero, so the row mixes runs with
  // literal stretches.
  for (auto& b : r) b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : 0);
  rows.push_back(r);
  for (const auto& row : rows) {
    std::vector<uint8_t> enc;
    PclPackBits(row.data(), static_cast<int>(row.size()), enc);
    EXPECT_EQ(test::UnpackBits(enc, row.size()), row);
    std::vector<uint8_t> seed(row.size());
    // The seed row is about half zeros, so the row both matches and differs from its seed in many
    // places.
    for (auto& b : seed) b = static_cast<uint8_t>(rng() % 2 ? rng() : 0);
    PclDeltaRow(row.data(), seed.data(), static_cast<int>(row.size()), enc);
    EXPECT_EQ(test::UndeltaRow(enc, seed), row);
  }
  // a change far into the row needs extra offset bytes
  std::vector<uint8_t> seed(600, 0), row(600, 0);
  row[590] = 9;
  std::vector<uint8_t> enc;
  PclDeltaRow(row.data(), seed.data(), 600, enc);
  EXPECT_EQ(test::UndeltaRow(enc, seed), row);
}

}  // namespace
}  // namespace kesp
