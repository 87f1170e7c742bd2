#pragma once
// The start parameters of the process: every command-line argument (index 0
// is the program's own path), then every non-empty trimmed line of the
// [STARTPARAMS] section of the program's .INI file. A named parameter is one
// entry "/NAME:value"; names are matched without regard to case, values keep
// theirs.
#include <QMutex>
#include <QString>
#include <QStringList>

namespace kesp {

class TApplicationParamList {
 public:
  // Builds the list from arguments and the settings file iniPath (skipped
  // when empty or missing), then applies the TEMP parameter (see ApplyTemp).
  TApplicationParamList(const QStringList& arguments, const QString& iniPath);

  // The process-wide list, built on first use from the running application's
  // arguments (entry 0 = QCoreApplication::applicationFilePath()) and
  // IniPathFor(that path).
  static TApplicationParamList& Instance();
  // Replaces the process-wide list (start-up code with its own argument
  // list, tests). Returns the new instance.
  static TApplicationParamList& Init(const QStringList& arguments, const QString& iniPath);

  // The program path with its extension changed to ".INI"; when that file
  // does not exist but the same name with ".ini" does, that one.
  static QString IniPathFor(const QString& programPath);

  // All entries in order.
  QStringList Entries() const;
  // Command-line argument i (0 = program path); empty when there is none.
  QString Argument(int i) const;
  int ArgumentCount() const { return fArgumentCount; }

  // Value of the named parameter (at most 255 characters), empty when missing.
  QString NamedParam(const QString& name);
  // The trimmed value as an integer; -1 when empty or not an integer.
  int NamedParamInt(const QString& name);
  // Every name asked for, normalised, without duplicates, sorted.
  QStringList RequestedParams() const;

  // Normalised form of a parameter name: upper case, trimmed, leading
  // blanks, "-", "/" and "\" removed, every ":" and "=" removed.
  static QString NormaliseName(const QString& name);
  // Expands %NAME% references to environment variables; unknown names stay.
  static QString ExpandEnvironment(const QString& text);

 private:
  void ReadIniSection(const QString& iniPath);
  // TEMP: quotes dropped, %VAR% expanded, folder created, then TEMP, TMP and
  // TMPDIR point to it. Errors are ignored.
  void ApplyTemp();

  QStringList fEntries;
  int fArgumentCount = 0;
  QStringList fRequested;
  mutable QMutex fMutex;
};

// Shorthands on the process-wide list.
QString NamedParam(const QString& name);
int NamedParamInt(const QString& name);

}  // namespace kesp
