/*
 * Runs the update client without a window. It parses the German-named options and applies them on
 * top of a TUpdateEngine built from the stored settings. It then either prints what the engine's
 * Search found or lets RunUpdate install it. The engine is driven in a fixed order: options
 * applied, AddressUsable checked, Search, then RunUpdate if needed. Rows still marked Checked
 * afterwards are the ones that did not succeed. Results go to stdout, errors and refusals go to
 * stderr, and the exit code is 0, 2 or 3.
 */
#include "update/headless.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "common/cmdlineerror.h"
#include "common/settings.h"
#include "common/userio.h"
#include "update/updateengine.h"

namespace kesp {

namespace {

// Writes one UTF-8 line to stdout and flushes it at once, so these lines keep their place among
// the stderr lines even when stdout is a pipe and would otherwise be buffered.
void Out(const QString& s) {
  std::fputs(s.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
// stderr is not fully buffered in C, so no flush is needed here.
void Err(const QString& s) {
  std::fputs(s.toUtf8().constData(), stderr);
  std::fputc('\n', stderr);
}

QString Cells(const THTMLFileInfoInfoItem* i) {
  if (!i || !i->Exist) return QStringLiteral("-");
  return QStringLiteral("%1 %2 %3")
      .arg(i->Version.isEmpty() ? QStringLiteral("-") : i->Version,
           FromTDateTime(i->Date).toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")))
      .arg(i->Size);
}

}  // namespace

int RunUpdateMain(const QStringList& args) {
  QCommandLineParser p;
  p.addOption({QStringLiteral("update"), QStringLiteral("Programmdateien vom Updateserver aktualisieren")});
  p.addOption({QStringLiteral("url"), QStringLiteral("Adresse des Updateservers"), QStringLiteral("URL")});
  p.addOption({QStringLiteral("basis"), QStringLiteral("Programmordner"), QStringLiteral("DIR")});
  p.addOption({QStringLiteral("app"), QStringLiteral("Name der Anwendung"), QStringLiteral("NAME")});
  p.addOption({QStringLiteral("liste"), QStringLiteral("nur die Unterschiede auflisten")});
  p.addOption({QStringLiteral("log"), QStringLiteral("Protokolldatei"), QStringLiteral("DATEI")});
  // QCommandLineParser takes the first entry as the program name, and args arrive without one, so
  // a fixed name is put in front.
  if (!p.parse(QStringList{QStringLiteral("nachdruck")} + args)) {
    Err(QStringLiteral("Fehler: ") + GermanCommandLineError(p));
    return 2;
  }
  // Options take all the input; any leftover word is an error with code 2.
  if (!p.positionalArguments().isEmpty()) {
    Err(QStringLiteral("Fehler: unbekanntes Argument ") + p.positionalArguments().front());
    return 2;
  }
  TRegistrySettings settings(QStringLiteral("Software\\KESP Software"));
  TUpdateEngine engine(settings);
  engine.Restart = false;
  if (p.isSet(QStringLiteral("url"))) engine.Conn.Url = p.value(QStringLiteral("url"));
  if (p.isSet(QStringLiteral("basis"))) {
    const QFileInfo b(p.value(QStringLiteral("basis")));
    if (!b.isDir()) {
      Err(QStringLiteral("Fehler: Programmordner ") + b.filePath() + QStringLiteral(" gibt es nicht"));
      return 2;
    }
    // The folder is kept in canonical form so later containment checks compare real paths. A path
    // that is not a directory was rejected above with code 2, so canonicalFilePath is never empty
    // here.
    engine.BasePath = b.canonicalFilePath();
  }
  // Only the base name counts, upper-cased: "/x/nachdruck.bin" gives "NACHDRUCK", and "a.b.c"
  // gives "A.B".
  if (p.isSet(QStringLiteral("app"))) engine.AppName = QFileInfo(p.value(QStringLiteral("app"))).completeBaseName().toUpper();
  if (p.isSet(QStringLiteral("log"))) engine.Log.LogFile = p.value(QStringLiteral("log"));
  QString why;
  // AddressUsable fills why when it refuses; nothing is searched then.
  if (!engine.AddressUsable(&why)) {
    Err(QStringLiteral("Fehler: ") + why);
    return 2;
  }
  // An unprotected (http) server only warns; the run continues.
  if (!engine.ConnectionProtected())
    Err(QStringLiteral("Warnung: Die Verbindung zum Updateserver ist nicht geschützt (http)."));
  const bool list = p.isSet(QStringLiteral("liste"));
  // On failure Status2 carries the engine's message.
  if (!engine.Search()) {
    Err(QStringLiteral("Fehler: ") + engine.Status2);
    return 2;
  }
  // Refused server entries are reported but do not stop the run; they only turn exit code 0 into 3
  // further down.
  for (const QString& r : engine.Refused) Err(QStringLiteral("Abgelehnt: ") + r);
  // List mode installs nothing. A file row prints "Update" when Checked and "aktuell" otherwise,
  // along with both sides. A row that has an Op instead prints its system action.
  if (list) {
    for (const auto& r : engine.Rows) {
      if (r->File)
        Out(QStringLiteral("%1\t%2\tServer: %3\tInst.: %4")
                .arg(r->Checked ? QStringLiteral("Update") : QStringLiteral("aktuell"), r->File->RelativePath(),
                     Cells(r->File.get()), Cells(r->File->Lokal.get())));
      else if (r->Op)
        Out(QStringLiteral("System\t%1").arg(r->Op->ActionText()));
    }
    Out(engine.Status2);
    return engine.Refused.isEmpty() ? 0 : 3;
  }
  // With nothing checked there is nothing to run, so only the status line is printed.
  if (engine.CheckedCount() == 0) {
    Out(engine.Status2);
    return engine.Refused.isEmpty() ? 0 : 3;
  }
  const auto outcome = engine.RunUpdate();
  // RunUpdate clears Checked on each row it completes, so every row still Checked is counted and
  // printed as a failure, with the operation's error text when there is one.
  int failed = 0;
  for (const auto& r : engine.Rows) {
    if (r->Checked) {
      ++failed;
      Err(QStringLiteral("Fehlgeschlagen: %1 (%2)").arg(r->File ? r->File->RelativePath() : r->Caption, r->Action));
      if (r->Op && !r->Op->ErrorText.isEmpty()) Err(QStringLiteral("  ") + r->Op->ErrorText);
    }
  }
  switch (outcome) {
    case TUpdateEngine::Outcome::Complete:
      Out(QStringLiteral("Aktualisierung wurde komplett abgeschlossen!"));
      return engine.Refused.isEmpty() ? 0 : 3;
    case TUpdateEngine::Outcome::HandedOver:
      // Files in use were handed on to be replaced later. This still exits 0 only when no row
      // failed and nothing was refused.
      Out(QStringLiteral("%1 Dateien sind in Benutzung; nachlader ersetzt sie nach Programmende.").arg(engine.ParkedCount));
      return failed == 0 && engine.Refused.isEmpty() ? 0 : 3;
    case TUpdateEngine::Outcome::Cancelled:
      Err(QStringLiteral("Abbruch durch Anwender"));
      return 3;
    case TUpdateEngine::Outcome::RestarterFailed:
      Err(QStringLiteral("Fehler bei der Aktualisierung - ext.Updateprogramm kann nicht gestartet werden."));
      return 3;
    case TUpdateEngine::Outcome::Incomplete:
      Err(QStringLiteral("Update ist unvollständig!"));
      return 3;
  }
  // Reached only if outcome holds a value outside the enumerators listed above.
  return 3;
}

}  // namespace kesp
