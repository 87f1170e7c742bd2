// Page-range grammar, page selection with copies and the page-count filter,
// the spool name suffix and the spool-space levels.
#include <gtest/gtest.h>

#include "printing/pagerange.h"
#include "printing/printrun.h"
#include "printing/printselection.h"
#include "printing/spacewatch.h"
#include "printjob/druckjob.h"
#include "tests/render/testjobs.h"

namespace kesp {
namespace {

TEST(PageRange, Grammar) {
  // Words "von", "bis", "und" and "Seite" work in any case and with or without spaces; a backward
  // range runs upwards (10-8 gives 8, 9, 10), page 0 is dropped from 0-2, order and duplicates are
  // kept, and an empty or word-only text gives no pages and no error.
  const struct {
    const char* text;
    std::vector<int> pages;
    std::vector<std::string> errors;
  } cases[] = {
      {"von 1 bis 3, 7", {1, 2, 3, 7}, {}},
      {"3 bis 5", {3, 4, 5}, {}},
      {"1 und 3", {1, 3}, {}},
      {"10-8", {8, 9, 10}, {}},
      {"0-2", {1, 2}, {}},
      {"2,2,1", {2, 2, 1}, {}},
      {"VON 4BIS6", {4, 5, 6}, {}},
      {"1;2", {}, {"\"1;2\" ist keine gültige Seitennummer"}},
      {"5-", {}, {"Seitenbereich \"5-\" kann nicht ausgewertet werden !"}},
      {"-5", {}, {"Seitenbereich \"-5\" kann nicht ausgewertet werden !"}},
      // every item is evaluated after an error
      {"-5, 2, 3;4", {2}, {"Seitenbereich \"-5\" kann nicht ausgewertet werden !",
                           "\"3;4\" ist keine gültige Seitennummer"}},
      {"1-2-3", {}, {"Seitenbereich \"1-2-3\" kann nicht ausgewertet werden !"}},
      {"99999999999", {}, {"\"99999999999\" ist keine gültige Seitennummer"}},
      {"von", {}, {}},
      {"", {}, {}},
      {"Seite 4", {4}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TPageRangeResult r = ParsePageRange(c.text);
    EXPECT_EQ(r.pages, c.pages);
    EXPECT_EQ(r.errors, c.errors);
  }
}

TEST(PageRange, Normalisation) {
  // Normalized text joins ranges with "-" and items with "," without spaces, drops empty items,
  // collapses a doubled dash and is cut to 255 characters.
  EXPECT_EQ(NormalizePageRange("von 1 bis 3, 7"), "1-3,7");
  EXPECT_EQ(NormalizePageRange("1 , , 2 -- 4"), "1,2-4");
  EXPECT_EQ(NormalizePageRange("von"), "");
  EXPECT_EQ(NormalizePageRange("bis"), "-");
  EXPECT_EQ(NormalizePageRange(std::string(400, '7')).size(), 255u);
}

TEST(PageRange, HugeRangeStopsAtTheLastPage) {
  // With a last page of 12 the range is clipped to 12 pages instead of expanding two billion
  // numbers.
  const TPageRangeResult r = ParsePageRange("1-2000000000", 12);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.pages.size(), 12u);
}

// Three documents: A with 2 pages, B with 3 pages, C with 2 pages.
class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureRenderApp();
    // Job pages 1 and 2 are document A, 3 to 5 are B, 6 and 7 are C; numbering restarts at 1 in
    // each document.
    for (int pages : {2, 3, 2})
      for (int n = 1; n <= pages; ++n) test::AddPage(job, n);
    job.SetSeite(4);  // page 2 of document B
  }
  // Page numbers (1-based in the job) of a plan; 0 for a step without a page.
  std::vector<int> Numbers(const TPrintPlan& plan) {
    std::vector<int> out;
    // IndexOf is zero-based, hence the + 1; a step whose page is null maps to 0.
    for (const TPrintStep& s : plan.steps) out.push_back(s.page ? job.IndexOf(s.page) + 1 : 0);
    return out;
  }
  TDruckJob job;
};

