// The page image cache and the keyed stream cache.
#include <QCoreApplication>

#include "printjob/streams.h"
#include "render/cache/pagecache.h"
#include "render/cache/streamcache.h"
#include "tests/render/render_fixture.h"

namespace kesp::test {
namespace {

class CacheTest : public RenderTest {};

TEST_F(CacheTest, PagesAreTrimmedToTheBudgetLeastRecentFirst) {
  // The cache counts each image at 2 bytes per pixel, not at the 4 bytes of RGB32. Two 512 x 512
  // images come to 1,048,576 bytes, exactly the budget, so nothing is trimmed until a third
  // arrives.
  TCachePages cache(1);  // 1 MiB: two images of 512 x 512 x 2 bytes
  TPage* a = Page();
  TPage* b = Page();
  TPage* c = Page();
  for (TPage* p : {a, b, c}) SetPageImage(*p, QImage(512, 512, QImage::Format_RGB32));
  cache.DrawPage(a);
  cache.DrawPage(b);
  EXPECT_EQ(cache.GetCacheSize(), 2LL * 512 * 512 * 2);
  cache.DrawPage(a);  // a is now the most recent
  // Adding c brings the size to 1.5 MiB. Because a was drawn again, b is the least recently drawn
  // page and is the one removed.
  cache.DrawPage(c);  // over budget: b goes
  EXPECT_TRUE(cache.Contains(a));
  EXPECT_FALSE(cache.Contains(b));
  // Eviction also clears the page's own image, not just the cache entry.
  EXPECT_EQ(PageImage(*b), nullptr);
  EXPECT_TRUE(cache.Contains(c));
  cache.SetMaxUseCache(0);
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_EQ(PageImage(*a), nullptr);
}

TEST_F(CacheTest, KeptPagesArePassedByWhenTrimmingButCountAndGoWithANewBudget) {
  TCachePages cache(1);  // 1 MiB: two images of 512 x 512 x 2 bytes
  TPage* a = Page();
  TPage* b = Page();
  TPage* c = Page();
  for (TPage* p : {a, b, c}) SetPageImage(*p, QImage(512, 512, QImage::Format_RGB32));
  cache.SetKeep([&](const TPage* p) { return p == a || p == b; });
  cache.DrawPage(a);
  cache.DrawPage(b);
  // a and b pass the keep check, so c is the only page that can go, even though it was drawn last.
  cache.DrawPage(c);  // over budget: the only page not kept goes, although newest
  EXPECT_TRUE(cache.Contains(a));
  EXPECT_TRUE(cache.Contains(b));
  EXPECT_FALSE(cache.Contains(c));
  EXPECT_EQ(PageImage(*c), nullptr);
  cache.SetKeep([&](const TPage* p) { return p == b; });
  // a is no longer kept, but a and b together still fit the budget exactly, so trimming leaves
  // them both.
  cache.Trim();  // within the budget: nothing goes
  EXPECT_TRUE(cache.Contains(a));
  // c's image was cleared when it was evicted, so it must be set again before it can be drawn.
  SetPageImage(*c, QImage(512, 512, QImage::Format_RGB32));
  cache.DrawPage(c);  // now a, the least recent page not kept, goes
  EXPECT_FALSE(cache.Contains(a));
  EXPECT_TRUE(cache.Contains(b));
  EXPECT_TRUE(cache.Contains(c));
  cache.SetMaxUseCache(0);  // a new budget releases kept pages too
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_EQ(PageImage(*b), nullptr);
}

// A page with no image still counts as an entry but adds zero bytes to the size.
TEST_F(CacheTest, PageWithoutImageCountsNothingAndDeletedPagesDropOut) {
  TCachePages cache(4);
  TPage* a = Page();
  cache.DrawPage(a);
  EXPECT_EQ(cache.GetCacheSize(), 0);
  {
    TDruckJob other;
    TPage* gone = AddPage(other, 1, 100, 100);
    SetPageImage(*gone, QImage(100, 100, QImage::Format_RGB32));
    cache.DrawPage(gone);
    EXPECT_EQ(cache.Count(), 2);
  }
  // Destroying the job destroys its page, and the cache drops that page's entry and its bytes
  // along with it.
  EXPECT_EQ(cache.Count(), 1);  // the destroyed page's entry is gone
  EXPECT_EQ(cache.GetCacheSize(), 0);
  cache.DeletePage(a);
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0);
}

class StreamCacheTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // The cache reads the time through this injected clock, so the test moves time forward by
    // changing now.
    cache.Now = [this] { return now; };
  }
  std::unique_ptr<TMemoryStream> Stream(size_t n, char fill = 'x') {
    return std::make_unique<TMemoryStream>(std::string(n, fill));
  }
  double now = 45000.0;
  TCacheList cache;
};

