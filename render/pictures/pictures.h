#pragma once
// Decoding the pictures that print files store, by their class name.
#include <QByteArray>
#include <QImage>
#include <string>

namespace kesp {

enum class TKPictureKind { Bitmap, Jpeg, Png, Metafile, Unknown };

// "TBitmap", "TJPEGImage", "TPngImage" (also "TPNGObject", "TPNGGraphic"),
// "TMetafile"; anything else is Unknown. Case-insensitive.
TKPictureKind PictureKindOfClass(const std::string& className);

// The kind the data itself shows (BMP, JPEG, PNG, EMF signatures).
TKPictureKind SniffPictureKind(const QByteArray& data);

// Decodes a raster picture of the given class. A metafile gives a null image
// (metafiles are played, not decoded); an unknown class throws EClassNotFound;
// damaged data throws EInvalidGraphic with a German message.
QImage DecodePicture(const std::string& className, const QByteArray& data);

QImage DecodeJpeg(const QByteArray& data);  // Format_RGB32 or Grayscale8
QImage DecodePng(const QByteArray& data);   // keeps transparency

// The file bytes of an image in a Qt image format ("bmp", "jpeg", ...);
// quality -1 keeps the writer's default. EInvalidGraphic when it fails.
std::string EncodeImage(const QImage& img, const char* format, int quality = -1);

}  // namespace kesp
