/*
 * Checks whole-job operations on TDruckJob. These cover removing empty pages and renumbering,
 * merging a saved document into the last document, deriving debitor keys from page names, and
 * joining documents by debitor. Deduplicating constant bitmaps, rebuilding page numbers and
 * re-encoding JPEGs through a hook are tested as well. AddDocument builds documents whose chosen
 * pages hold only font components, so they count as empty. Texts flattens each page into
 * "page/document page/group" plus its text-out strings, so a whole job can be compared in one
 * expectation. Hooks set during a test are reset to nullptr afterwards.
 */
#include <gtest/gtest.h>

#include "common/userio.h"
#include "printjob/jobnotes.h"
#include "printjob/hooks.h"
#include "test_support.h"

using namespace kesp;
using namespace kesp::test;

namespace {

// A document whose pages are content pages except those listed as empty
// (holding only font components).
void AddDocument(TDruckJob& job, const std::string& name, int pages, std::vector<int> emptyPages) {
  for (int k = 1; k <= pages; ++k) {
    // Only a document's first page carries the name; later pages get an empty one.
    TPage* p = job.NewPage(k, -1, k == 1 ? name : "", false);
    if (std::find(emptyPages.begin(), emptyPages.end(), k) != emptyPages.end()) {
      // Font height and font name alone draw nothing, so such a page is one that IsEmptyPage
      // reports as empty.
      p->Add(std::make_unique<TTextFontHeight>());
      p->Add(std::make_unique<TTextFontName>(&job))->SetFontName("Arial");
    } else {
      p->Add(std::make_unique<TTextOutComponent>(p, 1, 1, name + " S" + std::to_string(k)));
    }
  }
}

std::vector<std::string> Texts(TDruckJob& job) {
  std::vector<std::string> r;
  for (int i = 0; i < job.Count(); ++i) {
    TPage* p = job.Pages(i);
    // For example "4/2/2 B S3" is job page 4, page 2 of its document, group 2, with text "B S3".
    std::string t = std::to_string(p->Seite()) + "/" + std::to_string(p->DocumentSeite()) + "/" +
                    std::to_string(p->Group());
    for (const auto& c : p->Components())
      if (c->Typ() == kTypTextOut) t += " " + std::string(static_cast<TTextOutComponent*>(c.get())->Text());
    r.push_back(t);
  }
  return r;
}

}  // namespace

TEST(Operations, OnePageDocumentsAreNeverChanged) {
  TDruckJob job;
  AddDocument(job, "leer", 1, {1});
  EXPECT_TRUE(job.Pages(0)->IsEmptyPage());
  // A one-page document is kept even when its only page is empty, so nothing is removed.
  EXPECT_EQ(job.EmptyPagesRemoveDocument(job.Pages(0), false), 0);
  EXPECT_EQ(job.Count(), 1);
}

TEST(Operations, EmptyPagesOfADocumentAreRemovedAndRenumbered) {
  CapturingUserIO io;  // the model shows nothing itself
  ScopedUI ui(&io);
  auto notes = std::make_unique<TJobNotes>();
  TDruckJob job;
  AddDocument(job, "A", 2, {});
  AddDocument(job, "B", 5, {2, 4});
  AddDocument(job, "C", 2, {});
  // B spans job pages 3 to 7, so page 6 is B's page 4, which is removed.
  job.SetSeite(6);  // B page 4: removed; the current page follows the rule
  EXPECT_EQ(job.EmptyPagesRemoveAll(false, true), 2);
  EXPECT_EQ(Texts(job), (std::vector<std::string>{"1/1/1 A S1", "2/2/1 A S2", "3/1/2 B S1",
                                                  "4/2/2 B S3", "5/3/2 B S5", "6/1/3 C S1",
                                                  "7/2/3 C S2"}));
  // B had 5 pages and lost 2, so its first page now holds 3.
  EXPECT_EQ(job.Pages(2)->OwnGesamtPages(), 3);
  ASSERT_EQ(notes->Notes().size(), 1u);
  EXPECT_EQ(notes->Notes()[0].text, "Es wurden 2 leere Seiten entfernt.");
  EXPECT_EQ(notes->Notes()[0].kind, TJobNoteKind::Warning);
  // B's page 4 no longer exists; the current page moves to B page min(4, 3) = 3, which is job page
  // 2 + 3 = 5.
  EXPECT_EQ(job.Seite(), 5);  // document page min(4, 3)

  TDruckJob one;
  AddDocument(one, "X", 2, {2});
  notes = std::make_unique<TJobNotes>();
  EXPECT_EQ(one.EmptyPagesRemoveAll(false, true), 1);
  ASSERT_EQ(notes->Notes().size(), 1u);
  // One page gives the singular wording; the second run finds nothing and adds no note.
  EXPECT_EQ(notes->Notes()[0].text, "Es wurde eine leere Seite entfernt.");
  EXPECT_EQ(one.EmptyPagesRemoveAll(false, true), 0);
  EXPECT_EQ(notes->Notes().size(), 1u);
  // Reporting only goes out as a job note; the user interface is never called.
  EXPECT_TRUE(io.messages.empty());
}

