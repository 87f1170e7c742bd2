/*
 * Builds each downloaded file in a temporary file beside its destination and only then puts it in
 * place. The constructor opens either a nameless O_TMPFILE descriptor or a hidden file with a
 * random name; Write appends to it, and Finish sets the mode and times and flushes to disk. Commit
 * then renames the content over the destination, or Park keeps it under a lasting hidden name.
 * LinkUnique gives a nameless descriptor a name through /proc/self/fd. Discard closes the
 * descriptor and removes a named temporary that was not committed. IsFileBusy tells whether a
 * destination is in use.
 */
#include "update/installtarget.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include "common/errors.h"

namespace kesp {

namespace {

QString RandomSuffix() {
  // Eight picks from 36 characters give suffixes such as "k3x9ab0q".
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  QString s;
  for (int i = 0; i < 8; ++i) s += QLatin1Char(kChars[QRandomGenerator::global()->bounded(36)]);
  return s;
}

std::string Err() { return std::strerror(errno); }

}  // namespace

TInstallTarget::TInstallTarget(const QString& dest) : fDest(dest) {
  // The temporary is created in the destination's own folder because rename works only within one
  // file system.
  const QByteArray dir = QFile::encodeName(QFileInfo(dest).path());
#ifdef O_TMPFILE
  // Where the kernel or file system rejects O_TMPFILE, fFd stays -1 and the named fallback below
  // is used.
  fFd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  if (fFd < 0) {
    // Tries up to 20 random names; only EEXIST leads to another try, and any other error stops at
    // once.
    for (int i = 0; i < 20 && fFd < 0; ++i) {
      fNamedTemp = QFileInfo(dest).path() + QStringLiteral("/.") + QFileInfo(dest).fileName() +
                   QStringLiteral(".download-") + RandomSuffix();
      fFd = ::open(QFile::encodeName(fNamedTemp).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
      if (fFd < 0 && errno != EEXIST) break;
    }
    if (fFd < 0) {
      fNamedTemp.clear();
      throw EFOpenError("Temporäre Datei in " + QFileInfo(dest).path().toStdString() +
                        " kann nicht angelegt werden: " + Err());
    }
  }
}

TInstallTarget::~TInstallTarget() { Discard(); }

void TInstallTarget::Discard() {
  if (fFd >= 0) ::close(fFd);
  fFd = -1;
  // Only a named temporary that was never committed is unlinked. fDone makes later calls, such as
  // the one from the destructor after Commit, do nothing more.
  if (!fDone && !fNamedTemp.isEmpty()) ::unlink(QFile::encodeName(fNamedTemp).constData());
  fNamedTemp.clear();
  fDone = true;
}

void TInstallTarget::Write(const char* data, qint64 size) {
  while (size > 0) {
    // Writes at most 1 MiB per call, carries on after short writes and retries on EINTR.
    const ssize_t n = ::write(fFd, data, static_cast<size_t>(std::min<qint64>(size, 1 << 20)));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EWriteError("Schreiben nach " + fDest.toStdString() + " fehlgeschlagen: " + Err());
    }
    data += n;
    size -= n;
    fWritten += n;
  }
}

void TInstallTarget::Finish(qint64 mtimeMs) {
  struct stat st;
  mode_t mode = 0644;
  if (::stat(QFile::encodeName(fDest).constData(), &st) == 0) {
    // An existing destination keeps its permission bits, including setuid, setgid and sticky.
    mode = st.st_mode & 07777;
  } else {
    char head[4] = {};
    // A new file is made executable (0755) only if it starts with the ELF magic or "#!"; otherwise
    // it gets 0644.
    if (::pread(fFd, head, 4, 0) == 4 && (std::memcmp(head, "\177ELF", 4) == 0 || std::memcmp(head, "#!", 2) == 0))
      mode = 0755;
  }
  ::fchmod(fFd, mode);
  // The content is forced to disk before any rename, so the new name cannot appear with data that
  // was never written.
  if (::fsync(fFd) != 0) throw EWriteError("Schreiben nach " + fDest.toStdString() + " fehlgeschlagen: " + Err());
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = mtimeMs / 1000;
  times[0].tv_nsec = times[1].tv_nsec = (mtimeMs % 1000) * 1000000;
  // C++ division truncates toward zero: -1500 ms gives -1 s and -500000000 ns. This branch turns
  // that into -2 s and 500000000 ns, keeping tv_nsec within 0..999999999.
  if (mtimeMs % 1000 < 0) {
    times[0].tv_sec = times[1].tv_sec = mtimeMs / 1000 - 1;
    times[0].tv_nsec = times[1].tv_nsec = (mtimeMs % 1000 + 1000) * 1000000;
  }
  ::futimens(fFd, times);
}

QString TInstallTarget::LinkUnique(const QString& pattern) {
  // A named temporary with an empty pattern needs no extra link; its own name is returned.
  if (!fNamedTemp.isEmpty() && pattern.isEmpty()) return fNamedTemp;
  for (int i = 0; i < 20; ++i) {
    const QString name = pattern + RandomSuffix();
    int rc;
    if (!fNamedTemp.isEmpty()) {
      rc = ::link(QFile::encodeName(fNamedTemp).constData(), QFile::encodeName(name).constData());
    } else {
      const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fFd);
      // Linking the /proc/self/fd entry with AT_SYMLINK_FOLLOW gives an O_TMPFILE file its first
      // name.
      rc = ::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, QFile::encodeName(name).constData(), AT_SYMLINK_FOLLOW);
    }
    if (rc == 0) return name;
    // Only a name clash leads to another try; other errors return an empty string with errno set.
    if (errno != EEXIST) break;
  }
  return {};
}

