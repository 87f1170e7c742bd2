#pragma once
// Small helpers shared by the print dialog's source files.
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <string>

#include "common/userio.h"

namespace kesp::printdialog {

inline QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
// Message texts use "\r" as the line break.
inline QString Lines(const std::string& utf8) {
  return Q(utf8).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

template <typename W>
W* Named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

inline constexpr int kColDocument = 0, kColPages = 1, kColCopies = 2;
inline constexpr int kRowPage = Qt::UserRole;  // the row's first page

}  // namespace kesp::printdialog
