#pragma once
// Face names of Windows fonts and the metric-compatible Debian fonts that
// stand in for them.
#include <QFont>
#include <QString>

namespace kesp::emf {

// The installed face for a Windows face name (Arial -> Liberation Sans, ...).
// Unknown names are returned unchanged.
QString MapFaceName(const QString& windowsFace);

// The Windows face a mapped face stands for (Liberation Sans -> Arial, ...),
// used when a metafile is written. Unknown names are returned unchanged.
QString WindowsFaceName(const QString& family);

// Makes Wine's Tahoma known to the font database once, when it is installed
// outside fontconfig's folders.
void EnsureSubstituteFontsLoaded();

}  // namespace kesp::emf
