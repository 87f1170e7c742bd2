// Page drawing: forms and layers, preview-only forms, the two passes, the
// printer's first dot, stamps, grid and overlay, form cycles.
#include <atomic>
#include <chrono>
#include <optional>

#include "common/worklimits.h"
#include "render/page/printercanvas.h"
#include "tests/render/render_fixture.h"

namespace kesp::test {
namespace {

class PageDrawTest : public RenderTest {
 protected:
  // The page drawn on a printer canvas whose device is an image of the paper.
  QImage DrawOnPrinter(TPage& page) {
    const int w = page.FullPageWidth(), h = page.FullPageHeight();
    QImage img = Blank(w, h);
    TKPrinterCanvas printer(&img, TKDeviceGeometry::Paper(w, h, 0, 254, 254), true);
    DrawToCanvas(page, printer, w, h, false);
    return img;
  }
  // A form holding a blue square at (50, 50)-(100, 100).
  int BlueForm(bool print) {
    const int nr = job.NewFormular(-1);
    AddFilledRect(*job.Formular(nr), 50, 50, 50, 50, gdi::clBlue);
    job.Formular(nr)->SetFormularDoPrint(print);
    return nr;
  }
};

TEST_F(PageDrawTest, FormAndLayersAreDrawnUnderThePage) {
  const int form = BlueForm(true);
  const int layer = job.NewFormular(-1);
  AddFilledRect(*job.Formular(layer), 200, 50, 50, 50, gdi::clRed);
  TPage* p = Page();
  p->SetFormularNr(form);
  p->AddFormularLayer(layer);
  AddFilledRect(*p, 75, 75, 50, 50, gdi::RGB(0, 255, 0));
  const QImage img = Draw(*p);
  EXPECT_EQ(At(img, 60, 60), gdi::clBlue);
  EXPECT_EQ(At(img, 220, 60), gdi::clRed);
  EXPECT_EQ(At(img, 90, 90), gdi::RGB(0, 255, 0));  // the page over its form
}

TEST_F(PageDrawTest, PreviewOnlyFormNeverReachesPaper) {
  const int form = BlueForm(false);
  TPage* p = Page();
  p->SetFormularNr(form);
  EXPECT_EQ(At(Draw(*p), 60, 60), gdi::clBlue);            // viewer and images
  EXPECT_EQ(At(DrawOnPrinter(*p), 60, 60), gdi::clWhite);  // paper
  job.FormularDoPrintAll = true;
  EXPECT_EQ(At(DrawOnPrinter(*p), 60, 60), gdi::clBlue);
}

TEST_F(PageDrawTest, PicturesAndShapesBeforeTexts) {
  TPage* p = Page();
  AddFontName(*p, "Arial");
  AddFontHeight(*p, 80, 1, 0, 0);
  AddText(*p, 20, 20, "XXXX");
  AddFilledRect(*p, 0, 0, 400, 150, gdi::clYellow);  // after the text in the list
  const QImage img = Draw(*p);
  EXPECT_GT(CountColour(img, gdi::clBlack), 500);  // text over the rectangle
  EXPECT_GT(CountColour(img, gdi::clYellow), 10000);
}

TEST_F(PageDrawTest, PrintedPageGetsItsFirstDot) {
  TPage* p = Page();
  // at 600 dpi the unit square (1, 1)-(2, 2) covers pixels 2..3 (no outline:
  // one pixel less right and bottom)
  QImage img = Blank(945, 709);
  TKPrinterCanvas printer(&img, TKDeviceGeometry::Paper(400, 300, 0, 600, 600), true);
  DrawToCanvas(*p, printer, 945, 709, false);
  EXPECT_EQ(InkBox(img), QRect(2, 2, 2, 2));
  EXPECT_EQ(CountColour(Draw(*p), gdi::clBlack), 0);
}

TEST_F(PageDrawTest, InvisiblePageDrawsNothing) {
  TPage* p = Page();
  AddFilledRect(*p, 0, 0, 100, 100, gdi::clRed);
  p->SetVisible(false);
  EXPECT_EQ(CountColour(Draw(*p), gdi::clWhite), 400 * 300);
}

TEST_F(PageDrawTest, FormThatRefersToItselfIsDrawnOnce) {
  const int a = BlueForm(true);
  const int b = job.NewFormular(a);
  job.Formular(a)->SetFormularNr(b);  // a -> b -> a
  job.Formular(a)->AddFormularLayer(a);
  TPage* p = Page();
  p->SetFormularNr(a);
  EXPECT_EQ(At(Draw(*p), 60, 60), gdi::clBlue);
}

TEST_F(PageDrawTest, PageNumberStampOnScreenOnly) {
  job.SetDrawPageNummerInternal(true);
  TPage* p = Page();
  int silverish = 0;
  const QImage img = Draw(*p);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) silverish += qGray(img.pixel(x, y)) < 240;
  EXPECT_GT(silverish, 50);
  const QImage printed = DrawOnPrinter(*p);
  EXPECT_EQ(CountColour(printed, gdi::clWhite), 400 * 300);
}

TEST_F(PageDrawTest, LeftFooterOnEveryCanvas) {
  job.SetDrawLeftFooter(true);
  job.SetFilename("/daten/druck/rechnung.bwa");
  DrawSettings().ExtendedInfo.FontHeight = 30;
  TPage* p = Page(400, 600);
  const QImage img = DrawOnPrinter(*p);
  // text running upwards along the left edge, starting at (60, 600 - 100)
  const QRect ink = InkBox(img.copy(10, 10, 390, 590)).translated(10, 10);
  EXPECT_GE(ink.left(), 30);
  EXPECT_LE(ink.right(), 100);
  EXPECT_LE(ink.bottom(), 505);
  EXPECT_GT(ink.height(), 150);
}

TEST_F(PageDrawTest, GridLinesByZoom) {
  job.SetDrawGitter(true);
  TPage* p = Page();
  const QImage img = Draw(*p);  // 100 units are 100 pixels: millimetre lines
  EXPECT_EQ(At(img, 10, 153), gdi::RGB(250, 250, 250));
  EXPECT_EQ(At(img, 153, 250), gdi::RGB(240, 240, 240));  // the 5-mm line at 25 mm
  EXPECT_EQ(At(img, 100, 153), gdi::RGB(222, 222, 222));  // centimetre line
  EXPECT_EQ(At(img, 13, 153), gdi::clWhite);
  // at 20 pixels per centimetre only the 5-mm and centimetre lines remain
  const QImage small = RenderPageImage(*p, 50.8);
  EXPECT_EQ(At(small, 2, 33), gdi::clWhite);
  EXPECT_EQ(At(small, 20, 33), gdi::RGB(222, 222, 222));
  EXPECT_EQ(At(small, 10, 33), gdi::RGB(240, 240, 240));
  // never on paper
  EXPECT_EQ(CountColour(DrawOnPrinter(*p), gdi::clWhite), 400 * 300);
}

TEST_F(PageDrawTest, DiagnosticOverlayOnScreen) {
  TPage* p = Page();
  p->AddFormularLayer(3);
  EXPECT_EQ(CountColour(Draw(*p), gdi::clMaroon), 0);
  DrawSettings().DiagnosticOverlay = true;
  const QImage img = Draw(*p);
  EXPECT_GT(CountColour(img, gdi::clMaroon), 100);  // "FORMULAR -1", "LAYER 3"
  EXPECT_EQ(CountColour(DrawOnPrinter(*p), gdi::clMaroon), 0);
}

TEST_F(PageDrawTest, OwnComponentErrorsReachTheCallerRepeatablesDoNot) {
  TPage* p1 = AddPage(job, 1, 400, 300);
  AddText(*p1, 0, 0, "<Xfalsch>")->MakeRepeatable();
  TPage* p2 = AddPage(job, 2, 400, 300);
  EXPECT_NO_THROW(Draw(*p2));
  AddText(*p2, 0, 0, "<RECT1,zwei>");
  EXPECT_THROW(Draw(*p2), EConvertError);
}

TEST_F(PageDrawTest, MappingFillsTheGivenPixelsAndShifts) {
  TPage* p = Page();
  AddFilledRect(*p, 100, 100, 100, 100, gdi::clRed);
  QImage img = Blank(200, 150);
  TKImageCanvas canvas(&img, 127);
  DrawToCanvas(*p, canvas, 200, 150, false);
  EXPECT_EQ(InkBox(img), QRect(50, 50, 50, 50));
  job.SetPositionDX(40);
  QImage shifted = Blank(200, 150);
  TKImageCanvas c2(&shifted, 127);
  DrawToCanvas(*p, c2, 200, 150, true);
  EXPECT_EQ(InkBox(shifted), QRect(70, 50, 50, 50));
  EXPECT_EQ(c2.LPtoDP(QPoint(10, 10)), QPoint(30, 10));  // one unit per pixel, origin kept
}

TEST_F(PageDrawTest, PrinterMappingCountsFromThePaperCorner) {
  TPage* p = Page(400, 300);
  AddFilledRect(*p, 100, 100, 50, 50, gdi::clRed);
  // 2 mm unprintable margin: device (0, 0) is the paper's (20, 20)
  QImage img = Blank(360, 260);
  TKPrinterCanvas printer(&img, TKDeviceGeometry::Paper(400, 300, 20, 254, 254), false);
  DrawToCanvas(*p, printer, 360, 260, false);
  EXPECT_EQ(At(img, 80, 80), gdi::clRed);
  EXPECT_EQ(At(img, 79, 100), gdi::clWhite);
  const TPrinterPageGeometry g = PrinterPageGeometry(printer);
  EXPECT_EQ(g.offsetLeft, 20);
  EXPECT_EQ(g.printableRight, 380);
  EXPECT_EQ(g.printableBottom, 280);
}

TEST_F(PageDrawTest, JobPrinterCanvasMeasuresInPageUnits) {
  TKCanvas& c = JobPrinterCanvas(job);
  EXPECT_TRUE(c.IsPrinterCanvas() || !c.IsMetafileCanvas());
  TKFont f;
  f.name = QStringLiteral("Arial");
  f.height = 40;
  c.SetFont(f);
  PixelCanvas pc;
  pc.canvas.SetFont(f);
  EXPECT_EQ(c.TextWidth(QStringLiteral("Messung")), pc.canvas.TextWidth(QStringLiteral("Messung")));
  EXPECT_EQ(&JobPrinterCanvas(job), &c);
}

}  // namespace
}  // namespace kesp::test