TEST_F(Selection, DocumentsAndPageCounts) {
  ASSERT_EQ(job.AnzahlDokumente(), 3);
  // Documents are grouped by page count: two documents of 2 pages, one of 3; only row 1 (B) is
  // active, since the current page 4 belongs to it.
  const auto entries = PageCountEntries(job);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].pages, 2);
  EXPECT_EQ(entries[0].documents, 2);
  EXPECT_EQ(entries[1].pages, 3);
  EXPECT_EQ(entries[1].documents, 1);
  const auto rows = DocumentRows(job);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_FALSE(rows[0].active);
  EXPECT_TRUE(rows[1].active);
  EXPECT_EQ(DocumentPages(job, rows[1].firstPage).size(), 3u);
}

TEST_F(Selection, PlansAsTable) {
  struct Case {
    const char* name;
    TPrintChoice choice;
    bool rows;
    std::vector<int> copies;  // per document row; checked when > 0... see check
    std::vector<bool> checked;
    bool single;
    const char* pages;
    const char* pagesAll;
    std::vector<bool> countChecked;  // entries {2 pages, 3 pages}
    std::vector<int> expected;
    int progressMax;
  };
  // Worked rows: copies {2, 1, 0} print A twice, B once and C not at all, giving 1 2 1 2 3 4 5;
  // singleCopy caps each row at one copy and still drops B with 0, giving 1 2 6 7; "3, 1, 9"
  // counts within B, so 9 gives an empty step; "2-1" becomes 1, 2; the single current page reports
  // progressMax 100.
  const Case cases[] = {
      {"all, direct", TPrintChoice::AllDocuments, false, {}, {}, false, "", "", {true, true},
       {1, 2, 3, 4, 5, 6, 7}, 7},
      {"all, copies per row", TPrintChoice::AllDocuments, true, {2, 1, 0}, {true, true, true},
       false, "", "", {true, true}, {1, 2, 1, 2, 3, 4, 5}, 7},
      {"all, unchecked row", TPrintChoice::AllDocuments, true, {1, 1, 1}, {true, false, true},
       false, "", "", {true, true}, {1, 2, 6, 7}, 4},
      {"all, höchstens einfach", TPrintChoice::AllDocuments, true, {3, 0, 2},
       {true, true, true}, true, "", "", {true, true}, {1, 2, 6, 7}, 4},
      {"all, filter 3 pages", TPrintChoice::AllDocuments, false, {}, {}, false, "", "",
       {false, true}, {3, 4, 5}, 7},
      {"active document, direct", TPrintChoice::ThisDocAll, false, {}, {}, false, "", "",
       {true, true}, {3, 4, 5}, 3},
      {"active document, row copies", TPrintChoice::ThisDocAll, true, {1, 2, 1},
       {true, true, true}, false, "", "", {true, true}, {3, 4, 5, 3, 4, 5}, 6},
      {"current page", TPrintChoice::ThisDocActive, false, {}, {}, false, "", "", {true, true},
       {4}, 100},
      {"document pages", TPrintChoice::ThisDocPages, false, {}, {}, false, "3, 1, 9", "",
       {true, true}, {5, 3, 0}, 3},
      {"job pages, 999 skipped", TPrintChoice::AllDocPages, false, {}, {}, false, "",
       "7, 999, 2-1", {true, true}, {7, 0, 1, 2}, 4},
      {"job pages, filter", TPrintChoice::AllDocPages, false, {}, {}, false, "", "1-4",
       {true, false}, {1, 2, 0, 0}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPrintSelection s;
    s.choice = c.choice;
    s.withDocumentRows = c.rows;
    s.rows = DocumentRows(job);
    // Copies and checked are set pairwise, so a case needs at least as many checked flags as
    // copies.
    for (size_t i = 0; i < c.copies.size(); ++i) {
      s.rows[i].copies = c.copies[i];
      s.rows[i].checked = c.checked[i];
    }
    s.singleCopy = c.single;
    s.editPages = c.pages;
    s.editPagesAll = c.pagesAll;
    s.pageCounts = PageCountEntries(job);
    for (size_t i = 0; i < c.countChecked.size(); ++i) s.pageCounts[i].checked = c.countChecked[i];
    // Filtered-out pages stay as empty steps in number choices (1-4 with the 3-page entry off
    // gives 1, 2, 0, 0) but simply vanish in document choices.
    const TPrintPlan plan = PlanPages(job, s);
    EXPECT_TRUE(plan.errors.empty());
    EXPECT_EQ(Numbers(plan), c.expected);
    EXPECT_EQ(plan.progressMax, c.progressMax);
  }
}

// A number beyond the job still gets a step and advances progress, so progressAfter runs 1, 2, 3
// while PageCount counts only the 2 steps with a real page.
TEST_F(Selection, ProgressOfNumberChoicesCountsEveryListedNumber) {
  TPrintSelection s;
  s.choice = TPrintChoice::AllDocPages;
  s.editPagesAll = "7, 999, 2";
  s.pageCounts = PageCountEntries(job);
  const TPrintPlan plan = PlanPages(job, s);
  ASSERT_EQ(plan.steps.size(), 3u);
  EXPECT_EQ(plan.steps[0].progressAfter, 1);
  EXPECT_EQ(plan.steps[1].progressAfter, 2);
  EXPECT_EQ(plan.steps[2].progressAfter, 3);
  EXPECT_EQ(plan.PageCount(), 2);
}

// One unreadable item empties the whole plan, unlike ParsePageRange, which keeps the readable
// items.
TEST_F(Selection, UnreadableRangePrintsNothing) {
  TPrintSelection s;
  s.choice = TPrintChoice::AllDocPages;
  s.editPagesAll = "1, 5-";
  const TPrintPlan plan = PlanPages(job, s);
  EXPECT_TRUE(plan.steps.empty());
  ASSERT_EQ(plan.errors.size(), 1u);
  EXPECT_EQ(plan.errors[0], "Seitenbereich \"5-\" kann nicht ausgewertet werden !");
}

TEST(SpoolName, Suffix) {
  const struct {
    std::vector<TPageCountEntry> entries;
    const char* suffix;
  } cases[] = {
      {{{1, 4, true}}, " (á 1 Seite)"},
      {{{3, 4, true}}, " (á 3 Seiten)"},
      {{{1, 4, true}, {3, 2, false}}, " (á 1 Seite)"},
      {{{1, 4, true}, {3, 2, true}}, ""},
      {{{1, 4, false}, {3, 2, false}}, ""},
      {{}, ""},
  };
  // Only a single checked entry names its page count, with "Seite" for 1 and "Seiten" otherwise;
  // two checked entries or none give no suffix.
  for (const auto& c : cases) EXPECT_EQ(SpoolSuffix(c.entries), c.suffix);
  EXPECT_EQ(SpoolTitle("Rechnungen", {{2, 1, true}}), "Rechnungen (á 2 Seiten)");
}

// Followed with trace 0 only in a remote session, with trace 1 always, and with trace 2 only when
// the printer is not real.
TEST(PrintRunFollowing, TracePrintingAndSession) {
  const struct {
    int trace;
    bool remote;
    bool realPrinter;
    bool follows;
  } cases[] = {
      {0, false, true, false}, {0, true, true, true},  {1, false, true, true},
      {1, true, true, true},   {2, true, true, false}, {2, false, true, false},
      {2, false, false, true},  // not a real printer: always followed
  };
  TDruckJob job;
  TPrintJobFollow follow;
  for (const auto& c : cases) {
    TPrintRun run(job, follow);
    run.Options.tracePrinting = c.trace;
    run.Options.remoteSession = c.remote;
    run.Options.realPrinter = c.realPrinter;
    EXPECT_EQ(run.Follows(), c.follows) << c.trace << c.remote << c.realPrinter;
  }
}

TEST(SpoolSpace, Levels) {
  // The levels switch at 20 MiB and 200 MiB free bytes: below 20971520 gives 2, below 209715200
  // gives 1, otherwise 0.
  EXPECT_EQ(SpaceWarningLevel(20971519), 2);
  EXPECT_EQ(SpaceWarningLevel(20971520), 1);
  EXPECT_EQ(SpaceWarningLevel(209715199), 1);
  EXPECT_EQ(SpaceWarningLevel(209715200), 0);
}

TEST(SpoolSpace, WatchReadsTheFoldersAndRendersItsStrip) {
  test::EnsureRenderApp();
  // One folder, polled every 20 ms, with a strip 120 pixels wide as checked below.
  TDriveControl watch({"/tmp"}, std::chrono::milliseconds(20), 120);
  watch.Start();
  while (watch.Runden() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto list = watch.DriveList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_GT(list[0].total, 0u);
  EXPECT_LE(list[0].totalFree, list[0].total);
  EXPECT_EQ(watch.MaxWarnung(), SpaceWarningLevel(list[0].totalFree));
  QImage strip;
  while (!watch.TryCopyStrip(strip)) std::this_thread::yield();
  EXPECT_EQ(strip.width(), 120);
  EXPECT_EQ(strip.height(), 30);
}

}  // namespace
}  // namespace kesp