TEST_F(StreamCacheTest, KeysAreCaseInsensitiveAndCopiesAreHandedOut) {
  ASSERT_TRUE(cache.Add("Bild_1", Stream(10, 'a')));
  auto copy = cache.CookieStream("BILD_1");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->View(), std::string(10, 'a'));
  EXPECT_EQ(copy->Position(), 0);
  EXPECT_EQ(cache.Count(), 1);
  EXPECT_TRUE(cache.CookieStreamDirect("bild_1"));
  EXPECT_FALSE(cache.CookieStream("bild_2"));
  // Adding under the same key in another case replaces the entry. The size then counts only the 3
  // new bytes, not the 10 old ones.
  cache.Add("bild_1", Stream(3, 'b'));  // replaces
  EXPECT_EQ(cache.Count(), 1);
  EXPECT_EQ(cache.MemorySize(), 3);
}

TEST_F(StreamCacheTest, OneReadEntryIsHandedOutOnce) {
  TCacheObject* e = cache.Add("einmal", Stream(5));
  e->SetOneRead(true);
  EXPECT_TRUE(cache.CookieStream("einmal"));
  EXPECT_FALSE(cache.CookieStream("einmal"));
}

// Three entries of 40 bytes make 120, over the limit of 100, so the oldest, a, is dropped and 80
// bytes remain.
TEST_F(StreamCacheTest, MemoryLimitDropsTheOldestAndTooLargeEntries) {
  cache.SetMaxMemory(100);
  cache.Add("a", Stream(40));
  cache.Add("b", Stream(40));
  cache.Add("c", Stream(40));
  EXPECT_FALSE(cache.CookieStreamDirect("a"));
  EXPECT_EQ(cache.Count(), 2);
  // The refused 101-byte entry also leaves the cache empty, so b and c are gone as well.
  EXPECT_FALSE(cache.Add("riesig", Stream(101)));
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_NEAR(cache.MemoryProzent(), 0.0, 1e-9);
  // A limit of -1 lifts the cap, so even 1000 bytes are accepted.
  cache.SetMaxMemory(-1);
  EXPECT_TRUE(cache.Add("riesig", Stream(1000)));
}

TEST_F(StreamCacheTest, SweepFreesExpiredEntriesAndReadingRenews) {
  cache.Add("alt", Stream(5));
  cache.Add("gelesen", Stream(5));
  EXPECT_TRUE(cache.Timer()->isActive());
  now += cache.LiveTime() * 0.9;
  // At 1.1 LiveTime, alt has expired, while gelesen is only 0.2 LiveTime past its last read.
  cache.CookieStream("gelesen");  // lives another LiveTime from here
  now += cache.LiveTime() * 0.2;
  cache.Sweep();
  EXPECT_FALSE(cache.CookieStreamDirect("alt"));
  EXPECT_TRUE(cache.CookieStreamDirect("gelesen"));
  now += cache.LiveTime() * 2;
  cache.Sweep();
  EXPECT_EQ(cache.Count(), 0);
  // Once the cache is empty, the sweep timer stops.
  EXPECT_FALSE(cache.Timer()->isActive());
  const auto history = cache.History();
  ASSERT_EQ(history.size(), 2u);
  // The first sweep records the 5 bytes of gelesen that remained and the default limit of 16 MiB.
  EXPECT_EQ(history[0].AktMem, 5);
  EXPECT_EQ(history[0].MaxMem, 16777216);
}

}  // namespace
}  // namespace kesp::test
