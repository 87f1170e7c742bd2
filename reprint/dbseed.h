#pragma once
// Fills master and client databases (demo data, tests). Each call runs in
// one transaction of its own with one prepared statement; on failure the
// transaction is rolled back and EDatabaseError thrown. The connection must
// be open without a running transaction.
#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kesp {

struct TMandantRow {
  qint32 nummer = 0;
  QString mandName;
  QString pfad;  // database name of the client database
};

struct TDocumentTypeRow {
  qint32 inckey = 0;
  QString bezeichnung;  // a null string is stored as NULL
};

struct TKundeRow {
  qint32 kundennummer = 0;
  QString vorname, name, strasse, hausnummer, plz, ort, ortsteil;  // null strings -> NULL
};

struct TDocumentRow {
  qint32 inckey = 0;
  std::optional<qint32> typ;
  QString dbuser;
  QDateTime dateCreate;  // invalid -> NULL; date and time are stored as given
  QDateTime dbDate;
  std::optional<qint32> kunden;
  qint32 errorCode = 0;  // ERRORCODE that DOCUMENT_GETDATA reports
};

struct TImageRow {
  qint32 baseKey = 0;
  qint32 subKey = 0;
  QByteArray data;
};

// The stored print file of a document; a null array stores NULL.
using TDocumentBlobSource = std::function<QByteArray(const TDocumentRow&)>;
// Called after every stored document with the number stored so far.
using TSeedProgress = std::function<void(qint64 done)>;

void InsertMandanten(QSqlDatabase master, const std::vector<TMandantRow>& rows);
void InsertDocumentTypes(QSqlDatabase client, const std::vector<TDocumentTypeRow>& rows);
void InsertKunden(QSqlDatabase client, const std::vector<TKundeRow>& rows);
// DOCUMENTS rows and their DOCUMENTDATA (blob from blobFor, and errorCode).
void InsertDocuments(QSqlDatabase client, const std::vector<TDocumentRow>& rows,
                     const TDocumentBlobSource& blobFor, const TSeedProgress& progress = {});
void InsertImages(QSqlDatabase client, const std::vector<TImageRow>& rows);

}  // namespace kesp
