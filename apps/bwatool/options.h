#pragma once
// The command line of bwatool, read without side effects: the command, its
// file arguments and its options, checked against the command's table
// (known options, values present, numbers in their ranges, options that
// exclude or need each other). What depends on the print file (page and
// document numbers, inserter modes) is checked by the command after loading.
#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <variant>

namespace kesp::bwatool {

struct TToolOptions {
  // The command ("info", "render", ...); "help" for -h, --help and help.
  std::string command;
  // The arguments that are no options (files, numbers).
  QStringList files;
  // Each option given, with its values in order (a switch: one empty value per use).
  std::map<QString, QStringList> values;

  bool Has(const QString& name) const { return values.count(name) != 0; }
  // The last value given, empty when the option is not set.
  QString Value(const QString& name) const;
  QStringList Values(const QString& name) const;
  // A number the parser has checked (def when the option is not set).
  long long Number(const QString& name, long long def) const;
};

struct TToolOptionError {
  // The command the error belongs to (empty when there is none).
  std::string command;
  // German text; empty when only the usage is to be shown (no arguments).
  std::string text;
  // Whether the list of commands follows the text.
  bool showCommands = false;
};

using TToolParse = std::variant<TToolOptions, TToolOptionError>;

// args: the arguments after the program name.
TToolParse ParseToolOptions(const QStringList& args);

// The usage line of a command ("render DATEI [--page N | --all] ..."); empty for an unknown one.
std::string CommandUsage(const std::string& command);

}  // namespace kesp::bwatool
