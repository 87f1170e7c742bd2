/*
 * Maps stored picture class names, or the leading bytes of the data, to a picture kind, and
 * decodes raster pictures into QImage. BMP goes to the BMP decoder; JPEG and PNG go through
 * ReadWithQt. ReadWithQt checks the size claimed in the header against the data length and the
 * drawing's picture budget before decoding. EncodeImage writes an image back to bytes in a format
 * Qt's writer knows.
 */
#include "render/pictures/pictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include "common/errors.h"
#include "common/worklimits.h"
#include "render/pictures/bmpdecoder.h"

namespace kesp {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Auto-transform is off, so orientation metadata does not rotate the picture. When the header
// gives no valid size, the budget checks are skipped and reading goes straight to read().
QImage ReadWithQt(const QByteArray& data, const char* format, const char* what) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoTransform(false);
  // The size from the header, before any pixel is decoded: a few bytes of
  // compressed data may not claim a huge picture.
  const QSize size = reader.size();
  if (size.isValid()) {
    const qint64 pixels = qint64(size.width()) * size.height();
    // The header may claim at most kMaxPixelsPerDataByte pixels for each byte of file data. A
    // 1000-byte file that claims more than 1000 times that limit is rejected without being
    // decoded.
    if (pixels > qint64(data.size()) * limits::kMaxPixelsPerDataByte) {
      TDrawWork::Note(limits::kTextPixelsPerByte);
      throw EInvalidGraphic(std::string(what) + ": " + limits::kTextPixelsPerByte);
    }
    if (!TDrawWork::TakePicturePixels(pixels))
      throw EInvalidGraphic(std::string(what) + ": " + limits::kTextPagePictures);
  }
  TDrawWork::PollCancel();
  QImage img = reader.read();
  if (img.isNull())
    throw EInvalidGraphic(std::string(what) + " ist ungültig (" +
                          reader.errorString().toStdString() + ")");
  return img;
}

}  // namespace

TKPictureKind PictureKindOfClass(const std::string& className) {
  const std::string c = Lower(className);
  if (c == "tbitmap") return TKPictureKind::Bitmap;
  if (c == "tjpegimage") return TKPictureKind::Jpeg;
  if (c == "tpngimage" || c == "tpngobject" || c == "tpnggraphic") return TKPictureKind::Png;
  if (c == "tmetafile") return TKPictureKind::Metafile;
  return TKPictureKind::Unknown;
}

TKPictureKind SniffPictureKind(const QByteArray& d) {
  if (d.startsWith("BM")) return TKPictureKind::Bitmap;
  if (d.startsWith("\xFF\xD8\xFF")) return TKPictureKind::Jpeg;
  if (d.startsWith("\x89PNG\r\n\x1A\n")) return TKPictureKind::Png;
  // EMF: record type 1 and " EMF" at offset 40.
  if (d.size() >= 44 && d.mid(40, 4) == QByteArray(" EMF", 4) && d[0] == 1 && d[1] == 0)
    return TKPictureKind::Metafile;
  return TKPictureKind::Unknown;
}

QImage DecodeJpeg(const QByteArray& data) {
  QImage img = ReadWithQt(data, "JPEG", "JPEG-Bild");
  // Any format other than RGB32 or 8-bit grayscale is converted to RGB32.
  if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_Grayscale8)
    img = img.convertToFormat(QImage::Format_RGB32);
  return img;
}

QImage DecodePng(const QByteArray& data) { return ReadWithQt(data, "PNG", "PNG-Bild"); }

QImage DecodePicture(const std::string& className, const QByteArray& data) {
  switch (PictureKindOfClass(className)) {
    case TKPictureKind::Bitmap: return DecodeBmp(data);
    case TKPictureKind::Jpeg: return DecodeJpeg(data);
    case TKPictureKind::Png: return DecodePng(data);
    case TKPictureKind::Metafile: return QImage();
    // Unknown class names are not sniffed from the data; they throw with the name.
    default: throw EClassNotFound(className);
  }
}

std::string EncodeImage(const QImage& img, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(img)) throw EInvalidGraphic("Bild kann nicht geschrieben werden");
  // The bytes are copied by their size, so zero bytes inside the encoded data are kept.
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace kesp