bool TInstallTarget::Commit() {
  const QString pattern = QFileInfo(fDest).path() + QStringLiteral("/.") + QFileInfo(fDest).fileName() +
                          QStringLiteral(".install-");
  // A named temporary can be renamed directly; a nameless one first needs a link.
  const QString named = fNamedTemp.isEmpty() ? LinkUnique(pattern) : fNamedTemp;
  if (named.isEmpty()) return false;
  if (::rename(QFile::encodeName(named).constData(), QFile::encodeName(fDest).constData()) != 0) {
    const int e = errno;
    // Removes the extra link made only for this rename, then restores errno so the caller sees the
    // rename's error.
    if (named != fNamedTemp) ::unlink(QFile::encodeName(named).constData());
    errno = e;
    return false;
  }
  fDone = true;
  if (named == fNamedTemp) fNamedTemp.clear();
  Discard();
  return true;
}

QString TInstallTarget::Park() {
  const QString pattern = QFileInfo(fDest).path() + QStringLiteral("/.") + QFileInfo(fDest).fileName() +
                          QStringLiteral(".nachlader-");
  // Always makes a new ".nachlader-" link. For a named temporary, Discard then removes the
  // ".download-" name, so only the parked name is left.
  const QString named = LinkUnique(pattern);
  if (named.isEmpty())
    throw EWriteError("Datei für " + fDest.toStdString() + " kann nicht abgelegt werden: " + Err());
  Discard();
  return named;
}

bool IsFileBusy(const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  struct stat st;
  // A path that cannot be stat'ed counts as not busy.
  if (::stat(p.constData(), &st) != 0) return false;
  // Mapped by this process?
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (maps.open(QIODevice::ReadOnly)) {
    const QByteArray all = maps.readAll();
    char dev[32];
    for (const QByteArray& line : all.split('\n')) {
      unsigned long long inode = 0;
      // Each maps line holds address, permissions, offset, device and inode. A match needs the
      // same inode and the same hex major:minor device; inode 0 marks mappings that have no file.
      if (std::sscanf(line.constData(), "%*s %*s %*s %31s %llu", dev, &inode) == 2 && inode == st.st_ino &&
          inode != 0) {
        unsigned maj = 0, min = 0;
        if (std::sscanf(dev, "%x:%x", &maj, &min) == 2 && makedev(maj, min) == st.st_dev) return true;
      }
    }
  }
  // Locked by another process?
  const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool busy = false;
  // A non-blocking exclusive flock fails with EWOULDBLOCK when another descriptor holds a flock
  // lock. If it succeeds, the lock is released at once.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) busy = true;
  else ::flock(fd, LOCK_UN);
  ::close(fd);
  return busy;
}

}  // namespace kesp
