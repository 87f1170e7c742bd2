/*
 * Decodes Windows BMP files into QImage. ReadHeader parses and bounds-checks the file and info
 * headers. ReadPalette and PixelStart find the palette and the pixel data. DecodeBmpOwn converts
 * every variant itself, passing RLE data to DecodeRle and embedded JPEG/PNG payloads to Qt.
 * DecodeBmp first charges the pixel count against the drawing's picture budget, then lets Qt's
 * reader take the files BmpSuitsQtReader accepts, and uses DecodeBmpOwn otherwise or when Qt
 * returns a null image. Every failure goes through Fail as EInvalidGraphic.
 */
#include "render/pictures/bmpdecoder.h"

#include <limits>
#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <cstring>
#include <string>

#include "common/errors.h"
#include "common/worklimits.h"

namespace kesp {

namespace {

// These are the biCompression values of the Windows bitmap info header.
constexpr int kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4, kBiPng = 5,
              kBiAlphaBitfields = 6;
// Upper bound for width x height: 2^28 pixels, which is 1 GiB as an RGB32 image.
constexpr qint64 kMaxPixels = qint64(1) << 28;
// DecodeRle uses this to reject RLE data that is too short for the bitmap size it claims.
constexpr qint64 kMaxRlePixelsPerByte = limits::kMaxPixelsPerDataByte;

[[noreturn]] void Fail(const std::string& detail) {
  throw EInvalidGraphic("Bitmap ist ungültig (" + detail + ")");
}

// The caller must make sure that off + 4 bytes (off + 2 for U16) lie inside d; these readers do no
// bounds check.
quint32 U32(const QByteArray& d, qint64 off) {
  return qFromLittleEndian<quint32>(d.constData() + off);
}
quint16 U16(const QByteArray& d, qint64 off) {
  return qFromLittleEndian<quint16>(d.constData() + off);
}

// Header fields after normalisation. height is always positive, with topDown set when the file
// stored it negative. masks are filled only for bit-field compression. paletteStart points past
// the info header and past any separate mask words.
struct Header {
  qint64 offBits = 0;
  qint64 headerSize = 0;
  bool core = false;  // OS/2 1.x: 12-byte header, 3-byte palette entries
  bool os2v2 = false;
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bpp = 0;
  int compression = kBiRgb;
  quint32 clrUsed = 0;
  quint32 masks[4] = {0, 0, 0, 0};  // r, g, b, a
  qint64 paletteStart = 0;
  int paletteEntrySize = 4;
};

// Offsets count from the start of the file: the 14-byte file header, then the info header size at
// 14 and the width at 18. A 12-byte header is an OS/2 core header with 16-bit sizes. Any other
// size outside 40, 52, 56, 108 and 124 is treated as OS/2 2.x, which may only use plain or RLE
// compression.
Header ReadHeader(const QByteArray& d) {
  Header h;
  if (d.size() < 26 || d[0] != 'B' || d[1] != 'M') Fail("kein BMP-Kopf");
  h.offBits = U32(d, 10);
  h.headerSize = U32(d, 14);
  // Requiring 14 + headerSize to fit in the data keeps every later read inside the header in
  // bounds.
  if (h.headerSize < 12 || 14 + h.headerSize > d.size()) Fail("Kopf unvollständig");
  if (h.headerSize == 12) {
    h.core = true;
    h.width = U16(d, 18);
    h.height = qint16(U16(d, 20));
    h.bpp = U16(d, 24);
    h.paletteEntrySize = 3;
  } else {
    if (h.headerSize < 16) Fail("Kopf unvollständig");
    h.os2v2 = h.headerSize != 40 && h.headerSize != 52 && h.headerSize != 56 &&
              h.headerSize != 108 && h.headerSize != 124;
    h.width = qint32(U32(d, 18));
    h.height = qint32(U32(d, 22));
    h.bpp = U16(d, 28);
    // A field that lies past a short header reads as 0. A 16-byte header therefore gets plain
    // compression and no colour count.
    auto field = [&](int off) -> quint32 { return off + 4 <= 14 + h.headerSize ? U32(d, off) : 0; };
    h.compression = int(field(30));
    h.clrUsed = field(46);
    if (h.os2v2 && h.compression != kBiRgb && h.compression != kBiRle8 &&
        h.compression != kBiRle4)
      Fail("OS/2-Kompression " + std::to_string(h.compression) + " wird nicht unterstützt");
  }
  if (h.height < 0) {
    // The lowest 32-bit value cannot be negated, so it fails here instead of being flipped.
    if (h.height == std::numeric_limits<qint32>::min()) Fail("Größe " + std::to_string(h.width) + " x " + std::to_string(h.height));
    h.topDown = true;
    h.height = -h.height;
  }
  // For example, 20000 x 20000 = 400,000,000 pixels is more than 2^28 = 268,435,456, so it fails.
  if (h.width <= 0 || h.height <= 0 || qint64(h.width) * h.height > kMaxPixels)
    Fail("Größe " + std::to_string(h.width) + " x " + std::to_string(h.height));
  h.paletteStart = 14 + h.headerSize;
  // Headers of 52 bytes or more hold the masks at offset 54, inside the header. A 40-byte header
  // is followed by the masks, so the palette start moves past them.
  if (h.compression == kBiBitfields || h.compression == kBiAlphaBitfields) {
    const int n = h.compression == kBiAlphaBitfields ? 4 : 3;
    if (h.headerSize >= 40 + 4 * n) {
      for (int i = 0; i < n; ++i) h.masks[i] = U32(d, 54 + 4 * i);
    } else {
      if (h.paletteStart + 4 * n > d.size()) Fail("Farbmasken fehlen");
      for (int i = 0; i < n; ++i) h.masks[i] = U32(d, h.paletteStart + 4 * i);
      h.paletteStart += 4 * n;
    }
  }
  return h;
}

// The 8-bit value of a masked channel; narrower channels are widened by
// repeating their bits (31 of 5 bits becomes 255).
struct Channel {
  quint32 mask = 0;
  int shift = 0;
  int bits = 0;
  // shift is the position of the lowest set bit of the mask, and bits is the length of the run of
  // set bits from there. A zero mask gives 0 bits, so Get returns 0.
  explicit Channel(quint32 m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  // A channel of 8 bits or more keeps its top 8 bits. A narrower channel is shifted to the top of
  // a byte and its bits are copied downward. Example with 6 bits and value 63: 63<<2 = 252, then
  // 252 | 252>>6 = 255.
  int Get(quint32 px) const {
    if (!bits) return 0;
    quint32 v = (px & mask) >> shift;
    if (bits >= 8) return int(v >> (bits - 8)) & 0xFF;
    quint32 x = v << (8 - bits);
    for (int filled = bits; filled < 8; filled *= 2) x |= x >> filled;
    return int(x & 0xFF);
  }
};

// Palettes exist only up to 8 bits per pixel. The entry count is clrUsed, or 2^bpp when clrUsed is
// 0. It is capped at 256 and at the bytes between the palette start and offBits, or the file end
// when offBits is not past the palette. Each entry is stored blue, green, red; a fourth byte is
// skipped in the 4-byte form.
QVector<QRgb> ReadPalette(const QByteArray& d, const Header& h) {
  QVector<QRgb> pal;
  if (h.bpp > 8) return pal;
  const int full = 1 << h.bpp;
  qint64 count = h.clrUsed ? qint64(h.clrUsed) : full;
  count = std::min<qint64>(count, 256);
  qint64 end = d.size();
  if (h.offBits > h.paletteStart && h.offBits <= d.size()) end = h.offBits;
  count = std::min<qint64>(count, (end - h.paletteStart) / h.paletteEntrySize);
  for (qint64 i = 0; i < count; ++i) {
    const qint64 o = h.paletteStart + i * h.paletteEntrySize;
    const auto* p = reinterpret_cast<const uchar*>(d.constData() + o);
    pal.append(qRgb(p[2], p[1], p[0]));
  }
  // Indexes past the palette draw black.
  while (pal.size() < 256) pal.append(qRgb(0, 0, 0));
  return pal;
}

// offBits is used when it points past the headers and inside the file. Otherwise the pixels are
// assumed to follow the palette directly.
qint64 PixelStart(const QByteArray& d, const Header& h, int paletteBytes) {
  const qint64 afterPalette = h.paletteStart + paletteBytes;
  if (h.offBits >= 14 + h.headerSize && h.offBits < d.size()) return h.offBits;
  return afterPalette;
}

// Only bottom-up RLE is accepted. Pixels that are never written keep index 0 from the fill. put
// drops pixels outside the bitmap but still advances x, so overlong runs and deltas never write
// out of range.
QImage DecodeRle(const QByteArray& d, const Header& h, qint64 start, const QVector<QRgb>& pal) {
  if (h.topDown) Fail("RLE-Bitmap von oben nach unten");
  // Even a blank page needs a few bytes per row: a tiny file that claims a
  // huge bitmap is damaged, and must not make us allocate the huge bitmap.
  if (qint64(h.width) * h.height > (d.size() - start + 16) * kMaxRlePixelsPerByte) {
    TDrawWork::Note(limits::kTextPixelsPerByte);
    Fail("RLE-Daten zu kurz für " + std::to_string(h.width) + " x " + std::to_string(h.height) + "; " +
         limits::kTextPixelsPerByte);
  }
  QImage img(h.width, h.height, QImage::Format_Indexed8);
  if (img.isNull()) Fail("zu wenig Speicher");
  img.setColorTable(pal);
  img.fill(0);
  const bool four = h.compression == kBiRle4;
  const auto* p = reinterpret_cast<const uchar*>(d.constData());
  qint64 i = start;
  const qint64 n = d.size();
  int x = 0, y = 0;  // y counts from the bottom row
  auto put = [&](int v) {
    if (x < h.width && y < h.height) img.scanLine(h.height - 1 - y)[x] = uchar(v);
    ++x;
  };
  // The loop stops at the end of the data, at an end-of-bitmap code, or once y has passed the last
  // row. A stream that ends early leaves the remaining pixels at index 0.
  while (i + 1 < n && y < h.height) {
    // i moves in even steps, so this polls about once per 64 KiB of input instead of on every
    // pair.
    if ((i & 0xFFFF) < 2) TDrawWork::PollCancel();  // a large bitmap: the drawing may be asked to stop
    const int count = p[i], value = p[i + 1];
    i += 2;
    if (count > 0) {
      // In an encoded run, RLE4 pixels alternate between the high and low nibble of value,
      // starting with the high nibble.
      for (int k = 0; k < count; ++k) put(four ? ((k & 1) ? (value & 15) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      // A delta moves right by its first byte and up by its second byte, because y counts from the
      // bottom row.
      if (i + 1 >= n) break;
      x += p[i];
      y += p[i + 1];
      i += 2;
    } else {  // absolute run of value pixels
      // An absolute run packs value pixels into bytes, two per byte in RLE4, and is padded to an
      // even byte count. For example, 5 RLE4 pixels take 3 bytes, and 4 bytes are skipped.
      const qint64 bytes = four ? (value + 1) / 2 : value;
      if (i + bytes > n) Fail("RLE-Daten unvollständig");
      for (int k = 0; k < value; ++k) {
        const int b = p[i + (four ? k / 2 : k)];
        put(four ? ((k & 1) ? (b & 15) : (b >> 4)) : b);
      }
      i += (bytes + 1) & ~qint64(1);
    }
  }
  return img;
}

}  // namespace

// JPEG and PNG payloads start at offBits, or directly after the header and masks. They are decoded
// by Qt and converted to RGB32.
QImage DecodeBmpOwn(const QByteArray& d) {
  const Header h = ReadHeader(d);
  if (h.compression == kBiJpeg || h.compression == kBiPng) {
    const qint64 start = PixelStart(d, h, 0);
    QImage img = QImage::fromData(d.mid(start), h.compression == kBiJpeg ? "JPEG" : "PNG");
    if (img.isNull()) Fail("eingebettetes Bild nicht lesbar");
    return img.convertToFormat(QImage::Format_RGB32);
  }
  const QVector<QRgb> pal = ReadPalette(d, h);
  // This is clrUsed or 2^bpp entries, capped at 256, times the entry size. For example, 8 bits
  // with clrUsed 0 gives 256 * 4 = 1024. It only matters when offBits cannot be used.
  const int paletteBytes =
      h.bpp <= 8 ? int(std::min<qint64>(pal.size(), h.clrUsed ? h.clrUsed : (1 << h.bpp))) *
                       h.paletteEntrySize
                 : 0;
  const qint64 start = PixelStart(d, h, paletteBytes);

  if (h.compression == kBiRle8 || h.compression == kBiRle4) {
    if ((h.compression == kBiRle8 && h.bpp != 8) || (h.compression == kBiRle4 && h.bpp != 4))
      Fail("RLE mit " + std::to_string(h.bpp) + " Bit");
    return DecodeRle(d, h, start, pal);
  }
  const bool fields = h.compression == kBiBitfields || h.compression == kBiAlphaBitfields;
  if (h.compression != kBiRgb && !fields)
    Fail("Kompression " + std::to_string(h.compression) + " wird nicht unterstützt");
  // Bit-field masks apply only to 16-bit and 32-bit pixels.
  if (fields && h.bpp != 16 && h.bpp != 32) Fail("Farbmasken mit " + std::to_string(h.bpp) + " Bit");
  switch (h.bpp) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: Fail("Farbtiefe " + std::to_string(h.bpp) + " Bit wird nicht unterstützt");
  }

  // Rows are padded to 4 bytes, but the last row only needs its pixel bytes, so a file cut right
  // after the final pixel still passes. Example: width 10 at 24 bits gives a 32-byte stride and a
  // 30-byte last row.
  const qint64 stride = ((qint64(h.width) * h.bpp + 31) / 32) * 4;
  const qint64 lastRow = (qint64(h.width) * h.bpp + 7) / 8;
  if (start + stride * (h.height - 1) + lastRow > d.size()) Fail("Bilddaten unvollständig");
  const auto* base = reinterpret_cast<const uchar*>(d.constData() + start);

  QImage img;
  if (h.bpp == 1) {  // same bit order as Format_Mono: copy the rows
    img = QImage(h.width, h.height, QImage::Format_Mono);
    if (img.isNull()) Fail("zu wenig Speicher");
    img.setColorTable({pal[0], pal[1]});
    for (int row = 0; row < h.height; ++row)
      std::memcpy(img.scanLine(h.topDown ? row : h.height - 1 - row), base + stride * row,
                  size_t(lastRow));
    return img;
  }
  if (h.bpp <= 8) {
    img = QImage(h.width, h.height, QImage::Format_Indexed8);
    if (img.isNull()) Fail("zu wenig Speicher");
    img.setColorTable(pal);
    const int mask = (1 << h.bpp) - 1;
    for (int row = 0; row < h.height; ++row) {
      const uchar* src = base + stride * row;
      uchar* out = img.scanLine(h.topDown ? row : h.height - 1 - row);
      for (int x = 0; x < h.width; ++x) {
        const qint64 bit = qint64(x) * h.bpp;
        // Pixels are packed most significant bits first. For 2 bits, x = 5 is bit offset 10: byte
        // 1, shifted right by 8-2-2 = 4.
        out[x] = uchar((src[bit >> 3] >> (8 - h.bpp - (bit & 7))) & mask);
      }
    }
    return img;
  }

  quint32 m[3] = {h.masks[0], h.masks[1], h.masks[2]};
  // Plain 16-bit files use 5-5-5 masks and plain 32-bit files use 8-8-8 masks. Bit-field files
  // whose three masks are all zero get the same masks.
  if (!fields || (m[0] | m[1] | m[2]) == 0) {
    if (h.bpp == 16) {
      m[0] = 0x7C00;
      m[1] = 0x03E0;
      m[2] = 0x001F;
    } else {
      m[0] = 0xFF0000;
      m[1] = 0x00FF00;
      m[2] = 0x0000FF;
    }
  }
  const Channel r(m[0]), g(m[1]), b(m[2]);
  img = QImage(h.width, h.height, QImage::Format_RGB32);
  if (img.isNull()) Fail("zu wenig Speicher");
  for (int row = 0; row < h.height; ++row) {
    const uchar* src = base + stride * row;
    auto* out = reinterpret_cast<QRgb*>(img.scanLine(h.topDown ? row : h.height - 1 - row));
    for (int x = 0; x < h.width; ++x) {
      if (h.bpp == 24) {
        const uchar* p = src + 3 * x;
        // 24-bit pixels are stored blue, green, red.
        out[x] = qRgb(p[2], p[1], p[0]);
      } else {
        const quint32 px = h.bpp == 16 ? qFromLittleEndian<quint16>(src + 2 * x)
                                       : qFromLittleEndian<quint32>(src + 4 * x);
        out[x] = qRgb(r.Get(px), g.Get(px), b.Get(px));
      }
    }
  }
  return img;
}

// Accepts only Windows-header files whose pixel data is complete (for plain and bit-field data).
// Plain data must be 24 or 32 bits, or 1, 4 or 8 bits with a full palette. 32-bit bit fields
// qualify only when each colour mask is a single whole byte. Any other file, including one whose
// header fails, goes to the own decoder.
bool BmpSuitsQtReader(const QByteArray& d) {
  Header h;
  try {
    h = ReadHeader(d);
  } catch (const EInvalidGraphic&) {
    return false;
  }
  if (h.core || h.os2v2) return false;
  // Qt returns partial images for cut data; ours reports the damage.
  if (h.compression == kBiRgb || h.compression == kBiBitfields) {
    const qint64 stride = ((qint64(h.width) * h.bpp + 31) / 32) * 4;
    // 4-byte palette entries can be assumed here, because core headers were rejected above.
    const qint64 paletteBytes = h.bpp <= 8 ? qint64(h.clrUsed ? h.clrUsed : 1u << h.bpp) * 4 : 0;
    const qint64 start = h.offBits >= 14 + h.headerSize && h.offBits < d.size()
                             ? h.offBits
                             : h.paletteStart + paletteBytes;
    if (start + stride * (h.height - 1) + (qint64(h.width) * h.bpp + 7) / 8 > d.size())
      return false;
  }
  if (h.compression == kBiRgb) {
    if (h.bpp == 24 || h.bpp == 32) return true;
    if (h.bpp == 1 || h.bpp == 4 || h.bpp == 8)
      return h.clrUsed == 0 || h.clrUsed == (1u << h.bpp);
    return false;
  }
  if (h.compression == kBiBitfields && h.bpp == 32) {
    for (int i = 0; i < 3; ++i) {
      const quint32 mk = h.masks[i];
      if (mk != 0xFFu && mk != 0xFF00u && mk != 0xFF0000u && mk != 0xFF000000u) return false;
    }
    return true;
  }
  return false;
}

// The header is read first to charge width x height against the page's picture budget before any
// decoding, and header errors are thrown from here. If Qt gives a null image, the own decoder is
// used instead. Any Qt result that is not mono, indexed or RGB32 is converted to RGB32.
QImage DecodeBmp(const QByteArray& file) {
  TDrawWork::PollCancel();
  {
    const Header h = ReadHeader(file);
    if (!TDrawWork::TakePicturePixels(qint64(h.width) * h.height))
      Fail(limits::kTextPagePictures);
  }
  if (BmpSuitsQtReader(file)) {
    QImage img = QImage::fromData(file, "BMP");
    if (!img.isNull()) {
      if (img.format() == QImage::Format_Mono || img.format() == QImage::Format_Indexed8 ||
          img.format() == QImage::Format_RGB32)
        return img;
      return img.convertToFormat(QImage::Format_RGB32);
    }
  }
  return DecodeBmpOwn(file);
}

}  // namespace kesp
