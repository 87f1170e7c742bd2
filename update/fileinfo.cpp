/*
 * Reads and writes the update server's file list, which is a 32-bit count followed by fixed
 * 780-byte records. The same records can also be built from an installed file or from a walk
 * through a folder. Dates are stored as days since 30 December 1899 and converted to and from UTC.
 * A server record whose Lokal holds the installed record decides through UpdateThis whether the
 * file is to be installed: when the local file is missing, when the server version is higher, or
 * when the server date is later in whole milliseconds.
 */
#include "update/fileinfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <cmath>
#include <cstring>

#include "common/cp1252.h"
#include "common/errors.h"
#include "update/versionnote.h"

namespace kesp {

namespace {

// Day 0 of the stored dates.
const QDateTime kEpoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);

// Reads a length byte followed by that many Cp1252 bytes, so up to 256 bytes from p; the
// record-size check made by the caller covers this.
QString ReadShortString(const char* p) {
  const unsigned len = static_cast<unsigned char>(p[0]);
  return Cp1252ToQString(std::string_view(p + 1, len));
}

// Cut to 255 bytes so that the length fits in one byte; each string slot is therefore 256 bytes.
// The slots fill the record as name at 0, date at 256, size at 264, alias at 268 and version at
// 524, and 524 + 256 = 780.
void WriteShortString(char* p, const QString& s) {
  std::string bytes = QStringToCp1252(s);
  if (bytes.size() > 255) bytes.resize(255);
  p[0] = static_cast<char>(bytes.size());
  std::memcpy(p + 1, bytes.data(), bytes.size());
}

}  // namespace

// Divides the millisecond distance from the epoch by the milliseconds in a day; noon on 31
// December 1899 gives 1.5.
double ToTDateTime(const QDateTime& t) {
  return static_cast<double>(kEpoch.msecsTo(t.toUTC())) / 86400000.0;
}

qint64 TDateTimeToMs(double d) {
  // NaN, infinities and values beyond 3e6 days give 0, so that llround cannot overflow.
  if (!std::isfinite(d) || std::fabs(d) > 3.0e6) return 0;
  return kEpoch.toMSecsSinceEpoch() + std::llround(d * 86400000.0);
}

QDateTime FromTDateTime(double d) {
  return QDateTime::fromMSecsSinceEpoch(TDateTimeToMs(d), Qt::UTC);
}

void THTMLFileInfoInfoItem::LoadFromStream(const QByteArray& data, qsizetype offset) {
  // Checks that the offset is valid and that a whole record remains before any byte is read.
  if (offset < 0 || data.size() - offset < kFileInfoRecordSize)
    throw EReadError("Dateiliste des Servers ist unvollständig");
  const char* p = data.constData() + offset;
  FileName = ReadShortString(p);
  // Date and size are copied as raw bytes in host byte order.
  std::memcpy(&Date, p + 256, 8);
  std::memcpy(&Size, p + 264, 4);
  FolderAlias = ReadShortString(p + 268);
  Version = ReadShortString(p + 524);
  Exist = true;
}

void THTMLFileInfoInfoItem::SaveToStream(QByteArray& out) const {
  char rec[kFileInfoRecordSize];
  std::memset(rec, 0, sizeof rec);
  WriteShortString(rec, FileName);
  std::memcpy(rec + 256, &Date, 8);
  std::memcpy(rec + 264, &Size, 4);
  WriteShortString(rec + 268, FolderAlias);
  WriteShortString(rec + 524, Version);
  out.append(rec, sizeof rec);
}

QString THTMLFileInfoInfoItem::ServerPath() const {
  // An alias "\SUB" with name "a.exe" gives "SUB\a.exe".
  return FolderAlias.mid(1) + QLatin1Char('\\') + FileName;
}

QString THTMLFileInfoInfoItem::RelativePath() const {
  QString alias = FolderAlias;
  alias.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (alias.startsWith(QLatin1Char('/'))) alias.remove(0, 1);
  return alias.isEmpty() ? FileName : alias + QLatin1Char('/') + FileName;
}

void THTMLFileInfoInfoItem::LoadLikeFile(const THTMLFileInfoInfoItem* server, const QString& base,
                                         const QString& alias, const QString& fileName) {
  QString rel = alias;
  rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // cleanPath folds the doubled and empty separators that an empty or slash-led alias would
  // otherwise leave.
  const QString path = QDir::cleanPath(base + QLatin1Char('/') + rel + QLatin1Char('/') + fileName);
  FileName = fileName;
  const QFileInfo fi(path);
  if (!fi.isFile()) {
    // For a missing file only FileName and Exist change; the other fields keep their earlier
    // values.
    Exist = false;
    return;
  }
  Exist = true;
  FolderAlias = alias.trimmed().toUpper();
  Date = ToTDateTime(fi.lastModified().toUTC());
  // The size is capped to fit the 32-bit field.
  Size = static_cast<qint32>(std::min<qint64>(fi.size(), INT32_MAX));
  try {
    // A ".GDB" file has no version unless the server version is non-numeric. A non-numeric server
    // version makes the note's text upper case. If reading the note fails, the version becomes
    // "-".
    if (fi.suffix().compare(QLatin1String("GDB"), Qt::CaseInsensitive) == 0 &&
        !(server && HasNonNumericVersion(server->Version)))
      Version.clear();
    else if (server && HasNonNumericVersion(server->Version))
      Version = ReadVersionNote(path).toUpper();
    else
      Version = ReadVersionNote(path);
  } catch (const std::exception&) {
    Version = QStringLiteral("-");
  }
}

