/*
 * Parses the table command line, finds the database to query, runs the SELECT read-only and writes
 * the rows in the format chosen by the output file's ending. RunTableMain validates every option
 * before touching any database. When --client is given, it resolves the client number to a
 * database path through the master database. It then calls RunReadOnlySelect and hands the model
 * to the spreadsheet, delimited-text or print-job writer. Each failure is logged and mapped to one
 * of the kTable exit codes.
 */
#include "tables/cli/tablecli.h"

#include <QFile>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cstdio>

#include "common/appparams.h"
#include "common/cmdlineerror.h"
#include "common/settings.h"
#include "printjob/druckjob.h"
#include "printjob/streams.h"
#include "render/page/pageexport.h"
#include "reprint/connection.h"
#include "common/safefile.h"
#include "tables/cli/fbselect.h"
#include "tables/gridexport.h"
#include "tables/gridprint.h"

namespace kesp {

QString TableUsage() {
  return QStringLiteral(
      "Aufruf: nachdruck --tabelle [--master DB] (--client NUMMER | --db DB) --sql \"SELECT ...\"\n"
      "                  [--titel TEXT] --out DATEI.xls|.csv|.txt|.bwa|.pdf\n"
      "                  [--trenner tab|;|,|\\||^] [--begrenzer ZEICHEN] [--hochformat]\n"
      "                  [SERVER ORDNER] [/USER:Name /PASSWORD:Kennwort]");
}

namespace {

enum class TOut { Xls, Text, Bwa, Pdf };

// Accepts "tab" or "tabulator" in any case, a literal backslash-t or tab, or exactly one other
// character except newline and carriage return. Only the tab words are trimmed, so " ;" is two
// characters and fails. On failure, c is left unchanged.
bool CharOption(const QString& value, QChar& c) {
  const QString v = value.trimmed().toLower();
  if (v == QLatin1String("tab") || v == QLatin1String("tabulator") || value == QLatin1String("\\t") || value == QLatin1String("\t")) {
    c = QLatin1Char('\t');
    return true;
  }
  if (value.size() != 1 || value[0] == QLatin1Char('\n') || value[0] == QLatin1Char('\r')) return false;
  c = value[0];
  return true;
}

}  // namespace

int RunTableMain(const QStringList& arguments, const QString& programPath,
                 const std::function<void(const QString&)>& logFn) {
  auto log = [&](const QString& line) {
    if (logFn) {
      logFn(line);
    } else {
      std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
      std::fflush(stderr);
    }
  };
  QCommandLineParser p;
  // Single-dash words such as -sql are read as long options.
  p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  p.addOptions({
      {"tabelle", "Tabelle ausgeben"},
      {"master", "Hauptdatenbank", "DB"},
      {"client", "Mandantennummer", "NUMMER"},
      {"db", "Mandantendatenbank", "DB"},
      {"sql", "SELECT-Anweisung", "SQL"},
      {"titel", "Überschrift", "TEXT"},
      {"out", "Ausgabedatei", "DATEI"},
      {"trenner", "Trennzeichen", "ZEICHEN"},
      {"begrenzer", "Texterkennungszeichen", "ZEICHEN"},
      {"hochformat", "Hochformat statt Querformat"},
  });
  // Every usage error logs its message and then the usage text, and returns kTableBadCall.
  auto bad = [&](const QString& text) {
    log(text);
    log(TableUsage());
    return kTableBadCall;
  };
  // A program name is put in front because the parser treats the first entry as the application
  // name.
  if (!p.parse(QStringList{QStringLiteral("nachdruck")} + arguments)) return bad(GermanCommandLineError(p));
  if (!p.isSet("sql")) return bad(QStringLiteral("Die Angabe --sql fehlt."));
  if (!p.isSet("out")) return bad(QStringLiteral("Die Angabe --out fehlt."));
  // Equal set-states mean both or neither were given; exactly one is required.
  if (p.isSet("client") == p.isSet("db")) return bad(QStringLiteral("Genau eine der Angaben --client oder --db wird gebraucht."));
  const QString out = p.value("out");
  const QString suffix = QFileInfo(out).suffix().toLower();
  TOut kind;
  if (suffix == QLatin1String("xls")) kind = TOut::Xls;
  else if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt")) kind = TOut::Text;
  else if (suffix == QLatin1String("bwa")) kind = TOut::Bwa;
  else if (suffix == QLatin1String("pdf")) kind = TOut::Pdf;
  else return bad(QStringLiteral("Unbekannte Dateiendung bei --out: \"%1\" (erlaubt: .xls, .csv, .txt, .bwa, .pdf)").arg(out));
  TDelimitedOptions delimited;
  // The default delimiter is a semicolon for .csv and a tab for .txt; --trenner overrides it.
  delimited.delimiter = suffix == QLatin1String("csv") ? QLatin1Char(';') : QLatin1Char('\t');
  if (p.isSet("trenner") && !CharOption(p.value("trenner"), delimited.delimiter))
    return bad(QStringLiteral("--trenner erwartet ein Zeichen oder \"tab\": \"%1\"").arg(p.value("trenner")));
  if (p.isSet("begrenzer")) {
    // A qualifier equal to the delimiter is rejected like an invalid character.
    if (!CharOption(p.value("begrenzer"), delimited.qualifier) || delimited.qualifier == delimited.delimiter)
      return bad(QStringLiteral("--begrenzer erwartet ein Zeichen, das nicht das Trennzeichen ist: \"%1\"").arg(p.value("begrenzer")));
  }
  qint32 client = 0;
  if (p.isSet("client")) {
    bool ok = false;
    const qlonglong v = p.value("client").trimmed().toLongLong(&ok);
    // toLongLong accepts wider values than the 32-bit client number, so the range is checked
    // separately: 3000000000 is rejected.
    if (!ok || v < INT32_MIN || v > INT32_MAX) return bad(QStringLiteral("Ungültige Mandantennummer: \"%1\"").arg(p.value("client")));
    client = static_cast<qint32>(v);
  }
  const QString sql = p.value("sql");
  // The same screen runs again inside RunReadOnlySelect; checking here fails before any connection
  // is made.
  if (!LooksLikeSelect(sql)) {
    log(QStringLiteral("Nur SELECT-Anweisungen sind erlaubt."));
    return kTableBadCall;
  }

  // The positional arguments follow the program path into the application parameters. With the
  // settings, these yield the connection parameters that supply user and password.
  TApplicationParamList& args = TApplicationParamList::Init(QStringList{programPath} + p.positionalArguments(),
                                                            TApplicationParamList::IniPathFor(programPath));
  TRegistrySettings settings;
  TConnectionParams params = BuildConnectionParams(args, settings);
  QString database = p.value("db");
  try {
    if (p.isSet("client")) {
      const QString masterName = p.isSet("master") ? p.value("master") : MasterDatabaseName(args, settings);
      params.loginPrompt = false;
      TFbConnection master;
      master.Open(masterName, params);
      QSqlQuery q(master.Database());
      q.setForwardOnly(true);
      // The client number is bound as a parameter, not pasted into the SQL text.
      if (!q.prepare(QStringLiteral("select PFAD from MANDANTEN where NUMMER=?")) ) throw ESelectError(q.lastError().text().toStdString());
      q.bindValue(0, client);
      if (!q.exec()) throw ESelectError(q.lastError().text().toStdString());
      // An unknown client number is reported as a database error, not a usage error.
      if (!q.next()) {
        log(QStringLiteral("Mandant %1 gibt es in %2 nicht.").arg(client).arg(masterName));
        return kTableDatabase;
      }
      database = q.value(0).toString().trimmed();
    }
  } catch (const std::exception& e) {
    log(QString::fromUtf8(e.what()));
    return kTableDatabase;
  }

  TSelectOptions so;
  so.database = database;
  so.user = params.UserName();
  so.password = params.Password();
  // For .xls, up to 65536 rows are fetched and any overflow is left to the spreadsheet writer's
  // truncation report. The other formats fetch up to a million rows and, when more exist, write
  // nothing.
  so.maxRows = kind == TOut::Xls ? 65536 : 1000000;
  TSelectResult result;
  try {
    result = RunReadOnlySelect(so, sql);
  } catch (const std::exception& e) {
    log(QString::fromUtf8(e.what()));
    return kTableDatabase;
  }
  if (result.more && kind != TOut::Xls) {
    log(QStringLiteral("Die Abfrage liefert mehr als %1 Zeilen; nichts geschrieben.").arg(so.maxRows));
    return kTableDatabase;
  }
  const TTableModel& model = *result.model;
  // The absolute path is used only in the log lines.
  const QString absolute = QFileInfo(out).absoluteFilePath();
  try {
    switch (kind) {
      case TOut::Xls: {
        const TExcelExportResult r = WriteExcelFile(out, model);
        log(QStringLiteral("%1 Zeilen -> %2").arg(r.records).arg(absolute));
        if (r.truncated) {
          log(ExcelTruncatedMessage(r.records));
          return kTableTruncated;
        }
        return kTableOk;
      }
      case TOut::Text:
        WriteDelimitedFile(out, model, nullptr, delimited);
        log(QStringLiteral("%1 Zeilen -> %2").arg(model.rowCount()).arg(absolute));
        return kTableOk;
      case TOut::Bwa:
      case TOut::Pdf: {
        TGridPrintOptions po;
        if (p.isSet("titel")) po.title = p.value("titel");
        po.landscape = !p.isSet("hochformat");
        TDruckJob job;
        BuildGridPrintJob(job, model, nullptr, po);
        if (kind == TOut::Bwa) {
          TMemoryStream ms;
          job.SaveToStream(ms);
          // .bwa stores the serialized print job through SafeWriteFile.
          SafeWriteFile(QFile::encodeName(out).toStdString(), ms.View());
        } else {
          ExportPdf(job, out, 0, job.Count() - 1);  // written beside the target, renamed over it
        }
        log(QStringLiteral("%1 Zeilen, %2 Seiten -> %3").arg(model.rowCount()).arg(job.Count()).arg(absolute));
        return kTableOk;
      }
    }
  } catch (const std::exception& e) {
    // Any writer exception becomes kTableWriteFailed, unlike the database errors above.
    log(QString::fromUtf8(e.what()));
    return kTableWriteFailed;
  }
  return kTableOk;
}

}  // namespace kesp
