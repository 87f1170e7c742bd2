// Text components on pages drawn at one pixel per unit: paths, masked and
// inverse text, alignment, justification, font components and their
// carry-over, placeholders.
#include "render/text/textjustify.h"
#include "render/text/textout.h"
#include "tests/render/render_fixture.h"

namespace kesp::test {
namespace {

// Text tests on fixture pages; FontPage puts the font name and height components before any text
// so the texts are drawn in Arial.
class TextOutTest : public RenderTest {
 protected:
  // A page with Arial of the given height, then the texts.
  TPage* FontPage(int height = 40, int bold = 0) {
    TPage* p = Page();
    AddFontName(*p, "Arial");
    AddFontHeight(*p, height, bold, 0, 0);
    return p;
  }
};

// Share of ink pixels in a rectangle.
double InkShare(const QImage& img, QRect r) {
  // Scans the rectangle inclusively; QRect's width() times height() counts exactly those pixels.
  int ink = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ink += IsInk(img.pixel(x, y));
  return double(ink) / (r.width() * r.height());
}

TEST_F(TextOutTest, RedCodeColoursTheText) {
  TPage* p = FontPage();
  AddText(*p, 20, 20, "<ROT>Summe");
  const QImage img = Draw(*p);
  int red = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      // Counts strongly red pixels to show the code took effect.
      red += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
    }
  EXPECT_GT(red, 100);
}

TEST_F(TextOutTest, CharacterWiseAndWholeStringPlaceAlike) {
  TPage* a = FontPage();
  AddText(*a, 20, 20, "Hallo Welt");
  TPage* b = FontPage();
  // The "<>" prefix switches to character-wise placement; both paths must agree within 1 px on the
  // left and 3 px on the right.
  AddText(*b, 20, 20, "<>Hallo Welt");
  const QRect ra = InkBox(Draw(*a)), rb = InkBox(Draw(*b));
  EXPECT_NEAR(ra.left(), rb.left(), 1);
  EXPECT_NEAR(ra.right(), rb.right(), 3);
  EXPECT_EQ(ra.top(), rb.top());
}

TEST_F(TextOutTest, UnknownCodeIsDrawnAsText) {
  TPage* a = FontPage();
  AddText(*a, 20, 20, "a<b");
  TPage* b = FontPage();
  AddText(*b, 20, 20, "a<>b");
  const QRect withBracket = InkBox(Draw(*a)), without = InkBox(Draw(*b));
  // "<b" is no known code, so the "<" is drawn as a glyph and widens the ink by more than 10 px.
  EXPECT_GT(withBracket.width(), without.width() + 10);  // the "<" is there
}

TEST_F(TextOutTest, OpenCodeLeavesTheFontBoldForLaterTexts) {
  TPage* a = FontPage();
  // The unclosed "<F+" still turns bold on, and the later text on the same page inherits it.
  AddText(*a, 20, 20, "x<F+");
  AddText(*a, 20, 120, "Fett");
  TPage* b = FontPage(40, 1);
  AddText(*b, 20, 120, "Fett");
  const QImage ia = Draw(*a), ib = Draw(*b);
  // Only the lower band (rows 100..199) is compared, where both pages draw "Fett" in bold.
  EXPECT_EQ(ia.copy(0, 100, 400, 100), ib.copy(0, 100, 400, 100));
}

TEST_F(TextOutTest, MaskedTextIsABlackBoxOnlyCharacterWise) {
  TPage* p = FontPage();
  AddText(*p, 20, 20, "<S+>Geheim");
  AddText(*p, 20, 120, "Geheim");  // whole string: not masked
  const QImage img = Draw(*p);
  const QRect masked = InkBox(img.copy(0, 0, 400, 100));
  // Shrinking by 2 px skips antialiased edges; masked cells must be at least 97% ink.
  EXPECT_GT(InkShare(img, masked.adjusted(2, 2, -2, -2)), 0.97);
  const QRect plain = InkBox(img.copy(0, 100, 400, 100)).translated(0, 100);
  EXPECT_LT(InkShare(img, plain), 0.6);
  EXPECT_TRUE(job.fSensible);  // stays on for later components
}

TEST_F(TextOutTest, MaskedTextWithExactScaleOnTheScreen) {
  // With exact scale and fSensible already set, even a plain text comes out masked.
  job.SetExactScale(true);
  job.fSensible = true;
  TPage* p = FontPage();
  AddText(*p, 20, 20, "Geheim");
  const QImage img = Draw(*p);
  EXPECT_GT(InkShare(img, InkBox(img).adjusted(2, 2, -2, -2)), 0.97);
}

TEST_F(TextOutTest, InverseTextStaysUntilAPictureCode) {
  TPage* p = FontPage();
  // Inverse stays on across components and pages until a picture code is drawn; a shared graphic
  // is registered before the page that uses <II0>.
  AddText(*p, 20, 20, "<SELST>Invers");
  AddText(*p, 20, 120, "Weiter");
  const QImage img = Draw(*p);
  // white letters on black cells, in both texts
  const QRect first = InkBox(img.copy(0, 0, 400, 100));
  EXPECT_GT(InkShare(img, first), 0.6);
  const QRect second = InkBox(img.copy(0, 100, 400, 100)).translated(0, 100);
  EXPECT_GT(InkShare(img, second), 0.6);
  EXPECT_TRUE(InverseText());
  // next page: still inverse until <II..> is drawn
  TBitmap bmp;
  bmp.LoadFromBytes(BmpBytes(TwoColourImage(4, 4)));
  job.AddConstGraphic(bmp);
  TPage* q = FontPage();
  AddText(*q, 20, 20, "<II0>Normal");
  AddText(*q, 20, 120, "Normal");
  const QImage iq = Draw(*q);
  EXPECT_FALSE(InverseText());
  EXPECT_LT(InkShare(iq, InkBox(iq.copy(0, 100, 400, 100)).translated(0, 100)), 0.6);
}

TEST_F(TextOutTest, CentredAndRightAligned) {
  TPage* p = FontPage();
  AddFormatted(*p, 100, 20, "Mitte", 200, 1);
  AddFormatted(*p, 300, 120, "Rechts", 0, 2);
  // Alignment 9 is unknown and falls back to left.
  AddFormatted(*p, 100, 220, "Links", 200, 9);  // unknown alignment draws left
  const QImage img = Draw(*p);
  const QRect c = InkBox(img.copy(0, 0, 400, 100));
  // Centring in the box 100..300 puts the ink's middle at 200.
  EXPECT_NEAR((c.left() + c.right()) / 2.0, 200, 3);
  const QRect r = InkBox(img.copy(0, 100, 400, 100));
  EXPECT_NEAR(r.right(), 300, 3);
  const QRect l = InkBox(img.copy(0, 200, 400, 100));
  EXPECT_NEAR(l.left(), 100, 3);
}

TEST_F(TextOutTest, JustificationSharesTheSpareWidthToTheLaterGaps) {
  TPage* p = FontPage();
  auto* c = AddFormatted(*p, 0, 0, "aa bb cc dd", 0, 3);
  PixelCanvas pc;
  TKFont f;
  f.name = QStringLiteral("Arial");
  f.height = 40;
  pc.canvas.SetFont(f);
  // With width 0 the probe measures natural widths: fwSpaces for each word but the last, whose
  // trailing blank is left out through fw.
  TTextOutCalulate probe(*c, nullptr, pc.canvas);
  probe.AddItem(10, 5, true, QStringLiteral("aa bb cc dd"));
  probe.CalcSizes();  // width 0: measure the natural sum
  int sum = 0;
  for (size_t i = 0; i < probe.Items().size(); ++i)
    sum += i + 1 == probe.Items().size() ? probe.Items()[i].fw : probe.Items()[i].fwSpaces;
  // Spare width 10 over 3 gaps: 10 / 3 = 3, remainder 1 goes to the last gap, giving 3, 3, 4. The
  // outer blanks are trimmed, so item 0 is "aa " at x = 10.
  c->SetWidth(sum + 10);
  TTextOutCalulate calc(*c, nullptr, pc.canvas);
  calc.AddItem(10, 5, true, QStringLiteral("  aa bb cc dd  "));
  calc.CalcSizes();
  ASSERT_EQ(calc.Items().size(), 4u);
  EXPECT_EQ(calc.Items()[0].fx, 10);
  EXPECT_EQ(calc.Items()[1].fx, TTextOutCalulate::kContinue);
  EXPECT_EQ(calc.Items()[0].fAddx, 0);
  EXPECT_EQ(calc.Items()[1].fAddx, 3);
  EXPECT_EQ(calc.Items()[2].fAddx, 3);
  EXPECT_EQ(calc.Items()[3].fAddx, 4);
  EXPECT_EQ(calc.Items()[0].fText, QStringLiteral("aa "));
}

TEST_F(TextOutTest, JustifiedLineReachesTheWidthAndOneWordIsNotStretched) {
  TPage* p = FontPage();
  // Alignment 3 stretches the line to 20 + 360 = 380; alignment 4 with a single word leaves it
  // unstretched.
  AddFormatted(*p, 20, 20, "ein paar kurze Worte", 360, 3);
  AddFormatted(*p, 20, 120, "Allein", 360, 4);
  const QImage img = Draw(*p);
  const QRect line = InkBox(img.copy(0, 0, 400, 100));
  EXPECT_NEAR(line.left(), 20, 3);
  EXPECT_NEAR(line.right(), 380, 4);
  const QRect one = InkBox(img.copy(0, 100, 400, 100));
  EXPECT_NEAR(one.left(), 20, 3);
  EXPECT_LT(one.right(), 200);
}

TEST_F(TextOutTest, GetWidthMeasuresCodesAndKeepsTheirFont) {
  TPage* p = FontPage();
  auto* plain = AddFormatted(*p, 0, 0, "Breite", 0, 0);
  auto* coded = AddFormatted(*p, 0, 0, "<E10>Breite ", 0, 0);
  PixelCanvas pc;
  TKFont f;
  f.name = QStringLiteral("Arial");
  f.height = 40;
  pc.canvas.SetFont(f);
  const int w = GetWidth(*plain, pc.canvas);
  EXPECT_EQ(w, pc.canvas.TextWidth(QStringLiteral("Breite")));
  // E sets the running width to 100; the final blank does not count
  const int per = [&] {
    int s = 0;
    for (QChar ch : QStringLiteral("Breite")) s += pc.canvas.TextWidth(QString(ch));
    return s;
  }();
  EXPECT_EQ(GetWidth(*coded, pc.canvas), 100 + per);
  auto* bold = AddFormatted(*p, 0, 0, "<F+>x", 0, 0);
  // Measuring applies <F+> to the canvas font, and it stays set afterwards.
  GetWidth(*bold, pc.canvas);
  EXPECT_TRUE(pc.canvas.Font().bold());
}

TEST_F(TextOutTest, FontCarryOverFromEarlierPagesOfTheDocument) {
  // page 1 sets bold 60, page 2 switches bold off: page 3 starts at 60, not bold
  TPage* p1 = AddPage(job, 1, 400, 300);
  AddFontName(*p1, "Arial");
  AddFontHeight(*p1, 60, 1, 0, 0);
  TPage* p2 = AddPage(job, 2, 400, 300);
  // Height 0 keeps 60, bold 0 turns it off, 255 leaves italic and underline unchanged.
  AddFontHeight(*p2, 0, 0, 255, 255);
  TPage* p3 = AddPage(job, 3, 400, 300);
  AddText(*p3, 20, 20, "Folge");
  AddFontHeight(*p3, 0, 1, 255, 255);  // after the text: not applied before it
  TDruckJob ref;
  TPage* r = AddPage(ref, 1, 400, 300);
  AddFontName(*r, "Arial");
  AddFontHeight(*r, 60, 0, 0, 0);
  AddText(*r, 20, 20, "Folge");
  EXPECT_EQ(Draw(*p3), RenderPageImage(*r, 254));
  // without page 2's switch the text would be bold
  p2->Delete(0);
  EXPECT_NE(Draw(*p3), RenderPageImage(*r, 254));
}

TEST_F(TextOutTest, TextPositionListRecordsTheExtent) {
  TPage* p = FontPage();
  auto* t = AddText(*p, 20, 30, "Position");
  auto* blank = AddText(*p, 50, 200, "   ");
  // No extent is recorded until positions are kept and the page is drawn.
  EXPECT_EQ(MMRect(*t), TKRect{});
  SetKeepTextPositions(*p, true);
  Draw(*p);
  const TKRect r = MMRect(*t);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 30);
  EXPECT_GT(r.right, 100);
  EXPECT_GT(r.bottom, 60);
  // The blank text starts at x = 50, so a left edge of 40 shows 10 added on the left.
  EXPECT_EQ(MMRect(*blank).left, 40);  // widened by 10 for a blank text
}

