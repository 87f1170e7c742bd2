// Picture components: bitmaps, JPEG, metafiles and their aspect fit, shared
// and outside pictures, the printer's DIB path with its retries.
#include <QPainter>

#include "printjob/externalgraphics.h"
#include "render/emf/emf_paint_device.h"
#include "render/shapes/picturedraw.h"
#include "tests/render/render_fixture.h"

namespace kesp::test {
namespace {

// An enhanced metafile w x h pixels at 96 dpi, filled black.
std::string BlackEmf(int w, int h) {
  // w * 25.4 / 96 converts w pixels at 96 dpi into millimetres, so 200 pixels become about 52.92
  // mm.
  EmfPaintDevice dev(QSizeF(w * 25.4 / 96, h * 25.4 / 96), 96);
  QPainter p(&dev);
  // Fills the whole pixel area the device reports, so ink measurement sees the metafile's full
  // frame.
  p.fillRect(QRect(0, 0, dev.sizePixels().width(), dev.sizePixels().height()), Qt::black);
  // Painting is ended before data() is read, so the recording is finished when its bytes are
  // taken.
  p.end();
  const QByteArray d = dev.data();
  // Copying by explicit length keeps any zero bytes inside the binary metafile.
  return std::string(d.constData(), static_cast<size_t>(d.size()));
}

class PicturesTest : public RenderTest {
 protected:
  // Encodes img as a 24-bit BMP, reads it back through TBitmap, and places it at (l, t) with size
  // w x h page units.
  TDrawBitmap* AddBitmap(TPage& p, const QImage& img, int l, int t, int w, int h) {
    TBitmap bmp;
    bmp.LoadFromBytes(BmpBytes(img));
    auto c = std::make_unique<TDrawBitmap>();
    c->SetBitmap(&bmp);
    c->SetDim(l, t, w, h);
    return p.Add(std::move(c));
  }
};

TEST_F(PicturesTest, BitmapFillsItsBox) {
  TPage* p = Page();
  AddBitmap(*p, TwoColourImage(40, 20), 20, 30, 200, 100);
  const QImage img = Draw(*p);
  // At one pixel per unit the 40x20 image fills exactly (20,30)-(219,129). Its colour split falls
  // at 20 + 100 = 120, so x = 60 is red and x = 180 is blue.
  EXPECT_EQ(InkBox(img), QRect(20, 30, 200, 100));
  EXPECT_EQ(At(img, 60, 80), gdi::clRed);
  EXPECT_EQ(At(img, 180, 80), gdi::clBlue);
}

TEST_F(PicturesTest, BitmapOfHeightZeroTakesItsAspectRatio) {
  TPage* p = Page();
  // With height 0 the expected 100 follows from the 40:20 ratio: 200 * 20 / 40 = 100.
  AddBitmap(*p, TwoColourImage(40, 20), 20, 30, 200, 0);
  EXPECT_EQ(InkBox(Draw(*p)), QRect(20, 30, 200, 100));
}

TEST_F(PicturesTest, JpegComponent) {
  TPage* p = Page();
  TJPEGImage jpg;
  jpg.LoadFromBytes(JpegBytes(TwoColourImage(40, 20), 95));
  auto c = std::make_unique<TDrawJpeg>();
  c->SetJpeg(&jpg);
  c->SetDim(20, 30, 200, 100);
  p->Add(std::move(c));
  const QImage img = Draw(*p);
  // JPEG is lossy, so only channel thresholds are checked, not exact colours.
  const QRgb left = img.pixel(60, 80), right = img.pixel(180, 80);
  EXPECT_GT(qRed(left), 200);
  EXPECT_LT(qBlue(left), 60);
  EXPECT_GT(qBlue(right), 200);
}

TEST_F(PicturesTest, MetafileKeepsItsAspectRatioAtTheTopLeft) {
  TPage* p = Page(1200, 1200);
  const auto emf = TMetafile::FromFileBytes(BlackEmf(200, 100));
  ASSERT_NEAR(double(emf->Width()) / emf->Height(), 2.0, 0.02);
  auto c = std::make_unique<TDrawMetafile>();
  c->SetMetafile(emf.get());
  // The box is square but the picture is 2:1, so the fit is 1000 wide and 1000 / 2 = 500 high,
  // anchored at (100, 100).
  c->SetDim(100, 100, 1000, 1000);
  p->Add(std::move(c));
  const QRect ink = InkBox(Draw(*p));
  EXPECT_NEAR(ink.left(), 100, 1);
  EXPECT_NEAR(ink.top(), 100, 1);
  EXPECT_NEAR(ink.width(), 1000, 2);
  EXPECT_NEAR(ink.height(), 500, 6);
}

TEST_F(PicturesTest, SharedPicturesAndMetafileEntriesFitTheWidth) {
  TBitmap bmp;
  bmp.LoadFromBytes(BmpBytes(TwoColourImage(40, 20)));
  // AddConstGraphic returns the index of the shared entry, which the links below use as their
  // pointer.
  const int b = job.AddConstGraphic(bmp);
  const auto emf = TMetafile::FromFileBytes(BlackEmf(100, 50));
  const int m = job.AddConstGraphic(*emf);
  TPage* p = Page(400, 400);
  // Pointers 7 and -1 match neither added entry. Only the metafile link sits at x = 200; the other
  // three share the box at x = 20, and the left-band check allows no ink outside it.
  for (int ptr : {b, m, 7, -1}) {
    auto link = std::make_unique<TLinkDrawBitmap>(&job);
    link->SetBitmapPtr(ptr);
    link->SetDim(ptr == m ? 200 : 20, 20, 100, 300);
    p->Add(std::move(link));
  }
  const QImage img = Draw(*p);
  // The bitmap ignores its 2:1 ratio and is stretched to 100 x 300.
  EXPECT_EQ(InkBox(img.copy(0, 0, 150, 400)), QRect(20, 20, 100, 300));  // stretched
  // Crops columns 150..399, then shifts the ink box back into page coordinates.
  const QRect meta = InkBox(img.copy(150, 0, 250, 400)).translated(150, 0);
  // The 100x50 metafile in a 100-wide box gives 100 / 2 = 50 rows.
  EXPECT_NEAR(meta.height(), 50, 3);  // fitted to the width
  EXPECT_NEAR(meta.width(), 100, 2);
}

TEST_F(PicturesTest, OutsidePictureIsRequestedOncePerJob) {
  int requests = 0;
  // The callback receives the job and the requested key, may set a sub key, and writes the picture
  // bytes into out.
  job.ExternalGrafikEvent = [&](TDruckJob&, int baseKey, int& subKey, TStream& out) {
    ++requests;
    subKey = 5;
    EXPECT_EQ(baseKey, 77);
    const std::string bmp = BmpBytes(TwoColourImage(20, 20));
    out.WriteBuffer(bmp.data(), static_cast<int64_t>(bmp.size()));
  };
  // Three pages of one document, each drawn separately.
  for (int i = 0; i < 3; ++i) {
    TPage* p = Page(400, 300, i == 0 ? 1 : i + 1);
    auto c = std::make_unique<TLinkDrawExternalBitmap>();
    c->SetBaseKey(77);
    c->SetDim(20, 20, 100, 100);
    p->Add(std::move(c));
    const QImage img = Draw(*p);
    EXPECT_EQ(At(img, 40, 60), gdi::clRed);
  }
  // One request across three pages: the answer obtained on the first draw is reused for the whole
  // job.
  EXPECT_EQ(requests, 1);
}

TEST_F(PicturesTest, OutsidePictureThatCannotBeHadGivesThePlaceholder) {
  int requests = 0;
  // Key 1 gets two bytes that only begin a BMP, key 2 throws, and key 3 gets nothing written.
  job.ExternalGrafikEvent = [&](TDruckJob&, int baseKey, int&, TStream& out) {
    ++requests;
    if (baseKey == 1) out.WriteBuffer("BM", 2);  // 2 bytes
    if (baseKey == 2) throw std::runtime_error("Datenbank nicht erreichbar");
  };
  TPage* p = Page();
  // Each key appears twice and the page is drawn twice, yet the count must end at 3, one request
  // per distinct key.
  for (int key : {1, 2, 3, 1, 2, 3}) {
    auto c = std::make_unique<TLinkDrawExternalBitmap>();
    c->SetBaseKey(key);
    c->SetDim(20, 20, 100, 100);
    p->Add(std::move(c));
  }
  // Neither the truncated data nor the exception may escape drawing.
  EXPECT_NO_THROW(Draw(*p));
  EXPECT_NO_THROW(Draw(*p));
  EXPECT_EQ(requests, 3);  // empty answers are not repeated either
  // Every entry, whatever went wrong for it, must give a 10 x 10 placeholder instead of nullptr.
  for (int i = 0; i < job.ExternalGraphicList().Count(); ++i) {
    const TGraphic* g = job.ExternalGraphicList().Items(i)->Graphic(job);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Width(), 10);
    EXPECT_EQ(g->Height(), 10);
  }
}

// A printer canvas whose device never takes a DIB.
class RefusingPrinter : public TKPrinterCanvas {
 public:
  // Uses the default measuring geometry, so no real device or image lies behind the canvas.
  RefusingPrinter() : TKPrinterCanvas(TKMeasureCanvas::DefaultGeometry()) {}
  // Counts each attempt and returns result: 0 by default, GDI_ERROR in the second case below.
  int StretchDIBits(const TKRect&, const QRect&, const QImage&, std::uint32_t) override {
    ++calls;
    return result;
  }
  int calls = 0;
  int result = 0;
};

TEST_F(PicturesTest, PrinterDibFailureAfterAllRetriesIsWrappedThreeTimes) {
  TBitmap bmp;
  bmp.LoadFromBytes(BmpBytes(TwoColourImage(8, 8)));
  RefusingPrinter printer;
  try {
    DrawPictureInRect(printer, TKRect{0, 0, 100, 100}, bmp, nullptr, &job);
    FAIL() << "no error";
  } catch (const EKespError& e) {
    // The whole message chain, joined by \r\r, is compared exactly.
    EXPECT_STREQ(e.what(),
                 "Fehler DIB 14\r\rFehler DIB 13\r\rFehler DIB 12\r\rFehler DIB 15\r\r"
                 "Bitmap konnte nicht ausgegeben werden!");
  }
  // Each output attempt is retried kDibRetries times, so the device sees kDibOutputs *
  // (kDibRetries + 1) calls.
  EXPECT_EQ(printer.calls, kDibOutputs * (kDibRetries + 1));
  RefusingPrinter failing;
  // A second refusal value, sent through the full page drawing path instead of DrawPictureInRect.
  failing.result = gdi::GDI_ERROR;
  TDruckJob j;
  TPage* p = AddPage(j, 1, 400, 300);
  auto c = std::make_unique<TDrawBitmap>();
  c->SetBitmap(&bmp);
  c->SetDim(0, 0, 50, 50);
  p->Add(std::move(c));
  try {
    DrawToCanvas(*p, failing, 100, 100, false);
    FAIL() << "no error";
  } catch (const EKespError& e) {
    // rfind(prefix, 0) == 0 only tests that the message starts with this chain; the rest may
    // differ.
    EXPECT_EQ(std::string(e.what()).rfind("Fehler DIB 14\r\rFehler DIB 13\r\rFehler DIB 12\r\rFehler DIB 11\r\r", 0), 0u);
  }
}

TEST_F(PicturesTest, PrinterGetsTheBitmapAsDib) {
  TPage* p = Page();
  AddBitmap(*p, TwoColourImage(40, 20), 20, 30, 200, 100);
  QImage img = Blank(400, 300);
  TKPrinterCanvas printer(&img, TKDeviceGeometry::Paper(400, 300, 0, 254, 254), true);
  DrawToCanvas(*p, printer, 400, 300, false);
  EXPECT_EQ(At(img, 60, 80), gdi::clRed);
  EXPECT_EQ(At(img, 180, 80), gdi::clBlue);
}

TEST_F(PicturesTest, SmoothStretchOfMetafilePictures) {
  // Smoothing is on; (120,120) lies inside the box 20..219 and (230,120) outside it.
  job.SetSmooth(true);
  const auto emf = TMetafile::FromFileBytes(BlackEmf(40, 40));
  TPage* p = Page();
  auto c = std::make_unique<TDrawGraphic>();
  c->SetGraphic(emf.get());
  c->SetDim(20, 20, 200, 200);
  p->Add(std::move(c));
  const QImage img = Draw(*p);
  EXPECT_EQ(At(img, 120, 120), gdi::clBlack);
  EXPECT_EQ(At(img, 230, 120), gdi::clWhite);
}

TEST_F(PicturesTest, MetafileCanvasGetsBitmaps) {
  TPage* p = Page();
  AddBitmap(*p, TwoColourImage(40, 20), 20, 30, 200, 100);
  QImage img = Blank(400, 300);
  TKPaintDeviceCanvas meta(&img, true);
  DrawToCanvas(*p, meta, 400, 300, false);
  EXPECT_EQ(At(img, 60, 80), gdi::clRed);
}

TEST_F(PicturesTest, ChartIsPainted) {
  TPage* p = Page(800, 600);
  auto c = std::make_unique<TDrawChart>();
  c->SetDim(50, 50, 700, 500);
  p->Add(std::move(c));
  const QImage img = Draw(*p);
  int red = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) red += qRed(img.pixel(x, y)) > 200 && qGreen(img.pixel(x, y)) < 80;
  EXPECT_GT(red, 5000);  // the first series' bars
  // The chart may not paint outside its component box.
  EXPECT_TRUE(QRect(50, 50, 700, 500).contains(InkBox(img)));
}

}  // namespace
}  // namespace kesp::test
