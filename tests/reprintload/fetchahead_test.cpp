// Fetching documents ahead and inflating their print files on a second
// thread gives the same job, the same error list and the same stop as
// fetching and reading one document at a time.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>
#include <atomic>

#include "loadtestutil.h"
#include "common/worklimits.h"
#include "printjob/components_picture.h"
#include "printjob/druckjob.h"
#include "printjob/streams.h"
#include "printjob/zstream.h"
#include "render/cache/streamcache.h"
#include "reprint/demo/demodb.h"
#include "reprint/load/documentloader.h"
#include "reprint/load/externalpictures.h"
#include "reprint/load/inflateahead.h"
#include "reprint/load/picturekeys.h"

using namespace kesp;

namespace {

std::vector<qint32> Range(int from, int to) {
  std::vector<qint32> v(static_cast<size_t>(to - from + 1));
  std::iota(v.begin(), v.end(), from);
  return v;
}

std::vector<int> Ints(const std::vector<qint32>& v) { return {v.begin(), v.end()}; }

QByteArray Bytes(std::string_view s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// The body inflated (stored bodies are zlib streams; a plain one loads as well).
QByteArray Plain(const QByteArray& body) {
  TMemoryStream ms(std::string_view(body.constData(), static_cast<size_t>(body.size())));
  EXPECT_EQ(DecompressStreamInPlace(ms), nullptr);
  return Bytes(ms.View());
}

// A container holding the body (as a saved print file is).
QByteArray Container(const QByteArray& body) {
  TDruckJob job;
  job.LoadFromStream(std::make_unique<TMemoryStream>(std::string_view(body.constData(), static_cast<size_t>(body.size()))));
  TMemoryStream ms;
  job.SaveToStream(ms);
  return Bytes(ms.View());
}

struct TRun {
  TLoadResult result;
  std::vector<int> keys;
  std::string saved;
};

TRun Load(QSqlDatabase db, const std::vector<qint32>& keys, int fetchAhead, int parkGrowthMB = 512) {
  TDruckJob job;
  TJobLoadTarget target(job);
  TLoadOptions o;
  o.fetchAhead = fetchAhead;
  o.reorgEvery = 7;
  o.parkGrowthMB = parkGrowthMB;
  TRun run;
  run.result = TDocumentLoader(db, target, nullptr, o).Load(keys);
  run.keys = test::DocumentKeys(job);
  TMemoryStream ms;
  job.SaveToStream(ms);
  run.saved = std::string(ms.View());
  return run;
}

class FetchAhead : public ::testing::TestWithParam<int> {};

}  // namespace

// Stored (compressed) bodies, containers, plain bodies, error codes and an empty
// print file in one run, with parking every 50 documents.
TEST_P(FetchAhead, StoredKindsGiveTheJobOfOneAtATime) {
  test::TKeyedDb db;
  db.Create(120, {{9, 5}, {77, 3}},
            {{2, Plain(test::KeyedDocument(2, 3))},
             {3, Container(test::KeyedDocument(3, 2))},
             {4, Container(Plain(test::KeyedDocument(4)))},
             {5, QByteArray()},
             {60, test::KeyedDocument(60, 2)}});
  const std::vector<qint32> keys = Range(1, 120);
  const TRun serial = Load(db.connection.Database(), keys, 0, 0);
  const TRun ahead = Load(db.connection.Database(), keys, GetParam(), 0);
  std::vector<int> expected;
  for (int k = 1; k <= 120; ++k)
    if (k != 5 && k != 9 && k != 77) expected.push_back(k);
  EXPECT_EQ(serial.keys, expected);
  EXPECT_EQ(ahead.keys, expected);
  EXPECT_EQ(ahead.result.parkings, 2);
  EXPECT_EQ(ahead.result.errors,
            QStringList({"Dokument 5 enthält keine Druckdatei", "Fehler 5 bei Dokument 9", "Fehler 3 bei Dokument 77"}));
  EXPECT_TRUE(ahead.result.failure.isEmpty());
  EXPECT_EQ(ahead.saved, serial.saved);
}

// A print file whose zlib stream breaks off stops the run at that document,
// also when the documents after it were fetched already.
TEST_P(FetchAhead, BrokenStoredFileStopsAtItsDocument) {
  QByteArray broken = test::KeyedDocument(30, 4);
  broken.chop(broken.size() / 2);
  test::TKeyedDb db;
  db.Create(40, {}, {{30, broken}});
  const std::vector<qint32> keys = Range(1, 40);
  const TRun serial = Load(db.connection.Database(), keys, 0);
  const TRun ahead = Load(db.connection.Database(), keys, GetParam());
  EXPECT_FALSE(serial.result.failure.isEmpty());
  EXPECT_EQ(ahead.result.failure, serial.result.failure);
  EXPECT_EQ(ahead.keys, Ints(Range(1, 29)));
  EXPECT_EQ(ahead.saved, serial.saved);
}

// Shared pictures recognised while inflating: the same logo in every
// document, a picture of the same size with other bytes in some, a small
// one and two of the logo in one document. The job links to the pictures it
// holds and saves to the same bytes as when every picture is compared.
TEST_P(FetchAhead, RecognisedSharedPicturesSaveTheSameJob) {
  const std::unique_ptr<TBitmap> logo = TBitmap::CreateBlank(64, 64);
  std::string otherBytes = logo->Data();
  otherBytes[otherBytes.size() / 2] = '\x01';
  const std::unique_ptr<TBitmap> other = TBitmap::FromFileBytes(otherBytes);
  const std::unique_ptr<TBitmap> small = TBitmap::CreateBlank(4, 4);
  ASSERT_GE(static_cast<int64_t>(logo->Data().size()), TPictureKeys::kMinBytes);
  ASSERT_EQ(other->Data().size(), logo->Data().size());
  const auto document = [&](qint32 key) {
    std::vector<const TGraphic*> pictures = {logo.get()};
    if (key % 3 == 0) pictures.push_back(other.get());
    if (key % 4 == 0) pictures.push_back(small.get());
    if (key % 5 == 0) pictures.push_back(logo.get());
    TDruckJob job;
    TPage* page = job.NewPage(1, -1, "", false);
    page->SetDocumentDebitor(key);
    for (const TGraphic* g : pictures) {
      auto link = std::make_unique<TLinkDrawBitmap>(&job);
      link->SetBitmapPtr(job.AddConstGraphic(*g));
      page->Add(std::move(link));
    }
    TMemoryStream ms;
    job.SaveDocumentToStream(ms, 1);
    return Bytes(ms.View());
  };
  std::vector<std::pair<qint32, QByteArray>> blobs;
  for (qint32 k = 1; k <= 70; ++k) blobs.emplace_back(k, document(k));
  test::TKeyedDb db;
  db.Create(70, {}, blobs);
  const std::vector<qint32> keys = Range(1, 70);
  const TRun serial = Load(db.connection.Database(), keys, 0);
  const TRun ahead = Load(db.connection.Database(), keys, GetParam());
  EXPECT_TRUE(ahead.result.Ok()) << ahead.result.failure.toStdString();
  EXPECT_EQ(ahead.keys, Ints(keys));
  EXPECT_TRUE(ahead.saved == serial.saved);
  // held once each after reorganising: the logo, the other one, the small one
  TDruckJob back;
  back.LoadFromStream(std::make_unique<TMemoryStream>(ahead.saved), false);
  back.ReorgConstBitmaps();
  EXPECT_EQ(back.ConstGraphicList().size(), 3u);
}

// The archive raises an error for one document: the run ends at that
// document with the database's message, after every document before it was
// loaded, also when the documents after it are fetched ahead on a second
// connection.
TEST_P(FetchAhead, AFetchErrorStopsAtItsDocument) {
  test::TKeyedDb db;
  db.Create(40);
  {
    QSqlQuery q(db.connection.Database());
    ASSERT_TRUE(q.exec("create exception E_ARCHIV 'Archivband nicht lesbar'")) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec("alter procedure DOCUMENT_GETDATA (INCKEY integer) "
                       "returns (BLOBDATA blob sub_type 0 segment size 16384, ERRORCODE integer) as "
                       "begin "
                       "  if (INCKEY = 25) then exception E_ARCHIV; "
                       "  BLOBDATA = null; ERRORCODE = -1; "
                       "  select first 1 D.BLOBDATA, D.ERRORCODE from DOCUMENTDATA D where D.INCKEY = :INCKEY "
                       "    into :BLOBDATA, :ERRORCODE; "
                       "  if (ERRORCODE is null) then ERRORCODE = 0; "
                       "  suspend; "
                       "end"))
        << q.lastError().text().toStdString();
  }
  db.connection.Commit();
  const std::vector<qint32> keys = Range(1, 40);
  const TRun serial = Load(db.connection.Database(), keys, 0);
  const TRun ahead = Load(db.connection.Database(), keys, GetParam());
  EXPECT_TRUE(serial.result.failure.contains("Archivband nicht lesbar")) << serial.result.failure.toStdString();
  EXPECT_TRUE(serial.result.failure.endsWith("Nicht geladen: Dokument 25 bis 40 von 40."));
  EXPECT_EQ(ahead.result.failure, serial.result.failure);
  EXPECT_EQ(ahead.keys, Ints(Range(1, 24)));
  EXPECT_EQ(ahead.saved, serial.saved);
}

