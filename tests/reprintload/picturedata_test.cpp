// Picture data of the client database turned into print-job pictures:
// every kind, icons decoded into bitmaps, and icons that claim huge images
// refused before anything is allocated.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QtEndian>

#include "common/errors.h"
#include "common/worklimits.h"
#include "printjob/graphics.h"
#include "printjob/streams.h"
#include "reprint/load/picturedata.h"

using namespace kesp;

namespace {

// Makes one QGuiApplication if none exists and never deletes it, so image plugins stay loaded for
// later tests. argc and argv are static because Qt needs them to stay valid for the application's
// lifetime.
void NeedApplication() {
  static int argc = 1;
  static char name[] = "test_dbpictures";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);  // image plugins; stays
}

QByteArray Fixture(const char* name) {
  // If the file cannot be opened, readAll yields an empty array, which the first test reports with
  // ASSERT_FALSE(isEmpty).
  QFile f(QStringLiteral(KESP_TESTDATA_DIR "/") + QString::fromLatin1(name));
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

QByteArray Encoded(const QImage& img, const char* format) {
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  img.save(&b, format);
  return bytes;
}

// An icon file with one image of the given bytes (a PNG or a BITMAPINFOHEADER and pixels).
QByteArray IconWith(const QByteArray& image) {
  // ICO layout: a 6-byte header with type 1 at offset 2 and one image at offset 4, then one
  // 16-byte directory entry. The entry holds 16 x 16, 1 plane, 32 bits, the image size at 14, and
  // the image offset 22, right after header and entry.
  QByteArray d(6 + 16, '\0');
  qToLittleEndian<quint16>(1, d.data() + 2);
  qToLittleEndian<quint16>(1, d.data() + 4);
  d[6] = char(16);
  d[7] = char(16);
  qToLittleEndian<quint16>(1, d.data() + 10);
  qToLittleEndian<quint16>(32, d.data() + 12);
  qToLittleEndian<quint32>(quint32(image.size()), d.data() + 14);
  qToLittleEndian<quint32>(22, d.data() + 18);
  return d + image;
}

// A PNG that claims width x height in its header (the pixel data is a stub).
QByteArray PngClaiming(quint32 width, quint32 height) {
  QByteArray png = Encoded(QImage(4, 4, QImage::Format_ARGB32), "PNG");
  // Width and height of the PNG IHDR sit at offsets 16 and 20, after the 8-byte signature and the
  // chunk's length and type.
  qToBigEndian<quint32>(width, png.data() + 16);
  qToBigEndian<quint32>(height, png.data() + 20);
  return png;
}

QByteArray DibClaiming(qint32 width, qint32 height) {
  // A 40-byte BITMAPINFOHEADER followed by 64 zero pixel bytes. Icon DIB heights count both masks,
  // so DibClaiming(16, 32) describes a 16 x 16 image.
  QByteArray h(40 + 64, '\0');
  qToLittleEndian<quint32>(40, h.data());
  qToLittleEndian<qint32>(width, h.data() + 4);
  qToLittleEndian<qint32>(height, h.data() + 8);
  qToLittleEndian<quint16>(1, h.data() + 12);
  qToLittleEndian<quint16>(32, h.data() + 14);
  return h;
}

// Returns the EKespError text, or an empty string if the data is accepted; other exception types
// propagate.
std::string RefusalOf(const QByteArray& data) {
  try {
    PictureFromDatabaseData(data);
  } catch (const EKespError& e) {
    return e.what();
  }
  return {};
}

// Each kind must keep its class name both when converted and after a write and read of a picture
// record.
TEST(DatabasePictures, EveryKindBecomesItsPictureClassAndSurvivesTheRecord) {
  NeedApplication();
  QImage icon(24, 16, QImage::Format_ARGB32);
  icon.fill(Qt::green);
  struct Case {
    QByteArray data;
    const char* className;
  } cases[] = {
      {Fixture("printjob/logo24.bmp"), "TBitmap"},
      {Fixture("printjob/logo.jpg"), "TJPEGImage"},
      {Fixture("printjob/box.emf"), "TMetafile"},
      {Encoded(icon, "ICO"), "TBitmap"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.data.isEmpty()) << c.className;
    std::unique_ptr<TGraphic> g = PictureFromDatabaseData(c.data);
    ASSERT_TRUE(g) << c.className;
    EXPECT_EQ(g->ClassName(), c.className);
    TMemoryStream record;
    WritePictureRecord(record, *g);
    record.SetPosition(0);
    EXPECT_EQ(ReadPictureRecord(record)->ClassName(), c.className);
  }
  // the icon's pixels, as a bitmap
  std::unique_ptr<TGraphic> g = PictureFromDatabaseData(Encoded(icon, "ICO"));
  const std::string& bytes = g->Data();
  const QImage back = QImage::fromData(QByteArray(bytes.data(), qsizetype(bytes.size())), "BMP");
  EXPECT_EQ(back.size(), QSize(24, 16));
  EXPECT_EQ(back.pixelColor(3, 3), QColor(Qt::green));
}

TEST(DatabasePictures, HostileIconsAndDataAreRefusedWithTheirGermanText) {
  NeedApplication();
  QByteArray shortDir = IconWith(DibClaiming(16, 32));
  // 5000 entries need 6 + 5000 * 16 bytes of directory, far more than the data holds.
  qToLittleEndian<quint16>(5000, shortDir.data() + 4);  // more entries than bytes
  QByteArray farOffset = IconWith(DibClaiming(16, 32));
  // An image offset near 2^31 lies beyond the end of the data.
  qToLittleEndian<quint32>(0x7FFFFFF0, farOffset.data() + 18);
  QByteArray noEntries = IconWith(DibClaiming(16, 32));
  qToLittleEndian<quint16>(0, noEntries.data() + 4);
  struct Case {
    const char* what;
    QByteArray data;
    const char* text;
  } cases[] = {
      {"PNG of 100000 x 100000", IconWith(PngClaiming(100000, 100000)), limits::kTextIconPixels},
      {"PNG of 4 x 2^31", IconWith(PngClaiming(4, 0x80000000u)), limits::kTextIconPixels},
      {"PNG of 3000 x 3000", IconWith(PngClaiming(3000, 3000)), limits::kTextIconPixels},
      {"bitmap of 30000 x 60000", IconWith(DibClaiming(30000, 60000)), limits::kTextIconPixels},
      {"bitmap of -2^31 rows", IconWith(DibClaiming(16, INT32_MIN)), limits::kTextIconPixels},
      {"directory longer than the data", shortDir, limits::kTextIconDamaged},
      {"image beyond the data", farOffset, limits::kTextIconDamaged},
      {"no images", noEntries, limits::kTextIconDamaged},
      {"just the signature", QByteArray("\0\0\1\0", 4), limits::kTextIconDamaged},
      {"no picture", QByteArray("no picture here"), limits::kTextPictureKind},
      {"empty", QByteArray(), limits::kTextPictureKind},
      {"more than 64 MB", QByteArray("BM") + QByteArray(limits::kMaxInflatedPicture, '\0'), limits::kTextDatabasePicture},
  };
  for (const Case& c : cases) EXPECT_EQ(RefusalOf(c.data), c.text) << c.what;

  // A placeable Windows metafile is recognised, but the print job's picture
  // class holds enhanced metafiles only: refused with the metafile's text.
  QByteArray wmf(64, '\0');
  wmf[0] = char(0xD7);
  wmf[1] = char(0xCD);
  wmf[2] = char(0xC6);
  wmf[3] = char(0x9A);
  // rfind with start 0 returns 0 only when the text begins with that prefix.
  EXPECT_EQ(RefusalOf(wmf).rfind("Metadatei ist ungültig", 0), 0u) << RefusalOf(wmf);
}

}  // namespace
