/*
 * Creates uniquely named empty files in the temporary folder and keeps a mutex-guarded set of
 * their paths, so RemoveRegisteredTempFiles can unlink whatever was not released when the process
 * ends. MakeTempFile registers each file it creates; ReleaseTempFile only drops a path from the
 * set and deletes nothing.
 */
#include "common/tempfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <vector>

#include "common/errors.h"

namespace kesp {

namespace {

std::mutex& RegistryLock() {
  static std::mutex m;
  return m;
}

// Never destroyed: RemoveRegisteredTempFiles may run from an exit handler.
std::set<std::string>& Registry() {
  static auto* files = new std::set<std::string>;
  return *files;
}

}  // namespace

void RegisterTempFile(const std::string& fileName) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  Registry().insert(fileName);
}

void ReleaseTempFile(const std::string& fileName) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  Registry().erase(fileName);
}

void RemoveRegisteredTempFiles() {
  // A thread frozen while holding the lock must not hang the end of the
  // process: wait a moment, then give up.
  std::unique_lock<std::mutex> lock(RegistryLock(), std::defer_lock);
  // At most 100 tries one millisecond apart, so the wait is bounded at roughly a tenth of a
  // second.
  for (int i = 0; i < 100 && !lock.try_lock(); ++i) ::usleep(1000);
  if (!lock.owns_lock()) return;
  // The unlink result is ignored, so a file its owner already deleted without releasing it does no
  // harm.
  for (const std::string& name : Registry()) ::unlink(name.c_str());
  Registry().clear();
}

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = (t && *t) ? t : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string MakeTempFile(const std::string& extension) {
  std::string ext = extension;
  // An extension without a dot gets one: "bwa" becomes ".bwa"; an empty extension stays empty and
  // the name ends in the six random characters.
  if (!ext.empty() && ext[0] != '.') ext = "." + ext;
  std::string pattern = TempFolder() + "/kesp_XXXXXX" + ext;
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkstemps replaces the six X in the writable buffer and keeps the last ext.size() characters as
  // the suffix, which is why the dot is counted in that length.
  int fd = mkstemps(buf.data(), static_cast<int>(ext.size()));
  if (fd < 0)
    throw EFOpenError("Temporäre Datei kann nicht angelegt werden: " +
                      std::string(std::strerror(errno)));
  ::close(fd);
  std::string name(buf.data());
  RegisterTempFile(name);
  return name;
}

}  // namespace kesp
