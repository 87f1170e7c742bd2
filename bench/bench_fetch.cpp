// Fetching stored documents from a client database: the sorted key query of
// the reprint wizard, then DOCUMENT_GETDATA for every key, as the loading of a
// print job does. Embedded engine; the database (10,000 documents of 20 to
// 60 KB) is made in a temporary folder at start, or taken from
// $KESP_BENCH_DB when that names an existing client database with them.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "reprint/connection.h"
#include "reprint/dbcreate.h"
#include "reprint/dbseed.h"
#include "reprint/documentfetch.h"
#include "reprint/reprintquery.h"

using namespace kesp;

namespace {

constexpr int kDocuments = 10000;

TConnectionParams Params() {
  TConnectionParams p;
  p.params = {"user_name=SYSDBA", "password=pelic", "lc_ctype=iSO8859_1"};
  p.loginPrompt = false;
  return p;
}

// Print files are deflate streams: incompressible bytes of 20 to 60 KB.
QByteArray Blob(qint32 key) {
  QRandomGenerator gen(static_cast<quint32>(key));
  QByteArray b(20 * 1024 + static_cast<int>(gen.bounded(40 * 1024)), Qt::Uninitialized);
  gen.fillRange(reinterpret_cast<quint32*>(b.data()), b.size() / 4);
  return b;
}

QString MakeDatabase(const QString& folder) {
  const QString path = folder + "/bench.fdb";
  TDbCreateOptions o;
  o.forcedWrites = false;
  CreateClientDatabase(path, o);
  TFbConnection c;
  c.Open(path, Params(), {}, false);
  std::vector<TKundeRow> kunden;
  for (int i = 1; i <= 1000; ++i) {
    TKundeRow k;
    k.kundennummer = i;
    k.plz = QString::number(10000 + i % 97);
    k.ort = "Musterstadt";
    k.strasse = QStringLiteral("Straße %1").arg(i % 13);
    k.hausnummer = QString::number(1 + i % 40) + (i % 4 ? "" : "a");
    kunden.push_back(k);
  }
  InsertKunden(c.Database(), kunden);
  std::vector<TDocumentRow> docs;
  for (int i = 1; i <= kDocuments; ++i) {
    TDocumentRow r;
    r.inckey = i;
    r.typ = 100 + i % 5;
    r.dbuser = i % 2 ? "anna" : "bernd";
    r.dateCreate = QDateTime(QDate(2024, 1 + i % 12, 1 + i % 28), QTime(12, 0), Qt::UTC);
    r.dbDate = r.dateCreate;
    r.kunden = 1 + i % 1000;
    docs.push_back(r);
  }
  InsertDocuments(c.Database(), docs, [](const TDocumentRow& r) { return Blob(r.inckey); });
  return path;
}

QString g_database;

void BM_FetchDocuments(benchmark::State& state) {
  TFbConnection c;
  c.Open(g_database, Params());
  TReprintQuery q;
  q.SecAnzahl = kDocuments;
  q.BuildSqlDate(TDateKind::DocumentDate, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC),
                 QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC));
  qint64 bytes = 0, blobs = 0;
  for (auto _ : state) {
    const std::vector<qint32> keys = q.DocumentKeys(c.Database(), 0, -1);
    TDocumentFetcher f(c.Database());
    for (qint32 k : keys) {
      const TDocumentData d = f.Fetch(k);
      bytes += d.blob.size();
      benchmark::DoNotOptimize(d.blob.constData());
    }
    blobs += static_cast<qint64>(keys.size());
  }
  state.SetItemsProcessed(blobs);
  state.SetBytesProcessed(bytes);
  state.counters["blobs"] = benchmark::Counter(static_cast<double>(blobs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FetchDocuments)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  QTemporaryDir dir;
  g_database = qEnvironmentVariable("KESP_BENCH_DB");
  if (g_database.isEmpty() || !QFileInfo::exists(g_database)) {
    std::fprintf(stderr, "bench_fetch: making %d documents in %s ...\n", kDocuments, qPrintable(dir.path()));
    g_database = MakeDatabase(dir.path());
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
