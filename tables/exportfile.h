#pragma once
// Every file the table exports write goes through here: the bytes go into a
// new temporary file next to the target, are forced to the disk and the
// temporary file is then renamed over the target. A failure leaves the
// target as it was and removes the temporary file.
#include <QString>
#include <memory>
#include <string_view>

#include "common/errors.h"

class QSaveFile;

namespace kesp {

// A target file being written; nothing changes on disk until Commit.
class TReplacingFile {
 public:
  // Throws EFOpenError ("Die Datei "%s" kann nicht angelegt werden: ...").
  explicit TReplacingFile(const QString& fileName);
  ~TReplacingFile();  // without Commit the temporary file is removed
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // Throws EWriteError.
  void Write(std::string_view bytes);
  void Write(const void* data, size_t size) { Write(std::string_view(static_cast<const char*>(data), size)); }
  // Syncs and renames into place; throws EWriteError.
  void Commit();
  const QString& FileName() const { return fName; }

 private:
  QString fName;
  std::unique_ptr<QSaveFile> fFile;
};

// The whole file in one call.
void WriteFileReplacing(const QString& fileName, std::string_view bytes);

// For writers that need a file name of their own (the PDF export): a new,
// empty temporary file next to fileName; CommitTemporary forces it to the
// disk and renames it over fileName, DiscardTemporary removes it.
QString MakeTemporaryNextTo(const QString& fileName);
void CommitTemporary(const QString& temporary, const QString& fileName);
void DiscardTemporary(const QString& temporary);

}  // namespace kesp
