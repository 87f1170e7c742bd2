// Stored picture classes: JPEG and PNG through Qt, class names, signatures.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include "common/errors.h"
#include "printjob/graphics.h"
#include "render/pictures/pictures.h"
#include "tests/canvas/canvastest.h"

using namespace kesp;

namespace {

// Each test first makes sure a QGuiApplication exists, set to the offscreen platform unless one is
// configured, before any Qt image work runs.
class Pictures : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureApp(); }
};

// Saves img into an in-memory byte array in the named Qt format at quality 95; the result of save
// is not checked, so these tests rely on Qt writing JPEG, PNG and BMP.
QByteArray Encode(const QImage& img, const char* format) {
  QByteArray data;
  QBuffer buf(&data);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format, 95);
  return data;
}

// 16x8 image whose left half (x 0 to 7) is red 200,30,30 and whose right half is blue 20,20,220,
// or fully transparent when alpha is set; the tests probe at x 2 and x 12 or 13, well away from
// the seam where JPEG blurs the colours.
QImage Halves(bool alpha) {
  QImage img(16, 8, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  img.fill(qRgb(200, 30, 30));
  for (int y = 0; y < 8; ++y)
    for (int x = 8; x < 16; ++x) img.setPixel(x, y, alpha ? qRgba(0, 0, 0, 0) : qRgb(20, 20, 220));
  return img;
}

TEST_F(Pictures, ClassNames) {
  const std::pair<const char*, TKPictureKind> cases[] = {
      {"TBitmap", TKPictureKind::Bitmap},     {"TJPEGImage", TKPictureKind::Jpeg},
      {"TPngImage", TKPictureKind::Png},      {"TPNGObject", TKPictureKind::Png},
      {"TMetafile", TKPictureKind::Metafile}, {"TIcon", TKPictureKind::Unknown}};
  // The class name is streamed into the failure message so a broken case names itself; two PNG
  // class names map to the same kind and an unlisted class gives Unknown.
  for (auto [name, kind] : cases) EXPECT_EQ(PictureKindOfClass(name), kind) << name;
}

TEST_F(Pictures, JpegAndPngDecode) {
  const QImage jpeg = DecodePicture("TJPEGImage", Encode(Halves(false), "JPEG"));
  ASSERT_EQ(jpeg.size(), QSize(16, 8));
  EXPECT_FALSE(jpeg.hasAlphaChannel());
  // JPEG is lossy, so the decoded channels only have to lie within 12 of the colours drawn.
  EXPECT_NEAR(qRed(jpeg.pixel(2, 4)), 200, 12);
  EXPECT_NEAR(qBlue(jpeg.pixel(13, 4)), 220, 12);
  // PNG keeps the alpha channel, so the transparent half must stay at alpha 0 and the opaque half
  // must match exactly.
  const QByteArray png = Encode(Halves(true), "PNG");
  EXPECT_EQ(SniffPictureKind(png), TKPictureKind::Png);
  const QImage p = DecodePicture("TPngImage", png);
  ASSERT_EQ(p.size(), QSize(16, 8));
  EXPECT_EQ(qAlpha(p.pixel(12, 2)), 0);
  EXPECT_EQ(p.pixel(2, 2), qRgb(200, 30, 30));
}

TEST_F(Pictures, JpegWithStrayBytesBetweenSegmentsDecodesLikeTheModelAcceptsIt) {
  QFile file(QStringLiteral(KESP_TESTDATA_DIR "/printjob/logo_stray.jpg"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray data = file.readAll();
  // The data file has bytes between its JPEG segments; the Qt decode must agree in size with the
  // TJPEGImage model read from the same bytes, and both must be 64x32.
  const auto model = TJPEGImage::FromFileBytes(data.toStdString());
  const QImage decoded = DecodePicture("TJPEGImage", data);
  EXPECT_EQ(decoded.size(), QSize(model->Width(), model->Height()));
  EXPECT_EQ(decoded.size(), QSize(64, 32));
}

TEST_F(Pictures, BitmapClassAndSignatures) {
  const QByteArray bmp = Encode(Halves(false), "BMP");
  // SniffPictureKind goes by the content's signature, so BMP and JPEG bytes are recognised and
  // plain text is Unknown.
  EXPECT_EQ(SniffPictureKind(bmp), TKPictureKind::Bitmap);
  EXPECT_EQ(SniffPictureKind(Encode(Halves(false), "JPEG")), TKPictureKind::Jpeg);
  EXPECT_EQ(SniffPictureKind("hallo"), TKPictureKind::Unknown);
  const QImage img = DecodePicture("TBitmap", bmp);
  EXPECT_EQ(img.pixel(13, 1), qRgb(20, 20, 220));
  // A metafile decodes to a null image instead of raising an error.
  EXPECT_TRUE(DecodePicture("TMetafile", "irrelevant").isNull());
}

TEST_F(Pictures, BadDataAndUnknownClasses) {
  EXPECT_THROW(DecodePicture("TIcon", "x"), EClassNotFound);
  QByteArray jpeg = Encode(Halves(false), "JPEG");
  // Three broken JPEG inputs: a valid start marker followed by junk, the first 30 bytes of a real
  // JPEG, and no bytes at all; each must throw EInvalidGraphic.
  for (const QByteArray& bad : {QByteArray("\xFF\xD8\xFF garbage"), jpeg.left(30), QByteArray()}) {
    try {
      DecodePicture("TJPEGImage", bad);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
      // rfind with start position 0 is a starts-with test on the error message.
      EXPECT_EQ(std::string(e.what()).rfind("JPEG-Bild ist ungültig", 0), 0u) << e.what();
    }
  }
  // A correct PNG signature followed by junk must also throw.
  EXPECT_THROW(DecodePicture("TPngImage", "\x89PNG\r\n\x1A\nkaputt"), EInvalidGraphic);
}

}  // namespace