bool THTMLFileInfoInfoItem::CompareWith(const THTMLFileInfoInfoItem& other) const {
  // Separators and surrounding spaces are normalised, so "/SUB " and "\sub" count as the same
  // folder.
  auto norm = [](QString a) {
    a.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return a.trimmed();
  };
  return FileName.compare(other.FileName, Qt::CaseInsensitive) == 0 &&
         norm(FolderAlias).compare(norm(other.FolderAlias), Qt::CaseInsensitive) == 0;
}

bool THTMLFileInfoInfoItem::UpdateThis() const {
  // Without a local record there is nothing to compare against, so the file is not updated.
  if (!Lokal) return false;
  if (!Lokal->Exist) return true;
  if (!CompareWith(*Lokal)) return false;
  // A higher server version wins at once. Otherwise a later date still triggers the update, even
  // when the server version is lower or empty.
  if (!Version.isEmpty() && VersionPropper(Version) > VersionPropper(Lokal->Version)) return true;
  return TDateTimeToMs(Date) > TDateTimeToMs(Lokal->Date);
}

void THTMLInfoList::LoadFromStream(const QByteArray& data) {
  // Cleared first, so that a load which throws leaves an empty list.
  Clear();
  if (data.size() < 4) throw EReadError("Dateiliste des Servers ist unvollständig");
  qint32 count;
  std::memcpy(&count, data.constData(), 4);
  // Divides instead of multiplying, so a huge count cannot overflow; 1564 bytes, which is 4 +
  // 2·780, allow a count of at most 2.
  if (count < 0 || (data.size() - 4) / kFileInfoRecordSize < count)
    throw EReadError("Dateiliste des Servers ist unvollständig");
  Items.reserve(static_cast<size_t>(count));
  for (qint32 i = 0; i < count; ++i) {
    auto item = std::make_unique<THTMLFileInfoInfoItem>();
    item->LoadFromStream(data, 4 + qsizetype(i) * kFileInfoRecordSize);
    Items.push_back(std::move(item));
  }
}

QByteArray THTMLInfoList::SaveToStream() const {
  QByteArray out;
  const qint32 count = static_cast<qint32>(Items.size());
  // The count is written in host byte order, matching the read.
  out.append(reinterpret_cast<const char*>(&count), 4);
  for (const auto& i : Items) i->SaveToStream(out);
  return out;
}

void THTMLInfoList::LoadFromFile(const QString& path) {
  QFile f(path);
  // A file that cannot be opened throws instead of yielding an empty list.
  if (!f.open(QIODevice::ReadOnly))
    throw EReadError("Datei " + path.toStdString() + " kann nicht gelesen werden");
  LoadFromStream(f.readAll());
}

void THTMLInfoList::LoadFromFolder(const QString& alias, const QString& folder, bool withSubfolders) {
  const QDir root(folder);
  QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot,
                  withSubfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext()) {
    const QFileInfo fi(it.next());
    const QString rel = root.relativeFilePath(fi.absoluteFilePath());
    bool hidden = false;
    // A file is skipped when any part of its relative path starts with ".", which covers both
    // hidden files and hidden folders.
    for (const QString& part : rel.split(QLatin1Char('/')))
      if (part.startsWith(QLatin1Char('.'))) hidden = true;
    if (hidden) continue;
    auto item = std::make_unique<THTMLFileInfoInfoItem>();
    item->FileName = fi.fileName();
    QString sub = QFileInfo(rel).path();
    if (sub == QLatin1String(".")) sub.clear();
    QString a = alias;
    // A subfolder is appended with backslashes: alias "\APP" with a file in "a/b" gives
    // "\APP\a\b".
    if (!sub.isEmpty()) a += QLatin1Char('\\') + QString(sub).replace(QLatin1Char('/'), QLatin1Char('\\'));
    item->FolderAlias = a;
    item->Date = ToTDateTime(fi.lastModified().toUTC());
    item->Size = static_cast<qint32>(std::min<qint64>(fi.size(), INT32_MAX));
    try {
      item->Version = ReadVersionNote(fi.absoluteFilePath());
    } catch (const std::exception&) {
      // Unlike LoadLikeFile, a failed note read here leaves the version empty.
      item->Version.clear();
    }
    Items.push_back(std::move(item));
  }
}

}  // namespace kesp
