/*
 * Encodes a QImage as JPEG bytes in memory through Qt's image writer, at quality 75 for
 * ConvertToJpeg and 85 for TScanAccess::ToJpeg.
 */
#include <QBuffer>
#include <QImageWriter>

#include "common/errors.h"
#include "pagebuild/scanner.h"

namespace kesp {

namespace {

std::string EncodeJpeg(const QImage& image, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  // Grayscale8 images are written as they are; every other format is converted to 24-bit RGB
  // first. A failed write throws EInvalidGraphic carrying the writer's error text.
  const QImage rgb = image.format() == QImage::Format_Grayscale8 ? image
                                                                  : image.convertToFormat(QImage::Format_RGB888);
  if (!writer.write(rgb))
    throw EInvalidGraphic("JPEG-Bild kann nicht geschrieben werden: " + writer.errorString().toStdString());
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

std::string ConvertToJpeg(const QImage& image) { return EncodeJpeg(image, 75); }
std::string TScanAccess::ToJpeg(const QImage& image) { return EncodeJpeg(image, 85); }

}  // namespace kesp