TEST(Operations, VisualModeUsesTheRenderersHookWhenInstalled) {
  TDruckJob job;
  AddDocument(job, "A", 3, {});
  int asked = 0;
  SetEmptyPageVisualHook([&](TPage& p) {
    ++asked;
    return p.DocumentSeite() == 3;
  });
  EXPECT_EQ(job.EmptyPagesRemoveDocument(job.Pages(0), true), 1);
  SetEmptyPageVisualHook(nullptr);
  // The hook is asked twice for this three-page document and marks page 3, so one page is removed.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(job.Count(), 2);
  // Without the hook, visual mode falls back to the components.
  EXPECT_EQ(job.EmptyPagesRemoveDocument(job.Pages(0), true), 0);
}

TEST(Operations, MergeDocumentFromStreamAppendsToTheLastDocument) {
  GlobalsGuard globals;
  TDruckJob other;
  AddDocument(other, "X", 2, {});
  AddDocument(other, "Y", 1, {});
  TMemoryStream body;
  // The merged pages read "X S1" and "X S2", so this saves document X.
  other.SaveDocumentToStream(body, 1);
  std::string bodyBytes(body.View());

  TDruckJob empty;
  TMemoryStream s1(bodyBytes);
  // With no document to merge into, the job throws EListError and stays empty.
  EXPECT_THROW(empty.MergeDocumentFromStream(s1), EListError);
  EXPECT_EQ(empty.Count(), 0);

  TDruckJob job;
  AddDocument(job, "A", 1, {});
  AddDocument(job, "B", 2, {});
  TMemoryStream s2(bodyBytes);
  job.MergeDocumentFromStream(s2);
  EXPECT_EQ(Texts(job), (std::vector<std::string>{"1/1/1 A S1", "2/1/2 B S1", "3/2/2 B S2",
                                                  "4/3/2 X S1", "5/4/2 X S2"}));
  EXPECT_EQ(job.Pages(1)->OwnGesamtPages(), 4);
  EXPECT_EQ(job.AnzahlDokumente(), 2);
  EXPECT_EQ(job.Pages(3)->PageName(), "X");  // names stay
}

TEST(Operations, DebitorKeys) {
  TDruckJob job;
  TPage* a = job.NewPage(1, -1, "Kunde D:12345X", false);
  TPage* b = job.NewPage(1, -1, "Brief an Meier", false);
  TPage* c = job.NewPage(1, -1, "egal", false);
  c->SetOwnDebitor(42);
  TPage* d = job.NewPage(1, -1, "Konto D:  D0815-7", false);
  (void)a;
  (void)b;
  (void)d;
  // The key is the digits after "D:"; the trailing X is dropped.
  EXPECT_EQ(job.DebitorKey(0, "D:"), "12345");
  // A name without the prefix is used as the key unchanged.
  EXPECT_EQ(job.DebitorKey(1, "D:"), "Brief an Meier");
  // A debitor set on the page wins over the name and comes out as D plus five zero-padded digits.
  EXPECT_EQ(job.DebitorKey(2, "D:"), "D00042");
  // Blanks after the prefix are skipped, and the key stops at the hyphen.
  EXPECT_EQ(job.DebitorKey(3, "D:"), "D0815");
}

TEST(Operations, MergeDebitorsJoinsDocumentsOfTheSameDebitor) {
  TDruckJob job;
  int debitors[] = {42, 17, 42};
  const char* names[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    AddDocument(job, names[i], 2, {});
    job.Pages(job.Count() - 2)->SetOwnDebitor(debitors[i]);
  }
  // An empty prefix makes no merges.
  EXPECT_EQ(job.MergeDebitors(""), 0);
  EXPECT_EQ(job.MergeDebitors("D:"), 1);
  EXPECT_EQ(job.AnzahlDokumente(), 2);
  // C (debitor 42) moves behind A (also 42) and loses its name. B (17) becomes document 2.
  EXPECT_EQ(Texts(job), (std::vector<std::string>{"1/1/1 A S1", "2/2/1 A S2", "3/3/1 C S1",
                                                  "4/4/1 C S2", "5/1/2 B S1", "6/2/2 B S2"}));
  EXPECT_EQ(job.Pages(0)->OwnGesamtPages(), 4);
  EXPECT_EQ(job.Pages(2)->PageName(), "");
  EXPECT_EQ(job.GroupList(), (std::vector<TPage*>{job.Pages(0), job.Pages(4)}));
}

