// Fuzz target: the small text notations operators and files hand in: the
// escape notation of control sequences, page ranges of the print dialog,
// and the start parameters (command line and [STARTPARAMS] lines).
#include <QCoreApplication>
#include <QStringList>
#include <cstdint>
#include <string_view>

#include "common/appparams.h"
#include "common/errors.h"
#include "device/escape_bytes.h"
#include "printing/pagerange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesp;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  EscNotationToBytes(text);
  EscNotationByteCount(text);
  try {
    EscNotationToBytesChecked(text, "Schacht 1");
  } catch (const EKespError&) {
  }
  NormalizePageRange(text);
  ParsePageRange(text, 500);
  // Start parameters: one argument per line. TEMP is left out: it creates
  // folders and changes the environment of the process.
  QStringList args{QStringLiteral("/usr/bin/nachdruck")};
  for (const QString& line : QString::fromLatin1(text.data(), qsizetype(text.size())).split(QLatin1Char('\n')))
    if (!line.contains(QLatin1String("TEMP"), Qt::CaseInsensitive)) args << line;
  TApplicationParamList params(args, QString());
  for (const char* name : {"MANDANT", "USER", "DB", "X"}) {
    params.NamedParam(QString::fromLatin1(name));
    params.NamedParamInt(QString::fromLatin1(name));
  }
  return 0;
}
