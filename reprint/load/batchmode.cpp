/*
 * Runs a reprint without a window. ParseBatchOptions turns command-line arguments into
 * TBatchOptions. RunBatch opens the master database, looks up the client's PFAD there and opens
 * that client database. It then builds the reprint query from dates, users and types, picks one
 * slice of the matching documents, loads them into a print job with outside pictures, and writes
 * the job and optionally a PDF. RunBatchMain joins both with a logger on stderr, and each outcome
 * is returned as one of the kBatch codes.
 */
#include "reprint/load/batchmode.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>
#include <cstdio>

#include "common/appparams.h"
#include "common/cmdlineerror.h"
#include "common/settings.h"
#include "common/userio.h"
#include "printjob/druckjob.h"
#include "printjob/streams.h"
#include "render/cache/streamcache.h"
#include "render/page/pageexport.h"
#include "reprint/connection.h"
#include "reprint/dberror.h"
#include "reprint/load/documentloader.h"
#include "reprint/load/externalpictures.h"

namespace kesp {

QString BatchUsage() {
  return QStringLiteral(
      "Aufruf: nachdruck --batch [--master DB] --client NUMMER --date-kind document|created\n"
      "                  --from YYYY-MM-DD[Thh:mm:ss] --to YYYY-MM-DD[Thh:mm:ss]\n"
      "                  [--users NAME,...] [--types N,...] [--job-size N] --order 0|1\n"
      "                  [--slice K] --out DATEI.bwa [--pdf DATEI.pdf] [SERVER ORDNER] [/NAME:Wert ...]");
}

QDateTime ParseBatchDate(const QString& text, bool endOfDay) {
  static const QRegularExpression re(
      QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:T(\\d{2}):(\\d{2}):(\\d{2}))?$"));
  // A missing time means 00:00:00 for a start and 23:59:59 for an end, so --to with only a date
  // includes that whole day; a given time is used as it stands, even for an end.
  const auto m = re.match(text.trimmed());
  if (!m.hasMatch()) return {};
  const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  // Well-formed but impossible values, such as month 13 or hour 24, make the result invalid
  // instead of rolling over.
  if (!d.isValid()) return {};
  QTime t = endOfDay ? QTime(23, 59, 59) : QTime(0, 0, 0);
  if (m.capturedLength(4) > 0) t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  if (!t.isValid()) return {};
  // Labelled UTC as in dbseed's Stamp, keeping the given date and time fields unchanged.
  return QDateTime(d, t, Qt::UTC);
}

namespace {

bool Integer(const QString& text, qint64 min, qint64 max, qint64& value) {
  bool ok = false;
  // Both bounds are inclusive; text that is not a whole number, including an empty string, fails.
  value = text.trimmed().toLongLong(&ok);
  return ok && value >= min && value <= max;
}

}  // namespace

std::optional<TBatchOptions> ParseBatchOptions(const QStringList& arguments, QString& error, bool forWindow) {
  QCommandLineParser p;
  // Lets single-dash forms such as -client 5 work as long options.
  p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  p.addOptions({
      {"batch", "ohne Fenster"},
      {"open", "im Fenster laden"},
      {"master", "Hauptdatenbank", "DB"},
      {"client", "Mandantennummer", "NUMMER"},
      {"date-kind", "document oder created", "ART"},
      {"from", "Beginn", "DATUM"},
      {"to", "Ende", "DATUM"},
      {"users", "Nutzer", "NAMEN"},
      {"types", "Dokumenttypen", "NUMMERN"},
      {"job-size", "Max. Jobgröße", "N"},
      {"order", "Sortierung 0 oder 1", "N"},
      {"slice", "Teil (ab 1)", "K"},
      {"out", "Druckdatei", "DATEI"},
      {"pdf", "PDF-Datei", "DATEI"},
      {"park-mb", "Auslagern ab so viel MB Zuwachs", "MB"},
  });
  // The parser treats the first entry as the program name, so one is put in front of the
  // arguments.
  if (!p.parse(QStringList{QStringLiteral("nachdruck")} + arguments)) {
    error = GermanCommandLineError(p);
    return std::nullopt;
  }
  TBatchOptions o;
  auto fail = [&](const QString& text) {
    error = text;
    return std::nullopt;
  };
  // --out may be left out only when forWindow is true; every other listed option is always
  // required.
  for (const char* required : {"client", "date-kind", "from", "to", "order", "out"})
    if (!p.isSet(QLatin1String(required)) && !(forWindow && qstrcmp(required, "out") == 0))
      return fail(QStringLiteral("Die Angabe --%1 fehlt.").arg(QLatin1String(required)));
  o.master = p.value("master");
  qint64 v = 0;
  if (!Integer(p.value("client"), INT32_MIN, INT32_MAX, v))
    return fail(QStringLiteral("Ungültige Mandantennummer: \"%1\"").arg(p.value("client")));
  o.client = static_cast<qint32>(v);
  const QString kind = p.value("date-kind");
  if (kind == QLatin1String("document")) o.dateKind = TDateKind::DocumentDate;
  else if (kind == QLatin1String("created")) o.dateKind = TDateKind::CreationDate;
  else return fail(QStringLiteral("--date-kind erwartet document oder created: \"%1\"").arg(kind));
  o.from = ParseBatchDate(p.value("from"), false);
  o.to = ParseBatchDate(p.value("to"), true);
  if (!o.from.isValid()) return fail(QStringLiteral("Ungültiges Datum bei --from: \"%1\"").arg(p.value("from")));
  if (!o.to.isValid()) return fail(QStringLiteral("Ungültiges Datum bei --to: \"%1\"").arg(p.value("to")));
  if (p.isSet("users")) {
    QStringList users;
    // Empty pieces are dropped, so a,,b names two users, while a lone comma names none and fails.
    for (const QString& u : p.value("users").split(QLatin1Char(',')))
      if (!u.isEmpty()) users << u;
    if (users.isEmpty()) return fail(QStringLiteral("--users nennt keinen Nutzer."));
    o.users = users;
  }
  if (p.isSet("types")) {
    QList<qint32> types;
    for (const QString& t : p.value("types").split(QLatin1Char(','))) {
      // Unlike --users, an empty piece fails here, since it is not a number.
      if (!Integer(t, INT32_MIN, INT32_MAX, v))
        return fail(QStringLiteral("Ungültiger Dokumenttyp bei --types: \"%1\"").arg(t));
      types << static_cast<qint32>(v);
    }
    o.types = types;
  }
  if (p.isSet("job-size")) {
    if (!Integer(p.value("job-size"), 1, 1000000, v))
      return fail(QStringLiteral("--job-size erwartet eine Zahl von 1 bis 1000000: \"%1\"").arg(p.value("job-size")));
    o.jobSize = static_cast<int>(v);
  }
  if (!Integer(p.value("order"), 0, 1, v))
    return fail(QStringLiteral("--order erwartet 0 oder 1: \"%1\"").arg(p.value("order")));
  o.order = static_cast<int>(v);
  if (p.isSet("slice")) {
    if (!Integer(p.value("slice"), 1, 1000000, v))
      return fail(QStringLiteral("--slice erwartet eine Zahl ab 1: \"%1\"").arg(p.value("slice")));
    o.slice = static_cast<int>(v);
  }
  if (p.isSet("park-mb")) {
    if (!Integer(p.value("park-mb"), 0, 1 << 20, v))
      return fail(QStringLiteral("--park-mb erwartet eine Zahl ab 0: \"%1\"").arg(p.value("park-mb")));
    o.parkMB = static_cast<int>(v);
  }
  o.out = p.value("out");
  o.pdf = p.value("pdf");
  // Positional arguments are kept for RunBatch, which passes them with the program path to
  // TApplicationParamList.
  o.startParams = p.positionalArguments();
  return o;
}

namespace {

// Status lines on stderr: every status change except the per-document ones,
// of which every 500th and the last are shown.
class TStderrLoadHost : public TLoadHost {
 public:
  explicit TStderrLoadHost(const std::function<void(const QString&)>& log) : fLog(log) {}
  void SetStatusText(const QString& text) override {
    if (text.isEmpty()) return;
    // Uses the last position set by SetProgress: with a maximum of 1234, document lines are shown
    // at 0, 500, 1000 and 1234.
    if (text.startsWith(QLatin1String("Lade Dokument ")) && fPosition % 500 != 0 && fPosition != fMax) return;
    fLog(text);
  }
  void SetProgressMax(int max) override { fMax = max; }
  void SetProgress(int position) override { fPosition = position; }

