// OutTextForm: wrapping, break codes, tabs, justified lines and page breaks.
#include "tests/pagebuild/pagebuild_support.h"

#include "printjob/components_text.h"

namespace kesp::test {
namespace {

// Starting position of every wrapped text; rows are counted from kY.
constexpr int kX = 300, kY = 500;

struct ExpectedLine {
  std::string text;
  int row;  // line number: y = kY + row * line height
  // The alignment value given to OutTextForm for this line. In the expectations, the last line of
  // a justified paragraph carries 0.
  int align;
};

struct WrapCase {
  const char* name;
  std::string text;
  int widthChars;  // xwidth in character widths of the monospaced font
  int align;
  std::vector<ExpectedLine> lines;
  int endRow;  // the returned y in rows
};

// Each WrapCase runs on a fresh BuilderTest job.
class WrapTable : public BuilderTest, public ::testing::WithParamInterface<WrapCase> {};

// With a monospaced font every character is cw wide, so widthChars * cw is a box exactly
// widthChars characters wide.
TEST_P(WrapTable, LinesAndReturnedY) {
  const WrapCase& c = GetParam();
  Mono();
  const int cw = Width("M");
  const int lh = Height("gGhHiIjJ09");
  // These checks make sure the font really is monospaced and that both sample strings give the
  // same height; otherwise the row arithmetic below would be meaningless.
  ASSERT_EQ(Width("i"), cw);
  ASSERT_EQ(Height("GgyYiI09"), lh);
  // maxY -1 lets the text run to the bottom margin, so no case here breaks the page.
  const int y = b->OutTextForm(kX, kY, c.text, c.widthChars * cw, static_cast<uint8_t>(c.align), -1);
  std::vector<TLine> got = Lines(*job->PageList());
  ASSERT_EQ(got.size(), c.lines.size()) << c.name;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].text, c.lines[i].text) << c.name << " line " << i;
    EXPECT_EQ(got[i].y, kY + c.lines[i].row * lh) << c.name << " line " << i;
    EXPECT_EQ(got[i].x, kX) << c.name << " line " << i;
    EXPECT_EQ(got[i].align, c.lines[i].align) << c.name << " line " << i;
    // Only lines with alignment 1 or 3 are checked for the full box width.
    if (c.lines[i].align == 1 || c.lines[i].align == 3) {
      EXPECT_EQ(got[i].width, c.widthChars * cw);
    }
  }
  // The returned y is the row after the last line; for EmptyLineBetween the lines sit on rows 0
  // and 2, so the result is row 3.
  EXPECT_EQ(y, kY + c.endRow * lh) << c.name;
  EXPECT_EQ(job->Count(), 1);
}

