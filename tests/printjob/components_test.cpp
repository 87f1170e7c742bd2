/*
 * Tests the page components of a print job: the records they save, their default values, their
 * size estimates, how older and unknown record layouts are read, text replacement, and the
 * component block pool. Most tests fill a TDruckJob page, save it with SaveJob or SaveToStream,
 * load it back with Load, and compare the result through Describe or DescribePage. Records in
 * older layouts are written by hand through BodyWriter. The interpret-text hook is global, so the
 * test that sets it clears it again at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "printjob/componentpool.h"
#include "printjob/hooks.h"
#include "printjob/sanitizer.h"

#include "common/userio.h"
#include "test_support.h"

using namespace kesp;
using namespace kesp::test;


TEST(Components, EveryKindSurvivesSaveAndLoad) {
  GlobalsGuard globals;
  TDruckJob job;
  job.DocumentSaveExternalsAsInternalBitmaps = [](TDruckJob&, bool& internal) { internal = false; };
  TPage* p = job.NewPage(1, -1, "Alles", false);
  AddAllKinds(job, *p);
  // AddAllKinds puts one component of each of the 16 kinds on the page.
  ASSERT_EQ(p->Count(), 16);
  std::vector<std::string> before = DescribePage(*p);

  std::string file = SaveJob(job);
  TDruckJob back;
  Load(back, file);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(DescribePage(*back.Pages(0)), before);
  // Saving again gives the same bytes.
  back.DocumentSaveExternalsAsInternalBitmaps = job.DocumentSaveExternalsAsInternalBitmaps;
  // The hook is copied so that the second save makes the same choice for external bitmaps.
  // PlainBodyOf compares the uncompressed bodies, so only the content must match, not the
  // compression.
  EXPECT_EQ(PlainBodyOf(SaveJob(back)), PlainBodyOf(file));
}

TEST(Components, DefaultsOfTheKinds) {
  TDruckJob job;
  TPage* p = job.NewPage(1, -1, "", false);
  TTextFontHeight fh;
  EXPECT_EQ(fh.Height(), 0);
  EXPECT_EQ(fh.Bold(), 255);
  EXPECT_EQ(fh.Italic(), 255);
  EXPECT_EQ(fh.Underline(), 255);
  EXPECT_EQ(fh.Color(), 0u);
  TRectangle r;
  EXPECT_TRUE(r.Relativ());
  EXPECT_EQ(r.Brush().Color, kColorSilver);
  EXPECT_EQ(r.Brush().Style, bsClear);
  EXPECT_EQ(r.Pens()[3].Style, psSolid);
  EXPECT_EQ(r.RoundState(), 0);
  TBarCodePrn bc;
  EXPECT_EQ(bc.Text(), "01234567890");
  EXPECT_EQ(bc.BackColor(), kColorNone);
  EXPECT_TRUE(bc.DrawText());
  EXPECT_FALSE(bc.CheckSum());
  EXPECT_EQ(bc.FontSize(), -1);
  TLinkDrawBitmap link(&job);
  EXPECT_EQ(link.BitmapPtr(), -1);
  TLinkDrawExternalBitmap ext;
  EXPECT_EQ(ext.BaseKey(), -1);
  EXPECT_EQ(ext.SubKey(), -1);
  EXPECT_EQ(ext.SubKeyForSave(), -1);
  TSharpeRect sr;
  EXPECT_TRUE(sr.Visible());
  TLineRect lr;
  EXPECT_EQ(lr.PenStyle(), psSolid);
  TTextFontName fn(&job);
  EXPECT_EQ(fn.FontIndex(), 0);
  TTextOutComponentFormated t(p, 0, 0, "   ", 100, 0);
  // Formatted text is trimmed: blanks only give a single space, and "  a b  " gives "a b".
  EXPECT_EQ(t.Text(), " ");
  TTextOutComponentFormated t2(p, 0, 0, "  a b  ", 100, 0);
  EXPECT_EQ(t2.Text(), "a b");
}

TEST(Components, EstimatesMatchTheWrittenRecords) {
  TDruckJob job;
  TPage* p = job.NewPage(1, -1, "", false);
  AddAllKinds(job, *p);
  for (const auto& c : p->Components()) {
    TMemoryStream ms;
    c->SaveToStream(ms);
    SCOPED_TRACE(int(c->Typ()));
    switch (c->Typ()) {
      case kTypFontName:  // name + 6 estimates two bytes more
        EXPECT_EQ(c->StreamSize(), ms.Size() + 2);
        break;
      case kTypExternalBitmap:
        // These kinds give a fixed estimate rather than their written size.
        EXPECT_EQ(c->StreamSize(), 28);
        break;
      case kTypBarCode:
        EXPECT_EQ(c->StreamSize(), 13 + 37);
        break;
      case kTypDataContainer:
        EXPECT_EQ(c->StreamSize(), 7);
        break;
      default:
        EXPECT_EQ(c->StreamSize(), ms.Size());
    }
  }
}

TEST(Components, NothingIsWrittenForBlankTextMissingPicturesAndNegativeLinks) {
  TDruckJob job;
  TPage* p = job.NewPage(1, -1, "", false);
  std::vector<std::unique_ptr<TPageComponent>> silent;
  silent.push_back(std::make_unique<TTextOutComponent>(p, 1, 2, "   "));
  silent.push_back(std::make_unique<TTextOutComponent>(p, 1, 2, "\t\r\n "));
  silent.push_back(std::make_unique<TTextOutComponentFormated>(p, 1, 2, "   ", 5, 0));
  // Picture components with no picture, and a link whose index is still -1, write nothing either.
  silent.push_back(std::make_unique<TDrawBitmap>());
  silent.push_back(std::make_unique<TDrawJpeg>());
  silent.push_back(std::make_unique<TDrawMetafile>());
  silent.push_back(std::make_unique<TDrawGraphic>());
  silent.push_back(std::make_unique<TLinkDrawBitmap>(&job));
  for (auto& c : silent) {
    c->SetPage(p);
    TMemoryStream ms;
    c->SaveToStream(ms);
    // Each of these must save zero bytes, including text made only of tabs and line breaks.
    EXPECT_EQ(ms.Size(), 0) << int(c->Typ());
  }
  // A page of blank texts reads back without components.
  p->Add(std::make_unique<TTextOutComponent>(p, 1, 2, "   "));
  TDruckJob back;
  Load(back, SaveJob(job));
  // A page whose only component is blank text loads back with no components at all.
  EXPECT_EQ(back.Pages(0)->Count(), 0);
}

TEST(Components, TransparentFilledRectangleIsStoredAsMinus100) {
  TDruckJob job;
  TPage* p = job.NewPage(1, -1, "", false);
  auto* r = p->Add(std::make_unique<TSharpeRect>());
  r->SetColor(0x00FF00);
  r->SetTransparent(true);
  TMemoryStream ms;
  r->SaveToStream(ms);
  // The colour field, read at byte offset 17 of the record, holds -100 instead of the green value.
  // Loading turns it back into transparent with colour 0.
  ms.SetPosition(17);
  EXPECT_EQ(ms.ReadI32(), -100);
  TDruckJob back;
  Load(back, SaveJob(job));
  auto* b = static_cast<TSharpeRect*>(back.Pages(0)->Items(0));
  EXPECT_TRUE(b->Transparent());
  EXPECT_EQ(b->Color(), 0u);
}

TEST(Components, SystemColoursAreStoredAsTheirRgbValue) {
  TSharpeRect r;
  r.SetColor(static_cast<TColor>(0x8000000F));  // clBtnFace
  EXPECT_EQ(r.Color(), 0xF0F0F0u);
  r.SetColor(kColorNone);
  EXPECT_EQ(r.Color(), kColorNone);
}

TEST(Components, DataContainerWithoutDataWritesMinusOne) {
  TDruckJob job;
  TPage* p = job.NewPage(1, -1, "", false);
  auto* d = p->Add(std::make_unique<TDataContainer>());
  d->SetBezeichnung("leer");
  TMemoryStream ms;
  d->SaveToStream(ms);
  // The record's last four bytes are the data length, written as -1 when there is no data stream.
  ms.SetPosition(ms.Size() - 4);
  EXPECT_EQ(ms.ReadI32(), -1);
  TDruckJob back;
  Load(back, SaveJob(job));
  auto* b = static_cast<TDataContainer*>(back.Pages(0)->Items(0));
  EXPECT_EQ(b->Bezeichnung(), "leer");
  EXPECT_EQ(b->DataStream(), nullptr);
}

TEST(Components, OlderRecordLayoutsReadAsTheirVersionsSay) {
  GlobalsGuard globals;
  // Font height of a version-1 body: 7 bytes, colour 0 (later: with colour). Rectangle of a
  // version-6 body: ends after the pens. Barcode record ending after the
  // check sum byte: no font.
  auto components = [](int version, TStream& s) {
    // Font height record: type byte, height 40, then three bytes, the third of which reads back as
    // Underline 1. Only version 2 and later add the 32-bit colour.
    s.WriteU8(kTypFontHeight);
    s.WriteI32(40);
    s.WriteU8(1);
    s.WriteU8(0);
    s.WriteU8(1);
    if (version >= 2) s.WriteI32(0);
    // Rectangle record: type, relative flag, four coordinates, brush colour and style, then four
    // pens of colour, width and style. There are no rounding fields, so RoundState and RoundX must
    // fall back to 0.
    s.WriteU8(kTypRectangle);
    s.WriteU8(1);
    for (int v : {10, 20, 30, 40}) s.WriteI32(v);
    s.WriteI32(0xAAAAAA);
    s.WriteU8(bsSolid);
    for (int i = 0; i < 4; ++i) {
      s.WriteI32(0x11);
      s.WriteI32(2);
      s.WriteU8(psDot);
    }
    s.WriteU8(kTypBarCode);
    // The record's end offset is written as 0 here and later patched with the absolute stream
    // position where the record ends.
    int64_t at = s.Position();
    s.WriteI32(0);
    s.WriteI32(3);
    for (int v : {1, 2, 3, 4}) s.WriteI32(v);
    s.WriteI32(0);
    s.WriteI32(static_cast<int32_t>(kColorNone));
    s.WriteF64(0);
    s.WriteString("123");
    s.WriteString("");
    s.WriteU8(1);
    s.WriteU8(0);
    int64_t end = s.Position();
    s.SetPosition(at);
    s.WriteI32(static_cast<int32_t>(end));
    // Returning to the end lets the next record append after this one instead of overwriting it.
    s.SetPosition(end);
  };
  // Versions 1 and 6 must both give the same three components from their layouts.
  for (int version : {1, 6}) {
    SCOPED_TRACE(version);
    BodyWriter w(version);
    PageSpec spec;
    spec.components = [&](TStream& s) { components(version, s); };
    w.Page(1, 1, "alt", spec);
    TDruckJob job;
    Load(job, w.Finish());
    ASSERT_EQ(job.Count(), 1);
    TPage* p = job.Pages(0);
    ASSERT_EQ(p->Count(), 3);
    auto* fh = static_cast<TTextFontHeight*>(p->Items(0));
    EXPECT_EQ(fh->Height(), 40);
    EXPECT_EQ(fh->Color(), 0u);
    EXPECT_EQ(fh->Underline(), 1);
    auto* r = static_cast<TRectangle*>(p->Items(1));
    EXPECT_EQ(r->RoundState(), 0);
    EXPECT_EQ(r->RoundX(), 0);
    EXPECT_EQ(r->Pens()[2].Style, psDot);
    EXPECT_EQ(r->Top(), 20);
    auto* bc = static_cast<TBarCodePrn*>(p->Items(2));
    EXPECT_EQ(bc->Text(), "123");
    EXPECT_EQ(bc->FontName(), "");
    EXPECT_EQ(bc->FontSize(), -1);
  }
}

TEST(Components, UnknownRecordsAreSkippedByTheirEndOffset) {
  GlobalsGuard globals;
  BodyWriter w(19);
  PageSpec spec;
  spec.components = [](TStream& s) {
    s.WriteU8(150);  // a kind this reader does not know
    int64_t at = s.Position();
    s.WriteI32(0);
    s.WriteString("whatever it holds");
    int64_t end = s.Position();
    s.SetPosition(at);
    s.WriteI32(static_cast<int32_t>(end));
    s.SetPosition(end);
    // A known record after the unknown one shows the reader resumed exactly at the stored end
    // offset.
    TTextOutComponent t(nullptr, 5, 6, "danach");
    t.SaveToStream(s);
  };
  w.Page(1, 1, "", spec);
  TDruckJob job;
  Load(job, w.Finish());
  ASSERT_EQ(job.Pages(0)->Count(), 1);
  EXPECT_EQ(Describe(*job.Pages(0)->Items(0)), "100:5,6,[danach]");
}

TEST(Components, VariantBytesAreTheRecord) {
  TDruckJob job;
  TPage* p = job.NewPage(1, -1, "", false);
  auto* t = p->Add(std::make_unique<TTextOutComponent>(p, 7, 8, "xy"));
  std::string v = t->SaveToVariant();
  EXPECT_EQ(v.size(), 16u);
  // The variant's first byte is the component type, followed by the same record that SaveToStream
  // writes.
  EXPECT_EQ(static_cast<uint8_t>(v[0]), kTypTextOut);
  TTextOutComponent copy(p, 0, 0, "");
  copy.LoadFromVariant(v);
  EXPECT_EQ(Describe(copy), "100:7,8,[xy]");
}

TEST(Components, FontNamesGoThroughTheJobsFontList) {
  TDruckJob job;
  TTextFontName a(&job), b(&job);
  a.SetFontName("Arial");
  // Names are matched case-insensitively: "ARIAL" reuses the entry of "Arial" and reads back in
  // the first spelling. A new name such as "Tahoma" gets the next index, 1.
  b.SetFontName("ARIAL");
  EXPECT_EQ(job.FontList().Count(), 1);
  EXPECT_EQ(b.FontName(), "Arial");
  b.SetFontName("Tahoma");
  EXPECT_EQ(b.FontIndex(), 1);
  TBarCodePrn bc;
  EXPECT_EQ(bc.FontName(), "");
}

TEST(Components, TextReplaceChangesEveryOccurrence) {
  TDruckJob job;
  TPage* p = job.NewPage(1, -1, "", false);
  auto* t = p->Add(std::make_unique<TTextOutComponent>(p, 0, 0, "#A und #A"));
  p->TextReplace("#A", "Seite 1");
  EXPECT_EQ(t->Text(), "Seite 1 und Seite 1");
}

TEST(Components, TextReplaceWorksOnTheInterpretedTextWithItsLimits) {
  // placeholders as the renderer interprets them: "#N" is the page number 7
  SetInterpretTextHook([](const TPageComponent&, std::string_view text) {
    std::string s(text);
    for (size_t at; (at = s.find("#N")) != std::string::npos;) s.replace(at, 2, "7");
    return s;
  });
  struct Case {
    const char* what;
    std::string text, source, dest, expected;
  } cases[] = {
      {"every occurrence", "#A und #A", "#A", "Seite 1", "Seite 1 und Seite 1"},
      {"equal strings change nothing", "#N und #A", "#A", "#A", "#N und #A"},
      {"on the interpreted text", "Seite #N: #A", "#A", "x", "Seite 7: x"},
      {"no match stores nothing", "Seite #N", "#A", "x", "Seite #N"},
      {"replacement keeps producing the source", "a-a", "a", "aa", "a-a"},
      {"restarts from the beginning", "aab", "ab", "b", "b"},
      {"the part after a match is cut to 4096", "S" + std::string(5000, 'x'), "S", "T",
       "T" + std::string(4096, 'x')},
  };
  // Worked case "restarts from the beginning": in "aab", "ab" becomes "b", giving "ab", and the
  // search from the start turns that into "b". When nothing matches, the stored text stays
  // uninterpreted, as "Seite #N" shows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TDruckJob job;
    TPage* p = job.NewPage(1, -1, "", false);
    auto* t = p->Add(std::make_unique<TTextOutComponent>(p, 0, 0, c.text));
    p->TextReplace(c.source, c.dest);
    EXPECT_EQ(t->Text(), c.expected);
  }
  SetInterpretTextHook(nullptr);
}

// A job loaded again after the previous one was released takes the blocks
// its components left, of every size, and makes the pool no larger.
TEST(ComponentPool, ReleasedBlocksAreTakenAgain) {
  // In the sanitizer build every component gets its own heap block, so there is no pool to check.
  if (KESP_ASAN) GTEST_SKIP() << "the sanitizer build gives every component a heap block of its own";
  const std::vector<size_t> sizes = {24, 48, 48, 40, 200, 16};
  std::vector<void*> first;
  // 20000 blocks cycle through six sizes, one of them listed twice, so the mix of sizes is uneven.
  for (int i = 0; i < 20000; ++i) first.push_back(ComponentAlloc(sizes[i % sizes.size()]));
  const long long reserved = ComponentBytesReserved();
  // Frees in reverse order, each block with the size it was allocated with.
  for (size_t i = first.size(); i-- > 0;) ComponentFree(first[i], sizes[i % sizes.size()]);
  std::vector<void*> again;
  for (int i = 0; i < 20000; ++i) again.push_back(ComponentAlloc(sizes[i % sizes.size()]));
  // Allocating the same mix again must reserve nothing new, and the sorted address lists must be
  // equal, so every freed block was handed out again.
  EXPECT_EQ(ComponentBytesReserved(), reserved);
  std::vector<void*> a = first, b = again;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
  // Frees the second round, again newest first.
  for (size_t i = again.size(); i-- > 0;) ComponentFree(again[i], sizes[i % sizes.size()]);
}
