#pragma once
// Runs an operator's SELECT statement on a Firebird database, read-only:
// its own connection, a read-only read-committed transaction that is rolled
// back afterwards, the server's own statement type check (only SELECT
// statements; EXECUTE PROCEDURE, DML, DDL and statements with parameters
// are refused before anything runs). The rows land in a TTableModel.
#include <QString>
#include <QStringList>
#include <memory>

#include "common/errors.h"
#include "tables/tablemodel.h"

namespace kesp {

class ESelectError : public EKespError {
 public:
  using EKespError::EKespError;
};

struct TSelectOptions {
  QString database;  // path (embedded engine) or host:path
  QString user;
  QString password;
  QString charset = QStringLiteral("ISO8859_1");
  // Rows fetched at most; when the statement delivers more, `more` is set
  // and fetching stops (the memory stays bounded).
  int maxRows = 1000000;
  // Longest text read from a text blob (bytes); longer ones are cut.
  int maxBlobBytes = 1 << 20;
  // Texts and blobs of all rows together at most (bytes); beyond that the
  // statement fails ("Die Abfrage liefert mehr als ... MB Daten.").
  qint64 maxBytes = qint64(512) << 20;
};

struct TSelectResult {
  std::unique_ptr<TTableModel> model;
  bool more = false;  // rows beyond maxRows were left out
};

// Throws ESelectError with a German message (the password never appears).
TSelectResult RunReadOnlySelect(const TSelectOptions& options, const QString& sql);

// A quick look at the statement text: true when it begins (after blanks
// and comments) with SELECT or WITH. The server's type check decides.
bool LooksLikeSelect(const QString& sql);

}  // namespace kesp
