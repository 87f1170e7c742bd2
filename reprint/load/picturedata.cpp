/*
 * Turns picture bytes from the client database into a job graphic. The whole size is checked
 * first, then DetectPictureKind picks the class: bitmap, JPEG and metafile bytes are handed on as
 * they are, while an icon has its directory and every image header checked before Qt's ICO reader
 * decodes it, and the decoded image is then saved as BMP bytes for TBitmap. Every refusal is an
 * EInvalidGraphic thrown through Refuse.
 */
#include "reprint/load/picturedata.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "common/errors.h"
#include "common/worklimits.h"
#include "printjob/graphics.h"
#include "reprint/documentfetch.h"

namespace kesp {

namespace {

// Little-endian reads with no bounds check of their own; CheckIconSizes checks the directory
// length and each image's byte range before reading inside them.
uint32_t Le16(const QByteArray& d, qsizetype at) {
  return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8;
}
uint32_t Le32(const QByteArray& d, qsizetype at) { return Le16(d, at) | Le16(d, at + 2) << 16; }
uint32_t Be32(const QByteArray& d, qsizetype at) {
  return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 |
         uint32_t(uint8_t(d[at + 3]));
}

// Being [[noreturn]] lets PictureFromDatabaseData end with a call to this instead of a return.
[[noreturn]] void Refuse(const char* text) { throw EInvalidGraphic(text); }

// Checks the icon directory and the size each of its images claims (a
// BITMAPINFOHEADER or a PNG header) before Qt's reader sees the data.
void CheckIconSizes(const QByteArray& d) {
  if (d.size() < 6) Refuse(limits::kTextIconDamaged);
  const uint32_t count = Le16(d, 4);
  // The directory has a 6-byte header and then 16 bytes per image, so two images need at least 38
  // bytes.
  if (count == 0 || 6 + qsizetype(count) * 16 > d.size()) Refuse(limits::kTextIconDamaged);
  for (uint32_t i = 0; i < count; ++i) {
    const qsizetype entry = 6 + qsizetype(i) * 16;
    const uint32_t bytes = Le32(d, entry + 8), offset = Le32(d, entry + 12);
    // Written as bytes > size - offset so that offset + bytes cannot wrap in 32 bits; offset <
    // size is tested first, so the subtraction cannot go below zero.
    if (offset >= uint32_t(d.size()) || bytes > uint32_t(d.size()) - offset) Refuse(limits::kTextIconDamaged);
    int64_t width = 0, height = 0;
    static const char kPng[] = "\x89PNG\r\n\x1a\n";
    if (bytes >= 24 && d.mid(offset, 8) == QByteArray(kPng, 8)) {
      width = Be32(d, offset + 16);
      height = Be32(d, offset + 20);
    } else if (bytes >= 16) {
      width = int32_t(Le32(d, offset + 4));
      height = int32_t(Le32(d, offset + 8));
      // A negative height marks a top-down bitmap, so both sides are taken as absolute values.
      height = height < 0 ? -height : height;
      width = width < 0 ? -width : width;
      // The stored height covers the colour rows and the mask rows: 64 gives 32, and an odd 65
      // gives 33.
      height = (height + 1) / 2;  // colour and mask rows
    } else {
      Refuse(limits::kTextIconDamaged);
    }
    // A side of 4096 passes the side test, but 4096 x 4096 is over 2048 x 2048 pixels and is
    // refused.
    if (width > limits::kMaxIconSide || height > limits::kMaxIconSide || width * height > limits::kMaxIconPixels)
      Refuse(limits::kTextIconPixels);
  }
}

std::unique_ptr<TGraphic> IconAsBitmap(const QByteArray& data) {
  CheckIconSizes(data);
  QBuffer in;
  in.setData(data);
  in.open(QIODevice::ReadOnly);
  QImageReader reader(&in, "ICO");
  // This reads only the header, and an invalid size skips the test, so the pixels are checked once
  // more after reading.
  const QSize size = reader.size();
  if (size.isValid() && (int64_t(size.width()) * size.height() > limits::kMaxIconPixels))
    Refuse(limits::kTextIconPixels);
  QImage img = reader.read();
  if (img.isNull()) Refuse(limits::kTextIconDamaged);
  if (int64_t(img.width()) * img.height() > limits::kMaxIconPixels) Refuse(limits::kTextIconPixels);
  QByteArray bmp;
  QBuffer out(&bmp);
  out.open(QIODevice::WriteOnly);
  if (!img.save(&out, "BMP")) Refuse(limits::kTextIconDamaged);
  return TBitmap::FromFileBytes(std::string(bmp.constData(), static_cast<size_t>(bmp.size())));
}

}  // namespace

std::unique_ptr<TGraphic> PictureFromDatabaseData(const QByteArray& data) {
  // Refused before the bytes are copied into a std::string.
  if (data.size() > limits::kMaxInflatedPicture) Refuse(limits::kTextDatabasePicture);
  std::string bytes(data.constData(), static_cast<size_t>(data.size()));
  switch (DetectPictureKind(data)) {
    case TPictureKind::Bitmap:
      return TBitmap::FromFileBytes(std::move(bytes));
    case TPictureKind::Jpeg:
      return TJPEGImage::FromFileBytes(std::move(bytes));
    case TPictureKind::Metafile:
    case TPictureKind::EnhancedMetafile:
      return TMetafile::FromFileBytes(std::move(bytes));
    case TPictureKind::Icon:
      return IconAsBitmap(data);
    case TPictureKind::Unknown:
      break;
  }
  // Reached for TPictureKind::Unknown and for any kind the switch does not return from.
  Refuse(limits::kTextPictureKind);
}

}  // namespace kesp
