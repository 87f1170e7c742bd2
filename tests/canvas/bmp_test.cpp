// BMP decoding: every bit depth and header form, built byte by byte.
#include <limits>
#include <gtest/gtest.h>

#include <QByteArray>
#include <functional>
#include <random>
#include <vector>

#include "common/errors.h"
#include "render/pictures/bmpdecoder.h"
#include "tests/canvas/canvastest.h"

using namespace kesp;

namespace {

class Bmp : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureApp(); }
};

// --- fixture builder ----------------------------------------------------------

void Put16(QByteArray& b, int v) {
  // Little-endian, as BMP fields are: 0x1234 is written as 34 12.
  b.append(char(v & 0xFF));
  b.append(char((v >> 8) & 0xFF));
}
// Low half first, so 2835 (0x0B13) becomes 13 0B 00 00.
void Put32(QByteArray& b, quint32 v) {
  Put16(b, int(v & 0xFFFF));
  Put16(b, int(v >> 16));
}

struct Colour {
  int r, g, b;
};
constexpr Colour R{255, 0, 0}, G{0, 255, 0}, B{0, 0, 255}, W{255, 255, 255}, K{0, 0, 0};

// Width and height go through quint32, so a height of -2 is stored as 0xFFFFFFFE and marks a
// top-down bitmap. Masks follow the 40 standard fields: inside the header for sizes 56 and 124, or
// straight after a 40-byte header while the size field still says 40.
QByteArray InfoHeader(int w, int h, int bpp, int compression = 0, int clrUsed = 0,
                      int size = 40, std::vector<quint32> masks = {}) {
  QByteArray b;
  Put32(b, quint32(size));
  Put32(b, quint32(w));
  Put32(b, quint32(h));
  Put16(b, 1);
  Put16(b, bpp);
  Put32(b, quint32(compression));
  Put32(b, 0);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, quint32(clrUsed));
  Put32(b, 0);
  for (quint32 m : masks) Put32(b, m);
  while (b.size() < size) b.append('\0');
  return b;
}

// OS/2 core header: 12 bytes, 16-bit width and height, and no compression or colour-count field.
QByteArray CoreHeader(int w, int h, int bpp) {
  QByteArray b;
  Put32(b, 12);
  Put16(b, w);
  Put16(b, h);
  Put16(b, 1);
  Put16(b, bpp);
  return b;
}

// Entries are stored blue, green, red; four-byte entries add a zero byte, and entry 3 gives the
// three-byte form the core header takes.
QByteArray Palette(std::initializer_list<Colour> cs, int entry = 4) {
  QByteArray b;
  for (const Colour& c : cs) {
    b.append(char(c.b));
    b.append(char(c.g));
    b.append(char(c.r));
    if (entry == 4) b.append('\0');
  }
  return b;
}

// Rows as given (first = first stored), each padded to four bytes.
QByteArray Rows(std::initializer_list<QByteArray> rows) {
  // r is a copy, so padding it leaves the caller's rows alone; a 3-byte row becomes 4 bytes and a
  // 6-byte row 8.
  QByteArray b;
  for (QByteArray r : rows) {
    while (r.size() % 4) r.append('\0');
    b += r;
  }
  return b;
}

QByteArray Bytes(std::initializer_list<int> v) {
  QByteArray b;
  for (int x : v) b.append(char(x));
  return b;
}

// Magic, total size, reserved, then the pixel offset right after header and palette. For the 2x2
// 24-bit case the offset is 14+40+0 = 54, the pixels are 2 rows of 8 bytes, and the total is 70.
QByteArray File(const QByteArray& header, const QByteArray& palette, const QByteArray& pixels) {
  QByteArray b("BM");
  const int off = 14 + int(header.size() + palette.size());
  Put32(b, quint32(off + pixels.size()));
  Put32(b, 0);
  Put32(b, quint32(off));
  return b + header + palette + pixels;
}

