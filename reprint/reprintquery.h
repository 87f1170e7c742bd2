#pragma once
// The document filter of the reprint wizard and the queries built from it:
// user and type lists, counting, slicing into print jobs of at most
// SecAnzahl documents, and the address-sorted key query.
//
// Every value (dates, user names, type numbers, first/skip) is a bound
// parameter; the SQL text only ever holds fixed pieces and "?" placeholders.
#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <vector>

#include "common/errors.h"

namespace kesp {

// SQL text with the values of its "?" placeholders, in order.
struct TSqlPiece {
  QString sql;
  QVariantList values;

  bool IsEmpty() const { return sql.isEmpty(); }
  TSqlPiece& operator+=(const TSqlPiece& other) {
    sql += other.sql;
    values += other.values;
    return *this;
  }
};

// Prepares and runs the statement with its values bound (forward only).
// Throws EDatabaseError.
QSqlQuery ExecPiece(QSqlDatabase db, const TSqlPiece& statement);

// Which date selects the documents.
enum class TDateKind {
  DocumentDate,  // "Dokumentendatum (z.B. Bescheiddatum)": D.DATE_CREATE
  CreationDate,  // "Tatsächliches Erstellungsdatum": D.DBDATE
};
QString DateColumn(TDateKind kind);

// One row of the user list: its caption (the user name) and its check mark.
struct TUserRow {
  QString user;
  bool checked = false;
};
// One row of the type list: the type number kept with the row.
struct TTypeRow {
  qint32 typ = 0;
  bool checked = false;
};

// "(<column>>=? and <column><=?)" with the range ends (whole seconds as given).
TSqlPiece BuildDatePiece(TDateKind kind, const QDateTime& from, const QDateTime& to);
// " AND (D.DBUSER IN(?,...))" with the checked users in list order; empty
// when every row or no row is checked.
TSqlPiece BuildUserPiece(const std::vector<TUserRow>& rows);
// " AND (D.TYP IN(?,...))" likewise.
TSqlPiece BuildTypePiece(const std::vector<TTypeRow>& rows);

// A row of a refilled list is checked when nothing was checked before or it was.
template <class K>
bool CheckedAfterRefill(const QSet<K>& previouslyChecked, const K& key) {
  return previouslyChecked.isEmpty() || previouslyChecked.contains(key);
}

struct TUserCount {
  QString user;
  qint64 count = 0;
};

struct TTypeCount {
  qint32 typ = 0;
  QString name;   // BEZEICHNUNG, empty when the type is not listed
  qint64 count = 0;
  QString caption;  // "name (typ)" or "<unbekannter Dokumenttyp> (typ)"
};

// One print job of a large result: documents first..last (counting from 1).
struct TSlice {
  qint64 first = 0;
  qint64 last = 0;
  QString text;  // "Dokument 10.001 bis 20.000"
};

// The slices of n documents in jobs of secAnzahl; empty when n <= secAnzahl
// (everything fits into one job). A job size below 1 counts as 1.
std::vector<TSlice> BuildSlices(qint64 n, int secAnzahl, const QLocale& locale = QLocale());

// A count with thousands separators and no decimals ("%.n", "%.0n").
QString FormatCount(qint64 n, const QLocale& locale = QLocale());

// The chosen sort order is missing.
class ENoSortOrder : public EKespError {
 public:
  ENoSortOrder() : EKespError("Es muss eine Sortierung ausgewählt werden!") {}
};

class TReprintQuery {
 public:
  // The three pieces of the filter, joined in this order.
  TSqlPiece SQL_DATE;
  TSqlPiece SQL_USER;
  TSqlPiece SQL_TYP;
  // Maximum documents per print job.
  int SecAnzahl = 10000;

  void BuildSqlDate(TDateKind kind, const QDateTime& from, const QDateTime& to) {
    SQL_DATE = BuildDatePiece(kind, from, to);
  }
  void BuildSqlUser(const std::vector<TUserRow>& rows) { SQL_USER = BuildUserPiece(rows); }
  void BuildSqlTyp(const std::vector<TTypeRow>& rows) { SQL_TYP = BuildTypePiece(rows); }

  // SQL_DATE + SQL_USER + SQL_TYP ("(1=1)" stands for a date piece not built yet).
  TSqlPiece Filter() const;

  // Statements (text and values), as run by the functions below.
  TSqlPiece UserListStatement() const;   // users and counts within SQL_DATE
  TSqlPiece TypeListStatement() const;   // types and counts within SQL_DATE + SQL_USER
  TSqlPiece CountStatement() const;      // documents within the whole filter
  // The key query: order 0 or 1 (see the sort orders), sliceIndex -1 for
  // everything or the index of the chosen slice ("first SecAnzahl skip
  // sliceIndex*SecAnzahl"). Ties on every address column are ordered by
  // D.INCKEY. Throws ENoSortOrder for any other order.
  TSqlPiece DocumentStatement(int order, int sliceIndex) const;

  std::vector<TUserCount> ListUsers(QSqlDatabase db) const;
  // Types 100 and above only (lower ones are never offered).
  std::vector<TTypeCount> ListTypes(QSqlDatabase db) const;
  qint64 CountDocuments(QSqlDatabase db) const;
  // D.INCKEY of every row of the key query, in its order.
  std::vector<qint32> DocumentKeys(QSqlDatabase db, int order, int sliceIndex) const;
};

// Captions of the sort-order choice, index = order.
QStringList SortOrderCaptions();

}  // namespace kesp
