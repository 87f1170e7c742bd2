#include "reprint/memoryusage.h"

#include <unistd.h>

#include <QFile>

namespace kesp {

qint64 MemoryUsed() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = f.readAll().split(' ');
  if (fields.size() < 2) return 0;
  bool ok = false;
  const qint64 pages = fields[1].trimmed().toLongLong(&ok);
  const long pageSize = sysconf(_SC_PAGESIZE);
  return ok && pageSize > 0 ? pages * pageSize : 0;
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
