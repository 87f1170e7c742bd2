#pragma once
// Picture data from the client database (MAND_IMAGES) as a picture of the
// print job: bitmaps, placeable Windows metafiles, enhanced metafiles and
// JPEG images are kept as they are; icons are decoded and kept as bitmaps
// (the print file knows no icon class).
#include <QByteArray>
#include <memory>

namespace kesp {

class TGraphic;

// Throws EInvalidGraphic with a German text for data of no known kind,
// damaged icons and pictures over the work limits (more than 64 MB, an icon
// image beyond limits::kMaxIconPixels); nothing is decoded before the sizes
// are checked.
std::unique_ptr<TGraphic> PictureFromDatabaseData(const QByteArray& data);

}  // namespace kesp
