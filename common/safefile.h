#pragma once
// Writing a file completely or not at all.
//
// The new content goes to a temporary file created exclusively (O_EXCL,
// unpredictable name, never through a symbolic link) in the target's folder.
// Commit() forces it to the disk, renames it over the target and forces the
// folder entry; until then the old file is untouched, and a temporary file
// that is not committed is removed. A program killed in the middle leaves
// the old file as it was (and at most a hidden ".~kesp*" file beside it,
// removed by a later write into that folder, see RemoveStaleTemporaries).
//
//   TSafeFile f("/data/job.bwa");          // the target's mode for saves
//   f.Write(bytes.data(), bytes.size());
//   f.Commit();
//
// TSafeFileMode::Private creates the file with mode 0600 (parked customer
// documents, hand-over files); Save keeps the mode of an existing target
// (0644 less the umask for a new one).
#include <cstddef>
#include <functional>
#include <string>
#include <memory>
#include <string_view>

class QIODevice;

namespace kesp {

enum class TSafeFileMode { Save, Private };

class TSafeFile {
 public:
  // Throws EFOpenError (German text) when no temporary file can be created.
  explicit TSafeFile(const std::string& target, TSafeFileMode mode = TSafeFileMode::Save);
  ~TSafeFile();
  TSafeFile(const TSafeFile&) = delete;
  TSafeFile& operator=(const TSafeFile&) = delete;

  // The open temporary file (for writers that take a descriptor); -1 after Commit.
  int Handle() const { return fHandle; }
  // The temporary file's path (for writers that take a file name).
  const std::string& TempName() const { return fTemp; }
  const std::string& Target() const { return fTarget; }

  // Appends all bytes; EWriteError with a German text (a full disk is named).
  void Write(const void* data, size_t size);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  // A device that writes into the temporary file (QPdfWriter, QImageWriter).
  // Its write errors are kept and reported by Commit().
  QIODevice& Device();
  // fsync, rename over the target, fsync of the folder. Throws EWriteError
  // (also for an earlier write error of Device()); the old file then stays
  // and the temporary one is removed.
  void Commit();
  // Removes the temporary file (also done by the destructor).
  void Discard();

 private:
  [[noreturn]] void Fail(const std::string& what, int err);
  bool TryWrite(const void* data, size_t size);
  friend class TSafeFileDevice;
  std::string fTarget;
  std::string fTemp;
  int fHandle = -1;
  int fError = 0;  // the first failed write's errno
  bool fDone = false;
  std::unique_ptr<QIODevice> fDevice;
};

// The whole content in one call.
void SafeWriteFile(const std::string& target, std::string_view bytes,
                   TSafeFileMode mode = TSafeFileMode::Save);
// For writers that open a file by name themselves (PDF, image writers):
// write(tempName) fills the temporary file, then it is committed. An
// exception from write leaves the target as it was.
void SafeWriteFileVia(const std::string& target, const std::function<void(const std::string& tempName)>& write,
                      TSafeFileMode mode = TSafeFileMode::Save);

// Temporary files of writers that were killed (they never clean up) are
// removed by a later write into the same folder (looked for at most once a
// minute per folder and process). The name carries the writer's process
// number and start time; a temporary file is removed only when it is a
// plain file (never a link) of this user, unchanged for
// kStaleTemporarySeconds, and its writer no longer runs. Returns how many
// went; errors are ignored (the write goes on).
inline constexpr int kStaleTemporarySeconds = 300;
int RemoveStaleTemporaries(const std::string& folder);

// The German text for a failed write of fileName with errno err.
std::string WriteErrorText(const std::string& fileName, int err);

}  // namespace kesp