 private:
  // Held by reference, so the function passed in must outlive this host; in RunBatch it is
  // RunBatch's own parameter.
  const std::function<void(const QString&)>& fLog;
  int fMax = 0;
  int fPosition = 0;
};

QString PfadOf(QSqlDatabase master, qint32 nummer, bool& found) {
  QSqlQuery q(master);
  q.setForwardOnly(true);
  if (!q.prepare(QStringLiteral("select PFAD from MANDANTEN where NUMMER=?"))) throw EDatabaseError(q.lastError());
  q.bindValue(0, nummer);
  if (!q.exec()) throw EDatabaseError(q.lastError());
  // found is false when no MANDANTEN row has that NUMMER, and the path is then an empty string.
  found = q.next();
  return found ? q.value(0).toString() : QString();
}

}  // namespace

int RunBatch(const TBatchOptions& o, const QString& programPath, const std::function<void(const QString&)>& log) {
  StderrUserIO io;
  ScopedUI scoped(&io);
  TApplicationParamList& args =
      TApplicationParamList::Init(QStringList{programPath} + o.startParams, TApplicationParamList::IniPathFor(programPath));
  TRegistrySettings settings;
  const QString masterName = o.master.isEmpty() ? MasterDatabaseName(args, settings) : o.master;
  TConnectionParams params = BuildConnectionParams(args, settings);
  params.loginPrompt = false;  // no dialog without a window

  TFbConnection master, client;
  QString pfad;
  // Failing to open either database or to query MANDANTEN counts as bad input, not as a stopped
  // run.
  try {
    master.Open(masterName, params);
    bool found = false;
    pfad = PfadOf(master.Database(), o.client, found);
    if (!found) {
      log(QStringLiteral("Mandant %1 gibt es in %2 nicht.").arg(o.client).arg(masterName));
      return kBatchBadInput;
    }
    client.Open(pfad, params);
  } catch (const std::exception& e) {
    log(QString::fromUtf8(e.what()));
    return kBatchBadInput;
  }

  TDruckJob job;
  TCacheList cache;
  ConfigurePictureCache(cache);
  TLoadResult result;
  try {
    TReprintQuery q;
    q.BuildSqlDate(o.dateKind, o.from, o.to);
    if (o.users) {
      std::vector<TUserRow> rows;
      for (const QString& u : *o.users) rows.push_back({u, true});
      rows.push_back({QString(), false});  // exactly the given users
      q.BuildSqlUser(rows);
    }
    if (o.types) {
      std::vector<TTypeRow> rows;
      for (qint32 t : *o.types) rows.push_back({t, true});
      rows.push_back({0, false});  // exactly the given types
      q.BuildSqlTyp(rows);
    }
    // An explicit --job-size wins over the stored maximum, which defaults to 10000.
    q.SecAnzahl = o.jobSize ? *o.jobSize
                            : settings.ReadInteger(QLatin1String(reprintsettings::kSection),
                                                   QLatin1String(reprintsettings::kMaxDocsSection), 10000);
    const qint64 n = q.CountDocuments(client.Database());
    const std::vector<TSlice> slices = BuildSlices(n, q.SecAnzahl);
    int sliceIndex = -1;
    // No slices means all documents fit one job: there --slice 1 or none is accepted and higher
    // parts are refused. Otherwise the slice defaults to 1 and must not exceed the number of
    // slices.
    if (!slices.empty()) {
      const int k = o.slice > 0 ? o.slice : 1;
      if (k > static_cast<int>(slices.size())) {
        log(QStringLiteral("Teil %1 gibt es nicht: %2 Dokumente ergeben %3 Teile zu je höchstens %4.")
                .arg(k).arg(n).arg(slices.size()).arg(q.SecAnzahl));
        return kBatchBadInput;
      }
      sliceIndex = k - 1;
      log(QStringLiteral("%1 Dokumente, Teil %2 von %3: %4")
              .arg(FormatCount(n)).arg(k).arg(slices.size()).arg(slices[static_cast<size_t>(sliceIndex)].text));
    } else {
      if (o.slice > 1) {
        log(QStringLiteral("Teil %1 gibt es nicht: %2 Dokumente passen in einen Druckjob.").arg(o.slice).arg(n));
        return kBatchBadInput;
      }
      log(QStringLiteral("%1 Dokumente").arg(FormatCount(n)));
    }
    const std::vector<qint32> keys = q.DocumentKeys(client.Database(), o.order, sliceIndex);

    TExternalPictureSource pictures(client.Database(), cache);
    pictures.Attach(job);
    TJobLoadTarget target(job);
    TStderrLoadHost host(log);
    TLoadOptions lo;
    // --park-mb overrides the stored growth limit, which defaults to 512 MB.
    lo.parkGrowthMB = o.parkMB ? *o.parkMB
                               : settings.ReadInteger(QLatin1String(reprintsettings::kSection),
                                                      QLatin1String(reprintsettings::kParkGrowthMB), 512);
    TDocumentLoader loader(client.Database(), target, &host, lo);
    result = loader.Load(keys);
    // Returns before anything is written, so an existing --out file is left as it was.
    if (result.stopped) {
      // ended by a signal: no half job as the result
      job.ExternalGrafikEvent = nullptr;
      log(QStringLiteral("Abgebrochen: das Programm wird beendet."));
      return kBatchStopped;
    }

    // Written while the picture source is there: outside pictures are embedded.
    TMemoryStream ms;
    job.SaveToStream(ms);
    ms.SaveToFile(o.out.toStdString());
    log(QStringLiteral("%1 Dokumente, %2 Seiten -> %3")
            .arg(job.AnzahlDokumente()).arg(job.Count()).arg(QFileInfo(o.out).absoluteFilePath()));
    if (!o.pdf.isEmpty()) {
      if (job.Count() > 0) {
        ExportPdf(job, o.pdf, 0, job.Count() - 1);
        log(QStringLiteral("PDF -> %1").arg(QFileInfo(o.pdf).absoluteFilePath()));
      } else {
        log(QStringLiteral("Der Druckjob ist leer: keine PDF-Datei geschrieben."));
      }
    }
    // job, declared before the try block, outlives pictures, so its ExternalGrafikEvent is cleared
    // on the ways out of the block.
    job.ExternalGrafikEvent = nullptr;
  } catch (const ENoSortOrder& e) {
    log(QString::fromUtf8(e.what()));
    return kBatchBadInput;
  } catch (const std::exception& e) {
    job.ExternalGrafikEvent = nullptr;
    log(QString::fromUtf8(e.what()));
    return kBatchStopped;
  }
  if (!result.errors.isEmpty()) {
    // The message is one text whose lines are separated by \r; each line is logged on its own.
    for (const QString& line : ErrorListMessage(result.errors).split(QLatin1Char('\r'))) log(line);
  }
  // A load failure outranks document errors: those are logged first, then the run reports stopped.
  if (!result.failure.isEmpty()) {
    log(result.failure);
    return kBatchStopped;
  }
  return result.errors.isEmpty() ? kBatchOk : kBatchDocumentErrors;
}

int RunBatchMain(const QStringList& arguments, const QString& programPath) {
  auto log = [](const QString& line) {
    // Each line is flushed at once, so status appears while the run is still going.
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
  };
  QString error;
  const std::optional<TBatchOptions> o = ParseBatchOptions(arguments, error);
  // A parse error is followed by the usage text, and no database is opened.
  if (!o) {
    log(error);
    log(BatchUsage());
    return kBatchBadInput;
  }
  return RunBatch(*o, programPath, log);
}

}  // namespace kesp
