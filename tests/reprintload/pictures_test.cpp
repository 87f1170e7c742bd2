// Outside pictures from MAND_IMAGES_SELECT through the picture cache.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "loadtestutil.h"
#include "printjob/druckjob.h"
#include "printjob/graphics.h"
#include "printjob/streams.h"
#include "render/cache/streamcache.h"
#include "reprint/documentfetch.h"
#include "reprint/load/externalpictures.h"

using namespace kesp;

namespace {

// Encodes an 8x4 picture of one colour in the given Qt image format, so the fixture can store real
// BMP, JPEG and ICO bytes in the database.
QByteArray ImageFile(const char* format, QColor colour) {
  QImage img(8, 4, QImage::Format_RGB32);
  img.fill(colour);
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  img.save(&b, format);
  return bytes;
}

// Sets up a fresh client database with four picture rows: base 42 with sub keys 1 (BMP) and 7
// (JPEG), 43 with an icon, and 44 with plain text instead of an image. A second connection c, a
// configured cache and a print job are then shared by the tests.
class PictureDb : public ::testing::Test {
 protected:
  void SetUp() override {
    path = folder.NewClientDb("pictures.fdb");
    TFbConnection fill;
    // The rows are written through a connection of their own, which is closed before c opens the
    // same file.
    fill.Open(path, test::EmbeddedParams(), {}, false);
    InsertImages(fill.Database(), {{42, 1, ImageFile("BMP", Qt::red)},
                                   {42, 7, ImageFile("JPEG", Qt::blue)},
                                   {43, 1, ImageFile("ICO", Qt::green)},
                                   {44, 1, QByteArray("no picture here")}});
    fill.Close();
    c.Open(path, test::EmbeddedParams());
    ConfigurePictureCache(cache);
  }
  test::TTempDbFolder folder;
  QString path;
  TFbConnection c;
  TCacheList cache;
  TDruckJob job;
};

// Rewinds the stream to its start and reads the record back, reporting which picture class
// ExternalGrafikEvent stored.
std::string ClassOfRecord(TMemoryStream& m) {
  m.SetPosition(0);
  auto g = ReadPictureRecord(m);
  return g->ClassName();
}

}  // namespace

TEST_F(PictureDb, KindsOfStoredPicturesBecomeTypedRecords) {
  TExternalPictureSource source(c.Database(), cache);
  // A sub key of -1 asks for the current version, and the event writes the sub key it actually
  // used back into sub. For base 42, which holds sub keys 1 and 7, -1 comes back as 7.
  struct Case {
    int base, sub;
    int expectSub;
    const char* cls;  // nullptr: empty stream
  } cases[] = {
      {42, -1, 7, "TJPEGImage"},  // the current version
      {42, 1, 1, "TBitmap"},
      {43, -1, 1, "TBitmap"},     // icons are kept as bitmaps
      {44, -1, 1, nullptr},       // unknown kind: no picture
      {42, 3, 3, nullptr},        // no such version
  };
  for (const Case& k : cases) {
    // The trace label packs both keys into one number, so failing cases can be told apart: base 42
    // with sub -1 shows 4199, and base 42 with sub 1 shows 4201.
    SCOPED_TRACE(k.base * 100 + k.sub);
    int sub = k.sub;
    TMemoryStream m;
    // The stream starts with three old bytes. A found picture must replace them and leave the
    // stream rewound to 0; a missing one must leave it empty.
    m.WriteBuffer("old", 3);
    source.ExternalGrafikEvent(job, k.base, sub, m);
    EXPECT_EQ(sub, k.expectSub);
    if (k.cls) {
      ASSERT_GT(m.Size(), 0);
      EXPECT_EQ(m.Position(), 0);
      EXPECT_EQ(ClassOfRecord(m), k.cls);
    } else {
      EXPECT_EQ(m.Size(), 0);
    }
  }
}

// 4711 is a base key that SetUp never inserts.
TEST_F(PictureDb, UnknownBaseKeyGivesTheYellowPlaceholder) {
  TExternalPictureSource source(c.Database(), cache);
  int sub = -1;
  TMemoryStream m;
  source.ExternalGrafikEvent(job, 4711, sub, m);
  EXPECT_EQ(sub, kMissingPictureSubKey);
  ASSERT_GT(m.Size(), 2);
  // The placeholder is a BMP file, which begins with the "BM" signature.
  EXPECT_EQ(std::string(m.View().substr(0, 2)), "BM");
  QImage img;
  ASSERT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(m.View().data()), static_cast<int>(m.Size()), "BMP"));
  EXPECT_EQ(img.size(), QSize(300, 100));
  // The corner, far from the text, is the pure yellow background.
  EXPECT_EQ(img.pixelColor(290, 90), QColor(255, 255, 0));
  // the text is there: some pixels are not yellow
  int dark = 0;
  // Counts the non-yellow pixels in the top 40 rows. More than 50 of them shows that the text from
  // MissingPictureText was drawn on the image.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 300; ++x) dark += img.pixelColor(x, y) != QColor(255, 255, 0);
  EXPECT_GT(dark, 50);
  // The text joins base and sub with a dash, so sub -1 gives "_4711--1".
  EXPECT_EQ(MissingPictureText(4711, -1), QStringLiteral("Externe Grafik _4711--1 nicht gefunden"));
}

TEST_F(PictureDb, CacheHitAsksTheDatabaseOnce) {
  TExternalPictureSource source(c.Database(), cache);
  int sub = 1;
  TMemoryStream first, second;
  // The first load asks the database exactly once and leaves one entry in the cache.
  source.LoadExternalImage(42, sub, first);
  const int afterFirst = source.DatabaseRequests();
  EXPECT_EQ(afterFirst, 1);
  EXPECT_EQ(cache.Count(), 1);
  source.LoadExternalImage(42, sub, second);
  EXPECT_EQ(source.DatabaseRequests(), afterFirst);
  EXPECT_EQ(first.View(), second.View());
  // another source on the same cache (the next run) is served from it too
  TExternalPictureSource next(c.Database(), cache);
  TMemoryStream third;
  next.LoadExternalImage(42, sub, third);
  EXPECT_EQ(next.DatabaseRequests(), 0);
  EXPECT_EQ(cache.MaxMemory(), 536870912);
}
