// DIBs of every bit depth metafiles carry, decoded through Qt's BMP reader.
#include <gtest/gtest.h>

#include <QtEndian>

#include "render/emf/emf_dib.h"

namespace kesp {
namespace {

using emf::DecodeDib;

// BITMAPINFOHEADER with a colour table; height negative for top-down rows.
QByteArray Info(int w, int h, int bpp, uint32_t compression, const std::vector<QRgb>& palette) {
  // A zero-filled 40-byte header, so fields not set below are zero, followed by the colour table.
  QByteArray b(40, '\0');
  auto* p = reinterpret_cast<uchar*>(b.data());
  // The fields follow the BITMAPINFOHEADER layout: size at offset 0, width 4, height 8, planes 12,
  // bit count 14, compression 16, and colours used at 32.
  qToLittleEndian<quint32>(40, p);
  qToLittleEndian<qint32>(w, p + 4);
  qToLittleEndian<qint32>(h, p + 8);
  qToLittleEndian<quint16>(1, p + 12);
  qToLittleEndian<quint16>(quint16(bpp), p + 14);
  qToLittleEndian<quint32>(compression, p + 16);
  // The number of colours used is set to the palette length, so the decoder knows how many table
  // entries follow the header.
  qToLittleEndian<quint32>(quint32(palette.size()), p + 32);
  for (QRgb c : palette) {
    // Each table entry is stored as blue, green, red and a zero byte.
    b.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
  }
  return b;
}

// The header and the pixel bits go to the decoder as separate buffers, each with its own length,
// so each can be bounds-checked on its own.
QImage Decode(const QByteArray& info, const QByteArray& bits, bool alpha = false) {
  return DecodeDib(reinterpret_cast<const uchar*>(info.constData()), uint32_t(info.size()),
                   reinterpret_cast<const uchar*>(bits.constData()), uint32_t(bits.size()), alpha);
}

const QRgb R = qRgb(255, 0, 0), G = qRgb(0, 255, 0), B = qRgb(0, 0, 255), K = qRgb(0, 0, 0);

struct DibCase {
  const char* name;
  QByteArray info, bits;
  // Expected colours of the 2 x 2 image, top row first.
  QRgb tl, tr, bl, br;
};

// Values from 0 to 255 are narrowed to `char`, so a list can spell out raw bytes.
QByteArray Bytes(std::initializer_list<int> v) {
  QByteArray b;
  for (int x : v) b.append(char(x));
  return b;
}

std::vector<DibCase> Cases() {
  return {
      // Bottom-up rows, each padded to 4 bytes.
      {"1bit", Info(2, 2, 1, 0, {K, R}), Bytes({0x40, 0, 0, 0, 0x80, 0, 0, 0}), R, K, K, R},
      {"4bit", Info(2, 2, 4, 0, {K, R, G, B}), Bytes({0x30, 0, 0, 0, 0x12, 0, 0, 0}), R, G, B, K},
      {"8bit", Info(2, 2, 8, 0, {K, R, G, B}), Bytes({3, 0, 0, 0, 1, 2, 0, 0}), R, G, B, K},
      {"24bit", Info(2, 2, 24, 0, {}),
       Bytes({0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}), B, K, R, G},
      {"32bit", Info(2, 2, 32, 0, {}),
       Bytes({0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}), B, K, R, G},
      {"24bitTopDown", Info(2, -2, 24, 0, {}),
       Bytes({0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}), R, G, B, K},
      // RLE8: row 0 (bottom): two pixels of index 1; end of line; row 1: 2 x index 2; end of bitmap.
      {"rle8", Info(2, 2, 8, 1, {K, R, G}), Bytes({2, 1, 0, 0, 2, 2, 0, 1}), G, G, R, R},
  };
}

TEST(Dib, DecodesEveryBitDepth) {
  for (const DibCase& c : Cases()) {
    const QImage img = Decode(c.info, c.bits);
    ASSERT_FALSE(img.isNull()) << c.name;
    ASSERT_EQ(img.size(), QSize(2, 2)) << c.name;
    // Only the RGB part is compared; the mask hides whatever alpha the decoder sets.
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, c.tl & 0xFFFFFF) << c.name;
    EXPECT_EQ(img.pixel(1, 0) & 0xFFFFFF, c.tr & 0xFFFFFF) << c.name;
    EXPECT_EQ(img.pixel(0, 1) & 0xFFFFFF, c.bl & 0xFFFFFF) << c.name;
    EXPECT_EQ(img.pixel(1, 1) & 0xFFFFFF, c.br & 0xFFFFFF) << c.name;
  }
}

TEST(Dib, KeepsPremultipliedAlphaForAlphaBlend) {
  // A 32-bit pixel is stored as blue, green, red, alpha, so this one has red 128 and alpha 128.
  // Read as premultiplied and then unpremultiplied, red comes back as 128 × 255 / 128 = 255.
  const QImage img = Decode(Info(1, 1, 32, 0, {}), Bytes({0, 0, 128, 128}), true);
  ASSERT_FALSE(img.isNull());
  const QColor px = img.pixelColor(0, 0);  // unpremultiplied read-back
  EXPECT_EQ(px.alpha(), 128);
  EXPECT_NEAR(px.red(), 255, 2);
}

TEST(Dib, RefusesDamage) {
  struct Bad {
    const char* name;
    QByteArray info, bits;
  };
  // Each case must decode to a null image. The truncated header still declares 40 bytes but
  // supplies only 20. An INT32_MIN height has no positive counterpart when the row order is
  // flipped.
  const std::vector<Bad> bad = {
      {"zero width", Info(0, 2, 24, 0, {}), QByteArray(16, 0)},
      {"absurd size", Info(1 << 20, 1 << 20, 24, 0, {}), QByteArray(16, 0)},
      {"bit depth 7", Info(2, 2, 7, 0, {}), QByteArray(16, 0)},
      {"unknown compression", Info(2, 2, 24, 9, {}), QByteArray(16, 0)},
      {"bits shorter than a row", Info(100, 2, 24, 0, {}), QByteArray(16, 0)},
      {"header size beyond the data", Info(2, 2, 24, 0, {}).left(20), QByteArray(16, 0)},
      {"INT_MIN height", Info(2, INT32_MIN, 24, 0, {}), QByteArray(16, 0)},
  };
  for (const Bad& b : bad) EXPECT_TRUE(Decode(b.info, b.bits).isNull()) << b.name;
  // Short pixel data of an uncompressed DIB is padded: what is there is shown.
  EXPECT_FALSE(Decode(Info(2, 4, 24, 0, {}), QByteArray(8, 0)).isNull());
}

TEST(Dib, EncodeDecodeRoundTrip) {
  QImage img(3, 2, QImage::Format_ARGB32);
  img.fill(qRgba(10, 200, 30, 255));
  img.setPixel(2, 1, qRgba(255, 0, 0, 128));
  // Each pass decodes with the same alpha flag it was encoded with. The opaque pixel must keep its
  // colour in both passes, and the half-transparent pixel at (2, 1) must keep its alpha only when
  // alpha is carried.
  for (bool alpha : {false, true}) {
    QByteArray header, bits;
    emf::EncodeDib(img, alpha, header, bits);
    const QImage back = Decode(header, bits, alpha);
    ASSERT_EQ(back.size(), img.size());
    EXPECT_EQ(back.pixel(0, 0) & 0xFFFFFF, qRgb(10, 200, 30) & 0xFFFFFF);
    if (alpha) {
      EXPECT_EQ(qAlpha(back.pixel(2, 1)), 128);
    }
  }
}

}  // namespace
}  // namespace kesp
