// Sheet numbering of the pages of print jobs from their tray sequences.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/sequences_sheets.h"
#include "printjob/druckjob.h"
#include "printjob/streams.h"

namespace kesp {
namespace {

// Driver name that keys every sequence lookup in these tests; MakeJob registers its entries under
// this name unless a caller passes another spelling.
constexpr const char* kDriver = "HP LaserJet 4250 PCL6";

// One page for MakeJob: its number within its document, and the bin name that is looked up in the
// sequence table.
struct PageDef {
  int documentPage;  // 1 starts a document
  const char* bin;   // tray sequence name, "" for none
};

// A job with the pages given and the sequences of the driver for the bins.
std::unique_ptr<TDruckJob> MakeJob(const std::vector<PageDef>& pages,
                                   const std::vector<std::pair<const char*, const char*>>& bins,
                                   const char* driver = kDriver) {
  // Each page gets its bin name. The table is filled only when bins are given, so an empty list
  // yields a job with no sequence table at all, which is the first case of
  // MissingEntriesCountEveryPage.
  auto job = std::make_unique<TDruckJob>();
  for (const auto& p : pages) {
    TPage* page = job->NewPage(p.documentPage, -1, "Dokument", false);
    page->PageBins().SEQUENZNAME = p.bin;
  }
  if (!bins.empty()) {
    auto& t = job->EnsurePrinterDeviceSequenzes();
    // Registered first under a different driver, so lookups must pick entries by driver name;
    // SequenceLookup relies on this driver having only "Schacht 1".
    t.Add("Another Driver", "Schacht 1", "#027&l1S");  // never used here
    for (const auto& [bin, seq] : bins) t.Add(driver, bin, seq);
  }
  return job;
}

// blatt and front give the page's sheet within its document and its side. lastBlatt and lastFront
// give the document's last sheet. gesamt is the running sheet count over the whole job, and
// negativ is the number of sheets left including this one, so gesamt plus negativ is the job's
// sheet count plus one on every page.
struct Expected {
  int blatt;
  bool front;
  int lastBlatt;
  bool lastFront;
  int gesamt;
  int negativ;
};

// Checks each page three ways: through the single getters, through GetSheetCounters, and through
// the one-pass SheetNumbering vector, so all three must agree. For the counters, only LastBlatt's
// sheet number is compared, not its side.
void ExpectSheets(const TDruckJob& job, const std::vector<Expected>& expected,
                  const char* driver = kDriver) {
  // ASSERT stops here on a count mismatch, so expected can safely be indexed by page number below.
  ASSERT_EQ(job.Count(), int(expected.size()));
  const auto all = SheetNumbering(job, driver);
  for (int i = 0; i < job.Count(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const TPage& p = *job.Pages(i);
    const Expected& e = expected[size_t(i)];
    EXPECT_EQ(GetBlatt(p, driver), (TBlattInfo{e.blatt, e.front}));
    EXPECT_EQ(GetLastBlatt(p, driver), (TBlattInfo{e.lastBlatt, e.lastFront}));
    EXPECT_EQ(GetBlattGesamt(p, driver), e.gesamt);
    EXPECT_EQ(GetBlattGesamtNegativ(p, driver), e.negativ);
    const TSheetCounters c = GetSheetCounters(p, driver);
    EXPECT_EQ(c.Blatt, (TBlattInfo{e.blatt, e.front}));
    EXPECT_EQ(c.LastBlatt.Blatt, e.lastBlatt);
    EXPECT_EQ(c.BlattGesamt, e.gesamt);
    EXPECT_EQ(c.BlattGesamtNegativ, e.negativ);
    const TPageSheet& s = all[size_t(i)];
    EXPECT_EQ(s.Blatt, (TBlattInfo{e.blatt, e.front}));
    EXPECT_EQ(s.LastBlatt, (TBlattInfo{e.lastBlatt, e.lastFront}));
    EXPECT_EQ(s.BlattGesamt, e.gesamt);
    EXPECT_EQ(s.BlattGesamtNegativ, e.negativ);
  }
}

// Three documents: duplex switched on at page 1; trays on every page; no
// sequence at all. 6 sheets in the job.
TEST(Sheets, ThreeDocumentsCountedOverTheJob) {
  // Document 1 has four duplex pages on two sheets, document 2 has three pages each on its own
  // front side, and document 3 has one page. That makes 2 + 3 + 1 = 6 sheets, so page 1 has
  // negativ 6 and the last page has gesamt 6 and negativ 1.
  auto job = MakeJob({{1, "Duplex"}, {2, ""}, {3, ""}, {4, ""},
                      {1, "Schacht 1"}, {2, "Schacht 2"}, {3, ""},
                      {1, ""}},
                     {{"Duplex", "#027&l1S"}, {"Schacht 1", "#027&l1H"}, {"Schacht 2", "#027&l4H"}});
  ExpectSheets(*job, {
                         {1, true, 2, false, 1, 6},
                         {1, false, 2, false, 1, 6},
                         {2, true, 2, false, 2, 5},
                         {2, false, 2, false, 2, 5},
                         {1, true, 3, true, 3, 4},
                         {2, true, 3, true, 4, 3},
                         {3, true, 3, true, 5, 2},
                         {1, true, 1, true, 6, 1},
                     });
  // The Duplex entry reports a duplex change but no tray change, while the first page of document
  // 2 reports a tray change with the sequence stored for "Schacht 1". Document and DocumentSeite
  // count from 1.
  const auto all = SheetNumbering(*job, kDriver);
  EXPECT_EQ(all[0].DuplexChange, kDuplexOn);
  EXPECT_FALSE(all[0].TrayChange);
  EXPECT_TRUE(all[4].TrayChange);
  EXPECT_EQ(all[4].Sequenz, "#027&l1H");
  EXPECT_EQ(all[4].Document, 2);
  EXPECT_EQ(all[6].DocumentSeite, 3);
}

// In duplex, a tray change starts a new sheet with its front side.
TEST(Sheets, TrayChangeForcesAFrontSide) {
  // Pages 1 to 6 land on sheet 1 front, 2 front (the tray change skips the back of sheet 1), 2
  // back, 3 front, 3 back and 4 front. The Simplex entry on page 5 only takes effect from page 6,
  // giving 4 sheets.
  auto job = MakeJob({{1, "Duplex"}, {2, "Schacht 2"}, {3, ""}, {4, ""}, {5, "Simplex"}, {6, ""}},
                     {{"Duplex", "#027&l1S"}, {"Schacht 2", "#027&l4H"}, {"Simplex", "#027&l0S"}});
  ExpectSheets(*job, {
                         {1, true, 4, true, 1, 4},
                         {2, true, 4, true, 2, 3},   // tray change: new front side
                         {2, false, 4, true, 2, 3},
                         {3, true, 4, true, 3, 2},
                         {3, false, 4, true, 3, 2},  // simplex from the next page on
                         {4, true, 4, true, 4, 1},
                     });
}

// Missing entries: every page is a sheet of its own.
TEST(Sheets, MissingEntriesCountEveryPage) {
  const std::vector<PageDef> pages = {{1, "Duplex"}, {2, ""}, {3, "Duplex"}, {1, "Duplex"}, {2, ""}};
  // Without usable entries, the two documents have 3 and 2 sheets, one per page, so 5 in the job.
  const std::vector<Expected> single = {
      {1, true, 3, true, 1, 5}, {2, true, 3, true, 2, 4}, {3, true, 3, true, 3, 3},
      {1, true, 2, true, 4, 2}, {2, true, 2, true, 5, 1}};
  {
    SCOPED_TRACE("no sequence table");
    ExpectSheets(*MakeJob(pages, {}), single);
  }
  {
    SCOPED_TRACE("driver name differs in letter case");
    // The entries are registered under the lower-case spelling while the lookup uses kDriver, so
    // driver names must match in letter case.
    ExpectSheets(*MakeJob(pages, {{"Duplex", "#027&l1S"}}, "hp laserjet 4250 pcl6"), single);
  }
  {
    SCOPED_TRACE("bin without an entry for this driver");
    ExpectSheets(*MakeJob(pages, {{"Schacht 1", "#027&l1S"}}), single);
  }
  {
    SCOPED_TRACE("empty entry");
    // A sequence made only of blanks counts as no entry.
    ExpectSheets(*MakeJob(pages, {{"Duplex", "   "}}), single);
  }
  // With the entry, the same pages are duplex.
  ExpectSheets(*MakeJob(pages, {{"Duplex", "#027&l1S"}}),
               {{1, true, 2, true, 1, 3}, {1, false, 2, true, 1, 3}, {2, true, 2, true, 2, 2},
                {1, true, 1, false, 3, 1}, {1, false, 1, false, 3, 1}});
}

TEST(Sheets, SequenceLookup) {
  // Page 1 has a bin with an entry, page 2 has no bin name, and page 3 has a bin with no entry.
  auto job = MakeJob({{1, "Schacht 1"}, {2, ""}, {3, "Unbekannt"}}, {{"Schacht 1", "#027&l1H"}});
  EXPECT_EQ(GetESCSequenz(*job->Pages(0), kDriver), "#027&l1H");
  // A bin other than the duplex one counts as a tray change and leaves the duplex state unchanged.
  EXPECT_TRUE(GetESCTrayChange(*job->Pages(0), kDriver));
  EXPECT_EQ(GetESCDupexChange(*job->Pages(0), kDriver), kDuplexNoChange);
  EXPECT_EQ(GetESCSequenz(*job->Pages(1), kDriver), "");
  EXPECT_EQ(GetESCSequenz(*job->Pages(2), kDriver), "");
  std::string s;
  // FindSequenz reports whether an entry exists for the given driver and bin, and writes the found
  // sequence into its last argument.
  EXPECT_TRUE(FindSequenz(*job->PrinterDeviceSequenzes(), kDriver, "Schacht 1", &s));
  EXPECT_FALSE(FindSequenz(*job->PrinterDeviceSequenzes(), kDriver, "Unbekannt", &s));
  // "Another Driver" has only "Schacht 1", so "Schacht 2" is not found under it.
  EXPECT_FALSE(FindSequenz(*job->PrinterDeviceSequenzes(), "Another Driver", "Schacht 2", &s));
  // A form page has no sheet.
  const int form = job->NewFormular(-1);
  // A form page stands outside the sheet count: sheet 0, front side, total 0.
  EXPECT_EQ(GetBlatt(*job->Formular(form), kDriver), (TBlattInfo{0, true}));
  EXPECT_EQ(GetBlattGesamt(*job->Formular(form), kDriver), 0);
}

// The numbering survives writing and reading the print file.
TEST(Sheets, SameNumberingAfterSavingAndLoading) {
  auto job = MakeJob({{1, "Duplex"}, {2, ""}, {3, ""}, {1, "Schacht 1"}, {2, ""}},
                     {{"Duplex", "#027&l1S"}, {"Schacht 1", "#027&l1H"}});
  const auto before = SheetNumbering(*job, kDriver);
  auto stream = std::make_unique<TMemoryStream>();
  job->SaveToStream(*stream);
  // The loaded job reads the stream from position 0, where saving began.
  stream->SetPosition(0);
  TDruckJob loaded;
  // The loaded job takes the stream over. Both the bin names and the sequence table must survive
  // the round trip for the numbering to match.
  loaded.LoadFromStream(std::move(stream));
  const auto after = SheetNumbering(loaded, kDriver);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].Blatt, before[i].Blatt) << i;
    EXPECT_EQ(after[i].BlattGesamt, before[i].BlattGesamt) << i;
    EXPECT_EQ(after[i].BlattGesamtNegativ, before[i].BlattGesamtNegativ) << i;
  }
}

