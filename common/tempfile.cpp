#include "common/tempfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "common/errors.h"

namespace kesp {

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = (t && *t) ? t : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string MakeTempFile(const std::string& extension) {
  std::string ext = extension;
  if (!ext.empty() && ext[0] != '.') ext = "." + ext;
  std::string pattern = TempFolder() + "/kesp_XXXXXX" + ext;
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = mkstemps(buf.data(), static_cast<int>(ext.size()));
  if (fd < 0)
    throw EFOpenError("Temporäre Datei kann nicht angelegt werden: " +
                      std::string(std::strerror(errno)));
  ::close(fd);
  return std::string(buf.data());
}

}  // namespace kesp
