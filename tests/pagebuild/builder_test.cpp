// Fonts, single texts, space checks, shapes, pictures, barcodes and data of
// the building interface.
#include "tests/pagebuild/pagebuild_support.h"

#include <QBuffer>
#include <QPainter>

#include "common/errors.h"
#include "printjob/components_barcode.h"
#include "printjob/components_data.h"
#include "printjob/components_picture.h"
#include "printjob/components_shape.h"
#include "printjob/graphics.h"
#include "render/emf/emf_paint_device.h"

namespace kesp::test {
namespace {

// ------------------------------------------------------------------ fonts

TEST_F(BuilderTest, StyleAndHeightCallsMergeIntoOneFontHeightComponent) {
  TPage& page = *job->PageList();
  const int before = page.Count();
  // The three calls in a row change one height component, and the canvas font follows at once.
  b->FontBold(true);
  b->FontHeight(40);
  b->FontItalic(false);
  ASSERT_EQ(page.Count(), before + 1);
  auto* fh = static_cast<TTextFontHeight*>(page.Items(page.Count() - 1));
  ASSERT_EQ(fh->Typ(), kTypFontHeight);
  EXPECT_EQ(fh->Height(), 40);
  EXPECT_EQ(fh->Bold(), 1);
  EXPECT_EQ(fh->Italic(), 0);
  // Underline was never set in this run and holds 255, while the flags that were set hold 0 or 1.
  EXPECT_EQ(fh->Underline(), 255);
  EXPECT_EQ(Canvas().Font().height, 40);
  EXPECT_TRUE(Canvas().Font().bold());
  // anything else in between starts a new one
  b->OutText(250, 300, "Text");
  // The text component between them ends the merging, so underline adds a second height component,
  // making three in all.
  b->FontUnderline(true);
  EXPECT_EQ(page.Count(), before + 3);
  EXPECT_TRUE(Canvas().Font().underline);
}

TEST_F(BuilderTest, FontNameAddsAComponentAndAppliesIt) {
  TPage& page = *job->PageList();
  const int before = page.Count();
  // An empty name adds nothing, but any other name adds a component even when it equals the
  // current one.
  b->FontName("");
  EXPECT_EQ(page.Count(), before);
  b->FontName("Times New Roman");
  b->FontName("Times New Roman");
  ASSERT_EQ(page.Count(), before + 2);  // always a new component
  EXPECT_EQ(static_cast<TTextFontName*>(page.Items(before))->FontName(), "Times New Roman");
  EXPECT_EQ(Canvas().Font().name, QStringLiteral("Times New Roman"));
  // The font list finds the name in lower case, so the lookup ignores case, and the name is its
  // first entry.
  EXPECT_EQ(job->FontList().IndexOf("times new roman"), 0);
}

TEST_F(BuilderTest, FontSizeIsFiveUnitsPerPointRoundedHalfToEven) {
  // The size is multiplied by 5 and rounded half to even. For example 10.5 gives 52.5 and then 52,
  // 11.5 gives 57.5 and then 58, 8.1 gives 40.5 and then 40, and 0.1 gives 0.5 and then 0.
  const std::pair<double, int> cases[] = {{10, 50}, {10.5, 52}, {11.5, 58}, {8.1, 40}, {0.1, 0}};
  for (auto [size, height] : cases) {
    b->SetFontSize(size);
    auto* fh = static_cast<TTextFontHeight*>(job->PageList()->Items(job->PageList()->Count() - 1));
    EXPECT_EQ(fh->Height(), height) << size;
  }
}

TEST_F(BuilderTest, TextFontPopOnAnEmptyStackChangesNothing) {
  b->FontName("Arial");
  b->FontHeight(33);
  const int count = job->PageList()->Count();
  const TKFont font = Canvas().Font();
  // Popping an empty stack adds no component and leaves the canvas font unchanged.
  b->TextFont_Pop();
  EXPECT_EQ(job->PageList()->Count(), count);
  EXPECT_EQ(Canvas().Font(), font);
  EXPECT_EQ(b->TextFont_StackCount(), 0);
}

TEST_F(BuilderTest, PushAndPopRestoreTheFontIntoThePage) {
  b->FontName("Arial");
  b->FontHeight(33);
  b->FontItalic(true);
  b->TextFont_Push();
  b->FontName("Courier New");
  b->FontHeight(50);
  b->FontItalic(false);
  b->FontBold(true);
  TPage& page = *job->PageList();
  const int count = page.Count();
  // Pop writes the saved font back as two components, a name and then a height. The height holds
  // every flag as 0 or 1, with bold 0 because bold was set only after the push.
  b->TextFont_Pop();
  ASSERT_EQ(page.Count(), count + 2);
  EXPECT_EQ(static_cast<TTextFontName*>(page.Items(count))->FontName(), "Arial");
  auto* fh = static_cast<TTextFontHeight*>(page.Items(count + 1));
  EXPECT_EQ(fh->Height(), 33);
  EXPECT_EQ(fh->Bold(), 0);
  EXPECT_EQ(fh->Italic(), 1);
  EXPECT_EQ(fh->Underline(), 0);
  EXPECT_EQ(Canvas().Font().name, QStringLiteral("Arial"));
  EXPECT_EQ(Canvas().Font().height, 33);
  EXPECT_TRUE(Canvas().Font().italic);
  EXPECT_FALSE(Canvas().Font().bold());
  b->TextFont_Push();
  b->TextFont_Push();
  // StackClear drops both pushed fonts without writing anything to the page.
  b->TextFont_StackClear();
  EXPECT_EQ(b->TextFont_StackCount(), 0);
}

TEST_F(BuilderTest, ClearingTheJobEmptiesTheFontStack) {
  b->FontName("Arial");
  b->TextFont_Push();
  b->TextFont_Push();
  ASSERT_EQ(b->TextFont_StackCount(), 2);
  // Clearing the job also empties the builder's font stack, so the pop after the new page finds
  // nothing.
  job->Clear();
  EXPECT_EQ(b->TextFont_StackCount(), 0);
  b->NewPage(1, -1, "neu");
  const int count = job->PageList()->Count();
  b->TextFont_Pop();  // nothing left from before the clearing
  EXPECT_EQ(job->PageList()->Count(), count);
}

TEST_F(BuilderTest, SaveFontOptionCapturesTheCanvasFontWithoutAddingIt) {
  b->FontName("Arial");
  b->FontHeight(42);
  b->FontUnderline(true);
  const int count = job->PageList()->Count();
  std::unique_ptr<TTextFontHeight> tfh;
  std::unique_ptr<TTextFontName> tfn;
  // SaveFontOption fills both pointers from the canvas font and ties the name to the current page,
  // without adding either to the page.
  b->SaveFontOption(tfh, tfn);
  EXPECT_EQ(job->PageList()->Count(), count);
  EXPECT_EQ(tfn->FontName(), "Arial");
  EXPECT_EQ(tfn->Page(), job->PageList());
  EXPECT_EQ(tfh->Height(), 42);
  EXPECT_EQ(tfh->Underline(), 1);
  EXPECT_EQ(tfh->Bold(), 0);
  // The last component is still the height component from above, so 70 merges into it. The two
  // components added afterwards come from ResetFontOption, which also puts 42 back on the canvas.
  b->FontHeight(70);
  b->ResetFontOption(std::move(tfh), std::move(tfn));
  EXPECT_EQ(job->PageList()->Count(), count + 2);  // the height went into the last component
  EXPECT_EQ(Canvas().Font().height, 42);
}

TEST(BuilderWithoutPage, OperationsRaiseTheModelsListError) {
  EnsureGuiApp();
  TDruckJob job;
  TJobBuilder b(job);
  // Without a page, every call that adds a component throws EListError.
  EXPECT_THROW(b.FontHeight(40), EListError);
  EXPECT_THROW(b.OutText(0, 0, "x"), EListError);
  EXPECT_THROW(b.OutTextForm(0, 0, "x", 100, 0, -1), EListError);
  EXPECT_THROW(b.Line(10, 10, gdi::clBlack), EListError);
  b.TextFont_Pop();  // empty stack: nothing to do, no error
}

// ------------------------------------------------------------------ text and space

TEST_F(BuilderTest, OutTextAddsNonBlankTextAndReturnsYPlusTheTextHeight) {
  b->FontName("Arial");
  b->FontHeight(40);
  TPage& page = *job->PageList();
  const int count = page.Count();
  // Blank text adds no component, but the result is still y plus the text height.
  EXPECT_EQ(b->OutText(300, 700, "    "), 700 + Height("    "));
  EXPECT_EQ(page.Count(), count);
  // An x of -1 puts the text at the left margin.
  EXPECT_EQ(b->OutText(-1, 700, "Kundennummer"), 700 + Height("Kundennummer"));
  ASSERT_EQ(page.Count(), count + 1);
  auto* t = static_cast<TTextOutComponent*>(page.Items(count));
  EXPECT_EQ(t->Typ(), kTypTextOut);
  EXPECT_EQ(t->X(), kDefaultRandRect.left);
  EXPECT_EQ(t->Y(), 700);
  EXPECT_EQ(t->Text(), "Kundennummer");
}

TEST_F(BuilderTest, CheckMinimalSpace) {
  const int foot = job->PageList()->PageFoot();
  // The foot is the page height 2970 minus the bottom margin.
  ASSERT_EQ(foot, 2970 - kDefaultRandRect.bottom);
  struct Case {
    int y, minimal;
    bool doit;
    bool result;
    int yAfter, pages;
  };
  const Case cases[] = {
      {foot - 100, 0, true, false, foot - 100, 1},     // nothing needed
      {foot - 100, -5, true, false, foot - 100, 1},
      {foot - 100, 100, true, false, foot - 100, 1},   // fits exactly
      {foot - 100, 101, false, true, foot - 100, 1},   // does not fit, only reported
      {foot - 100, 101, true, true, kDefaultRandRect.top, 2},  // new page
  };
  for (const Case& c : cases) {
    // Running SetUp again gives each case a fresh job and builder, and the old ones are freed by
    // the unique_ptr resets.
    SetUp();
    int y = c.y;
    // The result is true only when the space does not fit. A new page is made, and y moves to the
    // top margin, only when doit is true.
    EXPECT_EQ(b->CheckMinimalSpace(y, c.minimal, c.doit), c.result) << c.minimal << c.doit;
    EXPECT_EQ(y, c.yAfter);
    EXPECT_EQ(job->Count(), c.pages);
  }
  // After the last case the new page is page 2 of the same document, so the break does not start
  // another document.
  EXPECT_EQ(job->PageList()->DocumentSeite(), 2);
  EXPECT_EQ(job->AnzahlDokumente(), 1);
}

TEST_F(BuilderTest, MakeNewPageFiresTheEventsAndKeepsThePageGoing) {
  std::vector<std::string> events;
  job->OnBeforePageBreak = [&](int y) { events.push_back("before " + std::to_string(y)); };
  job->OnStartPage = [&](int&) { events.push_back("start"); };
  job->OnPageBreak = [&](int& y) {
    events.push_back("break " + std::to_string(y));
    y += 250;
  };
  job->OnPageReady = [&](TDruckJob&, TPage& p) { events.push_back("ready " + std::to_string(p.Seite())); };
  b->FontName("Arial");
  b->FontHeight(44);
  // The events run in this order: before with the old y, ready for the finished page 1, start,
  // then break with y at the top margin. Here y is 100 and the handler adds 250, so 350 is
  // returned.
  EXPECT_EQ(b->MakeNewPage(1234), kDefaultRandRect.top + 250);
  EXPECT_EQ(events, (std::vector<std::string>{"before 1234", "ready 1", "start", "break 100"}));
  TPage& p = *job->PageList();
  EXPECT_EQ(p.Seite(), 2);
  EXPECT_EQ(p.DocumentSeite(), 2);
  EXPECT_EQ(p.FormularNr(), -1);
  EXPECT_EQ(p.PageName(), "");
  // The new page continues the form and the document of page 1, and page 1's own page count grows
  // to 2.
  EXPECT_EQ(job->Pages(0)->OwnGesamtPages(), 2);
  ASSERT_EQ(p.Count(), 2);
  // The new page starts with two components, and the second carries the current height of 44, so
  // the font goes on across the break.
  EXPECT_EQ(static_cast<TTextFontHeight*>(p.Items(1))->Height(), 44);
}

// ------------------------------------------------------------------ shapes

TEST_F(BuilderTest, LinesTakeTheMarginAndPageWidthForMinusOne) {
  TSharpeRect* rule = b->Line(900, 5, gdi::clRed);
  // With only y and a height, the line starts at the left margin and spans the page width 2100
  // minus both margins.
  EXPECT_EQ(rule->Left(), kDefaultRandRect.left);
  EXPECT_EQ(rule->Width(), 2100 - kDefaultRandRect.left - kDefaultRandRect.right);
  EXPECT_EQ(rule->Top(), 900);
  EXPECT_EQ(rule->Height(), 5);
  EXPECT_EQ(rule->Color(), gdi::clRed);
  TSharpeRect* box = b->Line(100, 200, 300, 400, gdi::clBlue);
  // The four-value form gives x, y, width and height, so the rectangle ends at 100+300 and
  // 200+400.
  EXPECT_EQ(box->GetDIMRect(), (TRect{100, 200, 400, 600}));
  TLineRect* dashed = b->LineReal(-1, 10, -1, 0, gdi::clGray, psDash);
  EXPECT_EQ(dashed->Left(), -1);  // only Line knows the defaults
  EXPECT_EQ(dashed->PenStyle(), psDash);
  EXPECT_EQ(job->PageList()->Count(), 3);
}

TEST_F(BuilderTest, BarCodeKeepsExactlyTheGivenValues) {
  // Every argument is stored as given, including the angle and both flags.
  TBarCodePrn* c = b->OutBarCode(300, 2500, 600, 120, gdi::clNavy, gdi::clWhite, 5, "123456789012",
                                 90.0, false, true);
  EXPECT_EQ(c->Left(), 300);
  EXPECT_EQ(c->Top(), 2500);
  EXPECT_EQ(c->Width(), 600);
  EXPECT_EQ(c->Height(), 120);
  EXPECT_EQ(c->Color(), gdi::clNavy);
  EXPECT_EQ(c->BackColor(), gdi::clWhite);
  EXPECT_EQ(c->BarCodeTyp(), 5);
  EXPECT_EQ(c->Text(), "123456789012");
  EXPECT_EQ(c->Grad(), 90.0);
  EXPECT_FALSE(c->DrawText());
  EXPECT_TRUE(c->CheckSum());
}

// ------------------------------------------------------------------ pictures

// A metafile whose picture is w x h pixels at 96 ppi.
std::unique_ptr<TMetafile> Emf(int w, int h) {
  // The size is w*25.4/96 by h*25.4/96, the millimetres of w by h pixels at 96 ppi, so the
  // metafile reads back as w by h.
  EmfPaintDevice dev(QSizeF(w * 25.4 / 96, h * 25.4 / 96), 600);
  QPainter p(&dev);
  p.drawLine(0, 0, 100, 100);
  p.end();
  const QByteArray d = dev.data();
  return TMetafile::FromFileBytes(std::string(d.constData(), static_cast<size_t>(d.size())));
}

TEST_F(BuilderTest, MetafileSizeFollowsTheAspectRatio) {
  auto m = Emf(100, 200);
  ASSERT_EQ(m->Width(), 100);
  ASSERT_EQ(m->Height(), 200);
  auto m2 = Emf(4, 2);
  ASSERT_EQ(m2->Width(), 4);
  ASSERT_EQ(m2->Height(), 2);
  struct Case {
    const TMetafile* m;
    int w, h, wantW, wantH;
  };
  const Case cases[] = {
      {m.get(), 50, 0, 50, 100},  {m.get(), 0, 100, 50, 100}, {m.get(), 50, -3, 50, 100},
      {m.get(), 70, 90, 70, 90},  {m2.get(), 5, 0, 5, 2},     // 2.5 rounds to even
      {m2.get(), 7, 0, 7, 4},     // 3.5 rounds to even
      {m2.get(), 0, 3, 6, 3},
  };
  TPage& page = *job->PageList();
  for (const Case& c : cases) {
    b->DrawMetaFile(*c.m, 10, 20, c.w, c.h);
    auto* d = static_cast<TDrawMetafile*>(page.Items(page.Count() - 1));
    ASSERT_EQ(d->Typ(), kTypMetafile);
    EXPECT_EQ(d->Width(), c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(d->Height(), c.wantH) << c.w << "x" << c.h;
    EXPECT_EQ(d->Left(), 10);
    EXPECT_EQ(d->Top(), 20);
  }
}

TEST_F(BuilderTest, MetafileThatCannotBeSizedIsLeftOut) {
  TMetafile empty;
  const int count = job->PageList()->Count();
  // An empty metafile has no ratio, so a call missing one side adds nothing.
  b->DrawMetaFile(empty, 0, 0, 100, 0);
  b->DrawMetaFile(empty, 0, 0, 0, 100);
  EXPECT_EQ(job->PageList()->Count(), count);
}

TEST_F(BuilderTest, SharedPicturesAreIndependentCopies) {
  auto bmp = TBitmap::CreateBlank(20, 10);
  auto jpegImage = QImage(16, 16, QImage::Format_RGB32);
  jpegImage.fill(Qt::red);
  QByteArray jb;
  {
    QBuffer buf(&jb);
    buf.open(QIODevice::WriteOnly);
    jpegImage.save(&buf, "JPEG");
  }
  auto jpeg = TJPEGImage::FromFileBytes(std::string(jb.constData(), static_cast<size_t>(jb.size())));
  // Each added picture gets the next index in the job's shared list, and the list holds its own
  // copy.
  EXPECT_EQ(b->AddConstBitmap(*bmp), 0);
  EXPECT_EQ(b->AddConstGraphic(*jpeg), 1);
  ASSERT_EQ(job->ConstGraphicList().size(), 2u);
  EXPECT_NE(job->ConstGraphicList()[0].get(), bmp.get());
  EXPECT_EQ(job->ConstGraphicList()[0]->Data(), bmp->Data());
  EXPECT_STREQ(job->ConstGraphicList()[1]->ClassName(), "TJPEGImage");
  EXPECT_EQ(job->ConstGraphicList()[1]->Width(), 16);
  // The link stores the index and resolves it to the list's entry.
  b->DrawLinkBitmap(1, 10, 20, 30, 40);
  auto* link = static_cast<TLinkDrawBitmap*>(job->PageList()->Items(job->PageList()->Count() - 1));
  EXPECT_EQ(link->BitmapPtr(), 1);
  EXPECT_EQ(link->Graphic(), job->ConstGraphicList()[1].get());
}

TEST_F(BuilderTest, PictureComponentsHoldCopies) {
  auto bmp = TBitmap::CreateBlank(8, 4);
  b->DrawBitmap(*bmp, 1, 2, 3, 4);
  b->DrawGraphic(*bmp, 5, 6, 7, 8);
  TPage& page = *job->PageList();
  // The bitmap component is next to last and the graphic component is last, and each holds its own
  // copy of the picture.
  auto* d = static_cast<TDrawBitmap*>(page.Items(page.Count() - 2));
  ASSERT_EQ(d->Typ(), kTypBitmap);
  EXPECT_NE(d->Bitmap(), bmp.get());
  EXPECT_EQ(d->Bitmap()->BitCount(), 24);
  EXPECT_EQ(d->Left(), 1);
  EXPECT_EQ(d->Height(), 4);
  auto* g = static_cast<TDrawGraphic*>(page.Items(page.Count() - 1));
  ASSERT_EQ(g->Typ(), kTypGraphic);
  EXPECT_EQ(g->Graphic()->Data(), bmp->Data());
}

TEST_F(BuilderTest, OutsidePictureIsFetchedAtOnce) {
  int calls = 0;
  job->ExternalGrafikEvent = [&](TDruckJob&, int base, int& sub, TStream& out) {
    ++calls;
    EXPECT_EQ(base, 4711);
    sub = 3;
    WritePictureRecord(out, *TBitmap::CreateBlank(30, 20));
  };
  // The picture is fetched through the event during the draw call, not when printing.
  b->DrawExternalBitmap(4711, 100, 200, 300, 0);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(job->ExternalGraphicList().Count(), 1);
  TExternalGraphic* e = job->ExternalGraphicList().Items(0);
  EXPECT_EQ(e->BaseKey(), 4711);
  ASSERT_NE(e->Graphic(*job), nullptr);
  EXPECT_EQ(e->Graphic(*job)->Width(), 30);
  // The second draw with the same base key takes the picture from the job's list and does not call
  // the event again.
  b->DrawExternalBitmap(4711, 100, 600, 300, 0);
  EXPECT_EQ(calls, 1);  // the second one comes from the job's cache
}

TEST_F(BuilderTest, DataObjectKeepsACopyAndLeavesTheSourcePosition) {
  TMemoryStream src(std::string_view("Protokolldaten"));
  src.SetPosition(5);
  // The component holds all 14 bytes whatever the stream's position was, and the position is put
  // back afterwards.
  b->DataObject("Protokoll", &src);
  EXPECT_EQ(src.Position(), 5);
  auto* c = static_cast<TDataContainer*>(job->PageList()->Items(job->PageList()->Count() - 1));
  ASSERT_EQ(c->Typ(), kTypDataContainer);
  EXPECT_EQ(c->Bezeichnung(), "Protokoll");
  EXPECT_EQ(c->DataSize(), 14);
  // A null stream gives a container with a data size of -1.
  b->DataObject("Leer", nullptr);
  EXPECT_EQ(static_cast<TDataContainer*>(job->PageList()->Items(job->PageList()->Count() - 1))->DataSize(), -1);
}

TEST_F(BuilderTest, PrintPageEventsIgnoreHandlerErrors) {
  int before = 0, after = 0;
  job->OnBeforePrintPage2 = [&](TPage&) {
    ++before;
    throw EKespError("x");
  };
  job->OnAfterPrintPage2 = [&](TPage&) { ++after; };
  // The exception thrown by the before handler is swallowed, so the after event still runs.
  b->OutBeforePrintPage2Event(*job->PageList());
  b->OutAfterPrintPage2Event(*job->PageList());
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
}

}  // namespace
}  // namespace kesp::test
