/*
 * Wraps prepared, forward-only queries on the client database's stored procedures.
 * TDocumentFetcher reads one document's print data and error code. TPictureFetcher looks up a
 * picture's current sub key, then reads its data, counting each statement it runs. Each call binds
 * fresh values, runs the statement and calls finish() before returning, so the same prepared
 * statement can run again. Free helpers classify picture data and build cache keys and placeholder
 * texts.
 */
#include "reprint/documentfetch.h"

#include <QSqlError>
#include <QVariant>

#include "reprint/dberror.h"

namespace kesp {

namespace {

QSqlQuery Prepare(QSqlDatabase db, const QString& sql) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.prepare(sql)) throw EDatabaseError(q.lastError());
  return q;
}

void Run(QSqlQuery& q) {
  if (!q.exec()) {
    const QSqlError err = q.lastError();
    // The error is taken before finish() and thrown after it, so the statement is reset for reuse
    // even on failure.
    q.finish();
    throw EDatabaseError(err);
  }
}

}  // namespace

TDocumentFetcher::TDocumentFetcher(QSqlDatabase db)
    : fQuery(Prepare(db, QStringLiteral("select BLOBDATA, ERRORCODE from DOCUMENT_GETDATA(?)"))) {}

TDocumentData TDocumentFetcher::Fetch(qint32 inckey) {
  fQuery.bindValue(0, inckey);
  Run(fQuery);
  TDocumentData d;
  const bool row = fQuery.next();
  // An error raised while the row is fetched (the procedure runs then) is
  // the database's failure, not a document without a row.
  if (!row && fQuery.lastError().isValid()) {
    const QSqlError err = fQuery.lastError();
    fQuery.finish();
    throw EDatabaseError(err);
  }
  if (row) {
    d.blob = fQuery.value(0).toByteArray();
    d.errorCode = fQuery.value(1).isNull() ? 0 : fQuery.value(1).toInt();
  } else {
    d.errorCode = -1;
  }
  fQuery.finish();
  return d;
}

TPictureFetcher::TPictureFetcher(QSqlDatabase db)
    : fLookup(Prepare(db, QStringLiteral("select BASEKEY,SUBKEY from MAND_IMAGES_SELECT(?,1)"))),
      fImage(Prepare(db, QStringLiteral(
                             "select BASEKEY,SUBKEY,IMAGEBLOB from MAND_IMAGES_SELECT(?,0) where SUBKEY=?"))) {}

bool TPictureFetcher::LookupSubKey(qint32 baseKey, qint32& subKey) {
  // Counted before the statement runs, so a call that throws is counted as well.
  ++fRequests;
  fLookup.bindValue(0, baseKey);
  Run(fLookup);
  bool found = false;
  if (fLookup.next() && !fLookup.value(0).isNull() && fLookup.value(0).toInt() == baseKey &&
      !fLookup.value(1).isNull()) {
    subKey = fLookup.value(1).toInt();
    found = true;
  }
  fLookup.finish();
  return found;
}

QByteArray TPictureFetcher::FetchImage(qint32 baseKey, qint32 subKey) {
  ++fRequests;
  fImage.bindValue(0, baseKey);
  fImage.bindValue(1, subKey);
  Run(fImage);
  QByteArray data;
  if (fImage.next() && !fImage.value(2).isNull()) data = fImage.value(2).toByteArray();
  fImage.finish();
  return data;
}

TPictureKind DetectPictureKind(const QByteArray& d) {
  auto at = [&](qsizetype pos, const char* bytes, qsizetype n) {
    // The length is checked first, so data shorter than pos + n, including an empty array, never
    // matches and ends as Unknown.
    return d.size() >= pos + n && d.mid(pos, n) == QByteArray(bytes, n);
  };
  if (at(0, "BM", 2)) return TPictureKind::Bitmap;
  if (at(0, "\x00\x00\x01\x00", 4)) return TPictureKind::Icon;
  if (at(0, "\xD7\xCD", 2)) return TPictureKind::Metafile;
  if (at(0, "\x01\x00", 2)) return TPictureKind::EnhancedMetafile;
  if (at(6, "JFIF", 4) || at(6, "Exif", 4)) return TPictureKind::Jpeg;
  return TPictureKind::Unknown;
}

QString PictureCacheKey(qint32 baseKey, qint32 subKey) {
  // %.5d pads to at least five digits without cutting longer numbers: 123456 and 7 give
  // I123456-00007.
  return QString::asprintf("I%.5d-%.5d", baseKey, subKey);
}

QString MissingPictureText(qint32 baseKey, qint32 subKey) {
  return QStringLiteral("Externe Grafik _%1-%2 nicht gefunden").arg(baseKey).arg(subKey);
}

}  // namespace kesp