// In these C++ literals "\\\\" is two backslashes, a forced break, and "?\\" is a conditional
// break. The cases show that a conditional break at the start or after blanks breaks nothing, that
// a trailing forced break adds no line, that CR/LF turn into blanks with the outer ones dropped,
// and that codes in angle brackets take no width. For example "<F+>aaa<F-> bbb" counts as the 7
// characters of "aaa bbb" and fits a 9-character box.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapTable,
    ::testing::Values(
        // without a break character the line is cut after the first character that overflows
        WrapCase{"NoBreakCharacter", "ABCDEFGHIJKLMNOP", 4, 0,
                 {{"ABCDE", 0, 0}, {"FGHIJ", 1, 0}, {"KLMNO", 2, 0}, {"P", 3, 0}}, 4},
        WrapCase{"TrailingDoubleBackslash", "Hallo Welt\\\\", 40, 0, {{"Hallo Welt", 0, 0}}, 1},
        WrapCase{"WithoutTrailingBackslashes", "Hallo Welt", 40, 0, {{"Hallo Welt", 0, 0}}, 1},
        WrapCase{"ConditionalBreakAtStart", "?\\Text", 40, 0, {{"Text", 0, 0}}, 1},
        WrapCase{"ConditionalBreakAfterText", "Eins?\\Zwei", 40, 0, {{"Eins", 0, 0}, {"Zwei", 1, 0}}, 2},
        WrapCase{"ConditionalBreakAfterBlanks", "   ?\\Zwei", 40, 0, {{"Zwei", 0, 0}}, 1},
        WrapCase{"ForcedBreak", "Eins\\\\Zwei", 40, 0, {{"Eins", 0, 0}, {"Zwei", 1, 0}}, 2},
        WrapCase{"EmptyLineBetween", "Eins\\\\\\\\Zwei", 40, 0, {{"Eins", 0, 0}, {"Zwei", 2, 0}}, 3},
        WrapCase{"WordWrap", "aaa bbb ccc ddd", 9, 0, {{"aaa bbb", 0, 0}, {"ccc ddd", 1, 0}}, 2},
        WrapCase{"HyphenBreak", "Nachdruck-Dokumente", 12, 0, {{"Nachdruck-", 0, 0}, {"Dokumente", 1, 0}}, 2},
        WrapCase{"SlashBreak", "Kunde/Lieferant", 9, 0, {{"Kunde/", 0, 0}, {"Lieferant", 1, 0}}, 2},
        // justified lines keep their alignment, the paragraph's last line is left-aligned
        WrapCase{"JustifiedLastLine", "aaa bbb ccc ddd eee", 9, 3,
                 {{"aaa bbb", 0, 3}, {"ccc ddd", 1, 3}, {"eee", 2, 0}}, 3},
        WrapCase{"JustifiedParagraphs", "aaa bbb ccc\\\\ddd eee fff", 9, 4,
                 {{"aaa bbb", 0, 4}, {"ccc", 1, 0}, {"ddd eee", 2, 4}, {"fff", 3, 0}}, 4},
        WrapCase{"CentredLines", "aaa bbb ccc", 9, 1, {{"aaa bbb", 0, 1}, {"ccc", 1, 1}}, 2},
        WrapCase{"LineBreaksBecomeBlanks", "\r\nEins\r\nZwei\n", 40, 0, {{"Eins Zwei", 0, 0}}, 1},
        WrapCase{"CodesTakeNoWidth", "<F+>aaa<F-> bbb ccc", 9, 0, {{"<F+>aaa<F-> bbb", 0, 0}, {"ccc", 1, 0}}, 2}),
    [](const ::testing::TestParamInfo<WrapCase>& i) { return std::string(i.param.name); });

// Arial is proportional, so this checks the trailing-break rule away from the monospaced cases.
TEST_F(BuilderTest, TextEndingInTwoBackslashesGivesTheSameComponents) {
  b->FontName("Arial");
  b->FontHeight(35);
  const std::string text = "Sehr geehrte Damen und Herren, anbei erhalten Sie die Rechnung.";
  const int y1 = b->OutTextForm(250, 400, text, 900, 3, -1);
  const auto first = Lines(*job->PageList());
  // A new page makes Lines read only the second run's components.
  b->NewPage(1, -1, "Zwei", true);
  const int y2 = b->OutTextForm(250, 400, text + "\\\\", 900, 3, -1);
  EXPECT_EQ(Lines(*job->PageList()), first);
  EXPECT_EQ(y1, y2);
  // More than one line proves that wrapping and justification took place.
  EXPECT_GT(first.size(), 1u);
}

TEST_F(BuilderTest, PageBreakRestartsAtTopMarginInTheFontInEffect) {
  Mono(40);
  b->FontBold(true);
  const int cw = Width("M"), lh = Height("gGhHiIjJ09");
  int pageBreaks = 0, before = -1;
  job->OnBeforePageBreak = [&](int y) { before = y; };
  job->OnPageBreak = [&](int&) { ++pageBreaks; };
  // maxY is kY + lh, so rows 0 and 1 fit. The third word's row at kY + 2 * lh does not fit, so the
  // page breaks and that y is passed to OnBeforePageBreak. A 4-character box holds one 3-letter
  // word per line.
  const int y = b->OutTextForm(kX, kY, "aaa bbb ccc ddd eee", 4 * cw, 0, kY + lh);
  EXPECT_EQ(pageBreaks, 1);
  EXPECT_EQ(before, kY + 2 * lh);
  ASSERT_EQ(job->Count(), 2);
  EXPECT_EQ(Texts(*job->Pages(0)), (std::vector<std::string>{"aaa", "bbb"}));
  TPage& second = *job->Pages(1);
  EXPECT_EQ(second.DocumentSeite(), 2);
  EXPECT_EQ(Texts(second), (std::vector<std::string>{"ccc", "ddd", "eee"}));
  // the font comes first on the new page: name, then height with the styles
  ASSERT_GE(second.Count(), 3);
  ASSERT_EQ(second.Items(0)->Typ(), kTypFontName);
  EXPECT_EQ(static_cast<TTextFontName*>(second.Items(0))->FontName(), "Courier New");
  ASSERT_EQ(second.Items(1)->Typ(), kTypFontHeight);
  auto* fh = static_cast<TTextFontHeight*>(second.Items(1));
  EXPECT_EQ(fh->Height(), 40);
  EXPECT_EQ(fh->Bold(), 1);
  EXPECT_EQ(fh->Italic(), 0);
  // The new page starts at the top margin, and three lines there end at top + 3 * lh.
  EXPECT_EQ(Lines(second).front().y, kDefaultRandRect.top);
  EXPECT_EQ(y, kDefaultRandRect.top + 3 * lh);
}

