/*
 * Turns QCommandLineParser failures into German messages and builds a German help text.
 * ParseOrExitCode adds -h/--help, parses, and either prints help (exit 0), prints an error with a
 * hint to standard error (exit 2), or tells the caller to go on. GermanCommandLineError reports
 * unknown options before anything else, then rewrites two known English error patterns. Any other
 * text is passed through unchanged.
 */
#include "common/cmdlineerror.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

namespace kesp {

QString GermanCommandLineError(const QCommandLineParser& p) {
  const QStringList unknown = p.unknownOptionNames();
  if (!unknown.isEmpty()) {
    QStringList shown;
    // One-letter names get a single dash and longer ones two, so "v" shows as "-v" and "port" as
    // "--port".
    for (const QString& n : unknown) shown << (n.size() == 1 ? "-" + n : "--" + n);
    return (unknown.size() == 1 ? QStringLiteral("unbekannte Option ") : QStringLiteral("unbekannte Optionen ")) +
           shown.join(QStringLiteral(", "));
  }
  const QString e = p.errorText();
  static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
  static const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '(.*)'\\.$"));
  // The patterns must match Qt's English errorText exactly. For example, "Missing value after
  // '--port'." becomes "Wert fehlt nach --port".
  if (const auto m = missing.match(e); m.hasMatch()) return "Wert fehlt nach " + m.captured(1);
  if (const auto m = unexpected.match(e); m.hasMatch()) return m.captured(1) + " erwartet keinen Wert";
  return e.isEmpty() ? QStringLiteral("ungültiger Aufruf") : e;
}

}  // namespace kesp

namespace kesp {

QString GermanUsage(const QString& program, const QString& description, const QList<QCommandLineOption>& options) {
  // Help is listed first by hand, because the options passed in do not contain it.
  QStringList names{QStringLiteral("-h, --help")}, texts{QStringLiteral("zeigt diese Hilfe")};
  for (const QCommandLineOption& o : options) {
    QStringList shown;
    for (const QString& n : o.names()) shown << (n.size() == 1 ? "-" + n : "--" + n);
    QString name = shown.join(QStringLiteral(", "));
    if (!o.valueName().isEmpty()) name += " <" + o.valueName() + ">";
    QString text = o.description();
    if (!o.defaultValues().isEmpty()) text += " (Standard: " + o.defaultValues().join(QStringLiteral(", ")) + ")";
    names << name;
    texts << text;
  }
  qsizetype width = 0;
  for (const QString& n : names) width = std::max(width, n.size());
  QString out = "Aufruf: " + program + " [Optionen]\n";
  if (!description.isEmpty()) out += description + "\n";
  out += QStringLiteral("\nOptionen:\n");
  // Names are padded to the longest name plus 2. For example, with the longest name "-h, --help"
  // (10 characters), every text starts in column 15 after the two leading blanks.
  for (qsizetype i = 0; i < names.size(); ++i) out += "  " + names[i].leftJustified(width + 2) + texts[i] + "\n";
  return out;
}

std::optional<int> ParseOrExitCode(QCommandLineParser& parser, const QStringList& args, const QString& program,
                                   const QString& description, const QList<QCommandLineOption>& options) {
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("zeigt diese Hilfe"));
  // Added before parsing so that isSet(help) below can see it.
  parser.addOption(help);
  parser.addOptions(options);
  if (!parser.parse(args)) {
    std::fprintf(stderr, "%s: %s\n%s --help zeigt die Optionen.\n", qPrintable(program),
                 qPrintable(GermanCommandLineError(parser)), qPrintable(program));
    return 2;
  }
  if (parser.isSet(help)) {
    std::fputs(qPrintable(GermanUsage(program, description, options)), stdout);
    return 0;
  }
  return std::nullopt;
}

}  // namespace kesp
