/*
 * Shared helpers for the bwatool commands. The file and print-file loaders turn library exceptions
 * into ToolError with an exit code, and IntOption range-checks numbers whose limits are known only
 * after loading. JsonWriter builds indented JSON text incrementally, keeping one flag per open
 * object or array that says whether it has had an element yet. Each key, value or container
 * opening passes through BeforeValue, which writes the separating comma and newline except
 * directly after a Key. Callers must balance every Begin with its End.
 */
#include "apps/bwatool/tool.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <cstring>

#include "common/cp1252.h"
#include "common/safefile.h"

namespace kesp::bwatool {

std::string ReadWholeFile(const std::string& fileName) {
  try {
    TMemoryStream ms;
    ms.LoadFromFile(fileName);
    return std::string(ms.View());
  } catch (const EKespError& e) {
    // An unreadable file counts as a usage error (exit 1), not as a damaged file.
    throw ToolError{kExitUsage, e.what()};
  }
}

void WriteWholeFile(const std::string& fileName, std::string_view bytes) {
  try {
    SafeWriteFile(fileName, bytes);
  } catch (const EKespError& e) {
    throw ToolError{kExitUsage, e.what()};
  }
}

void LoadPrintFile(const std::string& fileName, TDruckJob& job) {
  // Reading first and parsing the bytes separately lets read failures exit with 1 and parse
  // failures exit with 2.
  std::string bytes = ReadWholeFile(fileName);
  try {
    job.LoadFromStream(std::make_unique<TMemoryStream>(bytes), false);
    job.SetFilename(fileName);
  } catch (const std::bad_alloc&) {
    throw ToolError{kExitDamaged, "Die Datei " + fileName +
                                      " ist beschädigt oder keine Druckdatei: zu wenig Arbeitsspeicher"};
  } catch (const std::exception& e) {
    throw ToolError{kExitDamaged,
                    "Die Datei " + fileName + " ist beschädigt oder keine Druckdatei: " + e.what()};
  }
}

std::string Arg(const QStringList& args, int i) { return args.at(i).toStdString(); }

// toInt is used, so text beyond int range fails even when min and max would allow it; e.g. "--page
// 5" with max 3 gives "--page erwartet eine Zahl von 1 bis 3: 5".
int IntOption(const TToolOptions& o, const QString& name, int def, int min, int max) {
  if (!o.Has(name)) return def;
  bool ok = false;
  const int v = o.Value(name).toInt(&ok);
  if (!ok || v < min || v > max)
    throw ToolError{kExitUsage, "--" + name.toStdString() + " erwartet eine Zahl von " + std::to_string(min) +
                                    " bis " + std::to_string(max) + ": " + o.Value(name).toStdString()};
  return v;
}

// ---------------------------------------------------------------- JSON

void JsonWriter::NewLine() {
  fOut += '\n';
  // Indents by two spaces per open container. End calls it after popping, so the closing bracket
  // sits at the parent's depth.
  fOut.append(fFirst.size() * 2, ' ');
}

// For example, BeginObject, Key("a"), Value(1), Key("b"), Value(2), EndObject yields "{\n  \"a\":
// 1,\n  \"b\": 2\n}": the first key only breaks the line, the second adds a comma first, and the
// value after a key is only unblocked. At top level the stack is empty and nothing is written.
void JsonWriter::BeforeValue() {
  if (fAfterKey) {
    fAfterKey = false;
    return;
  }
  if (!fFirst.empty()) {
    if (!fFirst.back()) fOut += ',';
    fFirst.back() = false;
    NewLine();
  }
}

void JsonWriter::BeginObject() {
  BeforeValue();
  fOut += '{';
  fFirst.push_back(true);
}

void JsonWriter::EndObject() {
  // An object that got no element closes as "{}" on the same line.
  bool empty = fFirst.back();
  fFirst.pop_back();
  if (!empty) NewLine();
  fOut += '}';
}

void JsonWriter::BeginArray() {
  BeforeValue();
  fOut += '[';
  fFirst.push_back(true);
}

void JsonWriter::EndArray() {
  bool empty = fFirst.back();
  fFirst.pop_back();
  if (!empty) NewLine();
  fOut += ']';
}

// Qt writes single JSON values; take them out of a one-element array.
static std::string QtJsonValue(const QJsonValue& v) {
  // The compact text of a one-element array is "[value]"; dropping its first and last byte leaves
  // the escaped value, e.g. a"b becomes "a\"b".
  QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  return a.mid(1, a.size() - 2).toStdString();
}

static std::string Quote(std::string_view utf8) {
  // The explicit length lets string_views that are not null-terminated be converted correctly.
  return QtJsonValue(QJsonValue(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))));
}

void JsonWriter::Key(const char* name) {
  BeforeValue();
  fOut += Quote(name);
  fOut += ": ";
  fAfterKey = true;
}

void JsonWriter::Value(long long v) {
  BeforeValue();
  fOut += std::to_string(v);
}

void JsonWriter::Value(bool v) {
  BeforeValue();
  fOut += v ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  fOut += "null";
}

void JsonWriter::Value(double v) {
  BeforeValue();
  fOut += QtJsonValue(QJsonValue(v));
}

void JsonWriter::Value(std::string_view utf8) {
  BeforeValue();
  fOut += Quote(utf8);
}

// Converts to UTF-8 first, then escapes like any other string value.
void JsonWriter::Ansi(std::string_view cp1252) { Value(std::string_view(Cp1252ToUtf8(cp1252))); }

}  // namespace kesp::bwatool
