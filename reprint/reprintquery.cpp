/*
 * Builds and runs the SQL for a reprint selection as TSqlPiece pairs of text and positional
 * values. The date, user and type pieces are built from the selection, and Filter joins them into
 * the condition shared by the count and document statements; the user list uses only the date
 * piece and the type list the date and user pieces. DocumentStatement adds an address order and,
 * for one slice, first/skip paging that matches the ranges BuildSlices makes. ExecPiece prepares a
 * piece, binds its values and throws EDatabaseError on failure.
 */
#include "reprint/reprintquery.h"

#include <QSqlError>
#include <algorithm>

#include "reprint/dberror.h"

namespace kesp {

namespace {

// For n = 3 this gives "?,?,?", and for n = 0 an empty string.
QString Placeholders(qsizetype n) {
  QString s;
  s.reserve(n * 2);
  for (qsizetype i = 0; i < n; ++i) s += i ? QStringLiteral(",?") : QStringLiteral("?");
  return s;
}

QVariant Stamp(const QDateTime& t) {
  // Compared as written (date and time), without any time zone conversion.
  return QVariant(QDateTime(t.date(), t.time(), Qt::UTC));
}

// Firebird takes at most 1500 values in one IN list; longer lists are split
// into several IN lists joined with OR (same rows, same values in order).
constexpr qsizetype kMaxInList = 1500;

// For n = 3200 this gives three IN lists of 1500, 1500 and 200 placeholders, joined with OR, so
// the values still bind in their given order.
QString InList(const QString& column, qsizetype n) {
  QStringList parts;
  for (qsizetype done = 0; done < n; done += kMaxInList)
    parts << column + QStringLiteral(" IN(") + Placeholders(std::min(kMaxInList, n - done)) + QLatin1Char(')');
  return parts.join(QStringLiteral(" OR "));
}

// Ends in "where " so that every caller appends a condition straight after it.
const char* const kJoins =
    "from DOCUMENTS D left outer join DOCUMENTTYPES T on T.INCKEY=D.TYP "
    "left outer join GWA_KUNDEN K on K.KUNDENNUMMER=D.KUNDEN where ";

}  // namespace

QSqlQuery ExecPiece(QSqlDatabase db, const TSqlPiece& statement) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.prepare(statement.sql)) throw EDatabaseError(q.lastError());
  // Values bind by position, so their order must match the order of the ? marks in the text.
  for (int i = 0; i < statement.values.size(); ++i) q.bindValue(i, statement.values[i]);
  if (!q.exec()) throw EDatabaseError(q.lastError());
  return q;
}

QString DateColumn(TDateKind kind) {
  // CreationDate maps to D.DBDATE, and every other kind maps to D.DATE_CREATE.
  return kind == TDateKind::CreationDate ? QStringLiteral("D.DBDATE") : QStringLiteral("D.DATE_CREATE");
}

TSqlPiece BuildDatePiece(TDateKind kind, const QDateTime& from, const QDateTime& to) {
  const QString col = DateColumn(kind);
  // %1 is filled in twice, so the column appears in both bounds; the values bind as from, then to.
  return {QStringLiteral("(%1>=? and %1<=?)").arg(col), {Stamp(from), Stamp(to)}};
}

TSqlPiece BuildUserPiece(const std::vector<TUserRow>& rows) {
  TSqlPiece p;
  for (const auto& r : rows)
    if (r.checked) p.values << r.user;
  // An empty piece adds no condition, both when no row is checked and when every row is. With 2 of
  // 3 rows checked the result is " AND (D.DBUSER IN(?,?))".
  if (p.values.isEmpty() || p.values.size() == static_cast<qsizetype>(rows.size())) return {};
  p.sql = QStringLiteral(" AND (%1)").arg(InList(QStringLiteral("D.DBUSER"), p.values.size()));
  return p;
}

