/*
 * Finds the desktop program registered for a MIME type by reading the freedesktop key files
 * directly. RegisteredApplication tries three sources in order: mimeapps.list files, then
 * mimeinfo.cache, then the MimeType line of every .desktop file. From the list and cache sources,
 * it accepts only ids whose desktop file exists in an application folder. Entries and
 * DesktopHandles are small line readers that ignore any file they cannot open.
 */
#include "tables/mimeapps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace kesp {

namespace {

QStringList ApplicationDirs() {
  return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

// Returns the path in the first application folder that holds id, or empty when none does.
QString DesktopFile(const QString& id) {
  for (const QString& dir : ApplicationDirs()) {
    const QString p = QDir(dir).filePath(id);
    if (QFileInfo::exists(p)) return p;
  }
  return QString();
}

// "type=a.desktop;b.desktop;" entries of the groups in a key file.
QStringList Entries(const QString& file, const QStringList& groups, const QString& mimeType) {
  // Section headers set the current group, and lines of other groups are skipped. A key equal to
  // mimeType adds its ';'-separated ids in file order, with empty parts dropped.
  QStringList r;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return r;
  QString group;
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // The brackets are cut by position, so "[MIME Cache]" gives "MIME Cache".
      group = line.mid(1, line.size() - 2);
      continue;
    }
    if (!groups.contains(group)) continue;
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.left(eq).trimmed() != mimeType) continue;
    for (const QString& id : line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) r << id.trimmed();
  }
  return r;
}

bool DesktopHandles(const QString& path, const QString& mimeType) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  bool inEntry = false;
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    // Only the [Desktop Entry] group counts, and its first MimeType line decides.
    if (line.startsWith(QLatin1Char('['))) inEntry = line == QLatin1String("[Desktop Entry]");
    else if (inEntry && line.startsWith(QLatin1String("MimeType=")))
      return line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts).contains(mimeType);
  }
  return false;
}

}  // namespace

QString RegisteredApplication(const QString& mimeType) {
  QStringList lists;
  // Config folders are tried before application folders, each in Qt's priority order. The first
  // listed id with an existing desktop file wins.
  for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
    lists << QDir(dir).filePath(QStringLiteral("mimeapps.list"));
  for (const QString& dir : ApplicationDirs()) lists << QDir(dir).filePath(QStringLiteral("mimeapps.list"));
  for (const QString& list : lists)
    for (const QString& id : Entries(list, {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")}, mimeType))
      if (!DesktopFile(id).isEmpty()) return id;
  for (const QString& dir : ApplicationDirs())
    for (const QString& id : Entries(QDir(dir).filePath(QStringLiteral("mimeinfo.cache")), {QStringLiteral("MIME Cache")}, mimeType))
      if (!DesktopFile(id).isEmpty()) return id;
  for (const QString& dir : ApplicationDirs()) {
    const QDir d(dir);
    // The file name, in name order, serves as the id.
    for (const QString& name : d.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name))
      if (DesktopHandles(d.filePath(name), mimeType)) return name;
  }
  return QString();
}

}  // namespace kesp
