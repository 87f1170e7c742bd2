/*
 * Test fixtures for the loader tests: one-document print files whose first page carries a key as
 * debitor, a temporary client database holding one customer and one such document per key, and a
 * demo database shared across the test program. KeyedDocument supplies the blobs that
 * TKeyedDb::Create stores, and DocumentKeys reads the keys back from a loaded job so that tests
 * can compare document order. Create must run before connection.Database() is used.
 */
#include "loadtestutil.h"

#include <map>

#include "printjob/druckjob.h"
#include "printjob/streams.h"

namespace kesp::test {

// Only page 1 gets the key, so the key marks the start of its document; later pages have no
// debitor.
QByteArray KeyedDocument(qint32 key, int pages) {
  TDruckJob job;
  for (int p = 1; p <= pages; ++p) {
    TPage* page = job.NewPage(p, -1, "", false);
    if (p == 1) page->SetDocumentDebitor(key);
  }
  TMemoryStream ms;
  job.SaveDocumentToStream(ms, 1);
  // Copies exactly ms.Size() bytes of the stream into the returned array.
  return QByteArray(ms.View().data(), static_cast<qsizetype>(ms.Size()));
}

std::vector<int> DocumentKeys(const TDruckJob& job) {
  std::vector<int> keys;
  // One key per entry of GroupList, in job order; the tests compare this list with key ranges, so
  // order matters.
  for (const TPage* p : job.GroupList()) keys.push_back(p->DocumentDebitor());
  return keys;
}

TConnectionParams EmbeddedParams() {
  TConnectionParams p;
  p.params = {"user_name=SYSDBA", "password=pelic", "lc_ctype=iSO8859_1"};
  // Turning the login prompt off keeps Open from asking interactively during tests.
  p.loginPrompt = false;
  return p;
}

void TKeyedDb::Create(int n, const std::vector<std::pair<qint32, qint32>>& errorCodes,
                      const std::vector<std::pair<qint32, QByteArray>>& blobs) {
  path = folder.NewClientDb("client.fdb");
  connection.Open(path, EmbeddedParams(), {}, false);
  // Built from the pairs; if a key appears twice, the map keeps its first entry.
  std::map<qint32, qint32> codes(errorCodes.begin(), errorCodes.end());
  std::map<qint32, QByteArray> special(blobs.begin(), blobs.end());
  std::vector<TKundeRow> kunden;
  std::vector<TDocumentRow> docs;
  for (int i = 1; i <= n; ++i) {
    TKundeRow k;
    k.kundennummer = i;
    k.plz = "12345";
    k.ort = "Musterhausen";
    k.strasse = "Hauptstraße";
    // The house number is the key as text; order 0 in the loader test sorts by it numerically.
    k.hausnummer = QString::number(i);
    kunden.push_back(k);
    TDocumentRow r;
    r.inckey = i;
    r.typ = 100;
    r.dbuser = "anna";
    r.dateCreate = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    r.dbDate = r.dateCreate;
    r.kunden = i;
    // Keys without a listed code get 0; the loader tests expect nonzero codes to be skipped and
    // reported.
    r.errorCode = codes.count(i) ? codes[i] : 0;
    docs.push_back(r);
  }
  InsertKunden(connection.Database(), kunden);
  InsertDocuments(connection.Database(), docs, [&](const TDocumentRow& r) {
    // A key listed in blobs gets that blob, which may be empty or damaged. Otherwise the document
    // has 1 + key % 3 pages: key 1 has 2, key 2 has 3, key 3 has 1.
    return special.count(r.inckey) ? special[r.inckey] : KeyedDocument(r.inckey, 1 + r.inckey % 3);
  });
  connection.Close();
  connection.Open(path, EmbeddedParams());
}

}  // namespace kesp::test

#include "reprint/demo/demodb.h"
#include "reprint/reprintquery.h"

namespace kesp::test {

const TDemoDatabaseInfo& SharedDemo() {
  // Both statics are built on the first call only. The folder is constructed before info, so it is
  // destroyed after it.
  static TTempDbFolder folder;
  static const TDemoDatabaseInfo info = [] {
    TDemoDatabaseOptions o;
    o.documents = 300;
    o.lastDay = QDate(2025, 6, 30);
    return CreateDemoDatabases(folder.Path("demo"), o);
  }();
  return info;
}

std::vector<qint32> AllDocumentKeys(QSqlDatabase client, int order) {
  TReprintQuery q;
  // This range spans every creation date the fixtures use. The order is passed through unchanged.
  q.BuildSqlDate(TDateKind::CreationDate, QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC),
                 QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
  return q.DocumentKeys(client, order, -1);
}

}  // namespace kesp::test