INSTANTIATE_TEST_SUITE_P(Loader, FetchAhead, ::testing::Values(1, 16));


// Keys stand for class name and bytes: equal records share one, a record
// with other bytes of the same size or another class name gets its own.
TEST(PictureKeys, EqualRecordsShareTheirKey) {
  const std::string a(5000, 'a');
  std::string b = a;
  b[4999] = 'b';
  const auto record = [](std::string_view name, const std::string& bytes) {
    TMemoryStream ms;
    ms.WriteI32(0);  // end offset, set below
    ms.WriteI32(static_cast<int32_t>(name.size()));
    ms.WriteBuffer(name.data(), static_cast<int64_t>(name.size()));
    ms.WriteI32(static_cast<int32_t>(bytes.size()));
    ms.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return std::string(ms.View());
  };
  const std::vector<std::string> records = {record("TBitmap", a), record("TBitmap", b), record("TJPEGImage", a),
                                            record("TBitmap", a), record("TBitmap", std::string(100, 'a'))};
  std::string body(8, '\0');
  const int32_t count = static_cast<int32_t>(records.size());
  std::memcpy(body.data() + 4, &count, 4);
  for (std::string r : records) {
    const int32_t end = static_cast<int32_t>(body.size() + r.size());
    std::memcpy(r.data(), &end, 4);
    body += r;
  }
  TPictureKeys keys;
  const auto k = keys.OfBody(reinterpret_cast<const uint8_t*>(body.data()), static_cast<int64_t>(body.size()));
  ASSERT_EQ(k.size(), records.size());
  EXPECT_TRUE(k[0] && k[1] && k[2]);
  EXPECT_EQ(k[0], k[3]);
  EXPECT_NE(k[0], k[1]);
  EXPECT_NE(k[0], k[2]);
  EXPECT_FALSE(k[4]);  // small: left to the job's reader
  // a later body with the same logo gets the same key; a cut one none
  const auto again = keys.OfBody(reinterpret_cast<const uint8_t*>(body.data()), static_cast<int64_t>(body.size()));
  EXPECT_EQ(again[0], k[0]);
  const auto cut = keys.OfBody(reinterpret_cast<const uint8_t*>(body.data()), 8 + 4 + 4 + 7 + 4 + 100);
  EXPECT_FALSE(cut.empty() ? false : static_cast<bool>(cut[0]));
}

