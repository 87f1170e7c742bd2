/*
 * Writes export files so that the target changes only at the very end. TReplacingFile wraps a
 * QSaveFile, which writes into a temporary file and replaces the target on commit; the destructor
 * cancels any write that was not committed. For writers that need a path of their own,
 * MakeTemporaryNextTo, CommitTemporary and DiscardTemporary do the same by hand: they create a
 * hidden file in the target's directory, fsync it, then rename it over the target or remove it.
 * Failures become EFOpenError or EWriteError with German messages.
 */
#include "tables/exportfile.h"

#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kesp {

namespace {

std::string Text(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

TReplacingFile::TReplacingFile(const QString& fileName) : fName(fileName) {
  fFile = std::make_unique<QSaveFile>(fileName);
  // Never writes into the target directly: a folder without the right to
  // create the temporary file fails here.
  fFile->setDirectWriteFallback(false);
  // A directory path is rejected before opening and gets the same "kann nicht angelegt werden"
  // error as a file that cannot be opened.
  if (QFileInfo(fileName).isDir() || !fFile->open(QIODevice::WriteOnly))
    throw EFOpenError("Die Datei \"" + Text(fileName) + "\" kann nicht angelegt werden: " +
                      Text(fFile->errorString()));
}

TReplacingFile::~TReplacingFile() {
  // After a successful Commit the QSaveFile is closed, so this cancels only writes that were not
  // committed and leaves the target untouched.
  if (fFile && fFile->isOpen()) fFile->cancelWriting();
}

void TReplacingFile::Write(std::string_view bytes) {
  const char* p = bytes.data();
  qint64 left = static_cast<qint64>(bytes.size());
  // A write may accept fewer bytes than offered, so the loop moves the pointer forward. A result
  // of zero or less counts as failure, so the loop cannot spin without progress.
  while (left > 0) {
    const qint64 n = fFile->write(p, left);
    if (n <= 0)
      throw EWriteError("Die Datei \"" + Text(fName) + "\" kann nicht geschrieben werden: " +
                        Text(fFile->errorString()));
    p += n;
    left -= n;
  }
}

void TReplacingFile::Commit() {
  if (!fFile->commit())
    throw EWriteError("Die Datei \"" + Text(fName) + "\" kann nicht geschrieben werden: " +
                      Text(fFile->errorString()));
}

// If Write throws, the destructor cancels the write and the old target stays as it was.
void WriteFileReplacing(const QString& fileName, std::string_view bytes) {
  TReplacingFile f(fileName);
  f.Write(bytes);
  f.Commit();
}

QString MakeTemporaryNextTo(const QString& fileName) {
  const QFileInfo fi(fileName);
  // For target /x/out.pdf this gives /x/.out.pdf.XXXXXX, with the X's replaced by random
  // characters. Keeping the file in the same directory keeps the later rename on one filesystem.
  QTemporaryFile t(fi.absoluteDir().filePath(QStringLiteral(".") + fi.fileName() + QStringLiteral(".XXXXXX")));
  // Without this the file would be deleted when t goes out of scope. The file stays on disk and
  // only its name is returned.
  t.setAutoRemove(false);
  if (!t.open())
    throw EFOpenError("Die Datei \"" + Text(fileName) + "\" kann nicht angelegt werden: " + Text(t.errorString()));
  return t.fileName();
}

void CommitTemporary(const QString& temporary, const QString& fileName) {
  const QByteArray tmp = QFile::encodeName(temporary);
  // The writer has already closed the file, so a new descriptor is opened just for fsync. If open,
  // fsync or rename fails, the temporary file is removed and the target is left as it was.
  const int fd = ::open(tmp.constData(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced || std::rename(tmp.constData(), QFile::encodeName(fileName).constData()) != 0) {
    DiscardTemporary(temporary);
    throw EWriteError("Die Datei \"" + Text(fileName) + "\" kann nicht geschrieben werden.");
  }
}

void DiscardTemporary(const QString& temporary) { QFile::remove(temporary); }

}  // namespace kesp
