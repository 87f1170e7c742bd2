/*
 * Runs the --create-demo command: it reads the folder, document count and seed, then calls
 * CreateDemoDatabases with a progress callback that writes to stderr. It then reports the master
 * database and each client database. The result is 2 for bad arguments, 1 when creation throws and
 * 0 otherwise.
 */
#include "apps/nachdruck/createdemo.h"

#include <QCommandLineParser>
#include <QDir>
#include <cstdio>

#include "common/cmdlineerror.h"
#include "common/errors.h"
#include "reprint/demo/demodb.h"

namespace kesp {

int RunCreateDemoMain(const QStringList& arguments) {
  auto log = [](const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
  };
  QCommandLineParser p;
  p.addOptions({{"create-demo", "Demo-Datenbanken anlegen", "ORDNER"},
                {"documents", "Dokumente des ersten Mandanten", "N", "2000"},
                {"seed", "Startwert", "S", "1"}});
  const char* usage = "Aufruf: nachdruck --create-demo ORDNER [--documents N]";
  // A positional argument is an error too; when the parser has no error text, the usage alone is
  // printed.
  if (!p.parse(QStringList{QStringLiteral("nachdruck")} + arguments) || !p.positionalArguments().isEmpty()) {
    log(p.errorText().isEmpty() ? QString::fromUtf8(usage)
                                : GermanCommandLineError(p) + QLatin1Char('\n') + QString::fromUtf8(usage));
    return 2;
  }
  TDemoDatabaseOptions o;
  bool ok = false;
  o.documents = p.value("documents").toInt(&ok);
  // Defaults to 2000; accepted are 1 to 1000000.
  if (!ok || o.documents < 1 || o.documents > 1000000) {
    log(QStringLiteral("--documents erwartet eine Zahl von 1 bis 1000000: \"%1\"").arg(p.value("documents")));
    return 2;
  }
  // The seed defaults to 1; any number that fits an unsigned 64-bit value is accepted.
  o.seed = p.value("seed").toULongLong(&ok);
  if (!ok) {
    log(QStringLiteral("--seed erwartet eine Zahl: \"%1\"").arg(p.value("seed")));
    return 2;
  }
  o.progress = log;
  try {
    const TDemoDatabaseInfo info = CreateDemoDatabases(p.value("create-demo"), o);
    log(QStringLiteral("Hauptdatenbank: %1").arg(info.master));
    // info.clients and info.documents are read at the same index, numbered from 1 in the output.
    for (int i = 0; i < info.clients.size(); ++i)
      log(QStringLiteral("Mandant %1: %2 (%3 Dokumente)").arg(i + 1).arg(info.clients[i]).arg(info.documents[i]));
  } catch (const std::exception& e) {
    log(QString::fromUtf8(e.what()));
    return 1;
  }
  return 0;
}

}  // namespace kesp
