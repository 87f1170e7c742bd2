#pragma once
// Picture data from the client database (MAND_IMAGES) as a picture of the
// print job: bitmaps, placeable Windows metafiles, enhanced metafiles and
// JPEG images are kept as they are; icons are decoded and kept as bitmaps
// (the print file knows no icon class).
#include <QByteArray>
#include <cstdint>
#include <memory>

namespace kesp {

class TGraphic;

namespace limits {
// An icon image of the client database (icons hold at most 256 x 256; a PNG
// inside one may say anything).
constexpr int64_t kMaxIconSide = 4096;
constexpr int64_t kMaxIconPixels = int64_t(2048) * 2048;
inline constexpr const char* kTextIconPixels =
    "Das Symbol (ICO) aus der Datenbank ist zu groß; es wird nicht geladen.";
inline constexpr const char* kTextIconDamaged =
    "Das Symbol (ICO) aus der Datenbank ist beschädigt; es wird nicht geladen.";
// Picture data beyond kMaxInflatedPicture (common/worklimits.h).
inline constexpr const char* kTextDatabasePicture =
    "Ein Bild aus der Datenbank ist größer als 64 MB; es wird nicht geladen.";
inline constexpr const char* kTextPictureKind =
    "Ein Bild aus der Datenbank hat kein bekanntes Format (BMP, ICO, WMF, EMF, JPEG); es wird nicht geladen.";
}  // namespace limits

// Throws EInvalidGraphic with a German text for data of no known kind,
// damaged icons and pictures over the work limits (more than 64 MB, an icon
// image beyond limits::kMaxIconPixels); nothing is decoded before the sizes
// are checked.
std::unique_ptr<TGraphic> PictureFromDatabaseData(const QByteArray& data);

}  // namespace kesp
