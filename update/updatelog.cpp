/*
 * Appends one line per call to the file named by LogFile, opening it again each time; a blank or
 * unset name, or a file that cannot be opened, drops the line silently.
 */
#include "update/updatelog.h"

#include <QDateTime>
#include <QFile>

namespace kesp {

namespace {

void Append(const QString& file, const QByteArray& line) {
  if (file.trimmed().isEmpty()) return;
  QFile f(file.trimmed());
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  f.write(line);
}

}  // namespace

void TUpdateLog::WriteLog(const QString& category, int level, const QString& text) const {
  if (LogFile.trimmed().isEmpty()) return;
  const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss,zzz"));
  // The current time appears twice, once as the prefix and again as the first tab-separated field.
  const QString line = now + QLatin1Char(' ') +
                       QStringLiteral("%1 \t%2 \t%3 \t%4 ").arg(now, category).arg(level).arg(text) +
                       QLatin1Char('\n');
  Append(LogFile, line.toUtf8());
}

// Needs no LogFile check of its own, because Append already skips a blank name.
void TUpdateLog::WriteEmpty() const { Append(LogFile, "\n"); }

}  // namespace kesp