// The demo client (business documents with shared, outside and embedded
// pictures) saves to the same bytes either way.
TEST(FetchAheadDemo, SameSavedJobAsOneAtATime) {
  const TDemoDatabaseInfo& demo = test::SharedDemo();
  TFbConnection c;
  c.Open(demo.clients[0], test::EmbeddedParams());
  const auto keys = test::AllDocumentKeys(c.Database(), 0);
  std::string saved[2];
  for (int i = 0; i < 2; ++i) {
    TDruckJob job;
    TCacheList cache;
    TExternalPictureSource pictures(c.Database(), cache);
    pictures.Attach(job);
    TJobLoadTarget target(job);
    TLoadOptions o;
    o.fetchAhead = i == 0 ? 0 : 16;
    const TLoadResult r = TDocumentLoader(c.Database(), target, nullptr, o).Load(keys);
    EXPECT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
    TMemoryStream ms;
    job.SaveToStream(ms);
    saved[i] = std::string(ms.View());
    job.ExternalGrafikEvent = nullptr;
  }
  EXPECT_GT(saved[0].size(), 100000u);
  EXPECT_TRUE(saved[0] == saved[1]);
}

// Several threads inflate at once: three workers, or no worker and a
// thread that hands nothing in but inflates the newest files (as the fetch
// thread does while it has no room to fetch). The files come back in the
// order they were handed in, each as the job would read it.
class InflateAheadThreads : public ::testing::TestWithParam<bool> {};

