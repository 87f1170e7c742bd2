#pragma once
// The folder of releases the update server serves: ROOT/UPDATE-<APP>/...
#include <QByteArray>
#include <QString>

namespace kesp {

// Decodes one query value ("+" and "%xx", bytes in code page 1252).
QString DecodeQueryValue(const QByteArray& raw);

class TReleaseFolder {
 public:
  explicit TReleaseFolder(QString root) : fRoot(std::move(root)) {}
  // The folder of FOLDER ("UPDATE-NACHDRUCK"), matched without regard to
  // case; empty when there is none or the name is not acceptable.
  QString AppFolder(const QString& folder) const;
  // The file FILE ("\SUB\NAME" or "NAME") below appFolder, matched without
  // regard to case; empty when missing or leaving the folder.
  QString FilePath(const QString& appFolder, const QString& file) const;
  // The file list in wire form (not packed).
  QByteArray FileList(const QString& appFolder) const;

 private:
  QString fRoot;
};

}  // namespace kesp
