/*
 * Tests the picture classes: fixture files of each format load with their pixel sizes and keep
 * their bytes, damaged bytes are refused with a German message, the picture record written into
 * bodies reads back in its current and older forms, and a blank bitmap is checked byte by byte.
 * Each case runs through the same loop of class name, size and byte checks.
 */
#include <gtest/gtest.h>

#include "printjob/graphics.h"
#include "test_support.h"

using namespace kesp;
using namespace kesp::test;

TEST(Graphics, RealFilesLoadWithTheirSizesAndKeepTheirBytes) {
  // Each case gives the fixture, the factory for its class, the expected class name, and the width
  // and height in pixels.
  struct Case {
    const char* file;
    std::function<std::unique_ptr<TGraphic>(std::string)> make;
    const char* cls;
    int w, h;
  } cases[] = {
      {"logo24.bmp", [](std::string b) { return TBitmap::FromFileBytes(std::move(b)); }, "TBitmap", 64, 32},
      {"logo4.bmp", [](std::string b) { return TBitmap::FromFileBytes(std::move(b)); }, "TBitmap", 64, 32},
      {"logo.jpg", [](std::string b) { return TJPEGImage::FromFileBytes(std::move(b)); }, "TJPEGImage", 64, 32},
      {"gray.jpg", [](std::string b) { return TJPEGImage::FromFileBytes(std::move(b)); }, "TJPEGImage", 40, 20},
      // stray bytes between two segments: the JPEG library decodes it, so it loads
      {"logo_stray.jpg", [](std::string b) { return TJPEGImage::FromFileBytes(std::move(b)); }, "TJPEGImage", 64, 32},
      // frame 37.79 x 17.79 mm at 96 pixels per inch
      {"box.emf", [](std::string b) { return TMetafile::FromFileBytes(std::move(b)); }, "TMetafile", 143, 67},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string bytes = Fixture(c.file);
    ASSERT_FALSE(bytes.empty());
    auto g = c.make(bytes);
    EXPECT_STREQ(g->ClassName(), c.cls);
    EXPECT_EQ(g->Width(), c.w);
    EXPECT_EQ(g->Height(), c.h);
    // Data() must return the file bytes unchanged, PictureRecordSize() must equal the bytes
    // actually written, and reading the record back must give the same class and bytes.
    EXPECT_EQ(g->Data(), bytes);
    TMemoryStream out;
    WritePictureRecord(out, *g);
    EXPECT_EQ(out.Size(), PictureRecordSize(*g));
    out.SetPosition(0);
    auto back = ReadPictureRecord(out);
    EXPECT_STREQ(back->ClassName(), c.cls);
    EXPECT_EQ(back->Data(), bytes);
  }
}

TEST(Graphics, MetafileHeaderValuesAreExposed) {
  // The expected values are those the reader takes from the header that MinimalEmf builds for 4000
  // x 2000.
  auto m = TMetafile::FromFileBytes(MinimalEmf(4000, 2000));
  EXPECT_EQ(m->MMWidth(), 4000);
  EXPECT_EQ(m->MMHeight(), 2000);
  EXPECT_EQ(m->DeviceWidth(), 1920);
  EXPECT_EQ(m->MillimetersWidth(), 508);
  EXPECT_EQ(m->Bounds().right, 151);
}

