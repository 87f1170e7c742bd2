#include "reprint/memoryusage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace kesp {

qint64 MemoryUsed() {
  // Asked after every document while loading: the file stays open and is read
  // again from its start (pread on /proc gives the current figures), which is
  // a small fraction of opening it each time.
  static const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[128];
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  buf[n] = '\0';
  // "size resident shared ...": the second field, in pages
  char* end = nullptr;
  std::strtoll(buf, &end, 10);
  if (end == buf) return 0;
  const char* field = end;
  const long long pages = std::strtoll(field, &end, 10);
  if (end == field) return 0;
  static const long pageSize = sysconf(_SC_PAGESIZE);
  return pageSize > 0 ? static_cast<qint64>(pages) * pageSize : 0;
}

double MemoryUsedMB() { return static_cast<double>(MemoryUsed()) / 1048576.0; }

QString MemoryDisplayText(double usedMB, const QString& masterDatabase, const QString& clientDatabase,
                          const QLocale& locale) {
  QLocale l = locale;
  l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
  auto name = [](const QString& n) { return n.isEmpty() ? QStringLiteral("-") : n.left(200); };
  return QStringLiteral("%1 MB RAM belegt \r%2 \r%3 ")
      .arg(l.toString(usedMB, 'f', 1), name(masterDatabase), name(clientDatabase));
}

}  // namespace kesp
