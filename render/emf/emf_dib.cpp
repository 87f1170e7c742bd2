/*
 * Turns the BITMAPINFO header and pixel bytes of a device-independent bitmap into a QImage, and
 * writes images back in that form. DecodeDib checks the header, the pixel count and the drawing
 * work budget, then hands embedded JPEG or PNG data and 32-bit bitmaps with alpha to their own
 * decoders. Any other bitmap is rebuilt as a complete BMP file, with its header, colour table and
 * rows padded or cut to the sizes the header claims, and read by Qt's BMP reader. EncodeDib writes
 * a 40-byte header and bottom-up rows at 24 or 32 bits per pixel.
 */
#include "render/emf/emf_dib.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "common/worklimits.h"

namespace kesp::emf {

namespace {

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4,
                   BI_PNG = 5;

// The reads are unchecked; callers must have 4 or 2 bytes at p.
uint32_t U32(const uchar* p) { return qFromLittleEndian<quint32>(p); }
uint16_t U16(const uchar* p) { return qFromLittleEndian<quint16>(p); }

QImage DecodeWithQt(const QByteArray& file) {
  QBuffer buf;
  buf.setData(file);
  buf.open(QIODevice::ReadOnly);
  // The format is fixed to BMP rather than guessed from the bytes.
  QImageReader reader(&buf, "bmp");
  reader.setAutoTransform(false);
  QImage img = reader.read();
  return img;
}

QImage DecodeEmbedded(const uchar* bits, uint32_t bitsSize, int width, int height) {
  // The size comes from the embedded data rather than the DIB header, so the pixel limit is
  // checked again after decoding.
  QImage img = QImage::fromData(QByteArray::fromRawData(reinterpret_cast<const char*>(bits),
                                                        qsizetype(bitsSize)));
  if (img.isNull()) return img;
  if (qint64(img.width()) * img.height() > kMaxDibPixels) return QImage();
  Q_UNUSED(width);
  Q_UNUSED(height);
  return img;
}

// 32-bit BI_RGB with the fourth byte taken as premultiplied alpha.
QImage DecodeAlpha32(const uchar* bits, uint32_t bitsSize, int width, int height) {
  // A negative height marks top-down rows; positive heights are stored bottom-up.
  const bool topDown = height < 0;
  const int h = topDown ? -height : height;
  // 32-bit rows never need padding to four bytes.
  const qint64 stride = qint64(width) * 4;
  if (stride * h > bitsSize) return QImage();
  QImage img(width, h, QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return img;
  for (int y = 0; y < h; ++y) {
    const uchar* src = bits + stride * (topDown ? y : h - 1 - y);
    auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int a = src[4 * x + 3];
      // Colour channels are clamped to alpha so each pixel is a valid premultiplied value: alpha
      // 128 with red 200 gives red 128.
      const int r = std::min<int>(src[4 * x + 2], a);
      const int g = std::min<int>(src[4 * x + 1], a);
      const int b = std::min<int>(src[4 * x + 0], a);
      dst[x] = qRgba(r, g, b, a);
    }
  }
  return img;
}

}  // namespace

QImage DecodeDib(const uchar* bmi, uint32_t bmiSize, const uchar* bits, uint32_t bitsSize,
                 bool keepAlpha) {
  if (!bmi || bmiSize < 12 || !bits || bitsSize == 0) return QImage();
  const uint32_t headerSize = U32(bmi);
  if (headerSize < 12 || headerSize > bmiSize) return QImage();
  int width, height, bpp;
  uint32_t compression = BI_RGB, clrUsed = 0;
  uint32_t entrySize = 4;
  if (headerSize < 40) {
    // Below 40 only the 12-byte core header is accepted; its fields are 16-bit and its colour
    // entries 3 bytes.
    if (headerSize != 12) return QImage();
    width = U16(bmi + 4);
    height = int16_t(U16(bmi + 6));
    bpp = U16(bmi + 10);
    entrySize = 3;
  } else {
    width = int32_t(U32(bmi + 4));
    height = int32_t(U32(bmi + 8));
    bpp = U16(bmi + 14);
    compression = U32(bmi + 16);
    clrUsed = U32(bmi + 32);
  }
  // INT32_MIN is rejected because its negation does not fit in an int.
  if (width <= 0 || height == 0 || height == INT32_MIN) return QImage();
  const qint64 absHeight = height < 0 ? -qint64(height) : height;
  if (qint64(width) * absHeight > kMaxDibPixels) return QImage();
  // Compressed bits, and bits short of the full height (padded with zeros
  // below), may not stand for more pixels than their bytes can carry.
  if (qint64(width) * absHeight > qint64(bitsSize) * limits::kMaxPixelsPerDataByte) {
    const qint64 stride = ((qint64(width) * std::max<uint32_t>(bpp, 1) + 31) / 32) * 4;
    const bool plainAndComplete = (compression == BI_RGB || compression == BI_BITFIELDS) &&
                                  qint64(bitsSize) >= stride * absHeight;
    if (!plainAndComplete) {
      TDrawWork::Note(limits::kTextPixelsPerByte);
      return QImage();
    }
  }
  // The pixels are charged to the work budget before any decoding; a refused charge yields a null
  // image.
  if (!TDrawWork::TakePicturePixels(qint64(width) * absHeight)) return QImage();
  TDrawWork::PollCancel();

  // Embedded images return before the bit depth checks, so their header's bit count is never
  // tested.
  if (compression == BI_JPEG || compression == BI_PNG)
    return DecodeEmbedded(bits, bitsSize, width, int(absHeight));
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return QImage();
  if (compression != BI_RGB && compression != BI_RLE8 && compression != BI_RLE4 &&
      compression != BI_BITFIELDS)
    return QImage();
  if ((compression == BI_RLE8 && bpp != 8) || (compression == BI_RLE4 && bpp != 4))
    return QImage();
  if (compression == BI_BITFIELDS && bpp != 16 && bpp != 32) return QImage();

  if (keepAlpha && bpp == 32 && compression == BI_RGB)
    return DecodeAlpha32(bits, bitsSize, width, height);

  // The part of BITMAPINFO that must be present: header, masks, colour table.
  uint64_t infoSize = headerSize;
  if (compression == BI_BITFIELDS && headerSize == 40) infoSize += 12;
  if (bpp <= 8) {
    // A zero clrUsed means the full palette and a larger one is capped: 8 bits with clrUsed 0 need
    // 256 entries, 1024 bytes at 4 bytes each.
    uint32_t colours = clrUsed ? std::min<uint32_t>(clrUsed, 1u << bpp) : (1u << bpp);
    infoSize += uint64_t(colours) * entrySize;
  }
  QByteArray info(reinterpret_cast<const char*>(bmi), qsizetype(std::min<uint64_t>(infoSize, bmiSize)));
  // A short BITMAPINFO is padded with zeros, which gives black colour entries.
  if (uint64_t(info.size()) < infoSize) info.append(qsizetype(infoSize - info.size()), '\0');
  if (headerSize >= 40 && clrUsed > (1u << std::min(bpp, 16))) {
    // The copy's clrUsed is zeroed when it exceeds what the bit depth can index; zero in a BMP
    // header means the default count.
    qToLittleEndian<quint32>(0, reinterpret_cast<uchar*>(info.data()) + 32);
  }

  QByteArray pixels(reinterpret_cast<const char*>(bits), qsizetype(bitsSize));
  if (compression == BI_RGB || compression == BI_BITFIELDS) {
    // Rows are padded to four bytes: 3 pixels at 24 bits take 9 bytes, rounded up to 12.
    const qint64 stride = ((qint64(width) * bpp + 31) / 32) * 4;
    const qint64 need = stride * absHeight;
    if (bitsSize < uint64_t(stride)) return QImage();
    // Short data gains zero rows at the end and extra data is cut, so the file holds exactly the
    // rows described.
    if (pixels.size() < need) pixels.append(qsizetype(need - pixels.size()), '\0');
    else pixels.truncate(qsizetype(need));
  }
  if (headerSize >= 40) {
    // Qt checks the image size field against the data for compressed DIBs.
    qToLittleEndian<quint32>(compression == BI_RGB ? 0 : quint32(pixels.size()),
                             reinterpret_cast<uchar*>(info.data()) + 20);
  }

  QByteArray file;
  const qint64 total = 14 + info.size() + pixels.size();
  if (total > 0x7fffffff) return QImage();
  file.reserve(qsizetype(total));
  uchar fh[14] = {'B', 'M'};
  // The file header holds the total size at byte 2 and the offset of the pixel data at byte 10.
  qToLittleEndian<quint32>(quint32(total), fh + 2);
  qToLittleEndian<quint32>(quint32(14 + info.size()), fh + 10);
  file.append(reinterpret_cast<const char*>(fh), 14);
  file.append(info);
  file.append(pixels);
  return DecodeWithQt(file);
}

void EncodeDib(const QImage& image, bool withAlpha, QByteArray& header, QByteArray& bits) {
  // BGR888 already lies in memory in the DIB's blue, green, red order, so those rows are copied
  // unchanged.
  const QImage img = image.convertToFormat(withAlpha ? QImage::Format_ARGB32_Premultiplied
                                                     : QImage::Format_BGR888);
  const int w = img.width(), h = img.height();
  const int bpp = withAlpha ? 32 : 24;
  const qsizetype stride = ((qsizetype(w) * bpp + 31) / 32) * 4;
  header = QByteArray(40, '\0');
  auto* hp = reinterpret_cast<uchar*>(header.data());
  qToLittleEndian<quint32>(40, hp);
  qToLittleEndian<qint32>(w, hp + 4);
  // A positive height declares bottom-up rows, hence the reversed row order below.
  qToLittleEndian<qint32>(h, hp + 8);
  qToLittleEndian<quint16>(1, hp + 12);
  qToLittleEndian<quint16>(bpp, hp + 14);
  qToLittleEndian<quint32>(0, hp + 16);
  qToLittleEndian<quint32>(quint32(stride * h), hp + 20);
  qToLittleEndian<qint32>(3780, hp + 24);  // 96 dpi in pixels per metre
  qToLittleEndian<qint32>(3780, hp + 28);
  // The zero-filled buffer supplies each row's padding bytes.
  bits = QByteArray(stride * h, '\0');
  const qsizetype rowBytes = qsizetype(w) * (bpp / 8);
  for (int y = 0; y < h; ++y) {
    const uchar* src = img.constScanLine(h - 1 - y);
    uchar* dst = reinterpret_cast<uchar*>(bits.data()) + stride * y;
    if (withAlpha) {
      // Premultiplied ARGB32 lies in memory as B, G, R, A on little-endian.
      for (int x = 0; x < w; ++x) {
        const QRgb c = reinterpret_cast<const QRgb*>(src)[x];
        dst[4 * x] = uchar(qBlue(c));
        dst[4 * x + 1] = uchar(qGreen(c));
        dst[4 * x + 2] = uchar(qRed(c));
        dst[4 * x + 3] = uchar(qAlpha(c));
      }
    } else {
      std::memcpy(dst, src, size_t(rowBytes));
    }
  }
}

}  // namespace kesp::emf