QByteArray Px24(Colour c) { return Bytes({c.b, c.g, c.r}); }
QByteArray Px32(Colour c, int a = 0) { return Bytes({c.b, c.g, c.r, a}); }
// Keeps the top five bits of each channel, with red in bits 10-14; 255 gives 31.
QByteArray Px555(int r, int g, int b) {
  QByteArray x;
  Put16(x, (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
  return x;
}
// Green keeps six bits: 128 becomes 32 of 63, which the 565 case expects back as 130.
QByteArray Px565(int r, int g, int b) {
  QByteArray x;
  Put16(x, (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
  return x;
}

QRgb Rgb(Colour c) { return qRgb(c.r, c.g, c.b); }

// pixels is the expected image top row first, whatever the storage order; qtReader is what
// BmpSuitsQtReader must answer.
struct Case {
  const char* name;
  QByteArray file;
  int width;
  std::vector<QRgb> pixels;  // top row first
  bool qtReader;             // DecodeBmp hands it to Qt
};

std::vector<Case> Cases() {
  // Pixels are packed high bits first: in the 1-bit case the first stored row 011 gives R, B, B
  // and becomes the bottom row.
  std::vector<Case> cs;
  // 1 bit, bottom-up: stored rows are bottom first.
  cs.push_back({"1 bit", File(InfoHeader(3, 2, 1), Palette({R, B}),
                              Rows({Bytes({0b01100000}), Bytes({0b10100000})})),
                3, {Rgb(B), Rgb(R), Rgb(B), Rgb(R), Rgb(B), Rgb(B)}, true});
  // Index 1 lies past the single colour used and is expected as black.
  cs.push_back({"1 bit, one palette entry", File(InfoHeader(2, 1, 1, 0, 1), Palette({G}),
                                                 Rows({Bytes({0b01000000})})),
                2, {Rgb(G), Rgb(K)}, false});
  cs.push_back({"2 bits", File(InfoHeader(4, 1, 2, 0, 4), Palette({R, G, B, W}),
                               Rows({Bytes({0b00011011})})),
                4, {Rgb(R), Rgb(G), Rgb(B), Rgb(W)}, false});
  // 0x2F, 0x10 give indexes 2, 15, 1; the last low nibble lies past the width.
  cs.push_back({"4 bits, 16 colours", File(InfoHeader(3, 1, 4), Palette({R, G, B, W, W, W, W, W, W, W, W, W, W, W, W, K}),
                                            Rows({Bytes({0x2F, 0x10})})),
                3, {Rgb(B), Rgb(K), Rgb(G)}, true});
  // The bottom row is stored first: 0x21, 0x50 give B, G and index 5, which lies past the three
  // colours and so gives black.
  cs.push_back({"4 bits, short palette", File(InfoHeader(3, 2, 4, 0, 3), Palette({R, G, B}),
                                              Rows({Bytes({0x21, 0x50}), Bytes({0x01, 0x20})})),
                3, {Rgb(R), Rgb(G), Rgb(B), Rgb(B), Rgb(G), Rgb(K)}, false});
  {
    QByteArray pal;
    // Entry i is (i, 255-i, i/2), so index 255 gives (255, 0, 127) and 10 gives (10, 245, 5).
    for (int i = 0; i < 256; ++i) pal += Palette({{i, 255 - i, i / 2}});
    cs.push_back({"8 bits", File(InfoHeader(2, 2, 8), pal, Rows({Bytes({0, 255}), Bytes({10, 20})})),
                  2, {qRgb(10, 245, 5), qRgb(20, 235, 10), qRgb(0, 255, 0), qRgb(255, 0, 127)},
                  true});
  }
  cs.push_back({"8 bits, index past the palette", File(InfoHeader(3, 1, 8, 0, 2), Palette({R, G}),
                                                        Rows({Bytes({0, 1, 5})})),
                3, {Rgb(R), Rgb(G), Rgb(K)}, false});
  cs.push_back({"8 bits, top-down", File(InfoHeader(2, -2, 8, 0, 2), Palette({R, G}),
                                         Rows({Bytes({0, 1}), Bytes({1, 1})})),
                2, {Rgb(R), Rgb(G), Rgb(G), Rgb(G)}, false});
  cs.push_back({"16 bits 555", File(InfoHeader(2, 2, 16), QByteArray(),
                                    Rows({Px555(255, 0, 0) + Px555(0, 0, 255),
                                          Px555(255, 255, 255) + Px555(0, 0, 0)})),
                2, {Rgb(W), Rgb(K), Rgb(R), Rgb(B)}, false});
  // The masks 0xF800, 0x07E0 and 0x001F go in the palette slot, right after the 40-byte header.
  cs.push_back({"16 bits 565 bit fields",
                File(InfoHeader(2, 1, 16, 3), Bytes({0, 0xF8, 0, 0, 0xE0, 7, 0, 0, 0x1F, 0, 0, 0}),
                     Rows({Px565(255, 255, 255) + Px565(0, 128, 0)})),
                2, {Rgb(W), qRgb(0, 130, 0)}, false});
  // With masks 0x0F00, 0x00F0, 0x000F, pixel 0x0F00 is pure red and 0x0FFF white.
  cs.push_back({"16 bits 444 bit fields",
                File(InfoHeader(2, 1, 16, 3, 0, 40), Bytes({0, 0x0F, 0, 0, 0xF0, 0, 0, 0, 0x0F, 0, 0, 0}),
                     Rows({Bytes({0x00, 0x0F, 0xFF, 0x0F})})),
                2, {Rgb(R), Rgb(W)}, false});
  cs.push_back({"24 bits", File(InfoHeader(2, 2, 24), QByteArray(),
                                Rows({Px24(R) + Px24(B), Px24(W) + Px24({10, 20, 30})})),
                2, {Rgb(W), qRgb(10, 20, 30), Rgb(R), Rgb(B)}, true});
  cs.push_back({"24 bits, top-down", File(InfoHeader(2, -2, 24), QByteArray(),
                                          Rows({Px24(R) + Px24(B), Px24(W) + Px24({10, 20, 30})})),
                2, {Rgb(R), Rgb(B), Rgb(W), qRgb(10, 20, 30)}, true});
  cs.push_back({"32 bits, alpha byte ignored", File(InfoHeader(2, 1, 32), QByteArray(),
                                                    Rows({Px32(R, 7) + Px32({10, 20, 30}, 0)})),
                2, {Rgb(R), qRgb(10, 20, 30)}, true});
  // Bytes 0,30,20,10 read little-endian as 0x0A141E00, so the masks pick out red 10, green 20,
  // blue 30.
  cs.push_back({"32 bits, byte bit fields",
                File(InfoHeader(2, 1, 32, 3, 0, 40, {0xFF000000, 0x00FF0000, 0x0000FF00}), QByteArray(),
                     Rows({Bytes({0, 0, 0, 255, 0, 30, 20, 10})})),
                2, {Rgb(R), qRgb(10, 20, 30)}, true});
  // Red 1023 of 1023 gives 255 and green 512 gives 128 at eight bits.
  cs.push_back({"32 bits, 10-bit fields",
                File(InfoHeader(1, 1, 32, 3, 0, 40, {0x3FF00000, 0x000FFC00, 0x000003FF}), QByteArray(),
                     Rows({[] { QByteArray x; Put32(x, (1023u << 20) | (512u << 10) | 0u); return x; }()})),
                1, {qRgb(255, 128, 0)}, false});
  // Alpha 128 and 255 do not affect the check: ExpectPixels ignores alpha, and ResultFormats
  // requires no alpha channel.
  cs.push_back({"32 bits, V5 header with alpha",
                File(InfoHeader(2, 1, 32, 3, 0, 124, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}),
                     QByteArray(), Rows({Px32(R, 128) + Px32(B, 255)})),
                2, {Rgb(R), Rgb(B)}, true});
  cs.push_back({"32 bits, alpha bit fields",
                File(InfoHeader(1, 1, 32, 6, 0, 56, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}),
                     QByteArray(), Rows({Px32(G, 255)})),
                1, {Rgb(G)}, false});
  // 4,1 fills the bottom row with index 1, and 0,0 ends the line. 0,3 is an absolute run 0,1,0
  // plus a pad byte to an even length. 1,1 adds one more index 1, and 0,1 ends the bitmap.
  cs.push_back({"RLE8", File(InfoHeader(4, 2, 8, 1, 2), Palette({R, B}),
                             Bytes({4, 1, 0, 0, 0, 3, 0, 1, 0, 0, 1, 1, 0, 1})),
                4, {Rgb(R), Rgb(B), Rgb(R), Rgb(B), Rgb(B), Rgb(B), Rgb(B), Rgb(B)}, false});
  // 0,2,2,1 moves two right and one up, from (1, bottom) to (3, top); the skipped pixels are
  // expected as palette entry 0, red, not black.
  cs.push_back({"RLE8 with delta", File(InfoHeader(4, 2, 8, 1, 2), Palette({R, B}),
                                        Bytes({1, 1, 0, 2, 2, 1, 1, 1, 0, 1})),
                4, {Rgb(R), Rgb(R), Rgb(R), Rgb(B), Rgb(B), Rgb(R), Rgb(R), Rgb(R)}, false});
  // 4,0x12 gives four pixels alternating nibbles 1 and 2; 1,0x20 gives one pixel of the high
  // nibble 2.
  cs.push_back({"RLE4", File(InfoHeader(5, 1, 4, 2, 3), Palette({R, G, B}),
                             Bytes({4, 0x12, 1, 0x20, 0, 1})),
                5, {Rgb(G), Rgb(B), Rgb(G), Rgb(B), Rgb(B)}, false});
  cs.push_back({"OS/2 core, 8 bits", File(CoreHeader(2, 1, 8), Palette({R, B}, 3), Rows({Bytes({1, 0})})),
                2, {Rgb(B), Rgb(R)}, false});
  cs.push_back({"OS/2 core, 24 bits", File(CoreHeader(2, 1, 24), QByteArray(), Rows({Px24(R) + Px24(B)})),
                2, {Rgb(R), Rgb(B)}, false});
  return cs;
}

// Alpha is forced to 255 on both sides, so only RGB is compared, and list index i is pixel (i %
// width, i / width). A failing ASSERT ends only this helper, so the caller goes on.
void ExpectPixels(const QImage& img, const Case& c, const char* decoder) {
  ASSERT_FALSE(img.isNull()) << c.name << " " << decoder;
  ASSERT_EQ(img.width(), c.width) << c.name;
  ASSERT_EQ(img.width() * img.height(), int(c.pixels.size())) << c.name;
  for (int i = 0; i < int(c.pixels.size()); ++i) {
    const QRgb p = img.pixel(i % c.width, i / c.width) | 0xFF000000;
    EXPECT_EQ(p, c.pixels[size_t(i)] | 0xFF000000)
        << c.name << " (" << decoder << ") pixel " << i << std::hex << " got " << p;
  }
}

// Both decoders must give the same pixels for every case, including those BmpSuitsQtReader routes
// to Qt.
TEST_F(Bmp, EveryDepthAndFormDecodesToTheRightPixels) {
  for (const Case& c : Cases()) {
    EXPECT_EQ(BmpSuitsQtReader(c.file), c.qtReader) << c.name;
    ExpectPixels(DecodeBmp(c.file), c, "DecodeBmp");
    ExpectPixels(DecodeBmpOwn(c.file), c, "own");
  }
}

// Indexes are positions in Cases(), 0 the 1-bit case and 2 the 2-bit one, so inserting cases ahead
// of them changes what is tested.
TEST_F(Bmp, ResultFormats) {
  const std::vector<Case> cs = Cases();
  EXPECT_EQ(DecodeBmp(cs[0].file).format(), QImage::Format_Mono);
  EXPECT_EQ(DecodeBmpOwn(cs[0].file).format(), QImage::Format_Mono);
  EXPECT_EQ(DecodeBmpOwn(cs[2].file).format(), QImage::Format_Indexed8);
  for (const Case& c : cs) {
    const QImage img = DecodeBmp(c.file);
    EXPECT_FALSE(img.hasAlphaChannel()) << c.name;
  }
}

TEST_F(Bmp, DamagedFilesGiveGermanErrors) {
  // Index 11 must stay the 24-bit bottom-up case, whose pixels are 16 bytes.
  const QByteArray good = Cases()[11].file;  // 24 bits
  struct Bad {
    const char* name;
    QByteArray data;
    const char* message;
  };
  // Dropping 7 of the 16 pixel bytes leaves the pixel data short.
  QByteArray truncated = good.left(good.size() - 7);
  QByteArray noMagic = good;
  noMagic[0] = 'X';
  QByteArray huge = File(InfoHeader(70000, 70000, 24), QByteArray(), QByteArray());
  QByteArray zero = File(InfoHeader(0, 5, 24), QByteArray(), QByteArray());
  // A height of INT_MIN cannot be negated into a row count; the message shows it unchanged.
  QByteArray lowest = File(InfoHeader(1, std::numeric_limits<qint32>::min(), 24), QByteArray(), QByteArray());
  QByteArray depth = File(InfoHeader(1, 1, 3), QByteArray(), Rows({Bytes({0})}));
  QByteArray rle = File(InfoHeader(4, 1, 8, 1, 2), Palette({R, B}), Bytes({0, 9, 1, 1}));
  QByteArray rleTopDown = File(InfoHeader(4, -1, 8, 1, 2), Palette({R, B}), Bytes({4, 1, 0, 1}));
  QByteArray comp = File(InfoHeader(1, 1, 24, 9), QByteArray(), Rows({Px24(R)}));
  // Two bytes, just end-of-bitmap, for 16000 x 16000 pixels, while SparseRleStillDecodes has 2002
  // bytes for 2000 x 1000 accepted.
  QByteArray rleBomb = File(InfoHeader(16000, 16000, 8, 1, 2), Palette({R, B}), Bytes({0, 1}));
  // 20 bytes hold only 6 bytes of the info header and count as no header; 40 bytes count as a cut
  // header.
  const Bad bads[] = {
      {"empty", QByteArray(), "kein BMP-Kopf"},
      {"no magic", noMagic, "kein BMP-Kopf"},
      {"short header", good.left(20), "kein BMP-Kopf"},
      {"cut header", good.left(40), "Kopf unvollständig"},
      {"truncated pixels", truncated, "Bilddaten unvollständig"},
      {"huge", huge, "Größe 70000 x 70000"},
      {"zero width", zero, "Größe 0 x 5"},
      {"height of the lowest number (top-down)", lowest, "Größe 1 x -2147483648"},
      {"bit depth", depth, "Farbtiefe 3 Bit"},
      {"RLE run past the data", rle, "RLE-Daten unvollständig"},
      {"RLE top-down", rleTopDown, "RLE-Bitmap von oben nach unten"},
      {"compression", comp, "Kompression 9"},
      {"tiny RLE claiming a huge bitmap", rleBomb, "RLE-Daten zu kurz für 16000 x 16000"},
  };
  // Each input must throw EInvalidGraphic with the common prefix and the case's detail. Returning
  // normally fails the case, and any other exception escapes and fails the test.
  for (const Bad& b : bads) {
    try {
      DecodeBmp(b.data);
      ADD_FAILURE() << b.name << ": no error";
    } catch (const EInvalidGraphic& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("Bitmap ist ungültig (", 0), 0u) << b.name << ": " << what;
      EXPECT_NE(what.find(b.message), std::string::npos) << b.name << ": " << what;
    }
  }
}

// A blank page in RLE8: one end-of-line code per row.
TEST_F(Bmp, SparseRleStillDecodes) {
  QByteArray data;
  // One end-of-line code per row, then end of bitmap: 2002 bytes for two million pixels.
  for (int y = 0; y < 1000; ++y) data += Bytes({0, 0});
  data += Bytes({0, 1});
  const QImage img = DecodeBmp(File(InfoHeader(2000, 1000, 8, 1, 2), Palette({W, K}), data));
  ASSERT_EQ(img.size(), QSize(2000, 1000));
  // Pixel (1999, 999) is never written and is expected as palette entry 0, white.
  EXPECT_EQ(img.pixel(1999, 999), qRgb(255, 255, 255));
}

// Every prefix of a valid file fails cleanly or decodes, never crashes.
TEST_F(Bmp, EveryPrefixIsHandled) {
  for (const Case& c : Cases()) {
    // Every strict prefix, from empty to one byte short. Only EInvalidGraphic may escape, and a
    // returned image is not checked.
    for (int n = 0; n < c.file.size(); ++n) {
      try {
        DecodeBmp(c.file.left(n));
      } catch (const EInvalidGraphic&) {
      }
    }
  }
}

// Damaged headers and data (random bytes changed) fail cleanly or decode.
TEST_F(Bmp, RandomDamageIsHandled) {
  // The fixed seed repeats the same damage on every run.
  std::mt19937 rng(4711);
  for (const Case& c : Cases()) {
    for (int round = 0; round < 300; ++round) {
      QByteArray d = c.file;
      const int changes = 1 + int(rng() % 4);
      // 1 to 4 random positions get random bytes, and the same position may be hit twice.
      for (int k = 0; k < changes; ++k) d[int(rng() % quint32(d.size()))] = char(rng());
      try {
        const QImage img = DecodeBmp(d);
        // A decode that does not throw must still give an image.
        EXPECT_FALSE(img.isNull()) << c.name;
      } catch (const EInvalidGraphic&) {
      }
    }
  }
}

}  // namespace
