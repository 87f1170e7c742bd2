#pragma once
// A small file system of its own (tmpfs of a few hundred KB) for the tests of
// a full disk. Mounting needs root; without it the tests are skipped.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace kesp::test {

class SmallDisk {
 public:
  explicit SmallDisk(int kilobytes) {
    if (!fDir.isValid()) return;
    const std::string opts = "size=" + std::to_string(kilobytes) + "k,mode=0755";
    if (::mount("tmpfs", Path().c_str(), "tmpfs", 0, opts.c_str()) == 0)
      fMounted = true;
    else
      fError = std::strerror(errno);
  }
  ~SmallDisk() {
    if (fMounted) ::umount2(Path().c_str(), MNT_DETACH);
  }
  bool Mounted() const { return fMounted; }
  const std::string& Error() const { return fError; }
  std::string Path() const { return fDir.path().toStdString(); }

 private:
  QTemporaryDir fDir;
  bool fMounted = false;
  std::string fError;
};

// Whole files as bytes.
inline std::string ReadAll(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void WriteAll(const std::string& name, const std::string& bytes) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f << bytes;
}

}  // namespace kesp::test

// Skips the test when the small file system cannot be mounted.
#define KESP_NEED_SMALL_DISK(disk)                                                               \
  if (!(disk).Mounted())                                                                         \
  GTEST_SKIP() << "Kein tmpfs einhängbar (" << (disk).Error()                                    \
               << "): der Test eines vollen Datenträgers braucht root und mount"
