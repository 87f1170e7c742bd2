#include "common/cmdlineerror.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace kesp {

QString GermanCommandLineError(const QCommandLineParser& p) {
  const QStringList unknown = p.unknownOptionNames();
  if (!unknown.isEmpty()) {
    QStringList shown;
    for (const QString& n : unknown) shown << (n.size() == 1 ? "-" + n : "--" + n);
    return (unknown.size() == 1 ? QStringLiteral("unbekannte Option ") : QStringLiteral("unbekannte Optionen ")) +
           shown.join(QStringLiteral(", "));
  }
  const QString e = p.errorText();
  static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
  static const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '(.*)'\\.$"));
  if (const auto m = missing.match(e); m.hasMatch()) return "Wert fehlt nach " + m.captured(1);
  if (const auto m = unexpected.match(e); m.hasMatch()) return m.captured(1) + " erwartet keinen Wert";
  return e.isEmpty() ? QStringLiteral("ungültiger Aufruf") : e;
}

}  // namespace kesp