TSqlPiece BuildTypePiece(const std::vector<TTypeRow>& rows) {
  TSqlPiece p;
  for (const auto& r : rows)
    if (r.checked) p.values << r.typ;
  // Same rule as for users: no type condition when none or all of the types are checked.
  if (p.values.isEmpty() || p.values.size() == static_cast<qsizetype>(rows.size())) return {};
  p.sql = QStringLiteral(" AND (%1)").arg(InList(QStringLiteral("D.TYP"), p.values.size()));
  return p;
}

QString FormatCount(qint64 n, const QLocale& locale) {
  QLocale l = locale;
  // Clearing OmitGroupSeparator makes thousands grouped even where the given locale omits them.
  l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
  return l.toString(n);
}

std::vector<TSlice> BuildSlices(qint64 n, int secAnzahl, const QLocale& locale) {
  // A secAnzahl below 1 is treated as 1.
  const qint64 size = std::max(1, secAnzahl);
  std::vector<TSlice> slices;
  if (n <= size) return slices;
  // Rounds up: n = 2500 with size 1000 gives 3 slices, 1–1000, 1001–2000 and 2001–2500. When n <=
  // size there are no slices.
  const qint64 count = (n + size - 1) / size;
  slices.reserve(static_cast<size_t>(count));
  for (qint64 a = 1; a <= count; ++a) {
    TSlice s;
    s.first = (a - 1) * size + 1;
    s.last = std::min(a * size, n);
    s.text = QStringLiteral("Dokument %1 bis %2").arg(FormatCount(s.first, locale), FormatCount(s.last, locale));
    slices.push_back(s);
  }
  return slices;
}

TSqlPiece TReprintQuery::Filter() const {
  // Without a date piece, (1=1) keeps the where clause valid, since the user and type pieces begin
  // with " AND".
  TSqlPiece f = SQL_DATE.IsEmpty() ? TSqlPiece{QStringLiteral("(1=1)"), {}} : SQL_DATE;
  f += SQL_USER;
  f += SQL_TYP;
  return f;
}

TSqlPiece TReprintQuery::UserListStatement() const {
  TSqlPiece s{QStringLiteral("select D.DBUSER, Count(*) from  DOCUMENTS D where "), {}};
  s += SQL_DATE.IsEmpty() ? TSqlPiece{QStringLiteral("(1=1)"), {}} : SQL_DATE;
  s.sql += QStringLiteral(" group by D.DBUSER order by 1");
  return s;
}

TSqlPiece TReprintQuery::TypeListStatement() const {
  // MIN picks one name for each type, because the rows are grouped by D.TYP alone.
  TSqlPiece s{QStringLiteral("select MIN(T.BEZEICHNUNG), D.TYP, Count(*) from DOCUMENTS D left outer "
                             "join DOCUMENTTYPES T on T.INCKEY=D.TYP where "),
              {}};
  s += SQL_DATE.IsEmpty() ? TSqlPiece{QStringLiteral("(1=1)"), {}} : SQL_DATE;
  s += SQL_USER;
  s.sql += QStringLiteral(" group by D.TYP order by 1");
  return s;
}

TSqlPiece TReprintQuery::CountStatement() const {
  TSqlPiece s{QStringLiteral("select count(*) ") + QLatin1String(kJoins), {}};
  s += Filter();
  return s;
}

