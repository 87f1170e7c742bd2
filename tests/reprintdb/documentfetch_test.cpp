/*
 * Tests reading stored documents and pictures back from a client database through TDocumentFetcher
 * and TPictureFetcher, together with the pure helpers for picture cache keys and picture kinds.
 * The fixture creates one database per suite and seeds it once with three documents and three
 * image rows. Every fetcher in the tests is built on the shared connection's QSqlDatabase.
 */
#include <gtest/gtest.h>

#include "fbtestutil.h"
#include "reprint/connection.h"
#include "reprint/dbseed.h"
#include "reprint/documentfetch.h"

using namespace kesp;

namespace {

class DocumentFetchDb : public ::testing::Test {
 protected:
  // Seeds the data once for the whole suite. Document 1 has a blob, document 2 carries error code
  // 7, and document 3 has neither. Base key 42 has image versions 1 and 3, and base key 43 has one
  // version stored without data.
  static void SetUpTestSuite() {
    folder_ = new test::TTempDbFolder;
    conn_ = new TFbConnection;
    TConnectionParams p;
    p.params = {"user_name=SYSDBA", "password=pelic", "lc_ctype=iSO8859_1"};
    p.loginPrompt = false;
    conn_->Open(folder_->NewClientDb("docs.fdb"), p, {}, false);
    QSqlDatabase db = conn_->Database();
    TDocumentRow ok;
    ok.inckey = 1;
    ok.typ = 100;
    ok.dbuser = "anna";
    ok.dateCreate = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    TDocumentRow failed = ok;
    failed.inckey = 2;
    failed.errorCode = 7;
    TDocumentRow noData = ok;
    noData.inckey = 3;
    InsertDocuments(db, {ok, failed, noData}, [](const TDocumentRow& r) {
      return r.inckey == 1 ? test::TestBlob(1) : QByteArray();
    });
    InsertImages(db, {{42, 1, QByteArray("BMold")}, {42, 3, QByteArray("BMnew")}, {43, 1, QByteArray()}});
  }
  // The connection is deleted before the folder, so the database is closed before its temporary
  // directory is removed.
  static void TearDownTestSuite() {
    delete conn_;
    delete folder_;
  }

  // Raw static pointers let the objects be created in SetUpTestSuite and outlive every test of the
  // suite.
  static test::TTempDbFolder* folder_;
  static TFbConnection* conn_;
};

test::TTempDbFolder* DocumentFetchDb::folder_ = nullptr;
TFbConnection* DocumentFetchDb::conn_ = nullptr;

}  // namespace

TEST_F(DocumentFetchDb, DocumentBlobAndErrorCode) {
  TDocumentFetcher f(conn_->Database());
  const TDocumentData d1 = f.Fetch(1);
  EXPECT_EQ(d1.errorCode, 0);
  EXPECT_EQ(d1.blob, test::TestBlob(1));
  const TDocumentData d2 = f.Fetch(2);
  EXPECT_EQ(d2.errorCode, 7);
  EXPECT_TRUE(d2.blob.isEmpty());
  const TDocumentData d3 = f.Fetch(3);  // delivered, but no data stored
  EXPECT_EQ(d3.errorCode, 0);
  EXPECT_TRUE(d3.blob.isEmpty());
  // A key that is not stored gives -1, which differs from the 0 of a stored document without data.
  EXPECT_EQ(f.Fetch(999).errorCode, -1);  // unknown key
  EXPECT_EQ(f.Fetch(1).blob, test::TestBlob(1));  // the prepared statement is reusable
}

TEST_F(DocumentFetchDb, PictureOfKnownBaseKeyUsesItsCurrentSubKey) {
  TPictureFetcher f(conn_->Database());
  qint32 sub = -1;
  // For base key 42, LookupSubKey returns 3, the later of the two stored versions, not 1.
  ASSERT_TRUE(f.LookupSubKey(42, sub));
  EXPECT_EQ(sub, 3);
  EXPECT_EQ(f.FetchImage(42, sub), QByteArray("BMnew"));
  EXPECT_EQ(f.FetchImage(42, 1), QByteArray("BMold"));
  EXPECT_TRUE(f.FetchImage(42, 2).isNull());  // no such version
  EXPECT_TRUE(f.FetchImage(43, 1).isNull());  // stored without data
  // Five requests were made here: one lookup and four image fetches. Calls that find nothing are
  // counted as well.
  EXPECT_EQ(f.RequestCount(), 5);
}

TEST_F(DocumentFetchDb, PictureRequestWithUnknownBaseKey) {
  TPictureFetcher f(conn_->Database());
  qint32 sub = -1;
  EXPECT_FALSE(f.LookupSubKey(4711, sub));
  EXPECT_EQ(sub, -1);  // still negative: the caller shows the placeholder
  EXPECT_TRUE(f.FetchImage(4711, sub).isNull());
  // The text joins the key and the sub key with a hyphen, so the unchanged sub key -1 produces
  // _4711--1.
  EXPECT_EQ(MissingPictureText(4711, sub), "Externe Grafik _4711--1 nicht gefunden");
  EXPECT_EQ(kMissingPictureSubKey, 99999);
}

TEST(PictureHelpers, CacheKeyAndKindFromLeadingBytes) {
  // Both numbers are zero-padded to five digits, and longer numbers are kept whole: 42 and 7 give
  // I00042-00007.
  EXPECT_EQ(PictureCacheKey(42, 7), "I00042-00007");
  EXPECT_EQ(PictureCacheKey(123456, 99999), "I123456-99999");
  struct Case {
    QByteArray data;
    TPictureKind kind;
  };
  const std::vector<Case> cases = {
      {QByteArray("BM\x36\x00", 4), TPictureKind::Bitmap},
      {QByteArray("\x00\x00\x01\x00\x01\x00", 6), TPictureKind::Icon},
      {QByteArray("\xD7\xCD\xC6\x9A", 4), TPictureKind::Metafile},
      {QByteArray("\x01\x00\x00\x00\x6C\x00", 6), TPictureKind::EnhancedMetafile},
      {QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11), TPictureKind::Jpeg},
      {QByteArray("\xFF\xD8\xFF\xE1\x00\x10" "Exif\x00", 11), TPictureKind::Jpeg},
      {QByteArray("\x89PNG\r\n\x1a\n", 8), TPictureKind::Unknown},
      {QByteArray("B"), TPictureKind::Unknown},
      {QByteArray(), TPictureKind::Unknown},
  };
  // On failure, the bytes of each case are printed as hex. Unmatched prefixes, a single byte and
  // empty data all give Unknown.
  for (const auto& c : cases) EXPECT_EQ(DetectPictureKind(c.data), c.kind) << c.data.toHex().constData();
}
