#pragma once
// QCommandLineParser's error (English, Qt ships no German one for it) as a
// German text: unknown options, a missing value, a value for a switch.
#include <QString>

class QCommandLineParser;

namespace kesp {

QString GermanCommandLineError(const QCommandLineParser& parser);

}  // namespace kesp
