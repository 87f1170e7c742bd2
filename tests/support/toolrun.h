#pragma once
// Runs a command-line program of ours to its end and keeps what it said.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

namespace kesp::test {

struct ToolRun {
  int code;  // -1 when the program crashed or did not finish
  std::string out, err;
};

inline ToolRun RunTool(const QString& program, const QStringList& args, int timeoutMs) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(timeoutMs);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
          p.readAllStandardError().toStdString()};
}

}  // namespace kesp::test