namespace kesp::test {
namespace {

// Values a damaged print file can hold draw something or nothing, quickly.
TEST_F(PageDrawTest, ExtremeStoredValuesDoNotStall) {
  TPage* p = Page();
  AddFontName(*p, "Arial");
  AddFontHeight(*p, 2000000000, 1, 1, 1);
  AddText(*p, 10, 10, "Riesig");
  AddText(*p, -2000000000, 2000000000, "<FONTSIZE-2000000000>weit weg<E2000000000><X2000000000>x");
  AddFontHeight(*p, -2000000000, 0, 0, 0);
  AddText(*p, 10, 10, "negativ");
  AddFilledRect(*p, -2000000000, -2000000000, 2147483647, 2147483647, gdi::clRed);
  auto r = std::make_unique<TRectangle>();
  r->SetRelativ(false);
  r->SetDim(0, 0, 2147483647, 2147483647);
  r->SetRounding(1, 65535, 65535);
  r->Pens()[TRectangle::peLeft] = TPenRecord{255, gdi::clBlue, psDot};
  p->Add(std::move(r));
  auto chart = std::make_unique<TDrawChart>();
  chart->SetDim(0, 0, 2147483647, 2147483647);
  p->Add(std::move(chart));
  job.SetWatermark(std::string(5000, 'W'));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(Draw(*p));
  // a huge paper size with the grid and the stamps on
  job.SetDrawGitter(true);
  job.SetDrawLeftFooter(true);
  TPage* huge = Page(2000000000, 1900000000);
  AddFilledRect(*huge, 0, 0, 100000000, 100000000, gdi::clRed);
  QImage img = Blank(200, 190);
  TKImageCanvas canvas(&img, 96);
  EXPECT_NO_THROW(DrawToCanvas(*huge, canvas, 200, 190, false));
  EXPECT_EQ(At(img, 5, 5), gdi::clRed);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 20.0);
}

}  // namespace
}  // namespace kesp::test

