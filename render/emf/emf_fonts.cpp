/*
 * Translates font face names between Windows and the installed Debian substitutes through one
 * table read in both directions, and registers Wine's Tahoma files once when no Tahoma family is
 * known.
 */
#include "render/emf/emf_fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <mutex>

namespace kesp::emf {

namespace {
struct FacePair {
  const char* windows;
  const char* debian;
};
// Tahoma maps to itself, so the name survives mapping and EnsureSubstituteFontsLoaded supplies the
// face.
constexpr FacePair kFaces[] = {
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
    {"Tahoma", "Tahoma"},
};
}  // namespace

QString MapFaceName(const QString& windowsFace) {
  const QString face = windowsFace.trimmed();
  for (const auto& f : kFaces)
    if (face.compare(QLatin1String(f.windows), Qt::CaseInsensitive) == 0)
      return QString::fromLatin1(f.debian);
  return face;
}

// The first matching row wins, so Liberation Sans becomes Arial rather than Helvetica.
QString WindowsFaceName(const QString& family) {
  for (const auto& f : kFaces)
    if (family.compare(QLatin1String(f.debian), Qt::CaseInsensitive) == 0)
      return QString::fromLatin1(f.windows);
  return family;
}

void EnsureSubstituteFontsLoaded() {
  static std::once_flag once;
  std::call_once(once, [] {
    // std::call_once limits the check and the registration to one run across threads.
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
      return;
    const QDir wine(QStringLiteral("/usr/share/wine/fonts"));
    for (const char* name : {"tahoma.ttf", "tahomabd.ttf"})
      if (wine.exists(QLatin1String(name)))
        QFontDatabase::addApplicationFont(wine.filePath(QLatin1String(name)));
  });
}

}  // namespace kesp::emf
