/*
 * Tests for TPage inside a TDruckJob. Most header tests save a job with SaveJob, read it into a
 * fresh job with Load and compare field by field. Other tests cover the paper dimension rules,
 * document data that later pages read through the first page of their document, layer form lists,
 * empty and scan page detection, body positions, and the component limit when loading. Tests that
 * save, load or read body positions create a GlobalsGuard first. A TJobNotes made before the job
 * lets a test read the notes raised while it runs.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include "common/userio.h"
#include "printjob/jobnotes.h"
#include "test_support.h"

using namespace kesp;
using namespace kesp::test;

TEST(Page, EveryHeaderFieldSurvivesSaveAndLoad) {
  GlobalsGuard globals;
  TDruckJob job;
  int f0 = job.NewFormular(-1);
  // f1 is created with f0 as its form, so after the round trip the second form reports FormularNr
  // 0.
  int f1 = job.NewFormular(f0);
  int f2 = job.NewFormular(-1);
  // Only f1 is switched off, so the round trip shows both a false and a true FormularDoPrint.
  job.Formular(f1)->SetFormularDoPrint(false);
  job.Formular(f0)->PageBins().SEQUENZNAME = "Formularschacht";

  // The first page of a document, printed on form f1. Its header fields are the ones stored for
  // the whole document.
  TPage* p = job.NewPage(1, f1, "Rechnung 1", false);
  p->PageBins().SEQUENZNAME = "Schacht 2";
  p->SetOrientation(TPrinterOrientation::poLandscape);
  p->SetOwnDokumentWatermark("KOPIE");
  p->SetRandRect({10, 20, 30, 40});
  p->SetOwnDebitor(42);
  p->SetOwnDatum(45000);
  // The layers go in as index 2, then index 0. The assertion after loading expects them as {0, 2}.
  p->AddFormularLayer(f2);
  p->AddFormularLayer(f0);
  p->SetPageWatermark("ENTWURF");
  // A width of 2000 no longer matches the default format, so the format turns to 256, as
  // PaperDimensionRules shows. The loaded page keeps 256 together with both sizes.
  p->PaperDimension().SetPaperWidth(2000);
  p->PaperDimension().SetPaperHeight(2800);
  // Page 2 has no form (-1) and no name. It belongs to the document of page 1, so it reads that
  // page's debitor and date.
  TPage* q = job.NewPage(2, -1, "", false);
  q->PaperDimension().SetPaperFormat(8);  // A3: a Windows paper code; stored with its size
  q->SetOwnDebitor(99);                   // not a first page: not stored

  TDruckJob back;
  Load(back, SaveJob(job));
  // Two pages and three forms must come back, or the index lookups below would fail.
  ASSERT_EQ(back.Count(), 2);
  ASSERT_EQ(back.FormularCount(), 3);
  EXPECT_FALSE(back.Formular(1)->FormularDoPrint());
  EXPECT_TRUE(back.Formular(0)->FormularDoPrint());
  EXPECT_EQ(back.Formular(1)->FormularNr(), 0);
  EXPECT_EQ(back.Formular(0)->PageBins().SEQUENZNAME, "Formularschacht");
  EXPECT_TRUE(back.Formular(0)->IsFormular());

  TPage* b = back.Pages(0);
  EXPECT_EQ(b->PageName(), "Rechnung 1");
  EXPECT_EQ(b->Seite(), 1);
  EXPECT_EQ(b->DocumentSeite(), 1);
  EXPECT_EQ(b->FormularNr(), 1);
  EXPECT_EQ(b->PageBins().SEQUENZNAME, "Schacht 2");
  EXPECT_EQ(b->Orientation(), TPrinterOrientation::poLandscape);
  EXPECT_EQ(b->OwnDokumentWatermark(), "KOPIE");
  EXPECT_EQ(b->RandRect(), (TRect{10, 20, 30, 40}));
  // On the first page its own debitor and date are also the document's values.
  EXPECT_EQ(b->DocumentDebitor(), 42);
  EXPECT_EQ(b->DocumentDatumI(), 45000);
  EXPECT_EQ(b->FormularLayer(), (std::vector<int>{0, 2}));  // read back reversed
  EXPECT_EQ(b->PageWatermark(), "ENTWURF");
  EXPECT_EQ(b->PaperDimension().PaperFormat(), 256);
  EXPECT_EQ(b->PaperDimension().PaperWidth(), 2000);
  EXPECT_EQ(b->PaperDimension().PaperHeight(), 2800);
  // The first page counts both pages of its document.
  EXPECT_EQ(b->OwnGesamtPages(), 2);

  TPage* c = back.Pages(1);
  EXPECT_EQ(c->DocumentSeite(), 2);
  // The debitor set on q is not saved, so its own value reads -1, while DocumentDebitor still
  // finds 42 through page 1.
  EXPECT_EQ(c->OwnDebitor(), -1);
  EXPECT_EQ(c->DocumentDebitor(), 42);
  EXPECT_EQ(c->PaperDimension().PaperFormat(), 8);
  EXPECT_EQ(c->PaperDimension().PaperWidth(), 2000);
  EXPECT_EQ(c->Orientation(), TPrinterOrientation::poLandscape);  // inherited when built
}

// A tray name of 300 characters comes back with its first 255 characters only.
TEST(Page, TrayNamesAreCutTo255Characters) {
  GlobalsGuard globals;
  TDruckJob job;
  TPage* p = job.NewPage(1, -1, "", false);
  p->PageBins().SEQUENZNAME = std::string(300, 'S');
  TDruckJob back;
  Load(back, SaveJob(job));
  EXPECT_EQ(back.Pages(0)->PageBins().SEQUENZNAME, std::string(255, 'S'));
}

// A new page starts with format 9 at 2100 by 2970. Setting the width keeps format 9 only while the
// width still matches that format's own width. The value 2000 switches the format to 256 and
// leaves the height unchanged.
TEST(Page, PaperDimensionRules) {
  TDruckJob job;
  TPage* p = job.NewPage(1, -1, "", false);
  auto& d = p->PaperDimension();
  EXPECT_EQ(d.PaperFormat(), 9);
  d.SetPaperWidth(2100);
  EXPECT_EQ(d.PaperFormat(), 9);
  d.SetPaperWidth(2000);
  EXPECT_EQ(d.PaperFormat(), 256);
  EXPECT_EQ(d.PaperWidth(), 2000);
  EXPECT_EQ(d.PaperHeight(), 2970);
  // Landscape swaps Width and Height, while PaperWidth and PaperHeight keep the portrait values.
  p->SetOrientation(TPrinterOrientation::poLandscape);
  EXPECT_EQ(d.Width(), 2970);
  EXPECT_EQ(d.Height(), 2000);
  EXPECT_EQ(p->FullPageWidth(), 2970);
  // Choosing format 9 again restores its own 2100 by 2970.
  d.SetPaperFormat(9);
  EXPECT_EQ(d.PaperWidth(), 2100);
  EXPECT_EQ(d.PaperHeight(), 2970);
  // The job's dimension takes the current page's orientation.
  EXPECT_EQ(job.FullPageWidth(), 2970);
}

TEST(Page, DocumentDataAndFormats) {
  TDruckJob job;
  TPage* first = job.NewPage(1, -1, "Brief", false);
  TPage* second = job.NewPage(2, -1, "", false);
  // A debitor set through the second page is stored on the first page of the document.
  second->SetDocumentDebitor(42);
  EXPECT_EQ(first->OwnDebitor(), 42);
  // The string pads to five digits, so 42 gives "00042". A negative debitor gives an empty string,
  // and 1234567 keeps all seven digits.
  EXPECT_EQ(second->DocumentDebitorS(), "00042");
  second->SetDocumentDebitor(-1);
  EXPECT_EQ(second->DocumentDebitorS(), "");
  second->SetDocumentDebitor(1234567);
  EXPECT_EQ(second->DocumentDebitorS(), "1234567");
  // The fractional part is dropped and the first page holds 45000. The string must equal the
  // locale's short format of the date the test compares with.
  second->SetDocumentDatum(45000.7);
  EXPECT_EQ(first->OwnDatum(), 45000);
  EXPECT_EQ(second->DocumentDatumS(), QLocale().toString(QDate(2023, 3, 15), QLocale::ShortFormat).toStdString());
  {
    // the short date format of the locale, not a fixed pattern
    const QLocale saved;
    // The default locale is restored before the assertions, so a failed check cannot leave another
    // locale behind for later tests.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string german = second->DocumentDatumS();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::string american = second->DocumentDatumS();
    QLocale::setDefault(saved);
    EXPECT_EQ(german, QLocale(QLocale::German).toString(QDate(2023, 3, 15), QLocale::ShortFormat).toStdString());
    EXPECT_NE(german, american);
    // Whatever its order, the American form still contains the digit 3 of the date.
    EXPECT_NE(american.find('3'), std::string::npos);
  }
  // Zero clears the date: the string is empty and DocumentDatum reads 0.0.
  second->SetDocumentDatum(0);
  EXPECT_EQ(second->DocumentDatumS(), "");
  EXPECT_EQ(second->DocumentDatum(), 0.0);
  second->SetPageWatermark("eigen");
  EXPECT_EQ(second->DokumentPageWatermark(), "eigen");
  // Once the document page has a watermark, the assertions expect DokumentPageWatermark to return
  // it instead of the page's own "eigen".
  first->SetDokumentWatermark("DOK");
  EXPECT_EQ(second->DokumentWatermark(), "DOK");
  EXPECT_EQ(second->DokumentPageWatermark(), "DOK");
  EXPECT_EQ(second->DokumentPage(), first);
  EXPECT_EQ(second->DocumentGesamtPages(), 2);
  // Leading and trailing spaces are trimmed from page names.
  second->SetPageName("  neu  ");
  EXPECT_EQ(second->PageName(), "neu");
}

// Adding a form already in the list moves it to the end without a second entry, so 3, 5, 3 gives
// {5, 3}.
TEST(Page, LayerFormsMoveToTheEndAndAreLimitedTo255) {
  TDruckJob job;
  TPage* p = job.NewPage(1, -1, "", false);
  p->AddFormularLayer(3);
  p->AddFormularLayer(5);
  p->AddFormularLayer(3);
  EXPECT_EQ(p->FormularLayer(), (std::vector<int>{5, 3}));
  // Numbers start at 100 to avoid 3 and 5, so 253 new forms fill the list to 255.
  for (int i = 100; p->FormularLayer().size() < 255; ++i) p->AddFormularLayer(i);
  try {
    // The 256th distinct form must throw. ADD_FAILURE records a failure if it does not.
    p->AddFormularLayer(9999);
    ADD_FAILURE();
  } catch (const EKespError& e) {
    EXPECT_STREQ(e.what(), "Nur 255 Layerformulare pro Seite möglich!");
  }
  EXPECT_EQ(p->FormularLayer().size(), 255u);
  // A full list still accepts a form it holds, because moving it does not grow the list.
  p->AddFormularLayer(5);  // an existing one moves
  EXPECT_EQ(p->FormularLayer().back(), 5);
}

TEST(Page, FormularDoPrintOnlyOnForms) {
  TJobNotes notes;
  TDruckJob job;
  TPage* p = job.NewPage(1, -1, "", false);
  // On a page that is not a form the call is refused: the value stays true and one Error note is
  // raised.
  p->SetFormularDoPrint(false);
  EXPECT_TRUE(p->FormularDoPrint());
  ASSERT_EQ(notes.Notes().size(), 1u);
  EXPECT_EQ(notes.Notes()[0].text, "FormularDoPrint nur bei Formularen möglich!");
  EXPECT_EQ(notes.Notes()[0].kind, TJobNoteKind::Error);
}

TEST(Page, DependentPagesOfAForm) {
  TDruckJob job;
  int f0 = job.NewFormular(-1);
  int f1 = job.NewFormular(f0);
  TPage* a = job.NewPage(1, f0, "", false);
  TPage* b = job.NewPage(1, -1, "", false);
  b->AddFormularLayer(f0);
  job.NewPage(1, f1, "", false);
  auto deps = job.Formular(f0)->DependPagesFromThisFormular();
  // The expected order is: the form built on f0, then the page printed on f0, then the page with
  // f0 as a layer. The page on f1 is not listed, and a plain page has no dependants.
  EXPECT_EQ(deps, (std::vector<TPage*>{job.Formular(f1), a, b}));
  EXPECT_TRUE(a->DependPagesFromThisFormular().empty());
}

TEST(Page, ShaIsOfThePageRecordAndKept) {
  TDruckJob job;
  TPage* p = job.NewPage(1, -1, "", false);
  p->Add(std::make_unique<TTextOutComponent>(p, 1, 2, "abc"));
  // Two pages with equal components give equal hashes, and a y of 3 instead of 2 gives a different
  // one.
  TSHA first = p->SHA();
  TPage* q = job.NewPage(1, -1, "", false);
  q->Add(std::make_unique<TTextOutComponent>(q, 1, 2, "abc"));
  EXPECT_EQ(q->SHA(), first);
  p->Add(std::make_unique<TTextOutComponent>(p, 1, 2, "mehr"));
  // The hash is taken at the first request and is not refreshed by later components.
  EXPECT_EQ(p->SHA(), first);  // kept from the first request
  TPage* r = job.NewPage(1, -1, "", false);
  r->Add(std::make_unique<TTextOutComponent>(r, 1, 3, "abc"));
  EXPECT_NE(r->SHA(), first);
  EXPECT_EQ(*r->SHAPtr(), r->SHA());
}

TEST(Page, ScanPagesAndEmptyPages) {
  TDruckJob job;
  auto jpeg = TJPEGImage::FromFileBytes(Fixture("logo.jpg"));
  struct Case {
    int w, h;
    bool scan;
  } cases[] = {{2096, 0, true}, {2000, 2900, true}, {1800, 2900, false}, {0, -5, true}};
  for (const auto& c : cases) {
    TPage* p = job.NewPage(1, -1, "", false);
    auto* j = p->Add(std::make_unique<TDrawJpeg>());
    j->SetJpeg(jpeg.get());
    j->SetDim(2, 2, c.w, c.h);
    EXPECT_EQ(p->IsScan(), c.scan) << c.w << "x" << c.h;
    EXPECT_FALSE(p->IsEmptyPage());
  }
  // Blank text, a hidden shape, a font height, a chart and a data container together still leave
  // the page empty. Making the shape visible changes that.
  TPage* e = job.NewPage(1, -1, "", false);
  e->Add(std::make_unique<TTextOutComponent>(e, 0, 0, "   "));
  auto* hidden = e->Add(std::make_unique<TSharpeRect>());
  hidden->SetVisible(false);
  e->Add(std::make_unique<TTextFontHeight>());
  e->Add(std::make_unique<TDrawChart>());
  e->Add(std::make_unique<TDataContainer>());
  EXPECT_TRUE(e->IsEmptyPage());
  EXPECT_TRUE(e->IsEmptyPageVisual());  // no renderer hook: by components
  hidden->SetVisible(true);
  EXPECT_FALSE(e->IsEmptyPage());
  // The job is not a scan, even though three of its pages are.
  EXPECT_FALSE(job.IsScan());
}

TEST(Page, PositionsOfBodyText) {
  GlobalsGuard globals;
  TDruckJob job;
  TPage* p = job.NewPage(1, -1, "", false);
  // Under GlobalsGuard the body is the paper less 500 across and less 400 down, running from 100
  // to 2670.
  EXPECT_EQ(p->PageWidth(), 2100 - 500);
  EXPECT_EQ(p->PageHeight(), 2970 - 400);
  EXPECT_EQ(p->PageTop(), 100);
  EXPECT_EQ(p->PageFoot(), 2670);
  EXPECT_EQ(p->MaxOnPage(), 2970 - 220 - 125);
  EXPECT_EQ(p->MaxOnPageHeader(), 2970 - 600 - 70);
  p->SetOrientation(TPrinterOrientation::poLandscape);
  // In landscape MaxOnPage is taken from 2100 instead of 2970. The job's header limit follows the
  // current page's orientation.
  EXPECT_EQ(p->MaxOnPage(), 2100 - 220);
  EXPECT_EQ(job.MaxOnPageHeader(), 2300);
}

TEST(Page, TenThousandComponentsStopThePage) {
  GlobalsGuard globals;
  TJobNotes notes;
  BodyWriter w(19);
  PageSpec spec;
  spec.components = [](TStream& s) {
    TTextFontHeight fh;
    // 10,001 records are one more than a page may hold.
    for (int i = 0; i < 10001; ++i) fh.SaveToStream(s);
  };
  w.Page(1, 1, "", spec);
  TDruckJob job;
  // The page stops after 10,000 components; what follows is not a valid page,
  // and the failed load leaves nothing of its body in the job.
  EXPECT_THROW(Load(job, w.Finish()), EReadError);
  EXPECT_EQ(job.Count(), 0);
  ASSERT_FALSE(notes.Empty());
  EXPECT_EQ(notes.Notes()[0].text, "Fehler beim Laden der Seite");
  EXPECT_EQ(notes.Notes()[0].kind, TJobNoteKind::Error);
  // The failed load leaves ItemsProPage at 1000.
  EXPECT_EQ(job.ItemsProPage(), 1000);
}