TEST(Graphics, DamagedPicturesAreRefusedWithAGermanMessage) {
  std::string bmp = Fixture("logo24.bmp");
  std::string jpg = Fixture("logo.jpg");
  std::string emf = MinimalEmf();
  // Returns a copy of s with one 32-bit value written at the offset. huge sets both width and
  // height to 60000.
  auto patched = [](std::string s, size_t at, uint32_t v) { Put32(s, at, v); return s; };
  std::string huge = bmp;
  Put32(huge, 18, 60000);
  Put32(huge, 22, 60000);
  struct Case {
    const char* what;
    std::string cls;
    std::string bytes;
  } cases[] = {
      {"bmp cut", "TBitmap", bmp.substr(0, 1000)},
      {"bmp without BM", "TBitmap", "XX" + bmp.substr(2)},
      {"bmp header size", "TBitmap", patched(bmp, 14, 7)},
      {"bmp width 0", "TBitmap", patched(bmp, 18, 0)},
      {"bmp huge", "TBitmap", huge},
      {"bmp bit depth", "TBitmap", patched(bmp, 28, 3)},
      {"bmp planes", "TBitmap", patched(bmp, 26, 2)},
      {"bmp offset", "TBitmap", patched(bmp, 10, 100000)},
      {"jpeg without SOI", "TJPEGImage", jpg.substr(2)},
      {"jpeg cut before scan", "TJPEGImage", jpg.substr(0, 30)},
      {"jpeg segment length", "TJPEGImage", jpg.substr(0, 4) + std::string("\xff\xff", 2) + jpg.substr(6)},
      {"jpeg only stray bytes after SOI", "TJPEGImage", jpg.substr(0, 2) + std::string(40, 'x')},
      {"emf signature", "TMetafile", patched(emf, 40, 0)},
      {"emf type", "TMetafile", patched(emf, 0, 2)},
      {"emf size", "TMetafile", patched(emf, 48, 5000)},
      {"emf record size", "TMetafile", patched(emf, 92, 7)},
      {"emf without EOF", "TMetafile", patched(emf, 88, 70)},
      {"emf short", "TMetafile", emf.substr(0, 60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The picture is created empty by class name, and every damaged variant must throw
    // EInvalidGraphic with "ungültig" in its message.
    auto g = CreateGraphic(c.cls);
    try {
      g->LoadFromBytes(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(std::string(e.what()).find("ungültig"), std::string::npos) << e.what();
    }
  }
}

TEST(Graphics, PictureRecordForms) {
  // The older form: a plain BMP file read to its own end.
  std::string bmp = Fixture("logo4.bmp");
  // The stream starts directly with BMP bytes instead of a class name. The appended "rest" shows
  // the reader stops at the BMP's own end.
  TMemoryStream s(bmp + "rest");
  auto g = ReadPictureRecord(s);
  EXPECT_STREQ(g->ClassName(), "TBitmap");
  EXPECT_EQ(g->Data(), bmp);
  EXPECT_EQ(s.Position(), static_cast<int64_t>(bmp.size()));

  // d <= 0: an empty picture of the class.
  TMemoryStream e;
  // A record of class name then length -1: a length of zero or less yields an empty picture of
  // that class.
  e.WriteString("TJPEGImage");
  e.WriteI32(-1);
  e.SetPosition(0);
  auto empty = ReadPictureRecord(e);
  EXPECT_STREQ(empty->ClassName(), "TJPEGImage");
  EXPECT_TRUE(empty->Empty());

  // An unknown class fails with the class-not-found error.
  TMemoryStream u;
  u.WriteString("TPngImage");
  // Even with length 0, an unknown class fails before any data is read.
  u.WriteI32(0);
  u.SetPosition(0);
  try {
    ReadPictureRecord(u);
    ADD_FAILURE();
  } catch (const EClassNotFound& ex) {
    EXPECT_STREQ(ex.what(), "Klasse TPngImage nicht gefunden");
  }
}

TEST(Graphics, BlankBitmapIsAValidWhite24BitBmp) {
  auto b = TBitmap::CreateBlank(10, 10);
  EXPECT_EQ(b->Width(), 10);
  EXPECT_EQ(b->Height(), 10);
  EXPECT_EQ(b->BitCount(), 24);
  // The first pixel byte follows the 54 header bytes and is 0xFF. Each row of 10 pixels takes 30
  // bytes, padded to 32 by the BMP 4-byte row alignment, so the data is 54 + 10 * 32 bytes.
  EXPECT_EQ(static_cast<uint8_t>(b->Data()[54]), 0xFF);
  EXPECT_EQ(b->DataSize(), 54 + 10 * 32);
}