TEST_F(BuilderTest, PageBreakAfterALineWithCodesKeepsThePendingLinesCodesOutOfTheCarriedFont) {
  Mono(40);
  const int cw = Width("M"), lh = Height("gGhHiIjJ09");
  // the second line switches bold on; it lands on the new page, whose
  // carried font must be the font before that line
  b->OutTextForm(kX, kY, "aaa\\\\<F+>bbb", 10 * cw, 0, kY);
  ASSERT_EQ(job->Count(), 2);
  TPage& second = *job->Pages(1);
  ASSERT_EQ(second.Items(1)->Typ(), kTypFontHeight);
  EXPECT_EQ(static_cast<TTextFontHeight*>(second.Items(1))->Bold(), 0);
  EXPECT_EQ(Texts(second), (std::vector<std::string>{"<F+>bbb"}));
  // after the text the canvas holds what drawing leaves: bold
  EXPECT_TRUE(Canvas().Font().bold());
  (void)lh;
}

TEST_F(BuilderTest, HandlerThatWrapsTextItselfDoesNotDisturbTheOuterText) {
  Mono(40);
  const int cw = Width("M"), lh = Height("gGhHiIjJ09");
  // The handler writes its own header in Arial with a nested OutTextForm and passes the y below
  // it, plus 20, back through the reference.
  job->OnPageBreak = [&](int& y) {
    b->FontName("Arial");
    b->FontHeight(30);
    y = b->OutTextForm(250, y, "Kopfzeile der Folgeseite mit etwas Text", 1600, 0, -1) + 20;
  };
  // maxY allows three rows on the first page, so w01..w03 come before the break and w04..w06 come
  // after the header.
  b->OutTextForm(kX, kY, "w01 w02 w03 w04 w05 w06", 4 * cw, 0, kY + 2 * lh);
  std::vector<std::string> all;
  for (int p = 0; p < job->Count(); ++p)
    for (auto& t : Texts(*job->Pages(p))) all.push_back(t);
  EXPECT_EQ(all, (std::vector<std::string>{"w01", "w02", "w03", "Kopfzeile der Folgeseite mit etwas Text",
                                           "w04", "w05", "w06"}));
  // the outer text goes on in its own font, re-added after the header
  EXPECT_EQ(Canvas().Font().name, QStringLiteral("Courier New"));
}

TEST_F(BuilderTest, ErrorOfThePageBreakHandlerComesAfterTheFontIsRestored) {
  Mono(40);
  const int lh = Height("gGhHiIjJ09");
  // The handler changes the font and then throws. The test expects the exception to leave
  // OutTextForm and the canvas font height to be 40 again.
  job->OnPageBreak = [&](int&) {
    b->FontHeight(99);
    throw EKespError("Kopf fehlgeschlagen");
  };
  // maxY of kY + lh / 2 puts the second line below the limit, so the handler runs once.
  EXPECT_THROW(b->OutTextForm(kX, kY, "aaa\\\\bbb", 2000, 0, kY + lh / 2), EKespError);
  // The new page already exists when the handler throws.
  ASSERT_EQ(job->Count(), 2);
  EXPECT_EQ(Canvas().Font().height, 40);
}

