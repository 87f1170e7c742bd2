/*
 * Writes a target file by way of an exclusively created temporary file in the same folder, whose
 * name carries the writer's process number, start time, a random part and the target's base name.
 * Bytes reach it through TryWrite, either from Write or from the QIODevice that Device returns,
 * and the first failure's errno is kept in fError. Commit reports that error, or else forces the
 * data to disk, renames the file over the target and forces the folder entry. Discard and the
 * destructor remove a temporary file that was not committed. Creating a file also starts, at most
 * once a minute per folder, a sweep that removes temporaries left by writers that no longer run.
 */
#include "common/safefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <signal.h>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

#include <QIODevice>

#include "common/errors.h"

namespace kesp {

// Write-only, unbuffered device that passes every write to TryWrite; a failure returns -1 and
// leaves its errno in the file's fError, for Commit to report.
class TSafeFileDevice : public QIODevice {
 public:
  explicit TSafeFileDevice(TSafeFile& file) : fFile(file) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 len) override {
    if (len <= 0) return 0;
    return fFile.TryWrite(data, static_cast<size_t>(len)) ? len : -1;
  }

 private:
  TSafeFile& fFile;
};

namespace {

// "job.bwa" gives ".", "/job" gives "/", "/data/job.bwa" gives "/data".
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Twelve characters, each drawn from the 62 letters and digits by random_device.
std::string RandomSuffix() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device rd;
  std::string s;
  for (int i = 0; i < 12; ++i) s += kChars[rd() % (sizeof kChars - 1)];
  return s;
}

// The start time of process pid in clock ticks after boot (field 22 of
// /proc/PID/stat); 0 when the process does not exist or cannot be read.
unsigned long long ProcessStartTime(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  const auto close = line.rfind(')');  // the command name may hold blanks and brackets
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // The text after ')' starts with field 3, so after 20 reads the variable field holds field 22.
  for (int i = 3; i <= 22; ++i)
    if (!(fields >> field)) return 0;
  try {
    // A field that is not a number makes stoull throw, which gives 0.
    return std::stoull(field);
  } catch (...) {
    return 0;
  }
}

// "PID-START-" of this process, the start of its temporary files' names
// (asked each time: a forked child is a process of its own).
std::string OwnTag() {
  const long pid = ::getpid();
  return std::to_string(pid) + "-" + std::to_string(ProcessStartTime(pid)) + "-";
}

constexpr char kTempPrefix[] = ".~kesp-";

// Reads "PID-START-" after the prefix; false for names of another form.
bool ParseTempName(const char* name, long& pid, unsigned long long& start) {
  // Length of ".~kesp-" without its terminating NUL, that is 7; the names look like
  // ".~kesp-PID-START-RANDOM~BASE".
  const size_t n = sizeof kTempPrefix - 1;
  if (std::strncmp(name, kTempPrefix, n) != 0) return false;
  const char* p = name + n;
  char* end = nullptr;
  errno = 0;
  pid = std::strtol(p, &end, 10);
  // A pid of 0 or less is rejected, because kill with such a value would probe a process group
  // instead of one process; errno catches overflow.
  if (end == p || *end != '-' || errno || pid <= 0) return false;
  p = end + 1;
  start = std::strtoull(p, &end, 10);
  if (end == p || *end != '-' || errno) return false;
  // The constructor's names always hold a '~' after the start field.
  return std::strchr(end, '~') != nullptr;
}

// Whether the writer (pid, start) may still be running. When in doubt: yes.
bool WriterMayRun(long pid, unsigned long long start) {
  // Signal 0 only probes; ESRCH means the process is gone, while EPERM (another user's process)
  // falls through to the start-time check.
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  const unsigned long long now = ProcessStartTime(pid);
  // If /proc can be read, the process vanished between the two checks and counts as gone.
  if (now == 0) return ::access("/proc/self/stat", R_OK) != 0;  // no /proc: nothing can be told
  return now == start;  // otherwise the number belongs to a later process
}

