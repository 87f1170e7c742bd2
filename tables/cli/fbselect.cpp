/*
 * Runs one statement against a Firebird database through the C client API and turns the rows into
 * a TTableModel. RunReadOnlySelect first screens the text with LooksLikeSelect. It then attaches
 * with a parameter block built by AddDpb, starts a read-only transaction, prepares the statement,
 * asks the server for its type and refuses parameters. Next it describes the columns, gives each
 * one buffers and fetches row by row, decoding values by SQL type and blobs through ReadBlob. TIsc
 * owns every handle and buffer, so any thrown ESelectError releases them all in its destructor,
 * while a row cap and a byte cap bound memory.
 */
#include "tables/cli/fbselect.h"

#include <ibase.h>

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace kesp {

// Strips any run of leading whitespace, line comments (ending at a newline or the end of the text)
// and block comments, where the first closing star-slash ends each one. It then checks for SELECT
// or WITH as a whole word in any case: "  -- x\nselect 1" passes, "selected" does not.
bool LooksLikeSelect(const QString& sql) {
  QString s = sql;
  // leading blanks and comments
  static const QRegularExpression lead(QStringLiteral("^(\\s+|--[^\\n]*(\\n|$)|/\\*.*?\\*/)+"),
                                       QRegularExpression::DotMatchesEverythingOption);
  s.remove(lead);
  static const QRegularExpression first(QStringLiteral("^(select|with)\\b"), QRegularExpression::CaseInsensitiveOption);
  return first.match(s).hasMatch();
}

namespace {

// Holds the connection, transaction and statement handles, both descriptor areas and every column
// buffer. The destructor frees the statement, rolls the transaction back and detaches, so an
// exception anywhere leaves nothing open and nothing committed.
class TIsc {
 public:
  explicit TIsc(const QString& password) : fPassword(password) {}
  ~TIsc() {
    if (stmt) isc_dsql_free_statement(status, &stmt, DSQL_drop);
    if (tr) isc_rollback_transaction(status, &tr);
    if (db) isc_detach_database(status, &db);
    for (void* p : fBuffers) std::free(p);
    std::free(out);
    std::free(in);
  }
  // Joins every message fb_interpret yields from the status vector, separated by spaces, and
  // replaces each occurrence of the password with stars. It then throws "what: messages", or just
  // "what" when the vector yields nothing.
  [[noreturn]] void Fail(const QString& what) {
    QString text;
    const ISC_STATUS* p = status;
    char buf[1024];
    while (fb_interpret(buf, sizeof buf, &p)) {
      if (!text.isEmpty()) text += QLatin1Char(' ');
      text += QString::fromLocal8Bit(buf);
    }
    if (!fPassword.isEmpty()) text.replace(fPassword, QStringLiteral("*****"));
    throw ESelectError((what + (text.isEmpty() ? QString() : QStringLiteral(": ") + text)).toUtf8().toStdString());
  }
  void Check(ISC_STATUS rc, const QString& what) {
    // A nonzero return and an error code in the status vector (first entry 1, second nonzero) both
    // count as failure.
    if (rc != 0 || (status[0] == 1 && status[1] != 0)) Fail(what);
  }
  // Zeroed memory, owned by fBuffers until destruction; an allocation failure throws instead of
  // returning null.
  void* Alloc(size_t n) {
    void* p = std::calloc(1, n);
    if (!p) throw ESelectError("Kein Speicher für die Abfrage.");
    fBuffers.push_back(p);
    return p;
  }

  ISC_STATUS_ARRAY status{};
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  isc_stmt_handle stmt = 0;
  XSQLDA* out = nullptr;
  XSQLDA* in = nullptr;

 private:
  QString fPassword;
  std::vector<void*> fBuffers;
};

// Appends one item as tag, one length byte and the bytes. Empty values are left out entirely, and
// values over 255 bytes throw, since the length must fit in one byte.
void AddDpb(std::string& dpb, char item, const QByteArray& value) {
  if (value.isEmpty()) return;
  if (value.size() > 255) throw ESelectError("Zu lange Anmeldeangabe.");
  dpb += item;
  dpb += static_cast<char>(value.size());
  dpb += value.toStdString();
}

// The low bit of sqltype only marks a nullable column, so it is masked off before choosing.
// Integers with a negative scale are fixed-point decimals, and blob subtype 1 is text.
TFieldKind KindOf(const XSQLVAR& v) {
  switch (v.sqltype & ~1) {
    case SQL_TEXT:
    case SQL_VARYING:
      return TFieldKind::String;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      return v.sqlscale < 0 ? TFieldKind::Decimal : TFieldKind::Integer;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return TFieldKind::Float;
    case SQL_TYPE_DATE:
      return TFieldKind::Date;
    case SQL_TYPE_TIME:
      return TFieldKind::Time;
    case SQL_TIMESTAMP:
      return TFieldKind::DateTime;
    case SQL_BOOLEAN:
      return TFieldKind::Boolean;
    case SQL_BLOB:
      return v.sqlsubtype == 1 ? TFieldKind::Memo : TFieldKind::Blob;
    default:
      return TFieldKind::Blob;
  }
}

QString Latin(const char* p, size_t n) { return QString::fromLatin1(p, static_cast<qsizetype>(n)); }

// Divides by ten once per scale step: 12345 with scale -2 gives 123.45.
double Scaled(int64_t v, int scale) {
  double d = static_cast<double>(v);
  for (int i = 0; i < -scale; ++i) d /= 10.0;
  return d;
}

// Reads segments of up to 8192 bytes and keeps at most maxBytes in total. With maxBytes 10000, the
// first full segment adds 8192 bytes; the second has room for only 1808, adds those, and reading
// stops. Any status other than success or a partial segment ends the loop. Text blobs are decoded
// as Latin-1.
QVariant ReadBlob(TIsc& isc, ISC_QUAD* id, int maxBytes, bool text) {
  isc_blob_handle blob = 0;
  isc.Check(isc_open_blob2(isc.status, &isc.db, &isc.tr, &blob, id, 0, nullptr), QStringLiteral("Blob nicht lesbar"));
  QByteArray bytes;
  char seg[8192];
  unsigned short got = 0;
  for (;;) {
    const ISC_STATUS rc = isc_get_segment(isc.status, &blob, &got, sizeof seg, seg);
    if (rc != 0 && rc != isc_segment) break;
    const int room = maxBytes - static_cast<int>(bytes.size());
    bytes.append(seg, std::min<int>(got, std::max(0, room)));
    if (room <= got) break;
  }
  isc_close_blob(isc.status, &blob);
  if (text) return QString::fromLatin1(bytes);
  return bytes;
}

}  // namespace

TSelectResult RunReadOnlySelect(const TSelectOptions& o, const QString& sql) {
  // A cheap early rejection; the server's statement type further down decides.
  if (!LooksLikeSelect(sql)) throw ESelectError("Nur SELECT-Anweisungen sind erlaubt.");
  TIsc isc(o.password);
  // The parameter block starts with its version byte; user, password and character set follow only
  // when nonempty.
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  AddDpb(dpb, isc_dpb_user_name, o.user.toUtf8());
  AddDpb(dpb, isc_dpb_password, o.password.toUtf8());
  AddDpb(dpb, isc_dpb_lc_ctype, o.charset.toLatin1());
  const QByteArray name = o.database.toLocal8Bit();
  isc.Check(isc_attach_database(isc.status, 0, name.constData(), &isc.db, static_cast<short>(dpb.size()), dpb.data()),
            QStringLiteral("Keine Verbindung zur Datenbank \"%1\"").arg(o.database));
  // Read-only, read-committed with record versions and no waiting: the statement cannot change
  // data, and it gets an error instead of waiting on locks.
  static const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                             isc_tpb_nowait};
  isc.Check(isc_start_transaction(isc.status, &isc.tr, 1, &isc.db, static_cast<unsigned short>(sizeof tpb), tpb),
            QStringLiteral("Die Transaktion kann nicht gestartet werden"));
  isc.Check(isc_dsql_allocate_statement(isc.status, &isc.db, &isc.stmt), QStringLiteral("Abfrage nicht möglich"));
  // A one-column output area is enough to prepare; the real column count comes back in sqld and
  // the area is enlarged further down.
  isc.out = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(1)));
  if (!isc.out) throw ESelectError("Kein Speicher für die Abfrage.");
  isc.out->version = SQLDA_VERSION1;
  isc.out->sqln = 1;
  const QByteArray text = sql.toLatin1();
  // Round-tripping through Latin-1 detects characters that the conversion would replace, so such
  // text is refused instead of altered.
  if (QString::fromLatin1(text) != sql) throw ESelectError("Die Abfrage enthält Zeichen außerhalb von ISO 8859-1.");
  isc.Check(isc_dsql_prepare(isc.status, &isc.tr, &isc.stmt, 0, text.constData(), SQL_DIALECT_V6, isc.out),
            QStringLiteral("Fehler in der Abfrage"));
  // The server names the statement type.
  char item = isc_info_sql_stmt_type;
  char info[16] = {};
  isc.Check(isc_dsql_sql_info(isc.status, &isc.stmt, 1, &item, sizeof info, info), QStringLiteral("Abfrage nicht möglich"));
  int type = -1;
  // The reply is the item tag, a two-byte little-endian length, and the value in that many bytes.
  if (info[0] == isc_info_sql_stmt_type) {
    const short len = static_cast<short>(isc_vax_integer(info + 1, 2));
    type = static_cast<int>(isc_vax_integer(info + 3, len));
  }
  if (type != isc_info_sql_stmt_select) throw ESelectError("Nur SELECT-Anweisungen sind erlaubt.");
  // No parameters: the statement is complete as the operator wrote it.
  isc.in = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(1)));
  if (!isc.in) throw ESelectError("Kein Speicher für die Abfrage.");
  isc.in->version = SQLDA_VERSION1;
  isc.in->sqln = 1;
  isc.Check(isc_dsql_describe_bind(isc.status, &isc.stmt, 1, isc.in), QStringLiteral("Abfrage nicht möglich"));
  // Any placeholder makes sqld positive, and execution is given no input area, so such statements
  // are refused.
  if (isc.in->sqld > 0) throw ESelectError("Die Abfrage darf keine Parameter (?) enthalten.");
  // With 5 result columns, sqld is 5 against sqln 1, so the area is reallocated with room for all
  // of them and described again.
  if (isc.out->sqld > isc.out->sqln) {
    const short n = isc.out->sqld;
    std::free(isc.out);
    isc.out = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
    if (!isc.out) throw ESelectError("Kein Speicher für die Abfrage.");
    isc.out->version = SQLDA_VERSION1;
    isc.out->sqln = n;
    isc.Check(isc_dsql_describe(isc.status, &isc.stmt, 1, isc.out), QStringLiteral("Abfrage nicht möglich"));
  }
  const int cols = isc.out->sqld;
  std::vector<TTableColumn> columns;
  for (int i = 0; i < cols; ++i) {
    XSQLVAR& v = isc.out->sqlvar[i];
    TTableColumn c;
    c.name = Latin(v.aliasname, static_cast<size_t>(std::max<short>(0, v.aliasname_length)));
    c.kind = KindOf(v);
    // A scale of -2 gives the format "0.00".
    if (c.kind == TFieldKind::Decimal) c.displayFormat = QStringLiteral("0.") + QString(-v.sqlscale, QLatin1Char('0'));
    columns.push_back(c);
    // VARYING data carries a two-byte length before the text, hence the two extra bytes. Every
    // buffer gets at least 8 bytes, the widest fixed-size read below.
    const size_t size = (v.sqltype & ~1) == SQL_VARYING ? static_cast<size_t>(v.sqllen) + 2 : static_cast<size_t>(v.sqllen);
    v.sqldata = static_cast<ISC_SCHAR*>(isc.Alloc(std::max<size_t>(size, 8)));
    // The indicator is read only for nullable columns; a negative value there means NULL.
    v.sqlind = static_cast<ISC_SHORT*>(isc.Alloc(sizeof(ISC_SHORT)));
  }
  isc.Check(isc_dsql_execute(isc.status, &isc.tr, &isc.stmt, 1, nullptr), QStringLiteral("Fehler beim Ausführen der Abfrage"));

  TSelectResult result;
  result.model = std::make_unique<TTableModel>(std::move(columns));
  qint64 bytes = 0;
  for (;;) {
    const ISC_STATUS rc = isc_dsql_fetch(isc.status, &isc.stmt, 1, isc.out);
    // Status 100 marks the end of the result set.
    if (rc == 100) break;
    if (rc != 0) isc.Fail(QStringLiteral("Fehler beim Lesen der Abfrage"));
    // The cap is checked only after a successful fetch, so `more` is set only when a row beyond
    // maxRows really exists. With maxRows 2 and exactly 2 rows, it stays false.
    if (result.model->rowCount() >= o.maxRows) {
      result.more = true;
      break;
    }
    std::vector<QVariant> row(static_cast<size_t>(cols));
    for (int i = 0; i < cols; ++i) {
      XSQLVAR& v = isc.out->sqlvar[i];
      // NULL leaves the default-constructed, invalid QVariant in the row.
      if ((v.sqltype & 1) && *v.sqlind < 0) continue;
      const char* d = v.sqldata;
      QVariant& val = row[static_cast<size_t>(i)];
      switch (v.sqltype & ~1) {
        case SQL_TEXT: {
          size_t n = static_cast<size_t>(v.sqllen);
          while (n > 0 && d[n - 1] == ' ') --n;
          val = Latin(d, n);
          break;
        }
        case SQL_VARYING: {
          short n;
          std::memcpy(&n, d, 2);
          // The stored length is clamped to 0 through sqllen, the span the buffer was sized for.
          val = Latin(d + 2, static_cast<size_t>(std::clamp<short>(n, 0, v.sqllen)));
          break;
        }
        case SQL_SHORT: {
          int16_t x;
          std::memcpy(&x, d, 2);
          val = v.sqlscale < 0 ? QVariant(Scaled(x, v.sqlscale)) : QVariant(static_cast<int>(x));
          break;
        }
        case SQL_LONG: {
          int32_t x;
          std::memcpy(&x, d, 4);
          val = v.sqlscale < 0 ? QVariant(Scaled(x, v.sqlscale)) : QVariant(x);
          break;
        }
        case SQL_INT64: {
          int64_t x;
          std::memcpy(&x, d, 8);
          val = v.sqlscale < 0 ? QVariant(Scaled(x, v.sqlscale)) : QVariant(static_cast<qlonglong>(x));
          break;
        }
        case SQL_FLOAT: {
          float x;
          std::memcpy(&x, d, 4);
          val = static_cast<double>(x);
          break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
          double x;
          std::memcpy(&x, d, 8);
          val = x;
          break;
        }
        case SQL_TYPE_DATE: {
          struct tm t {};
          isc_decode_sql_date(reinterpret_cast<ISC_DATE*>(v.sqldata), &t);
          val = QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
          break;
        }
        case SQL_TYPE_TIME: {
          struct tm t {};
          ISC_TIME x;
          std::memcpy(&x, d, sizeof x);
          isc_decode_sql_time(&x, &t);
          // Time counts ten-thousandths of a second, so the sub-second remainder divided by ten
          // gives milliseconds: a remainder of 4567 becomes 456 ms.
          val = QTime(t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>((x % 10000) / 10));
          break;
        }
        case SQL_TIMESTAMP: {
          struct tm t {};
          ISC_TIMESTAMP x;
          std::memcpy(&x, d, sizeof x);
          isc_decode_timestamp(&x, &t);
          val = QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
                          QTime(t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>((x.timestamp_time % 10000) / 10)));
          break;
        }
        case SQL_BOOLEAN:
          val = *d != 0;
          break;
        case SQL_BLOB: {
          ISC_QUAD id;
          std::memcpy(&id, d, sizeof id);
          val = ReadBlob(isc, &id, o.maxBlobBytes, v.sqlsubtype == 1);
          break;
        }
        default:
          break;
      }
    }
    // The estimate counts two bytes per string character, raw blob bytes, and the QVariant slots
    // of each row. It accumulates over all rows, and the whole statement fails once it exceeds
    // maxBytes.
    for (const QVariant& v : row)
      if (v.typeId() == QMetaType::QString) bytes += v.toString().size() * 2;
      else if (v.typeId() == QMetaType::QByteArray) bytes += v.toByteArray().size();
    bytes += cols * static_cast<qint64>(sizeof(QVariant));
    if (bytes > o.maxBytes)
      throw ESelectError(QStringLiteral("Die Abfrage liefert mehr als %1 MB Daten.").arg(o.maxBytes >> 20).toStdString());
    result.model->AppendRow(std::move(row));
  }
  return result;
}

}  // namespace kesp