TEST_F(TextOutTest, PlaceholdersWithWidths) {
  if (!RenderLinks().InterpretText) GTEST_SKIP() << "placeholder library not in this tree";
  // Seven pages of one document; the text goes on the seventh.
  for (int i = 0; i < 7; ++i) AddPage(job, i == 0 ? 1 : i + 1, 400, 300);
  TPage* p7 = job.Pages(6);
  p7->SetDocumentDebitor(42);
  auto* t = AddText(*p7, 0, 0, "#ALL_PAGE3|#DOC_DEBITOR|#DOC_PAGES/#DOC_PAGE|#DOC_PAGE");
  // Placeholders are resolved only while a draw page is set: #ALL_PAGE3 gives 007 and #DOC_DEBITOR
  // gives 00042.
  job.fActualDrawPage = p7;
  EXPECT_EQ(GetText(*t), "007|00042|7/7|#DOC_PAGE");
  job.fActualDrawPage = nullptr;
  EXPECT_EQ(GetText(*t), "#ALL_PAGE3|#DOC_DEBITOR|#DOC_PAGES/#DOC_PAGE|#DOC_PAGE");
}

TEST_F(TextOutTest, RepeatableTextShowsTheNumbersOfThePageDrawn) {
  if (!RenderLinks().InterpretText) GTEST_SKIP() << "placeholder library not in this tree";
  TPage* p1 = AddPage(job, 1, 400, 300);
  AddFontName(*p1, "Arial");
  AddFontHeight(*p1, 40, 0, 0, 0);
  // The repeatable text from page 1 is drawn on page 2 with page 2's number, matching a page that
  // reads "S. 2".
  AddText(*p1, 20, 20, "S. #DOC_PAGE")->MakeRepeatable();
  TPage* p2 = AddPage(job, 2, 400, 300);
  TDruckJob ref;
  TPage* r = AddPage(ref, 1, 400, 300);
  AddFontName(*r, "Arial");
  AddFontHeight(*r, 40, 0, 0, 0);
  AddText(*r, 20, 20, "S. 2");
  EXPECT_EQ(Draw(*p2), RenderPageImage(*r, 254));
}

}  // namespace
}  // namespace kesp::test