TEST_F(BuilderTest, TabCodeStartsTheRestAtTheTabPosition) {
  b->FontName("Arial");
  b->FontHeight(35);
  // <A500> starts the rest 500 units right of kX on the same row; the returned y is one Arial line
  // below.
  const int y = b->OutTextForm(kX, kY, "Kunde:<A500>Muster GmbH", 1500, 0, -1);
  const auto lines = Lines(*job->PageList());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Kunde:");
  EXPECT_EQ(lines[0].x, kX);
  EXPECT_EQ(lines[1].text, "Muster GmbH");
  EXPECT_EQ(lines[1].x, kX + 500);
  EXPECT_EQ(lines[1].y, kY);
  EXPECT_EQ(y, kY + Height("GgyYiI09"));
}

TEST_F(BuilderTest, TabIndentHangsForTheWrappedLines) {
  Mono(40);
  const int cw = Width("M");
  // After "Nr:" the tab sits at 4 characters, leaving 8 characters of a 12-character box. "aaa
  // bbb" (7) fits, and "ccc" wraps to the same indent.
  b->OutTextForm(kX, kY, "Nr:<A" + std::to_string(4 * cw) + ">aaa bbb ccc", 12 * cw, 0, -1);
  const auto lines = Lines(*job->PageList());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].text, "aaa bbb");
  EXPECT_EQ(lines[1].x, kX + 4 * cw);
  EXPECT_EQ(lines[2].text, "ccc");
  EXPECT_EQ(lines[2].x, kX + 4 * cw);
}

TEST_F(BuilderTest, LineLongerThanTheOriginalBufferIsKeptWhole) {
  Mono(10);
  std::string text(5000, 'x');
  text += " Ende";
  // The box is so wide that the 5005 characters stay on one line.
  b->OutTextForm(kX, kY, text, 100000000, 0, -1);
  const auto lines = Lines(*job->PageList());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, text);
  // The working buffer grows to hold the text plus at least 200.
  EXPECT_GE(b->BufferLen(), text.size() + 200);
}

TEST_F(BuilderTest, WorkingCopyGrowsInStepsBeyondTheTextLength) {
  EXPECT_EQ(b->BufferLen(), 1000u);
  b->OutTextForm(kX, kY, std::string(900, 'a'), 100000, 0, -1);
  // 900 + 200 exceeds the initial 1000, so the buffer grows to text + 200 + 1024 = 2124.
  EXPECT_EQ(b->BufferLen(), 900u + 200 + 1024);
  b->OutTextForm(kX, kY, std::string(100, 'a'), 100000, 0, -1);
  EXPECT_EQ(b->BufferLen(), 900u + 200 + 1024);  // never shrinks
}

// A width of -1 reaches from kX to the right margin and a maxY of -1 reaches the bottom margin.
// 2000 words fill several pages, so both limits are tested.
TEST_F(BuilderTest, DefaultWidthReachesTheRightMarginAndDefaultMaxYTheBottomMargin) {
  Mono(40);
  const int cw = Width("M");
  std::string words;
  for (int i = 0; i < 2000; ++i) words += "wort ";
  b->OutTextForm(kX, kY, words, -1, 0, -1);
  const int right = kDefaultRandRect.left + job->PageWidth();
  const int foot = job->FullPageHeight() - kDefaultRandRect.bottom;
  ASSERT_GT(job->Count(), 1);
  for (int p = 0; p < job->Count(); ++p)
    for (const auto& l : Lines(*job->Pages(p))) {
      EXPECT_LE(l.x + static_cast<int>(l.text.size()) * cw, right) << l.text;
      // The check allows a line to start up to one line height below the foot.
      EXPECT_LE(l.y, foot + Height("gGhHiIjJ09"));
    }
}

TEST_F(BuilderTest, BadNumberInACodeReachesTheCaller) {
  // A code argument that is not a number raises EConvertError, and it is not caught inside
  // OutTextForm.
  EXPECT_THROW(b->OutTextForm(kX, kY, "Betrag<Xabc> EUR", 1000, 0, -1), EConvertError);
}

}  // namespace
}  // namespace kesp::test
