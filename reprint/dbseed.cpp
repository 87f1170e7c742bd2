/*
 * Writes seed rows into master and client tables. Each Insert function opens its own TBatch
 * transaction, prepares one INSERT per table and runs it once per row through TBatch::Exec, then
 * commits. Small converters turn null strings, empty optionals, invalid date-times and null byte
 * arrays into typed null QVariants, so the driver stores SQL NULL. Any prepare, exec or commit
 * failure throws EDatabaseError, and TBatch's destructor then rolls back, so a failed call leaves
 * none of its rows behind.
 */
#include "reprint/dbseed.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "reprint/dberror.h"

namespace kesp {

namespace {

// A null QString becomes a typed null, stored as NULL; an empty but non-null string is stored as
// an empty string.
QVariant Text(const QString& s) {
  return s.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}

QVariant Int(const std::optional<qint32>& v) {
  return v ? QVariant(*v) : QVariant(QMetaType::fromType<qint32>());
}

// Rebuilds the value from its date and time fields labelled UTC, so a local 08:30 is passed on as
// 08:30 UTC; an invalid value gives a typed NULL.
QVariant Stamp(const QDateTime& t) {
  // Date and time as given: no conversion between time zones.
  return t.isValid() ? QVariant(QDateTime(t.date(), t.time(), Qt::UTC))
                     : QVariant(QMetaType::fromType<QDateTime>());
}

QVariant Blob(const QByteArray& b) {
  return b.isNull() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(b);
}

// One transaction with prepared statements; rolled back unless committed.
class TBatch {
 public:
  explicit TBatch(QSqlDatabase db) : fDb(db) {
    if (!fDb.transaction()) throw EDatabaseError(fDb.lastError());
  }
  ~TBatch() {
    if (!fDone) fDb.rollback();
  }
  QSqlQuery Prepare(const QString& sql) {
    QSqlQuery q(fDb);
    if (!q.prepare(sql)) throw EDatabaseError(q.lastError());
    return q;
  }
  static void Exec(QSqlQuery& q, const QVariantList& values) {
    // Placeholders are bound by position, so values must list the columns in the order of the
    // statement's question marks; the same query is re-bound and run again for every row.
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (!q.exec()) throw EDatabaseError(q.lastError());
  }
  void Commit() {
    if (!fDb.commit()) throw EDatabaseError(fDb.lastError());
    // Set only after commit succeeds; a failing commit leaves it false, so the destructor still
    // rolls back.
    fDone = true;
  }

 private:
  QSqlDatabase fDb;
  bool fDone = false;
};

}  // namespace

void InsertMandanten(QSqlDatabase master, const std::vector<TMandantRow>& rows) {
  TBatch b(master);
  QSqlQuery q = b.Prepare(QStringLiteral("insert into MANDANTEN (NUMMER, MANDNAME, PFAD) values (?, ?, ?)"));
  for (const auto& r : rows) TBatch::Exec(q, {r.nummer, Text(r.mandName), Text(r.pfad)});
  b.Commit();
}

void InsertDocumentTypes(QSqlDatabase client, const std::vector<TDocumentTypeRow>& rows) {
  TBatch b(client);
  QSqlQuery q = b.Prepare(QStringLiteral("insert into DOCUMENTTYPES (INCKEY, BEZEICHNUNG) values (?, ?)"));
  for (const auto& r : rows) TBatch::Exec(q, {r.inckey, Text(r.bezeichnung)});
  b.Commit();
}

void InsertKunden(QSqlDatabase client, const std::vector<TKundeRow>& rows) {
  TBatch b(client);
  QSqlQuery q = b.Prepare(QStringLiteral(
      "insert into GWA_KUNDEN (KUNDENNUMMER, E_VORNAME, E_NAME, E_STRASSE, E_HAUSNUMMER, E_PLZ, "
      "E_ORT, E_ORTSTEIL) values (?, ?, ?, ?, ?, ?, ?, ?)"));
  for (const auto& r : rows)
    TBatch::Exec(q, {r.kundennummer, Text(r.vorname), Text(r.name), Text(r.strasse),
                     Text(r.hausnummer), Text(r.plz), Text(r.ort), Text(r.ortsteil)});
  b.Commit();
}

void InsertDocuments(QSqlDatabase client, const std::vector<TDocumentRow>& rows,
                     const TDocumentBlobSource& blobFor, const TSeedProgress& progress) {
  TBatch b(client);
  QSqlQuery doc = b.Prepare(QStringLiteral(
      "insert into DOCUMENTS (INCKEY, TYP, DBUSER, DATE_CREATE, DBDATE, KUNDEN) "
      "values (?, ?, ?, ?, ?, ?)"));
  QSqlQuery data = b.Prepare(QStringLiteral(
      "insert into DOCUMENTDATA (INCKEY, BLOBDATA, ERRORCODE) values (?, ?, ?)"));
  qint64 done = 0;
  for (const auto& r : rows) {
    TBatch::Exec(doc, {r.inckey, Int(r.typ), Text(r.dbuser), Stamp(r.dateCreate), Stamp(r.dbDate),
                       Int(r.kunden)});
    // The DOCUMENTDATA row shares inckey with its DOCUMENTS row; without blobFor, or when it
    // returns a null array, BLOBDATA is NULL.
    TBatch::Exec(data, {r.inckey, Blob(blobFor ? blobFor(r) : QByteArray()), r.errorCode});
    // Counts from 1 after both inserts of a row and before commit, so the last call reports
    // rows.size() while the transaction is still open.
    if (progress) progress(++done);
  }
  b.Commit();
}

void InsertImages(QSqlDatabase client, const std::vector<TImageRow>& rows) {
  TBatch b(client);
  QSqlQuery q = b.Prepare(QStringLiteral(
      "insert into MAND_IMAGES (BASEKEY, SUBKEY, IMAGEBLOB) values (?, ?, ?)"));
  for (const auto& r : rows) TBatch::Exec(q, {r.baseKey, r.subKey, Blob(r.data)});
  b.Commit();
}

}  // namespace kesp