TSqlPiece TReprintQuery::DocumentStatement(int order, int sliceIndex) const {
  TSqlPiece s;
  if (sliceIndex >= 0) {
    // These values come before the filter's values, matching their place in the text. Slice index
    // 2 with size 1000 gives first 1000 skip 2000, which is documents 2001–3000, as BuildSlices
    // numbers them.
    s.sql = QStringLiteral("select first ? skip ? ");
    const qint64 size = std::max(1, SecAnzahl);
    s.values << size << static_cast<qint64>(sliceIndex) * size;
  } else {
    s.sql = QStringLiteral("select ");
  }
  // The document key closes the order: documents that tie on every address
  // column then come in one fixed order, so that the slices of one result
  // (separate queries with first/skip) never repeat or miss a document.
  QString tail;
  // Order 0 sorts by columns 2–9 and then the key; order 1 adds the district column and sorts by
  // 2–10 and then the key. Any other value throws.
  if (order == 0) {
    s.sql += QStringLiteral(
        " D.INCKEY, Cast(K.E_PLZ as VarChar(16)),Cast(UPPER(LTRIM(K.E_ORT)) as VarChar(64)),"
        "Cast(UPPER(LTRIM(K.E_STRASSE)) as VarChar(64)), VAL(K.E_HAUSNUMMER),"
        "Cast(UPPER(VALEXT(K.E_HAUSNUMMER)) as VarChar(16)), UPPER(K.E_VORNAME), "
        "UPPER(K.E_NAME),K.KUNDENNUMMER ");
    tail = QStringLiteral(" order by 2,3,4,5,6,7,8,9,1 ");
  } else if (order == 1) {
    s.sql += QStringLiteral(
        " D.INCKEY, Cast(K.E_PLZ as VarChar(16)),Cast(UPPER(LTRIM(K.E_ORT)) as VarChar(64)),"
        "Cast(UPPER(LTRIM(K.E_ORTSTEIL)) as VarChar(64)),Cast(UPPER(LTRIM(K.E_STRASSE)) as "
        "VarChar(64)), VAL(K.E_HAUSNUMMER),Cast(UPPER(VALEXT(K.E_HAUSNUMMER)) as VarChar(16)), "
        "UPPER(K.E_VORNAME), UPPER(K.E_NAME), K.KUNDENNUMMER ");
    tail = QStringLiteral(" order by 2,3,4,5,6,7,8,9,10,1 ");
  } else {
    throw ENoSortOrder();
  }
  s.sql += QLatin1String(kJoins);
  s += Filter();
  s.sql += tail;
  return s;
}

std::vector<TUserCount> TReprintQuery::ListUsers(QSqlDatabase db) const {
  QSqlQuery q = ExecPiece(db, UserListStatement());
  std::vector<TUserCount> rows;
  while (q.next()) rows.push_back({q.value(0).toString(), q.value(1).toLongLong()});
  return rows;
}

std::vector<TTypeCount> TReprintQuery::ListTypes(QSqlDatabase db) const {
  QSqlQuery q = ExecPiece(db, TypeListStatement());
  std::vector<TTypeCount> rows;
  while (q.next()) {
    TTypeCount t;
    t.name = q.value(0).toString();
    // A NULL type reads as 0, and the check below then drops it.
    t.typ = q.value(1).isNull() ? 0 : q.value(1).toInt();
    t.count = q.value(2).toLongLong();
    // Types below 100 are left out of the list.
    if (t.typ < 100) continue;
    t.caption = t.name.isEmpty() ? QStringLiteral("<unbekannter Dokumenttyp> (%1)").arg(t.typ)
                                 : QStringLiteral("%1 (%2)").arg(t.name).arg(t.typ);
    rows.push_back(t);
  }
  return rows;
}

qint64 TReprintQuery::CountDocuments(QSqlDatabase db) const {
  QSqlQuery q = ExecPiece(db, CountStatement());
  // A result with no row counts as 0.
  return q.next() ? q.value(0).toLongLong() : 0;
}

std::vector<qint32> TReprintQuery::DocumentKeys(QSqlDatabase db, int order, int sliceIndex) const {
  QSqlQuery q = ExecPiece(db, DocumentStatement(order, sliceIndex));
  std::vector<qint32> keys;
  while (q.next()) keys.push_back(q.value(0).toInt());
  // Checked after the loop because an error while fetching ends next() the same way the last row
  // does.
  if (q.lastError().isValid()) throw EDatabaseError(q.lastError());
  return keys;
}

// The index of each caption is the order value that DocumentStatement takes.
QStringList SortOrderCaptions() {
  return {QStringLiteral("PLZ, Ort, Straße, Hausnummer, Hausnummernzusatz,Vorname, Nachname, Kundennummer"),
          QStringLiteral("PLZ, Ort, Ortsteil, Straße, Hausnummer, Hausnummernzusatz,Vorname,Nachname, Kundennummer")};
}

}  // namespace kesp