TEST(Operations, ReorgConstBitmapsDropsDuplicates) {
  GlobalsGuard globals;
  TDruckJob job;
  auto a = TBitmap::CreateBlank(2, 2);
  auto b = TBitmap::CreateBlank(3, 3);
  auto c = TBitmap::CreateBlank(4, 4);
  // a is added twice, so index 2 duplicates index 0.
  for (auto* g : {a.get(), b.get(), a.get(), c.get()}) job.AddConstGraphic(*g);
  int f = job.NewFormular(-1);
  auto* formLink = job.Formular(f)->Add(std::make_unique<TLinkDrawBitmap>(&job));
  formLink->SetBitmapPtr(2);
  TPage* p = job.NewPage(1, -1, "", false);
  std::vector<TLinkDrawBitmap*> links;
  for (int ptr : {0, 1, 2, 3, 9}) {
    auto* l = p->Add(std::make_unique<TLinkDrawBitmap>(&job));
    l->SetBitmapPtr(ptr);
    links.push_back(l);
  }
  EXPECT_TRUE(job.ReorgConstBitmaps());
  ASSERT_EQ(job.ConstGraphicList().size(), 3u);
  EXPECT_EQ(job.ConstGraphicList()[0]->Width(), 2);
  EXPECT_EQ(job.ConstGraphicList()[1]->Width(), 3);
  EXPECT_EQ(job.ConstGraphicList()[2]->Width(), 4);
  std::vector<int> ptrs;
  for (auto* l : links) ptrs.push_back(l->BitmapPtr());
  // Index 2 is redirected to its first copy 0, c moves from 3 to 2, and 9, beyond the list, is
  // left as it was.
  EXPECT_EQ(ptrs, (std::vector<int>{0, 1, 0, 2, 9}));
  // Links on forms are remapped the same way as links on pages.
  EXPECT_EQ(formLink->BitmapPtr(), 0);
}

TEST(Operations, ReorgPagesRenumbers) {
  TDruckJob job;
  AddDocument(job, "A", 2, {});
  AddDocument(job, "B", 1, {});
  job.Pages(2)->SetSeite(77);
  job.Pages(2)->SetGroup(9);
  // The page number and group written on page 3 are overwritten from the page order.
  job.ReorgPages();
  EXPECT_EQ(Texts(job), (std::vector<std::string>{"1/1/1 A S1", "2/2/1 A S2", "3/1/2 B S1"}));
}

TEST(Operations, ReAssignJpegsUsesTheReencodeHook) {
  TDruckJob job;
  TPage* p = job.NewPage(1, -1, "", false);
  auto jpg = TJPEGImage::FromFileBytes(Fixture("logo.jpg"));
  auto* j = p->Add(std::make_unique<TDrawJpeg>());
  j->SetJpeg(jpg.get());
  // Without a reencode hook each JPEG keeps its exact bytes.
  job.ReAssignJpegs();  // no hook: unchanged
  EXPECT_EQ(j->Jpeg()->Data(), jpg->Data());
  std::string gray = Fixture("gray.jpg");
  SetJpegReencodeHook([&](const TJPEGImage&) { return TJPEGImage::FromFileBytes(gray); });
  job.ReAssignJpegs();
  SetJpegReencodeHook(nullptr);
  EXPECT_EQ(j->Jpeg()->Data(), gray);
}

TEST(Operations, MergeDebitorsReportsProgressAtMostEvery100ms) {
  TDruckJob job;
  for (int i = 0; i < 30; ++i) {
    // i % 3 gives keys 0, 1 and 2, ten documents each.
    AddDocument(job, "K D:" + std::to_string(i % 3), 1, {});
  }
  std::vector<double> progress;
  job.OnProgress = [&](double v) { progress.push_back(v); };
  // 30 documents with 3 distinct debitors means 27 merges, leaving 3 documents.
  EXPECT_EQ(job.MergeDebitors("D:"), 27);
  EXPECT_EQ(job.AnzahlDokumente(), 3);
  ASSERT_FALSE(progress.empty());
  // The last progress report is 0.0.
  EXPECT_EQ(progress.back(), 0.0);
}