// Whether this process last looked for stale temporary files in folder more
// than a minute ago (a program writing many files into one folder looks once).
bool StaleScanDue(const std::string& folder) {
  static std::mutex mutex;
  static std::unordered_map<std::string, time_t> lastScan;
  const time_t now = ::time(nullptr);
  std::lock_guard<std::mutex> lock(mutex);
  // Clearing only makes every folder due again; it keeps the map bounded.
  if (lastScan.size() > 1000) lastScan.clear();
  // A folder seen for the first time is inserted with now and is due at once.
  auto [it, fresh] = lastScan.try_emplace(folder, now);
  // With the last scan at 1000, a call at 1030 returns false and one at 1070 returns true; a clock
  // that went back (now below the stored time) also makes it due.
  if (!fresh && now - it->second < 60 && now >= it->second) return false;
  it->second = now;
  return true;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // some file systems refuse it for folders; the rename stands anyway
  ::close(fd);
}

}  // namespace

// Full disk or quota, a missing folder and missing rights get their own texts; other errors use
// strerror.
std::string WriteErrorText(const std::string& fileName, int err) {
  if (err == ENOSPC || err == EDQUOT)
    return "Die Datei \"" + fileName + "\" kann nicht geschrieben werden: Auf dem Datenträger ist nicht "
           "genug Speicherplatz frei. Die bisherige Datei bleibt unverändert.";
  if (err == ENOENT || err == ENOTDIR)
    return "Die Datei \"" + fileName + "\" kann nicht geschrieben werden: Der Ordner existiert nicht.";
  if (err == EACCES || err == EPERM || err == EROFS)
    return "Die Datei \"" + fileName + "\" kann nicht geschrieben werden: Keine Schreibberechtigung für den "
           "Ordner. Die bisherige Datei bleibt unverändert.";
  return "Die Datei \"" + fileName + "\" kann nicht geschrieben werden: " + std::strerror(err) +
         ". Die bisherige Datei bleibt unverändert.";
}

TSafeFile::TSafeFile(const std::string& target, TSafeFileMode mode) : fTarget(target) {
  if (target.empty() || target.back() == '/')
    throw EFOpenError("Kein gültiger Dateiname: \"" + target + "\"");
  struct stat st {};
  // Private always uses 0600, even over an existing file; Save takes the permission bits of an
  // existing target.
  mode_t perm = mode == TSafeFileMode::Private ? 0600 : 0644;
  bool keepMode = false;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      throw EFOpenError("Die Datei \"" + target + "\" kann nicht geschrieben werden: Ist ein Verzeichnis");
    if (mode == TSafeFileMode::Save) {
      perm = st.st_mode & 07777;
      keepMode = true;
    }
  }
  const std::string folder = FolderOf(target);
  const std::string base = target.substr(target.find_last_of('/') == std::string::npos
                                             ? 0
                                             : target.find_last_of('/') + 1);
  int lastErr = 0;
  // Only EEXIST, a name clash, is retried, at most 16 times; any other errno stops the loop and
  // its text becomes the EFOpenError.
  for (int attempt = 0; attempt < 16 && fHandle < 0; ++attempt) {
    // The base name is cut to 64 characters, e.g. "/data/.~kesp-4242-98765-aB3dE9fG1hJ2~job.bwa".
    std::string name = folder + "/" + kTempPrefix + OwnTag() + RandomSuffix() + "~" + base.substr(0, 64);
    // O_EXCL makes the file new, and O_NOFOLLOW refuses a symbolic link at that name.
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          mode == TSafeFileMode::Private ? 0600 : perm);
    if (fd >= 0) {
      fHandle = fd;
      fTemp = name;
    } else {
      lastErr = errno;
      if (lastErr != EEXIST) break;
    }
  }
  if (fHandle < 0) throw EFOpenError(WriteErrorText(target, lastErr));
  // The umask does not apply to the target's own mode.
  if (keepMode) ::fchmod(fHandle, perm);
  // The sweep runs after the temporary file exists; that file's writer is this process, so it is
  // kept.
  if (StaleScanDue(folder)) RemoveStaleTemporaries(folder);
}

