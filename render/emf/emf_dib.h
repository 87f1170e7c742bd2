#pragma once
// Device-independent bitmaps as metafile records carry them: a BITMAPINFO
// (header and colour table) and the pixel bits, each at its own offset.
#include <QByteArray>
#include <QImage>

namespace kesp::emf {

// Decodes a DIB. The header may be a BITMAPCOREHEADER, BITMAPINFOHEADER or a
// later version; 1, 4, 8, 16, 24 and 32 bits, RLE4/RLE8, bit fields, and
// embedded JPEG/PNG are understood (decoding goes through Qt's BMP reader with
// a file header put in front). With keepAlpha, a 32-bit BI_RGB DIB keeps its
// fourth byte as premultiplied alpha (for AlphaBlend). Returns a null image
// for damaged data or sizes the bits cannot hold.
QImage DecodeDib(const uchar* bmi, uint32_t bmiSize, const uchar* bits, uint32_t bitsSize,
                 bool keepAlpha = false);

// A DIB of an image: 24-bit BI_RGB, or 32-bit premultiplied BGRA when
// withAlpha is set; bottom-up rows. header receives BITMAPINFOHEADER (40 bytes).
void EncodeDib(const QImage& image, bool withAlpha, QByteArray& header, QByteArray& bits);

// Largest number of pixels a DIB may have before it is refused.
constexpr qint64 kMaxDibPixels = 64ll * 1024 * 1024;

}  // namespace kesp::emf