namespace kesp::test {
namespace {

TEST_F(PageDrawTest, BarcodeIsDrawnWithTheTexts) {
  if (!RenderLinks().DrawBarCode) GTEST_SKIP() << "barcode component not in this tree";
  TPage* p = Page();
  auto bc = std::make_unique<TBarCodePrn>();
  bc->SetDim(50, 50, 300, 100);
  bc->SetBarCodeTyp(4);
  bc->SetDrawText(false);
  bc->SetText("ABC-123");
  p->Add(std::move(bc));
  AddFilledRect(*p, 0, 0, 400, 300, gdi::clYellow);  // later in the list, drawn first
  const QImage img = Draw(*p);
  const QRect bars = InkBox(img, qRgb(255, 255, 0));
  EXPECT_GE(bars.left(), 45);
  EXPECT_LE(bars.right(), 355);
  EXPECT_GT(CountColour(img, gdi::clBlack), 2000);
}

TEST_F(PageDrawTest, InserterMarksByTheJobsMode) {
  if (!RenderLinks().DrawInserterMarks) GTEST_SKIP() << "inserter marks not in this tree";
  TPage* p = Page(2100, 2970);
  job.FormularDoPrintSteuerCodes = 0;
  const QImage none = RenderPageImage(*p, 50);
  EXPECT_EQ(CountColour(none, gdi::clWhite), none.width() * none.height());
  job.FormularDoPrintSteuerCodes = 1;
  const QImage kern = RenderPageImage(*p, 50);
  EXPECT_GT(CountColour(kern, gdi::clBlack), 20);
  // a form page never gets marks
  const int form = job.NewFormular(-1);
  const QImage formImage = RenderPageImage(*job.Formular(form), 50);
  EXPECT_EQ(CountColour(formImage, gdi::clWhite), formImage.width() * formImage.height());
}

// A paper of metres is drawn at a lower resolution with a warning; one of
// kilometres stays beyond the pixel budget even at 1 dpi and is refused.
TEST_F(PageDrawTest, PaperBeyondThePixelBudget) {
  struct Case {
    int size;  // width and height in tenths of a millimetre
    bool drawn;
  };
  for (const Case c : {Case{30000, true}, Case{2000000000, false}}) {
    TPage* p = Page();
    p->PaperDimension().SetPaperWidth(c.size);
    p->PaperDimension().SetPaperHeight(c.size);
    std::vector<std::string> warnings;
    if (c.drawn) {
      const QImage img = RenderPageImage(*p, 300, &warnings);
      EXPECT_LE(double(img.width()) * img.height(), double(limits::kMaxRenderPixels)) << c.size;
      ASSERT_FALSE(warnings.empty()) << c.size;
      EXPECT_EQ(warnings[0].rfind(limits::kTextRenderPixels, 0), 0u);
    } else {
      try {
        RenderPageImage(*p, 300, &warnings);
        ADD_FAILURE() << "drawn: " << c.size;
      } catch (const EKespError& e) {
        EXPECT_STREQ(e.what(), limits::kTextRenderRefused);
      }
    }
  }
}

// A drawing asked to pause gives way at its poll points (between the
// components): going on yields the same page as drawing it in one go, a
// stop ends it there; a scope with a stop flag of its own has no pause.
TEST_F(PageDrawTest, ADrawingGivesWayBetweenComponents) {
  TPage* page = Page(400, 300);
  for (int i = 0; i < 12; ++i) AddText(*page, 10, 10 + i * 20, "Zeile");
  const QImage whole = Draw(*page);
  struct TCase {
    const char* name;
    int stopAt;          // the call of giveWay that stops the drawing (0: none)
    bool ownFlagInside;  // an inner scope with a stop flag of its own
  };
  for (const TCase& tc : {TCase{"goes on", 0, false}, TCase{"stops at the fifth", 5, false},
                          TCase{"inner scope without pause", 0, true}}) {
    SCOPED_TRACE(tc.name);
    std::atomic<bool> wanted{true}, stop{false}, inner{false};
    int calls = 0;
    const TDrawPause pause{&wanted, [&] {
                             if (++calls == tc.stopAt) throw TDrawCancelled{};
                           }};
    TDrawCancelScope scope(&stop, &pause);
    std::optional<TDrawCancelScope> own;
    if (tc.ownFlagInside) own.emplace(&inner);
    if (tc.stopAt > 0) {
      EXPECT_THROW(Draw(*page), TDrawCancelled);
      EXPECT_EQ(calls, tc.stopAt);
      continue;
    }
    EXPECT_TRUE(Draw(*page) == whole);
    if (tc.ownFlagInside) {
      EXPECT_EQ(calls, 0);
    } else {
      EXPECT_GT(calls, 12);  // at least once per component
    }
  }
}

}  // namespace
}  // namespace kesp::test