TEST_P(InflateAheadThreads, ResultsKeepTheirOrder) {
  std::vector<std::string> plain;
  std::mt19937 rng(7);
  for (int i = 0; i < 120; ++i) {
    std::string s = "Dokument " + std::to_string(i) + " ";
    // mostly small bodies, some above the temporary-file limit when stored
    const size_t n = i % 40 == 5 ? 400000 : 100 + rng() % 20000;
    for (size_t k = s.size(); k < n; ++k) s += i % 40 == 5 ? static_cast<char>(rng()) : static_cast<char>('a' + k % 7);
    plain.push_back(s);
  }
  TInflateAhead ahead(GetParam() ? 0 : 3);
  struct THelper {
    std::atomic<bool> done{false};
    std::thread thread;
    ~THelper() {
      done = true;
      if (thread.joinable()) thread.join();
    }
  } helper;
  if (GetParam())
    helper.thread = std::thread([&] {
      while (!helper.done)
        if (!ahead.InflateNewest()) std::this_thread::yield();
    });
  size_t taken = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    // every seventh file is handed in as it is (a plain body)
    ahead.Put(i % 7 == 3 ? Bytes(plain[i]) : Bytes(ZCompress(plain[i])));
    if (i % 3 != 0) continue;
    while (ahead.Pending() > 4) {
      TInflatedFile f = ahead.Take();
      ASSERT_TRUE(f.stream && f.inflated && !f.error) << taken;
      std::string got(static_cast<size_t>(f.stream->Size()), '\0');
      f.stream->ReadBuffer(got.data(), f.stream->Size());
      EXPECT_TRUE(got == plain[taken]) << taken;
      ++taken;
    }
  }
  EXPECT_EQ(ahead.Pending(), static_cast<int>(plain.size() - taken));
  // A broken stream: a short one is taken for a plain body (the job finds
  // it damaged when reading); above the temporary-file limit its error
  // comes back in its place.
  for (; taken < plain.size(); ++taken) ahead.Take();
  std::string shortBroken = ZCompress(plain[0]);
  shortBroken.resize(shortBroken.size() / 2);
  std::string longBroken = ZCompress(plain[5]);
  ASSERT_GT(longBroken.size(), 320000u);
  longBroken.resize(320000);
  ahead.Put(Bytes(shortBroken));
  ahead.Put(Bytes(longBroken));
  TInflatedFile f = ahead.Take();
  ASSERT_TRUE(f.stream && f.inflated);
  EXPECT_EQ(f.stream->Size(), static_cast<int64_t>(shortBroken.size()));
  f = ahead.Take();
  EXPECT_TRUE(f.error && !f.stream);
  ahead.Put(Bytes(ZCompress(plain[1])));
  EXPECT_EQ(ahead.Pending(), 1);
  EXPECT_EQ(ahead.PendingBytes(), static_cast<int64_t>(ZCompress(plain[1]).size()));
}

INSTANTIATE_TEST_SUITE_P(InflateAhead, InflateAheadThreads, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "HelpingThread" : "ThreeWorkers"; });

// After Cancel, a large file (inflated into a temporary file) and a small
// one come back with the stop as their error, not as a job to read.
TEST(InflateAhead, CancelStopsTheFilesHandedIn) {
  std::mt19937 rng(11);
  std::string large(2000000, '\0');
  for (char& c : large) c = static_cast<char>(rng());
  const QByteArray stored = Bytes(ZCompress(large));
  ASSERT_GT(stored.size(), kInflateToFileAbove);
  TInflateAhead ahead(1);
  ahead.Cancel();
  ahead.Put(stored);
  ahead.Put(Bytes(ZCompress("Dokument")));
  for (int i = 0; i < 2; ++i) {
    TInflatedFile f = ahead.Take();
    EXPECT_FALSE(f.stream) << i;
    ASSERT_TRUE(f.error) << i;
    EXPECT_THROW(std::rethrow_exception(f.error), ELoadCancelled) << i;
  }
}
