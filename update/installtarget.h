#pragma once
// Writing a downloaded file into the program folder without ever leaving a
// half-written file: the content goes to an unnamed temporary file in the
// target folder (O_TMPFILE; where the file system lacks it, a new file made
// with O_EXCL) and is put in place by rename only after the size check.
#include <QString>
#include <cstdint>

namespace kesp {

class TInstallTarget {
 public:
  // Opens the temporary file in the folder of dest. Throws EFOpenError.
  explicit TInstallTarget(const QString& dest);
  ~TInstallTarget();  // discards the content unless committed
  TInstallTarget(const TInstallTarget&) = delete;
  TInstallTarget& operator=(const TInstallTarget&) = delete;

  void Write(const char* data, qint64 size);  // throws EWriteError
  qint64 Written() const { return fWritten; }

  // Sets the modification time (ms since the epoch) and the file mode (kept
  // from an existing destination; new programs and scripts executable).
  void Finish(qint64 mtimeMs);
  // Renames the content over dest. Returns false (errno kept) when that fails.
  bool Commit();
  // Gives the content a lasting unique name next to dest ("."+name+".nachlader-XXXXXX")
  // and returns it; used to park a file that is in use. Throws EWriteError.
  QString Park();
  // Discards the content now.
  void Discard();

  const QString& Dest() const { return fDest; }

 private:
  QString LinkUnique(const QString& pattern);

  QString fDest;
  QString fNamedTemp;  // set when O_TMPFILE was not available
  int fFd = -1;
  qint64 fWritten = 0;
  bool fDone = false;
};

// A file counts as in use when this process has it mapped (its own program or
// a loaded library) or another process holds a lock on it.
bool IsFileBusy(const QString& path);

}  // namespace kesp