// Works through one folder descriptor, so fstatat and unlinkat act on the folder that was opened;
// a folder that cannot be opened yields 0.
int RemoveStaleTemporaries(const std::string& folder) {
  int removed = 0;
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* d = ::fdopendir(dirFd);
  if (!d) {
    ::close(dirFd);
    return 0;
  }
  const time_t now = ::time(nullptr);
  while (const dirent* e = ::readdir(d)) {
    long pid = 0;
    unsigned long long start = 0;
    if (!ParseTempName(e->d_name, pid, start)) continue;
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW judges a link itself, so S_ISREG rejects it.
    if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // only plain files of this user, untouched for a while, whose writer is gone
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // With kStaleTemporarySeconds at 300, a file last changed 200 s ago stays.
    if (now - st.st_mtime < kStaleTemporarySeconds) continue;
    if (WriterMayRun(pid, start)) continue;
    if (::unlinkat(dirFd, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

// The device is closed before the file handle goes; after Commit, fDone keeps Discard from
// unlinking.
TSafeFile::~TSafeFile() {
  if (fDevice) fDevice->close();
  Discard();
}

QIODevice& TSafeFile::Device() {
  // Made on first use and owned by this object; it refers back to *this, so it must not outlive
  // it.
  if (!fDevice) fDevice = std::make_unique<TSafeFileDevice>(*this);
  return *fDevice;
}

// The error is sticky: once fError is set, every later write fails. Partial writes loop, EINTR is
// retried, and a write of 0 bytes counts as ENOSPC.
bool TSafeFile::TryWrite(const void* data, size_t size) {
  if (fError) return false;
  if (fHandle < 0) {
    fError = EBADF;
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fHandle, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fError = n < 0 ? errno : ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Sets fDone, so a later Write or Commit throws instead of using a removed file.
void TSafeFile::Discard() {
  if (fHandle >= 0) {
    ::close(fHandle);
    fHandle = -1;
  }
  if (!fDone && !fTemp.empty()) {
    ::unlink(fTemp.c_str());
    fDone = true;
  }
}

// The temporary file is removed before the throw, so a failed write leaves the old target and no
// leftover.
void TSafeFile::Fail(const std::string& /*what*/, int err) {
  Discard();
  throw EWriteError(WriteErrorText(fTarget, err));
}

void TSafeFile::Write(const void* data, size_t size) {
  if (fDone) throw EWriteError("Die Datei \"" + fTarget + "\" ist schon geschrieben oder verworfen");
  if (!TryWrite(data, size)) Fail("write", fError);
}

// Steps run in order: a kept write error first, then fsync, close, rename. fHandle is cleared
// before close so Discard never closes twice, and fDone is set only after the rename so a failed
// rename still removes the temporary file.
void TSafeFile::Commit() {
  if (fDone) throw EWriteError("Die Datei \"" + fTarget + "\" ist schon geschrieben oder verworfen");
  if (fDevice) fDevice->close();
  if (fError) Fail("write", fError);
  if (fHandle >= 0) {
    if (::fsync(fHandle) != 0) Fail("fsync", errno);
    const int fd = fHandle;
    fHandle = -1;
    if (::close(fd) != 0) Fail("close", errno);
  }
  if (std::rename(fTemp.c_str(), fTarget.c_str()) != 0) Fail("rename", errno);
  fDone = true;
  // Forces the new folder entry to disk; failures here are not reported.
  SyncFolder(FolderOf(fTarget));
}

// If Write throws, the destructor removes the temporary file and the target stays as it was.
void SafeWriteFile(const std::string& target, std::string_view bytes, TSafeFileMode mode) {
  TSafeFile f(target, mode);
  f.Write(bytes);
  f.Commit();
}

// The callback writes by name while this object still holds the temporary file open; an exception
// from it skips Commit, and the destructor discards the file.
void SafeWriteFileVia(const std::string& target, const std::function<void(const std::string& tempName)>& write,
                      TSafeFileMode mode) {
  TSafeFile f(target, mode);
  write(f.TempName());
  f.Commit();
}

}  // namespace kesp
