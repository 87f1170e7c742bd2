#pragma once
// File information as the update server lists it and as it is installed.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

namespace kesp {

// Size of one record on the wire.
constexpr int kFileInfoRecordSize = 780;

// Days since 30 December 1899 (fraction = time of day) <-> UTC date-time.
double ToTDateTime(const QDateTime& t);
QDateTime FromTDateTime(double d);
// Milliseconds since the epoch of a TDateTime, rounded; dates are compared in
// whole milliseconds so that a time stamp set from the server's value reads
// back as equal.
qint64 TDateTimeToMs(double d);

class THTMLFileInfoInfoItem {
 public:
  bool Exist = true;
  std::unique_ptr<THTMLFileInfoInfoItem> Lokal;
  QString FileName;
  double Date = 0;
  qint32 Size = 0;
  QString FolderAlias;
  QString Version;

  // Wire form (780 bytes). LoadFromStream throws EReadError on short data.
  void LoadFromStream(const QByteArray& data, qsizetype offset);
  void SaveToStream(QByteArray& out) const;

  // Fills this record from the installed file base + "/" + alias + "/" + name.
  // With a server record whose version holds anything but digits and ".", the
  // note's text is taken upper-cased; ".GDB" files have no version.
  void LoadLikeFile(const THTMLFileInfoInfoItem* server, const QString& base, const QString& alias,
                    const QString& fileName);

  // The server record against Lokal: is this file to be installed?
  bool UpdateThis() const;
  // Same file name and folder (without regard to case).
  bool CompareWith(const THTMLFileInfoInfoItem& other) const;

  // The path on the server: alias without its first character, "\", name.
  QString ServerPath() const;
  // Relative path below the base folder with "/" separators.
  QString RelativePath() const;
};

class THTMLInfoList {
 public:
  std::vector<std::unique_ptr<THTMLFileInfoInfoItem>> Items;
  bool ShareItems = false;

  // Count (i32) and records; throws EReadError on damaged data.
  void LoadFromStream(const QByteArray& data);
  QByteArray SaveToStream() const;
  void LoadFromFile(const QString& path);
  // Every file below folder (with subfolders), aliases "\SUB\DIR" relative to
  // alias. Names beginning with "." are skipped.
  void LoadFromFolder(const QString& alias, const QString& folder, bool withSubfolders);
  void Clear() { Items.clear(); }
};

}  // namespace kesp
