#pragma once
// The update log: one line per call, appended to LogFile when it is set.
//   "yyyy-mm-dd hh:nn:ss,zzz " + "<time> \t<category> \t<level> \t<text> "
// Levels: 0 information, 1 error, -1 warning. Errors while logging are ignored.
#include <QString>

namespace kesp {

class TUpdateLog {
 public:
  QString LogFile;
  void WriteLog(const QString& category, int level, const QString& text) const;
  void WriteEmpty() const;
};

}  // namespace kesp
