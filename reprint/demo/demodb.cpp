/*
 * Builds the demo installation on embedded Firebird connections. CreateDemoDatabases checks every
 * target path first. For each entry of kClients it creates a client database, and FillClient loads
 * document types, customers, outside pictures and generated documents into it through the dbseed
 * functions. Only then is the master database created and the clients listed in MANDANTEN. All
 * content comes from the demo generator, driven by the options' seed plus each client's
 * seedOffset, and status text goes through Report to the optional callback.
 */
#include "reprint/demo/demodb.h"

#include <QDir>
#include <QFileInfo>

#include "common/errors.h"
#include "demo/demodata.h"
#include "demo/demogenerator.h"
#include "reprint/connection.h"
#include "reprint/dbcreate.h"
#include "reprint/dbseed.h"

namespace kesp {

namespace {

constexpr const char* kMasterFile = "mandanten.gdb";

struct TDemoClient {
  qint32 nummer;
  const char* name;
  const char* file;
  // Added to the options' seed, so with seed 1 the two clients use 1 and 1001.
  uint64_t seedOffset;
};

const TDemoClient kClients[] = {
    {1, "Stadtkasse Musterhausen", "mandant1.gdb", 0},
    {2, "Gemeindewerke Beispieltal", "mandant2.gdb", 1000},
};

// Settings for the freshly created files: SYSDBA with the default password and no login prompt, so
// creation and seeding run without a dialog.
TConnectionParams EmbeddedParams() {
  TConnectionParams p;
  p.params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") +
                                                      QLatin1String(reprintsettings::kDefaultPasswordValue),
              QStringLiteral("lc_ctype=iSO8859_1")};
  p.loginPrompt = false;
  return p;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// 30.12.1899 based day number of a date.
int DayNumber(const QDate& d) { return static_cast<int>(QDate(1899, 12, 30).daysTo(d)); }

QDate FromDayNumber(int n) { return QDate(1899, 12, 30).addDays(n); }

void Report(const TDemoDatabaseOptions& o, const QString& text) {
  if (o.progress) o.progress(text);
}

void FillClient(const QString& path, uint64_t seed, int documents, const TDemoDatabaseOptions& o) {
  TDbCreateOptions create;
  create.forcedWrites = false;
  create.serverAccess = o.serverAccess;
  CreateClientDatabase(path, create);

  TDemoOptions demo;
  demo.embedOutsidePictures = false;  // pictures come from MAND_IMAGES_SELECT
  const QDate last = o.lastDay.isValid() ? o.lastDay : QDate::currentDate();
  demo.dayCount = 730;
  // The 730 days end on last inclusive: if last has day number 45000, firstDay is 44271.
  demo.firstDay = DayNumber(last) - demo.dayCount + 1;

  TFbConnection c;
  c.Open(path, EmbeddedParams(), {}, false);
  QSqlDatabase db = c.Database();

  std::vector<TDocumentTypeRow> types;
  for (const auto& t : DemoDocumentTypes()) types.push_back({t.inckey, Q(t.bezeichnung)});
  // A type the archive uses but that has no name (yet).
  types.push_back({107, QString()});
  InsertDocumentTypes(db, types);

  std::vector<TKundeRow> kunden;
  for (int k = kDemoFirstCustomer; k < kDemoFirstCustomer + demo.customerCount; ++k) {
    const TDemoCustomer cu = DemoCustomer(seed, k);
    TKundeRow r;
    r.kundennummer = cu.kundennummer;
    r.vorname = cu.vorname.empty() ? QString() : Q(cu.vorname);
    r.name = Q(cu.name);
    r.strasse = Q(cu.strasse);
    r.hausnummer = Q(cu.hausnummer);
    r.plz = Q(cu.plz);
    r.ort = Q(cu.ort);
    r.ortsteil = cu.ortsteil.empty() ? QString() : Q(cu.ortsteil);
    kunden.push_back(r);
  }
  InsertKunden(db, kunden);

  std::vector<TImageRow> images;
  for (const auto& p : DemoOutsidePictures())
    images.push_back({p.baseKey, p.subKey, QByteArray(p.bytes.data(), static_cast<qsizetype>(p.bytes.size()))});
  InsertImages(db, images);

  std::vector<TDocumentRow> rows;
  std::vector<TDemoDocumentInfo> infos;
  rows.reserve(static_cast<size_t>(documents));
  infos.reserve(static_cast<size_t>(documents));
  for (int i = 0; i < documents; ++i) {
    TDemoDocumentInfo info = DemoDocumentInfo(seed, i, demo);
    // Type-106 documents whose index is divisible by 3 move to the nameless type 107 added above,
    // so the archive holds documents whose type has no BEZEICHNUNG.
    if (info.type.inckey == 106 && i % 3 == 0) info.type.inckey = 107;  // the unnamed type
    TDocumentRow r;
    r.inckey = info.inckey;
    r.typ = info.type.inckey;
    r.dbuser = Q(info.user.dbuser);
    const QDate day = FromDayNumber(info.datum);
    const QTime time = QTime(0, 0).addSecs(info.secondsOfDay);
    const bool printDay = info.type.kind == TDemoKind::Anschreiben || info.type.kind == TDemoKind::Buchungsjournal;
    // Notices carry their own date; the archive stored them up to two days earlier.
    r.dbDate = QDateTime(printDay ? day : day.addDays(-(i % 3)), time, Qt::UTC);
    // Print-day kinds get identical DATE_CREATE and DBDATE. The others get DATE_CREATE at midnight
    // of the document day, while DBDATE lies 0, 1 or 2 days earlier, chosen by i % 3.
    r.dateCreate = printDay ? r.dbDate : QDateTime(day, QTime(0, 0), Qt::UTC);
    r.kunden = info.customer.kundennummer;
    r.errorCode = DemoErrorCode(i);
    rows.push_back(r);
    infos.push_back(info);
  }
  // Keeps progress to about 20 lines: 2000 documents give step 100, reported at 100, 200 … 2000;
  // under 40 documents give step 1, so every document is reported.
  const int step = std::max(1, documents / 20);
  InsertDocuments(
      db, rows,
      [&](const TDocumentRow& r) {
        // Finds the generator info by inckey - 1, which requires inckey to equal the document
        // index plus one; each body is generated only when InsertDocuments asks for its row.
        const TDemoDocumentInfo& info = infos[static_cast<size_t>(r.inckey - 1)];
        const std::string body = GenerateDemoDocument(info, demo);
        return QByteArray(body.data(), static_cast<qsizetype>(body.size()));
      },
      [&](qint64 done) {
        // done == documents also reports the final count when documents is not a multiple of step.
        if (done % step == 0 || done == documents)
          Report(o, QStringLiteral("%1: %2 von %3 Dokumenten")
                        .arg(QFileInfo(path).fileName())
                        .arg(done)
                        .arg(documents));
      });
}

}  // namespace

int DemoErrorCode(int index) {
  // About one document in 150 could not be delivered.
  if (index % 149 != 77) return 0;
  static const int codes[] = {3, 17, 42};
  // Only indices 77, 226, 375 … fail, and index / 149 picks the code in turn: 77 gives 3, 226
  // gives 17, 375 gives 42, 524 gives 3 again.
  return codes[(index / 149) % 3];
}

bool DemoDatabasesExist(const QString& folder) {
  // Looks only for the master file, which is created last, and not for the client files.
  return QFileInfo::exists(QDir(folder).filePath(QLatin1String(kMasterFile)));
}

TDemoDatabaseInfo CreateDemoDatabases(const QString& folder, const TDemoDatabaseOptions& o) {
  if (o.documents < 1) throw EKespError("Die Anzahl der Dokumente muss mindestens 1 sein.");
  QDir dir(folder);
  if (!dir.mkpath(QStringLiteral(".")))
    throw EKespError("Der Ordner " + folder.toStdString() + " kann nicht angelegt werden.");
  TDemoDatabaseInfo info;
  info.master = QFileInfo(dir.filePath(QLatin1String(kMasterFile))).absoluteFilePath();
  // Every target path is checked before any database is created, so an existing file aborts the
  // run before anything new is written.
  for (const auto& c : kClients) {
    const QString p = QFileInfo(dir.filePath(QLatin1String(c.file))).absoluteFilePath();
    if (QFileInfo::exists(p)) throw EKespError("Die Datei " + p.toStdString() + " gibt es schon.");
    info.clients << p;
  }
  if (QFileInfo::exists(info.master))
    throw EKespError("Die Datei " + info.master.toStdString() + " gibt es schon.");

  std::vector<TMandantRow> mandanten;
  for (size_t i = 0; i < std::size(kClients); ++i) {
    // The second client gets a quarter rounded down but at least one: 2000 gives 500, 3 gives 1.
    const int n = i == 0 ? o.documents : std::max(1, o.documents / 4);
    Report(o, QStringLiteral("Mandant %1 (%2): %3 Dokumente")
                  .arg(kClients[i].nummer)
                  .arg(QLatin1String(kClients[i].name))
                  .arg(n));
    FillClient(info.clients[static_cast<int>(i)], o.seed + kClients[i].seedOffset, n, o);
    info.documents << n;
    mandanten.push_back({kClients[i].nummer, QString::fromUtf8(kClients[i].name), info.clients[static_cast<int>(i)]});
  }
  // The master last: its existence says the installation is complete.
  TDbCreateOptions create;
  create.forcedWrites = false;
  create.serverAccess = o.serverAccess;
  CreateMasterDatabase(info.master, create);
  TFbConnection m;
  m.Open(info.master, EmbeddedParams(), {}, false);
  InsertMandanten(m.Database(), mandanten);
  return info;
}

}  // namespace kesp
