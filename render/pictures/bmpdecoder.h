#pragma once
// Windows BMP files ("TBitmap" pictures) into QImage.
//
// Qt's reader decodes the common forms correctly (1/4/8 bits with a full
// palette, 24 bits, 32 bits plain or with byte-wide masks) and is used for
// them. Our own decoder takes everything Qt gets wrong or refuses: 16-bit
// pixels (Qt does not widen 5- and 6-bit channels, so white turns grey), 2-bit
// pixels, other bit-field masks, ALPHABITFIELDS, OS/2 core headers with a
// palette, short palettes (indexes past the palette are black, as GDI draws
// them), RLE4/RLE8 with skips (skipped pixels take index 0), JPEG/PNG payloads.
//
// Results: Format_Mono or Format_Indexed8 for palette images, Format_RGB32
// otherwise. The alpha channel of 32-bit files is ignored, as a TBitmap draws.
#include <QByteArray>
#include <QImage>

namespace kesp {

// Decodes a complete BMP file (starting with "BM"). Throws EInvalidGraphic
// with a German message for damaged or unsupported data.
QImage DecodeBmp(const QByteArray& file);

// The own decoder alone (all variants); for tests and DecodeBmp's fallbacks.
QImage DecodeBmpOwn(const QByteArray& file);

// True when DecodeBmp hands the file to Qt's reader.
bool BmpSuitsQtReader(const QByteArray& file);

}  // namespace kesp
