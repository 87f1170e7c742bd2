#pragma once
// Memory of the own process, for the header display and the parking rule of
// the document loading.
#include <QLocale>
#include <QString>

namespace kesp {

// Resident set size of the process in bytes (/proc/self/statm); 0 when unknown.
qint64 MemoryUsed();
// MemoryUsed() / 1048576.
double MemoryUsedMB();

// Text of the header's memory display: "%.1n MB RAM belegt \r%s \r%s " with
// the megabytes and the two database names (at most 200 characters each;
// an empty name, i.e. not connected, shows "-").
QString MemoryDisplayText(double usedMB, const QString& masterDatabase, const QString& clientDatabase,
                          const QLocale& locale = QLocale());

}  // namespace kesp
