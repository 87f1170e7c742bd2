/*
 * Tests TReprintQuery and the slicing of large results into jobs. TReprintQuery builds
 * parameterised SQL filters from a date range, checked users and checked types, and reads counts,
 * user and type lists and sorted document keys from a client database. The filter-piece and slice
 * tests need no database. The ReprintQueryDb fixture seeds one small database per suite whose
 * expected orders are worked out by hand, and a separate test builds 25,000 documents to show that
 * the slices join up to the full sorted result. The tests call BuildSqlDate, optionally
 * BuildSqlUser and BuildSqlTyp, and only then read.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>

#include "fbtestutil.h"
#include "reprint/connection.h"
#include "reprint/daterange.h"
#include "reprint/dbseed.h"
#include "reprint/reprintquery.h"

using namespace kesp;

namespace {

// Timestamps are in UTC and at noon by default, so a bare date lies well inside any day range; the
// cases at the ends of a range pass explicit times.
QDateTime At(int y, int m, int d, int hh = 12, int mm = 0, int ss = 0) {
  return QDateTime(QDate(y, m, d), QTime(hh, mm, ss), Qt::UTC);
}

TConnectionParams EmbeddedParams() {
  TConnectionParams p;
  p.params = {"user_name=SYSDBA", "password=pelic", "lc_ctype=iSO8859_1"};
  p.loginPrompt = false;
  return p;
}

// Without a separate storage date, DBDATE equals the document date, so both date kinds agree
// except for documents 7 and 9.
TDocumentRow Doc(qint32 key, std::optional<qint32> typ, const QString& user, QDateTime created,
                 std::optional<qint32> kunde, QDateTime dbdate = {}) {
  TDocumentRow r;
  r.inckey = key;
  r.typ = typ;
  r.dbuser = user;
  r.dateCreate = created;
  r.dbDate = dbdate.isValid() ? dbdate : created;
  r.kunden = kunde;
  return r;
}

// A small client database whose every document's place in the results is known.
class ReprintQueryDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new test::TTempDbFolder;
    const QString path = folder_->NewClientDb("client.fdb");
    conn_ = new TFbConnection;
    conn_->Open(path, EmbeddedParams(), {}, false);
    QSqlDatabase db = conn_->Database();
    InsertDocumentTypes(db, {{100, "Bescheid"}, {150, "Mahnung"}, {50, "Intern"}});
    auto k = [](qint32 n, QString plz, QString ort, QString teil, QString str, QString nr,
                QString vorname) {
      TKundeRow r;
      r.kundennummer = n;
      r.plz = plz;
      r.ort = ort;
      r.ortsteil = teil;
      r.strasse = str;
      r.hausnummer = nr;
      r.vorname = vorname;
      r.name = "Muster";
      return r;
    };
    // Customers 2, 3, 4 and 8 share a street and differ only in house number suffix and first
    // name. Customer 5 has a leading blank in the town and a different district and street, and
    // customer 7 has another postcode; these differences make the address orders checkable.
    InsertKunden(db, {
                         k(1, "10115", "Berlin", "Mitte", "Hauptstraße", "10", "Karl"),
                         k(2, "10115", "Berlin", "Mitte", "Hauptstraße", "2", "Karl"),
                         k(3, "10115", "Berlin", "Mitte", "Hauptstraße", "2a", "Zora"),
                         k(4, "10115", "Berlin", "Mitte", "Hauptstraße", "2 b", "Karl"),
                         k(5, "10115", " Berlin", "Wedding", "Ackerstraße", "1", "Karl"),
                         k(7, "01067", "Dresden", "Altstadt", "Schloßstraße", "7", "Karl"),
                         k(8, "10115", "Berlin", "Mitte", "Hauptstraße", "2A", "Aaron"),
                     });
    const QString obrien = "O'Brien";
    // For the first quarter of 2024 by document date, documents 3 and 4 sit exactly on the ends, 8
    // lies just before and 7 just after. Document 7 was stored in February and 9 in 2025. Document
    // 10 has no customer, 6 has type 300 with no type row, and 5 has type 50.
    InsertDocuments(db,
                    {
                        Doc(1, 100, "anna", At(2024, 1, 10), 1),
                        Doc(2, 100, "anna", At(2024, 2, 1), 2),
                        Doc(3, 150, obrien, At(2024, 3, 31, 23, 59, 59), 3),
                        Doc(4, 150, "bernd", At(2024, 1, 1, 0, 0, 0), 4),
                        Doc(5, 50, "anna", At(2024, 2, 15), 5),
                        Doc(6, 300, "bernd", At(2024, 2, 20), 7),
                        Doc(7, 100, obrien, At(2024, 4, 1, 0, 0, 0), 8, At(2024, 2, 10)),
                        Doc(8, 100, "anna", At(2023, 12, 31, 23, 59, 59), 1),
                        Doc(9, 150, "anna", At(2024, 3, 1), 8, At(2025, 6, 1)),
                        Doc(10, 100, "bernd", At(2024, 3, 2), std::nullopt),
                    },
                    [](const TDocumentRow& r) { return test::TestBlob(r.inckey); });
  }
  static void TearDownTestSuite() {
    delete conn_;
    delete folder_;
  }

  // The quarter containing 14 February 2024 runs from 1 January 00:00:00 to 31 March 23:59:59,
  // both ends included.
  static TReprintQuery FirstQuarter(TDateKind kind = TDateKind::DocumentDate) {
    TReprintQuery q;
    const TDateRange r = QuarterOf(QDate(2024, 2, 14));
    q.BuildSqlDate(kind, StartOfDay(r.first), EndOfDay(r.last));
    return q;
  }

  static QSqlDatabase Db() { return conn_->Database(); }

  static test::TTempDbFolder* folder_;
  static TFbConnection* conn_;
};

test::TTempDbFolder* ReprintQueryDb::folder_ = nullptr;
TFbConnection* ReprintQueryDb::conn_ = nullptr;

// Turns pairs of name and checked flag into TUserRow values, decoding the names as UTF-8.
std::vector<TUserRow> Users(std::initializer_list<std::pair<const char*, bool>> rows) {
  std::vector<TUserRow> out;
  for (const auto& [u, c] : rows) out.push_back({QString::fromUtf8(u), c});
  return out;
}

}  // namespace

// ------------------------------------------------------------ filter pieces

TEST(FilterPieces, DateRangeOnTheChosenColumnWithBoundValues) {
  const TSqlPiece d = BuildDatePiece(TDateKind::DocumentDate, At(2024, 1, 1, 0, 0, 0), At(2024, 3, 31, 23, 59, 59));
  EXPECT_EQ(d.sql, "(D.DATE_CREATE>=? and D.DATE_CREATE<=?)");
  ASSERT_EQ(d.values.size(), 2);
  // The bounds are bound as values rather than written into the SQL, and the start and end times
  // of the day are kept.
  EXPECT_EQ(d.values[0].toDateTime().time(), QTime(0, 0, 0));
  EXPECT_EQ(d.values[1].toDateTime().time(), QTime(23, 59, 59));
  // CreationDate switches the compared column to DBDATE.
  EXPECT_EQ(BuildDatePiece(TDateKind::CreationDate, At(2024, 1, 1), At(2024, 1, 2)).sql,
            "(D.DBDATE>=? and D.DBDATE<=?)");
}

TEST(FilterPieces, AllOrNoneCheckedGivesNoCondition) {
  // Checking every row and checking none both mean no filter; an empty piece adds nothing to the
  // statement.
  EXPECT_TRUE(BuildUserPiece(Users({{"anna", true}, {"bernd", true}})).IsEmpty());
  EXPECT_TRUE(BuildUserPiece(Users({{"anna", false}, {"bernd", false}})).IsEmpty());
  EXPECT_TRUE(BuildUserPiece({}).IsEmpty());
  EXPECT_TRUE(BuildTypePiece({{100, true}, {150, true}}).IsEmpty());
  EXPECT_TRUE(BuildTypePiece({{100, false}, {150, false}}).IsEmpty());
}

TEST(FilterPieces, CheckedRowsBecomePlaceholdersInListOrder) {
  // A name containing SQL text becomes a bound value like any other and leaves the statement
  // unchanged. Unchecked rows are dropped, and the checked ones keep their list order.
  const TSqlPiece u = BuildUserPiece(Users({{"O'Brien", true}, {"anna", false}, {"x' OR '1'='1", true}}));
  EXPECT_EQ(u.sql, " AND (D.DBUSER IN(?,?))");
  EXPECT_EQ(u.values, QVariantList({"O'Brien", "x' OR '1'='1"}));
  const TSqlPiece t = BuildTypePiece({{150, true}, {100, false}, {300, true}});
  EXPECT_EQ(t.sql, " AND (D.TYP IN(?,?))");
  EXPECT_EQ(t.values, QVariantList({150, 300}));
}

TEST(FilterPieces, RefilledListsKeepTheirChecks) {
  // With nothing remembered as checked, a new entry comes in checked; otherwise only entries that
  // were checked before stay checked.
  EXPECT_TRUE(CheckedAfterRefill(QSet<QString>{}, QString("neu")));
  EXPECT_TRUE(CheckedAfterRefill(QSet<QString>{"anna"}, QString("anna")));
  EXPECT_FALSE(CheckedAfterRefill(QSet<QString>{"anna"}, QString("bernd")));
}

TEST(FilterPieces, NoSortOrderFails) {
  TReprintQuery q;
  try {
    // Sort order -1 means that none was chosen. Order 2 is rejected as well, while orders 0 and 1
    // are accepted in the other tests.
    q.DocumentStatement(-1, -1);
    FAIL();
  } catch (const ENoSortOrder& e) {
    EXPECT_STREQ(e.what(), "Es muss eine Sortierung ausgewählt werden!");
  }
  EXPECT_THROW(q.DocumentStatement(2, 0), ENoSortOrder);
}

TEST(FilterPieces, DocumentStatementHeadForSlices) {
  TReprintQuery q;
  q.SecAnzahl = 10000;
  q.BuildSqlDate(TDateKind::DocumentDate, At(2024, 1, 1), At(2024, 2, 1));
  q.BuildSqlUser(Users({{"O'Brien", true}, {"anna", false}}));
  // For slice 2 with a job size of 10000, first 10000 and skip 20000 are bound ahead of the two
  // date bounds, so the user name comes fifth. Slice -1 leaves out the first/skip head.
  const TSqlPiece s = q.DocumentStatement(0, 2);
  EXPECT_TRUE(s.sql.startsWith("select first ? skip ?  D.INCKEY,")) << s.sql.toStdString();
  EXPECT_EQ(s.values.size(), 5);
  EXPECT_EQ(s.values[0].toLongLong(), 10000);
  EXPECT_EQ(s.values[1].toLongLong(), 20000);
  EXPECT_EQ(s.values[4].toString(), "O'Brien");
  EXPECT_FALSE(s.sql.contains("Brien"));
  EXPECT_TRUE(q.DocumentStatement(1, -1).sql.startsWith("select  D.INCKEY,"));
}

// ------------------------------------------------------------------ slices

TEST(Slices, ThreeSlicesForTwentyFiveThousand) {
  const QLocale de(QLocale::German, QLocale::Germany);
  // 25000 documents in jobs of 10000 give parts of 10000, 10000 and 5000, with the numbers
  // formatted by the given locale.
  const auto s = BuildSlices(25000, 10000, de);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].text, "Dokument 1 bis 10.000");
  EXPECT_EQ(s[1].text, "Dokument 10.001 bis 20.000");
  EXPECT_EQ(s[2].text, "Dokument 20.001 bis 25.000");
  EXPECT_EQ(s[2].first, 20001);
  EXPECT_EQ(s[2].last, 25000);
}

TEST(Slices, NoSlicesWhenEverythingFitsOneJob) {
  // Only results larger than one job are sliced; 10001 documents already need two slices.
  EXPECT_TRUE(BuildSlices(10000, 10000).empty());
  EXPECT_TRUE(BuildSlices(0, 10000).empty());
  EXPECT_EQ(BuildSlices(10001, 10000).size(), 2u);
  EXPECT_EQ(BuildSlices(5, 0).size(), 5u);  // a job size below 1 counts as 1
  EXPECT_EQ(FormatCount(1234567, QLocale(QLocale::German, QLocale::Germany)), "1.234.567");
}

// ---------------------------------------------------------- against the db

TEST_F(ReprintQueryDb, DateKindChoosesTheColumnAndBothEndsCount) {
  EXPECT_EQ(FirstQuarter(TDateKind::DocumentDate).CountDocuments(Db()), 8);  // 3 and 4 on the ends
  // By storage date, document 7 moves in and 9 moves out, so the count stays at 8 with a different
  // set of documents.
  TReprintQuery created = FirstQuarter(TDateKind::CreationDate);
  EXPECT_EQ(created.CountDocuments(Db()), 8);
  const auto keys = created.DocumentKeys(Db(), 0, -1);
  EXPECT_NE(std::find(keys.begin(), keys.end(), 7), keys.end());  // created in the quarter
  EXPECT_EQ(std::find(keys.begin(), keys.end(), 9), keys.end());  // stored a year later
}

TEST_F(ReprintQueryDb, TimestampsAreStoredAsWrittenWhateverTheTimeZone) {
  QSqlQuery q(Db());
  // The column text shows the written wall-clock time, not a time shifted by the local time zone.
  ASSERT_TRUE(q.exec("select cast(DATE_CREATE as varchar(30)) from DOCUMENTS where INCKEY = 3"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toString(), "2024-03-31 23:59:59.0000");
}

TEST_F(ReprintQueryDb, UserListCountsWithinTheDateRange) {
  // Users come in byte order, so the capitalised name with the apostrophe is first. The counts
  // cover the first quarter only: the first user has document 3, the second documents 1, 2, 5 and
  // 9, and the third documents 4, 6 and 10.
  const auto users = FirstQuarter().ListUsers(Db());
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].user, "O'Brien");
  EXPECT_EQ(users[0].count, 1);
  EXPECT_EQ(users[1].user, "anna");
  EXPECT_EQ(users[1].count, 4);
  EXPECT_EQ(users[2].user, "bernd");
  EXPECT_EQ(users[2].count, 3);
}

TEST_F(ReprintQueryDb, UserWithQuoteSelectsItsDocuments) {
  TReprintQuery q = FirstQuarter();
  q.BuildSqlUser(Users({{"O'Brien", true}, {"anna", false}, {"bernd", false}}));
  EXPECT_EQ(q.CountDocuments(Db()), 1);
  q.BuildSqlUser(Users({{"O'Brien", true}, {"anna", true}, {"bernd", false}}));
  EXPECT_EQ(q.CountDocuments(Db()), 5);
  // The name containing SQL text matches no stored user, so nothing is counted, rather than every
  // document.
  q.BuildSqlUser(Users({{"x' OR '1'='1", true}, {"anna", false}}));
  EXPECT_EQ(q.CountDocuments(Db()), 0);
}

TEST_F(ReprintQueryDb, TypeListLeavesOutTypesBelow100AndNamesUnknownOnes) {
  TReprintQuery q = FirstQuarter();
  // Type 50 is left out, and the unknown type 300 gets a placeholder caption. Type 100 counts
  // documents 1, 2 and 10, and type 150 counts documents 3, 4 and 9; the rows come in caption
  // order.
  auto types = q.ListTypes(Db());
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0].caption, "<unbekannter Dokumenttyp> (300)");
  EXPECT_EQ(types[0].count, 1);
  EXPECT_EQ(types[1].caption, "Bescheid (100)");
  EXPECT_EQ(types[1].count, 3);
  EXPECT_EQ(types[2].caption, "Mahnung (150)");
  EXPECT_EQ(types[2].count, 3);

  // With one user checked, the list narrows to that user's documents: 1 and 2 with type 100 and 9
  // with type 150, while 5 has type 50 and is hidden.
  q.BuildSqlUser(Users({{"anna", true}, {"bernd", false}, {"O'Brien", false}}));
  types = q.ListTypes(Db());
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0].typ, 100);
  EXPECT_EQ(types[0].count, 2);
  EXPECT_EQ(types[1].typ, 150);
  EXPECT_EQ(types[1].count, 1);
}

TEST_F(ReprintQueryDb, EveryListedTypeCheckedKeepsTypesBelow100) {
  TReprintQuery q = FirstQuarter();
  std::vector<TTypeRow> rows;
  for (const auto& t : q.ListTypes(Db())) rows.push_back({t.typ, true});
  // Checking every listed type gives no type filter at all, so document 5, whose type 50 the list
  // hid, is still counted.
  q.BuildSqlTyp(rows);
  EXPECT_TRUE(q.SQL_TYP.IsEmpty());
  EXPECT_EQ(q.CountDocuments(Db()), 8);  // document 5 (type 50) included
  // With 300 unchecked, the filter keeps only types 100 and 150, which drops documents 5 and 6: 8
  // - 2 = 6.
  q.BuildSqlTyp({{300, false}, {100, true}, {150, true}});
  EXPECT_EQ(q.CountDocuments(Db()), 6);
}

TEST_F(ReprintQueryDb, AddressOrderWithHouseNumberSuffixes) {
  const TReprintQuery q = FirstQuarter();
  // no customer first (NULLs first), then PLZ 01067; in Berlin the street,
  // house numbers by value (2 < 2A < 2a < 2 b < 10), equal suffixes by first name.
  EXPECT_EQ(q.DocumentKeys(Db(), 0, -1), (std::vector<qint32>{10, 6, 5, 2, 9, 3, 4, 1}));
  // Order 1 sorts by district before the street.
  EXPECT_EQ(q.DocumentKeys(Db(), 1, -1), (std::vector<qint32>{10, 6, 2, 9, 3, 4, 1, 5}));
}

TEST_F(ReprintQueryDb, SlicesOfTheSortedResult) {
  TReprintQuery q = FirstQuarter();
  // A job size of 3 over the 8 keys gives slices of 3, 3 and 2 keys that follow the order-0 result
  // above.
  q.SecAnzahl = 3;
  const qint64 n = q.CountDocuments(Db());
  ASSERT_EQ(BuildSlices(n, q.SecAnzahl).size(), 3u);
  EXPECT_EQ(q.DocumentKeys(Db(), 0, 0), (std::vector<qint32>{10, 6, 5}));
  EXPECT_EQ(q.DocumentKeys(Db(), 0, 1), (std::vector<qint32>{2, 9, 3}));
  EXPECT_EQ(q.DocumentKeys(Db(), 0, 2), (std::vector<qint32>{4, 1}));
}

TEST_F(ReprintQueryDb, EmptyResult) {
  TReprintQuery q;
  // With a range that contains no documents, every reading returns empty and no slices are made.
  q.BuildSqlDate(TDateKind::DocumentDate, At(2030, 1, 1, 0, 0, 0), At(2030, 12, 31, 23, 59, 59));
  EXPECT_EQ(q.CountDocuments(Db()), 0);
  EXPECT_TRUE(BuildSlices(0, q.SecAnzahl).empty());
  EXPECT_TRUE(q.DocumentKeys(Db(), 0, -1).empty());
  EXPECT_TRUE(q.ListUsers(Db()).empty());
}

// ------------------------------------------------ 25,000 documents, 3 slices

TEST(ReprintQueryLarge, TwentyFiveThousandInThreeSlicesThirdWithSkip20000) {
  test::TTempDbFolder folder;
  TFbConnection c;
  c.Open(folder.NewClientDb("big.fdb"), EmbeddedParams(), {}, false);
  std::vector<TKundeRow> kunden;
  // 200 customers are spread over 37 postcodes, with an a suffix on two of every three house
  // numbers, so the address sort has many ties to break.
  for (int i = 1; i <= 200; ++i) {
    TKundeRow k;
    k.kundennummer = i;
    k.plz = QString::number(10000 + i % 37);
    k.ort = "Ort";
    k.strasse = "Weg";
    k.hausnummer = QString::number(i % 11) + (i % 3 ? "a" : "");
    kunden.push_back(k);
  }
  InsertKunden(c.Database(), kunden);
  std::vector<TDocumentRow> docs;
  docs.reserve(25000);
  for (int i = 1; i <= 25000; ++i)
    docs.push_back(Doc(i, 100 + i % 3, i % 2 ? "anna" : "bernd", At(2024, 1, 1 + i % 28), 1 + i % 200));
  const auto t0 = std::chrono::steady_clock::now();
  InsertDocuments(c.Database(), docs, [](const TDocumentRow& r) { return test::TestBlob(r.inckey); });
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The insert time is recorded as a test property and is not asserted.
  RecordProperty("insert_seconds", std::to_string(secs));

  TReprintQuery q;
  q.SecAnzahl = 10000;
  q.BuildSqlDate(TDateKind::DocumentDate, At(2024, 1, 1, 0, 0, 0), At(2024, 1, 31, 23, 59, 59));
  const qint64 n = q.CountDocuments(c.Database());
  ASSERT_EQ(n, 25000);
  const auto slices = BuildSlices(n, q.SecAnzahl, QLocale(QLocale::German, QLocale::Germany));
  ASSERT_EQ(slices.size(), 3u);

  // Slice 2 binds first 10000 and skip 20000; only 5000 rows remain after the skip.
  const TSqlPiece third = q.DocumentStatement(0, 2);
  EXPECT_EQ(third.values[0].toLongLong(), 10000);
  EXPECT_EQ(third.values[1].toLongLong(), 20000);

  const auto all = q.DocumentKeys(c.Database(), 0, -1);
  ASSERT_EQ(all.size(), 25000u);
  std::vector<qint32> joined;
  for (int s = 0; s < 3; ++s) {
    const auto part = q.DocumentKeys(c.Database(), 0, s);
    EXPECT_EQ(part.size(), s < 2 ? 10000u : 5000u);
    joined.insert(joined.end(), part.begin(), part.end());
  }
  // The slices are the full sorted result cut in three: nothing twice, nothing missing.
  EXPECT_EQ(joined, all);
}

TEST_F(ReprintQueryDb, MoreCheckedUsersThanOneInListTakes) {
  // Firebird refuses IN lists of more than 1500 values.
  std::vector<TUserRow> rows;
  // 3201 names are checked, and the piece spreads them over three IN lists, since 3201 is more
  // than twice 1500. Of all these names, only one is a stored user, so that user's 4 documents in
  // the quarter are counted.
  for (int i = 0; i < 3200; ++i) rows.push_back({QString("user%1").arg(i), true});
  rows.push_back({"anna", true});
  rows.push_back({"bernd", false});
  TReprintQuery q = FirstQuarter();
  q.BuildSqlUser(rows);
  EXPECT_EQ(q.SQL_USER.values.size(), 3201);
  EXPECT_EQ(q.SQL_USER.sql.count(" IN("), 3);
  EXPECT_EQ(q.CountDocuments(Db()), 4);
}