// A job of a few thousand pages: counting every page of it stays quick
// (each call walks the job once).
TEST(Sheets, LargeJobAgreesWithTheOnePassNumbering) {
  // Builds 700 documents with 1 + d % 4 pages each, so sizes cycle 1, 2, 3, 4 and give 175 × 10 =
  // 1750 pages. Each document's first page uses "Schacht 1" when d % 3 is 0 and "Duplex"
  // otherwise.
  std::vector<PageDef> pages;
  for (int d = 0; d < 700; ++d)
    for (int p = 1; p <= 1 + d % 4; ++p) pages.push_back({p, p == 1 ? (d % 3 ? "Duplex" : "Schacht 1") : ""});
  auto job = MakeJob(pages, {{"Duplex", "#027&l1S"}, {"Schacht 1", "#027&l1H"}});
  const auto all = SheetNumbering(*job, kDriver);
  // Every seventh page is counted on its own and must match the vector computed in one pass.
  for (int i = 0; i < job->Count(); i += 7) {
    const TSheetCounters c = GetSheetCounters(*job->Pages(i), kDriver);
    ASSERT_EQ(c.Blatt, all[size_t(i)].Blatt) << i;
    ASSERT_EQ(c.BlattGesamt, all[size_t(i)].BlattGesamt) << i;
    ASSERT_EQ(c.BlattGesamtNegativ, all[size_t(i)].BlattGesamtNegativ) << i;
  }
  // The first page's remaining count equals the last page's running count, which is the job's
  // sheet total, and the last page has 1 sheet left.
  EXPECT_EQ(all.front().BlattGesamtNegativ, all.back().BlattGesamt);
  EXPECT_EQ(all.back().BlattGesamtNegativ, 1);
}

}  // namespace
}  // namespace kesp
