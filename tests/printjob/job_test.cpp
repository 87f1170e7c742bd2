/*
 * Builds print jobs through NewPage and test_support helpers and checks how pages are grouped into
 * documents. Page and document numbering, orientation, paper and margins carried from page to
 * page, Clear, and the job's events are covered too. RecordingView logs each notification the job
 * sends to an attached viewer, so tests can compare exact call sequences, update nesting and
 * released pages. Save and load round trips go through SaveJob and Load. Other tests check
 * embedding and finding external graphics, fetching outside pictures through ExternalGrafikEvent,
 * and whether text memory in MemBase is reused after Clear.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/userio.h"
#include "test_support.h"

using namespace kesp;
using namespace kesp::test;

namespace {

// Records what the job tells its viewer.
class RecordingView : public TDruckJobView {
 public:
  // Returned by HasPageList/HasPageView. A test turns pageList off to check that update nesting is
  // then not counted.
  bool pageList = true, pageView = true;
  std::vector<std::string> log;
  // Raised by BeginUpdate and lowered by EndUpdate, so it is 0 again only if every begin got its
  // end.
  int level = 0;
  bool HasPageList() const override { return pageList; }
  bool HasPageView() const override { return pageView; }
  void BeginUpdate() override { ++level; log.push_back("begin"); }
  void EndUpdate() override { --level; log.push_back("end"); }
  void PageAdded(TPage& p, bool landscape) override {
    log.push_back("page " + p.PageName() + (landscape ? " Q" : ""));
  }
  void PageOrientationChanged(int index, bool landscape) override {
    log.push_back("orientation " + std::to_string(index) + (landscape ? " Q" : ""));
  }
  void RearrangePanel() override { log.push_back("rearrange"); }
  void DocumentAdded(TPage& p) override { log.push_back("document " + p.PageName()); }
  void ClearLists() override { log.push_back("clear lists"); }
  void ClearPageView() override { log.push_back("clear view"); }
  void SelectPage(int i) override { log.push_back("select page " + std::to_string(i)); }
  void SelectDocument(int i) override { log.push_back("select document " + std::to_string(i)); }
  void ReloadDocument() override { log.push_back("reload"); }
  void Repaint() override { log.push_back("repaint"); }
  void Invalidate() override { log.push_back("invalidate"); }
  void ProcessMessages() override { log.push_back("messages"); }
  void PageReleased(TPage&) override { ++released; }
  // Counts PageReleased calls; loading over three pages expects 3.
  int released = 0;
  bool Has(const std::string& s) const { return std::find(log.begin(), log.end(), s) != log.end(); }
};

}  // namespace

TEST(Job, DocumentsFromNewPage) {
  GlobalsGuard globals;
  TDruckJob job;
  TPage* a = job.NewPage(1, -1, "A", false);
  TPage* b = job.NewPage(2, -1, "", false);
  TPage* c = job.NewPage(1, -1, "C", false);
  // Document 1 is a (page 1) plus b (page 2), so a holds the total of 2. b, not being a first
  // page, reports -1, and c alone makes document 2.
  EXPECT_EQ(a->OwnGesamtPages(), 2);
  EXPECT_EQ(b->OwnGesamtPages(), -1);
  EXPECT_EQ(c->OwnGesamtPages(), 1);
  EXPECT_EQ(a->Group(), 1);
  EXPECT_EQ(b->Group(), 1);
  EXPECT_EQ(c->Group(), 2);
  EXPECT_EQ(job.AnzahlDokumente(), 2);
  EXPECT_EQ(job.GroupList(), (std::vector<TPage*>{a, c}));
  EXPECT_EQ(c->Seite(), 3);
  // The last page added becomes the current one: page 3, which is page 1 of its one-page document.
  EXPECT_EQ(job.PageList(), c);
  EXPECT_EQ(job.AnzahlSeitenDokument(), 1);
  job.SetSeite(2);
  EXPECT_EQ(job.AnzahlSeitenDokument(), 2);
  EXPECT_EQ(job.FirstDocumentPage(), a);
  EXPECT_EQ(job.DokumentSeite(), 2);
  EXPECT_EQ(job.DokumentName(), "");
}

TEST(Job, NewPagesInheritOrientationAndPaperAlsoAcrossDocuments) {
  GlobalsGuard globals;
  TDruckJob job;
  TPage* a = job.NewPage(1, -1, "", false);
  a->SetOrientation(TPrinterOrientation::poLandscape);
  a->PaperDimension().SetPaperWidth(2000);
  TPage* b = job.NewPage(1, -1, "", false);
  // b starts a new document yet still takes a's landscape orientation and custom paper width.
  EXPECT_EQ(b->Orientation(), TPrinterOrientation::poLandscape);
  EXPECT_EQ(b->PaperDimension().PaperWidth(), 2000);
  EXPECT_EQ(b->PaperDimension().PaperFormat(), 256);
  EXPECT_EQ(job.Orientation(), TPrinterOrientation::poLandscape);
}

TEST(Job, NewDocumentsResetTheMargins) {
  GlobalsGuard globals;
  TDruckJob job;
  job.NewPage(1, -1, "", false);
  job.SetRandRect({1, 2, 3, 4});
  TPage* b = job.NewPage(2, -1, "", false);
  // Margins set on the job reach the next page of the same document. The next first page, c, gets
  // kDefaultRandRect again, and so does the job.
  EXPECT_EQ(b->RandRect(), (TRect{1, 2, 3, 4}));
  TPage* c = job.NewPage(1, -1, "", false);
  EXPECT_EQ(c->RandRect(), kDefaultRandRect);
  EXPECT_EQ(job.RandRect(), kDefaultRandRect);
  EXPECT_EQ(job.PageWidth(), 1600);
}

TEST(Job, GroupSelectsDocumentsWithinRange) {
  TDruckJob job;
  // Documents of 2, 1 and 3 pages start at pages 1, 3 and 4.
  BuildDocuments(job, {2, 1, 3});
  job.SetGroup(0);
  // Group 0 is below the range and lands on the first page. Group 99 is clamped to the last group,
  // 3, whose first page is 4.
  EXPECT_EQ(job.Seite(), 1);
  job.SetGroup(99);
  EXPECT_EQ(job.Seite(), 4);
  EXPECT_EQ(job.Group(), 3);
  job.SetGroup(2);
  EXPECT_EQ(job.Seite(), 3);
  job.SetSeite(50);  // outside: the current page stays
  EXPECT_EQ(job.Seite(), 3);
}

TEST(Job, TitleDefaults) {
  TDruckJob job;
  EXPECT_EQ(job.Title(), "KESP - Druck");
  // A title of only blanks falls back to the default.
  job.SetTitle("   ");
  EXPECT_EQ(job.Title(), "KESP - Druck");
  job.SetTitle("Mahnlauf");
  EXPECT_EQ(job.Title(), "Mahnlauf");
}

TEST(Job, PageReadyAndStartPageEvents) {
  TDruckJob job;
  std::vector<TPage*> ready;
  int started = 0;
  job.OnPageReady = [&](TDruckJob&, TPage& p) { ready.push_back(&p); };
  // NewPage swallows the throw, so every page is still created and the callback runs once per
  // page.
  job.OnStartPage = [&](int& y) {
    ++started;
    y = 5;
    throw EKespError("ignored");
  };
  TPage* a = job.NewPage(1, -1, "", false);
  TPage* b = job.NewPage(2, -1, "", false);
  job.NewPage(1, -1, "", false);
  // After three pages only the last one, c, has not been reported ready.
  EXPECT_EQ(ready, (std::vector<TPage*>{a, b}));
  EXPECT_EQ(started, 3);
}

TEST(Job, ClearKeepsTheMarginsAndEmptiesEverything) {
  GlobalsGuard globals;
  TDruckJob job;
  BuildDocuments(job, {2, 2});
  job.NewFormular(-1);
  job.AddConstGraphic(*TBitmap::CreateBlank(2, 2));
  job.EnsurePrinterDeviceSequenzes().Add("a", "b", "c");
  job.FontList().Add("Arial");
  // Margins are the one setting Clear must keep; LiveBlocks 0 shows the text memory was handed
  // back too.
  job.SetRandRect({5, 6, 7, 8});
  job.Clear();
  EXPECT_EQ(job.Count(), 0);
  EXPECT_EQ(job.FormularCount(), 0);
  EXPECT_TRUE(job.ConstGraphicList().empty());
  EXPECT_TRUE(job.GroupList().empty());
  EXPECT_EQ(job.PrinterDeviceSequenzes(), nullptr);
  EXPECT_EQ(job.FontList().Count(), 0);
  EXPECT_EQ(job.PageList(), nullptr);
  EXPECT_EQ(job.Seite(), 0);
  EXPECT_EQ(job.RandRect(), (TRect{5, 6, 7, 8}));
  EXPECT_EQ(job.MemBase().LiveBlocks(), 0u);
}

TEST(Job, TheAttachedViewFollowsTheJob) {
  GlobalsGuard globals;
  RecordingView view;
  TDruckJob job;
  job.SetView(&view);
  int changes = 0;
  job.OnChange = [&](TDruckJob&, TPage*, TPage*) { ++changes; };
  TPage* a = job.NewPage(1, -1, "A", false);
  job.NewPage(2, -1, "", false);
  job.NewPage(1, -1, "C", false);
  // "page " is b with its empty name. Only first pages, A and C, produce a "document" entry.
  EXPECT_EQ(view.log, (std::vector<std::string>{"page A", "rearrange", "document A", "page ",
                                                "rearrange", "page C", "document C"}));
  view.log.clear();
  a->SetOrientation(TPrinterOrientation::poLandscape);
  EXPECT_EQ(view.log, std::vector<std::string>{"orientation 0 Q"});
  view.log.clear();
  job.SetSeite(3);
  EXPECT_EQ(changes, 1);
  // Page 3 is selected by zero-based index 2, in document index 1, and OnChange fires once.
  EXPECT_EQ(view.log, (std::vector<std::string>{"repaint", "select page 2", "select document 1"}));

  // Loading runs in update mode; the level never drops below 0.
  view.log.clear();
  Load(job, SaveJob(job));
  // Loading wraps its work in begin/end and finishes by selecting the first document. The three
  // old pages are released.
  EXPECT_EQ(view.level, 0);
  EXPECT_EQ(view.log.front(), "begin");
  EXPECT_EQ(view.log.back(), "select document 0");
  EXPECT_TRUE(view.Has("clear lists"));
  EXPECT_EQ(view.released, 3);
  // An extra EndUpdate leaves the level at 0 instead of going negative.
  job.EndUpdate();
  EXPECT_EQ(job.UpdateLevel(), 0);

  // Without a page list box the update level is not counted.
  view.pageList = false;
  job.BeginUpdate();
  EXPECT_EQ(job.UpdateLevel(), 0);
  job.SetView(nullptr);
}

TEST(Job, LoadingLetsMessagesThroughAtMostOncePerSecond) {
  GlobalsGuard globals;
  TDruckJob src;
  BuildDocuments(src, {50});
  std::string file = SaveJob(src);
  RecordingView view;
  TDruckJob job;
  job.SetView(&view);
  // Each page load takes a while: the progress handler runs every 20 pages.
  job.OnProgress = [&](double) { std::this_thread::sleep_for(std::chrono::milliseconds(700)); };
  Load(job, file);
  int pumped = static_cast<int>(std::count(view.log.begin(), view.log.end(), "messages"));
  EXPECT_GE(pumped, 1);
  EXPECT_LE(pumped, 2);
}

TEST(Job, ExternalsAsInternalBitmapsEmbedsAndTakesBack) {
  TDruckJob job;
  job.AddConstGraphic(*TBitmap::CreateBlank(3, 3));
  auto& list = job.ExternalGraphicList();
  auto* e1 = list.Add(1, -1, -1);
  e1->SetGraphic(TBitmap::CreateBlank(4, 4));
  auto* e2 = list.Add(2, -1, -1);
  e2->SetGraphic(TBitmap::CreateBlank(5, 5));
  // Embedding appends each external graphic after the existing constant one, so ConstBit becomes 1
  // and 2 and the list grows to 3.
  job.SetExternalsAsInternalBitmaps(true);
  EXPECT_EQ(e1->ConstBit(), 1);
  EXPECT_EQ(e2->ConstBit(), 2);
  EXPECT_EQ(job.ConstGraphicList().size(), 3u);
  EXPECT_EQ(e2->Graphic(job)->Width(), 5);
  // Taking them back shrinks the list to the original entry and resets ConstBit to -1. Each
  // graphic is still reachable through its entry.
  job.SetExternalsAsInternalBitmaps(false);
  EXPECT_EQ(job.ConstGraphicList().size(), 1u);
  EXPECT_EQ(e1->ConstBit(), -1);
  EXPECT_EQ(e1->Graphic(job)->Width(), 4);
  EXPECT_EQ(e2->Graphic(job)->Width(), 5);
  EXPECT_EQ(e1->IDString(), "EXT_1_-1_-1");
}

TEST(Job, FindExternalGraphicMatchesKeys) {
  TExternalGraphicList list;
  int save = -1;
  // An empty list finds nothing.
  EXPECT_EQ(list.FindExternalGraphic(1, 2, save), nullptr);
  auto* a = list.Add(1, 2, 7);
  auto* b = list.Add(1, 5, -1);
  save = -1;
  EXPECT_EQ(list.FindExternalGraphic(1, 2, save), a);
  // A caller asking with save -1 takes over the entry's save key.
  EXPECT_EQ(save, 7);  // taken from the entry
  save = 8;
  // A save key of 8 does not match an entry saved under 7.
  EXPECT_EQ(list.FindExternalGraphic(1, 2, save), nullptr);
  save = 8;
  EXPECT_EQ(list.FindExternalGraphic(1, 5, save), b);  // entry save key -1 matches any
  save = -1;
  // The second key also matches an entry's save sub key, so (1, 7) finds a, which was added with
  // sub 2 and save 7.
  EXPECT_EQ(list.FindExternalGraphic(1, 7, save), a);  // by save sub key
  save = -1;
  EXPECT_EQ(list.FindExternalGraphic(2, 2, save), nullptr);
}

TEST(Job, OutsidePicturesAreFetchedOnceAndEmbeddedOnSave) {
  GlobalsGuard globals;
  std::string jpg = Fixture("logo.jpg");
  TDruckJob job;
  int calls = 0;
  job.ExternalGrafikEvent = [&](TDruckJob&, int base, int& sub, TStream& out) {
    ++calls;
    EXPECT_EQ(base, 4711);
    EXPECT_EQ(sub, 3);
    // The event may change sub, so it is passed by reference.
    sub = 3;
    WritePictureRecord(out, *TJPEGImage::FromFileBytes(jpg));
  };
  TPage* p = job.NewPage(1, -1, "", false);
  for (int i = 0; i < 2; ++i) {
    auto* e = p->Add(std::make_unique<TLinkDrawExternalBitmap>());
    e->SetBaseKey(4711);
    e->SetSubKeyForSave(3);
    e->SetDim(1, 2, 3, 4);
    ASSERT_NE(e->Graphic(), nullptr);
    EXPECT_STREQ(e->Graphic()->ClassName(), "TJPEGImage");
  }
  // Both components ask with the same keys; the second is served without another call.
  EXPECT_EQ(calls, 1);

  // Saved with the default answer: embedded, written as linked bitmaps.
  TDruckJob back;
  Load(back, SaveJob(job));
  ASSERT_EQ(back.ConstGraphicList().size(), 1u);
  // The default save embeds the picture once, as the original JPEG bytes, and both components link
  // to it.
  EXPECT_EQ(back.ConstGraphicList()[0]->Data(), jpg);
  ASSERT_EQ(back.Pages(0)->Count(), 2);
  EXPECT_EQ(Describe(*back.Pages(0)->Items(1)), "201:0;1,2,3,4;");

  // Not embedded: written as outside pictures with their keys.
  job.SetExternalsAsInternalBitmaps(false);
  // Answering false keeps the pictures outside, so the file carries only the keys 4711 and 3 and
  // no constant graphics.
  job.DocumentSaveExternalsAsInternalBitmaps = [](TDruckJob&, bool& v) { v = false; };
  TDruckJob third;
  Load(third, SaveJob(job));
  EXPECT_TRUE(third.ConstGraphicList().empty());
  EXPECT_EQ(Describe(*third.Pages(0)->Items(0)), "202:1,2,3,4;4711,3");
}

TEST(Job, OutsidePicturesThatCannotBeHadGetAPlaceholder) {
  TDruckJob job;
  job.ExternalGrafikEvent = [](TDruckJob&, int, int&, TStream& out) {
    // Bytes that are no picture record: the component still gets a graphic, a 10 by 10
    // placeholder.
    out.WriteBuffer("nonsense", 8);
  };
  TPage* p = job.NewPage(1, -1, "", false);
  auto* e = p->Add(std::make_unique<TLinkDrawExternalBitmap>());
  e->SetBaseKey(1);
  const TGraphic* g = e->Graphic();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Width(), 10);
  EXPECT_EQ(g->Height(), 10);
  // A job without any ExternalGrafikEvent also falls back to the placeholder.
  TDruckJob none;
  TPage* q = none.NewPage(1, -1, "", false);
  auto* f = q->Add(std::make_unique<TLinkDrawExternalBitmap>());
  EXPECT_EQ(f->Graphic()->Width(), 10);
}

TEST(Job, MemoryOfTextsIsReused) {
  TDruckJob job;
  // Three warm-up rounds let the pool reach its working size. The next three rounds must then not
  // reserve any more.
  for (int round = 0; round < 3; ++round) {
    BuildDocuments(job, {100});
    job.Clear();
  }
  size_t reserved = job.MemBase().ReservedBytes();
  for (int round = 0; round < 3; ++round) {
    BuildDocuments(job, {100});
    job.Clear();
  }
  EXPECT_EQ(job.MemBase().ReservedBytes(), reserved);
}
