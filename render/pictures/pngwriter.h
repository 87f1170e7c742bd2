#pragma once
// Page images as PNG, written for speed: an image of at most 256 colours
// (most pages) as 8-bit palette image, others as 24-bit RGB, each row
// unfiltered or with the Up filter, deflated at a fast level. Decoded, the
// file gives exactly the pixels of the image (without alpha); the same
// image gives the same bytes on every run and thread.
#include <QByteArray>
#include <QImage>

namespace kesp {

// The image (any format; transparency is dropped) as a PNG file's bytes;
// empty for a null image.
QByteArray EncodePngFast(const QImage& image);

}  // namespace kesp
