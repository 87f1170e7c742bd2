#pragma once
// Shared pieces of the bwatool commands: loading print files, writing
// files, exit codes, ordered JSON output.
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "apps/bwatool/options.h"
#include "printjob/druckjob.h"

namespace kesp::bwatool {

enum ExitCode { kExitOk = 0, kExitUsage = 1, kExitDamaged = 2, kExitPrintFailed = 3 };

// A failure that ends the command with an exit code and a message on stderr.
struct ToolError {
  int code;
  std::string message;
};

// One subcommand: its name, argument synopsis, one-line description and entry point.
struct TCommand {
  const char* name;
  const char* synopsis;
  const char* description;
  int (*run)(const TToolOptions& options);
};

// The whole file's bytes (ToolError kExitUsage when it cannot be read).
std::string ReadWholeFile(const std::string& fileName);
// Writes a file completely or not at all (through a temporary file beside it).
void WriteWholeFile(const std::string& fileName, std::string_view bytes);
// Loads a print file into the job; a damaged file gives ToolError kExitDamaged.
void LoadPrintFile(const std::string& fileName, TDruckJob& job);
std::string Arg(const QStringList& args, int i);
// An option's number checked against a range known only now (pages of the
// loaded job); def when the option is not set.
int IntOption(const TToolOptions& o, const QString& name, int def, int min, int max);

// JSON text with the keys in the order they are written.
class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(const char* name);
  void Value(long long v);
  void Value(int v) { Value(static_cast<long long>(v)); }
  void Value(bool v);
  void Value(double v);
  // UTF-8 text.
  void Value(std::string_view utf8);
  void Value(const char* utf8) { Value(std::string_view(utf8)); }
  void Null();
  // Code page 1252 text as a JSON string.
  void Ansi(std::string_view cp1252);
  const std::string& Text() const { return fOut; }

 private:
  void BeforeValue();
  void NewLine();
  std::string fOut;
  std::vector<bool> fFirst;  // per open container: no element yet
  bool fAfterKey = false;
};

}  // namespace kesp::bwatool
