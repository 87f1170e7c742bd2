/*
 * Maps update requests onto the release tree. DecodeQueryValue turns raw query bytes into text,
 * and AppFolder resolves the FOLDER name directly under the root. FilePath then walks FILE one
 * part at a time below that folder, matching each name without regard to case through FindEntry.
 * FileList builds the listing with THTMLInfoList, leaving out the system operations file.
 */
#include "apps/kesp-updateserver/releasefolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "common/cp1252.h"
#include "update/fileinfo.h"

namespace kesp {

namespace {

// The entry of dir named name, without regard to case.
QString FindEntry(const QString& dir, const QString& name) {
  // The exact name is tried first; the folder is scanned only when that does not exist, and the
  // first case-insensitive match in entryList order wins.
  if (QFileInfo(dir + QLatin1Char('/') + name).exists()) return dir + QLatin1Char('/') + name;
  for (const QString& e : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    if (e.compare(name, Qt::CaseInsensitive) == 0) return dir + QLatin1Char('/') + e;
  return {};
}

}  // namespace

QString DecodeQueryValue(const QByteArray& raw) {
  QByteArray bytes;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < raw.size()) {
      bool ok = false;
      const int v = raw.mid(i + 1, 2).toInt(&ok, 16);
      if (ok) {
        bytes += char(v);
        i += 2;
      } else {
        bytes += c;
      }
    } else {
      bytes += c;
    }
  }
  return Cp1252ToQString(std::string_view(bytes.constData(), size_t(bytes.size())));
}

QString TReleaseFolder::AppFolder(const QString& folder) const {
  // The name may hold only UPDATE- followed by letters, digits, '_', '.' and '-', and no "..", so
  // no slash ever reaches FindEntry.
  static const QRegularExpression ok(QStringLiteral("^UPDATE-[A-Za-z0-9_.-]+$"));
  if (!ok.match(folder).hasMatch() || folder.contains(QStringLiteral(".."))) return {};
  const QString path = FindEntry(fRoot, folder);
  return QFileInfo(path).isDir() ? path : QString();
}

QString TReleaseFolder::FilePath(const QString& appFolder, const QString& file) const {
  QString rel = file;
  rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // A colon is refused outright, so forms like "C:\X" never reach the walk.
  if (rel.contains(QLatin1Char(':'))) return {};
  QString path = appFolder;
  // With backslashes already turned into slashes and empty parts skipped, "\SUB\NAME" and
  // "SUB//NAME" both walk SUB, then NAME.
  for (const QString& part : rel.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..") || part == QLatin1String(".")) return {};
    path = FindEntry(path, part);
    if (path.isEmpty()) return {};
  }
  const QFileInfo fi(path);
  if (!fi.isFile()) return {};
  // No link may lead out of the release folder.
  const QString base = QFileInfo(appFolder).canonicalFilePath() + QLatin1Char('/');
  // The trailing slash keeps a sibling such as UPDATE-AB from passing as inside UPDATE-A.
  if (!fi.canonicalFilePath().startsWith(base)) return {};
  return path;
}

QByteArray TReleaseFolder::FileList(const QString& appFolder) const {
  THTMLInfoList list;
  list.LoadFromFolder(QString(), appFolder, true);
  // The system operations are fetched on their own.
  std::erase_if(list.Items, [](const auto& i) {
    // Only an entry with an empty FolderAlias is removed; a $system.files in a subfolder stays
    // listed.
    return i->FolderAlias.isEmpty() && i->FileName.compare(QLatin1String("$system.files"), Qt::CaseInsensitive) == 0;
  });
  return list.SaveToStream();
}

}  // namespace kesp
