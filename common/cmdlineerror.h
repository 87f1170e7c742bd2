#pragma once
// QCommandLineParser's error (English, Qt ships no German one for it) as a
// German text: unknown options, a missing value, a value for a switch; and
// a German usage for programs whose options are all named options.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QCommandLineOption;
class QCommandLineParser;

namespace kesp {

QString GermanCommandLineError(const QCommandLineParser& parser);

// "Aufruf: PROGRAMM [Optionen]", the description and one line per option
// (its value name and default included), -h/--help first.
QString GermanUsage(const QString& program, const QString& description, const QList<QCommandLineOption>& options);

// Adds the options and -h/--help to the parser and parses args (the
// program's own name first). --help prints the usage to standard output
// and gives 0; an error prints "PROGRAMM: error" and a hint to standard
// error and gives 2; nothing when the program goes on.
std::optional<int> ParseOrExitCode(QCommandLineParser& parser, const QStringList& args, const QString& program,
                                   const QString& description, const QList<QCommandLineOption>& options);

}  // namespace kesp
