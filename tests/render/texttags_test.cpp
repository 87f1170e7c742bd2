// The inline code scanner and every code of its table, in measuring and
// drawing mode.
#include <functional>

#include "common/errors.h"
#include "render/text/texttags.h"
#include "tests/render/render_fixture.h"

namespace kesp::test {
namespace {

// One row of the CodeTable: the text handed to ProcessTextTag, how many characters it should
// consume, the expected x, y and tabSet afterwards, and a check on the canvas font and the job. A
// consumed value of 0 means the text was not taken as a code, as with "<b" or a 201-character X
// code.
struct TagCase {
  const char* name;
  std::string text;
  int consumed;
  int x, y;  // after the code, from (100, 50)
  bool tabSet;
  std::function<void(const TKCanvas&, TDruckJob&)> check;
};

// Every test starts from a 2100 x 2970 page and a 40-high black Arial font. Run hands the
// fixture's x, y and tabSet to ProcessTextTag, which changes them in place. Note that y comes
// before x in that argument list.
class TextTagTest : public RenderTest {
 protected:
  // CodeTable calls this again for each case, so every case gets a new page and the default font
  // instead of what the previous case left behind.
  void SetUp() override {
    RenderTest::SetUp();
    // The margin cases depend on this page size: TEXTLINE to the right margin ends at x = 1850,
    // and a width of -100 ends 100 units earlier, at 1750.
    page = Page(2100, 2970);
    TKFont f;
    f.name = QStringLiteral("Arial");
    // The height of 40 is the baseline for Nothing(). H+ halves it to 20 and saves 40.
    f.height = 40;
    pc.canvas.SetFont(f);
  }
  // Measuring mode unless draw is true. The result is the number of characters of text that belong
  // to the code.
  int Run(std::string_view text, bool draw = false) {
    return ProcessTextTag(&job, page, pc.canvas, draw, tabSet, y, x, text);
  }
  TPage* page = nullptr;
  PixelCanvas pc;
  int x = 100, y = 50;
  bool tabSet = false;
};

// TColor keeps red in the low byte. So the red codes (ROT, and CXff0000, which gives red first in
// the text) expect 0x0000FF, and BLAU expects 0xFF0000.
auto Colour(TColor c) {
  return [c](const TKCanvas& cv, TDruckJob&) { EXPECT_EQ(cv.Font().color, c); };
}
auto Height(int h) {
  return [h](const TKCanvas& cv, TDruckJob&) { EXPECT_EQ(cv.Font().height, h); };
}
// Used for codes that should only move the position. It checks colour, height and bold, but not
// italic or underline.
auto Nothing() {
  return [](const TKCanvas& cv, TDruckJob&) {
    EXPECT_EQ(cv.Font().color, gdi::clBlack);
    EXPECT_EQ(cv.Font().height, 40);
    EXPECT_FALSE(cv.Font().bold());
  };
}

TEST_F(TextTagTest, CodeTable) {
  // "<X" + 198 zeros + "5>" makes a 200-character code X000…05. It is accepted, consumes all 202
  // characters and moves x by 5. One more zero makes a 201-character code, which is not taken as a
  // code at all (consumed 0).
  const std::string zeros198(198, '0'), zeros199(199, '0');
  const std::vector<TagCase> cases = {
      {"ROT", "<ROT>Summe", 5, 100, 50, false, Colour(0x0000FF)},
      {"rot lower case", "<rot>", 5, 100, 50, false, Colour(0x0000FF)},
      {"SCHWARZ", "<SCHWARZ>", 9, 100, 50, false, Colour(0x000000)},
      {"GRUEN", "<GRUEN>", 7, 100, 50, false, Colour(0x008000)},
      {"SILBER", "<SILBER>", 8, 100, 50, false, Colour(0xC0C0C0)},
      {"GRAU", "<GRAU>", 6, 100, 50, false, Colour(0x808080)},
      {"BLAU", "<BLAU>", 6, 100, 50, false, Colour(0xFF0000)},
      {"DK", "<DK>", 4, 100, 50, false, Colour(0x808080)},
      {"GELB", "<GELB>", 6, 100, 50, false, Colour(0x00FFFF)},
      {"CX red", "<CXff0000>", 10, 100, 50, false, Colour(0x0000FF)},
      {"CX green", "<CX00FF00>", 10, 100, 50, false, Colour(0x00FF00)},
      {"CX one digit pair", "<CX0000F>", 9, 100, 50, false, Colour(0xF00000)},
      {"FONTSIZE", "<FONTSIZE 60 >", 14, 100, 50, false, Height(60)},
      {"FONTSIZE bad", "<FONTSIZEzwei>", 14, 100, 50, false, Height(40)},
      {"FONT", "<fonttimes new roman>", 21, 100, 50, false,
       [](const TKCanvas& cv, TDruckJob& j) {
         // The scanner up-cases only the first eight characters of the code ("FONTTIME"), so the
         // rest of the font name keeps its case as written.
         EXPECT_EQ(cv.Font().name, QStringLiteral("TIMEs new roman"));
         EXPECT_GE(j.FontList().IndexOf("times new roman"), 0);
       }},
      {"S+", "<S+>", 4, 100, 50, false, [](const TKCanvas&, TDruckJob& j) { EXPECT_TRUE(j.fSensible); }},
      {"F+", "<F+>", 4, 100, 50, false, [](const TKCanvas& cv, TDruckJob&) { EXPECT_TRUE(cv.Font().bold()); }},
      {"K+", "<K+>", 4, 100, 50, false, [](const TKCanvas& cv, TDruckJob&) { EXPECT_TRUE(cv.Font().italic); }},
      {"U+", "<U+>", 4, 100, 50, false,
       [](const TKCanvas& cv, TDruckJob&) { EXPECT_TRUE(cv.Font().underline); }},
      {"H+", "<H+>", 4, 100, 50, false,
       [](const TKCanvas& cv, TDruckJob&) {
         // H+ halves the current height and remembers the old one; H- later restores the
         // remembered value (see HeightSavedByHPlusComesBackWithHMinus).
         EXPECT_EQ(cv.Font().height, 20);
         EXPECT_EQ(SavedFontHeight(), 40);
       }},
      {"E", "<E12>", 5, 120, 50, false, Nothing()},
      {"E bad (Ende)", "<Ende>", 6, 100, 50, false, Nothing()},
      {"A", "<A300>", 6, 300, 50, true, Nothing()},
      {"A bad", "<Ax>", 4, 100, 50, false, Nothing()},
      {"Y", "<Y-5>", 5, 100, 45, false, Nothing()},
      {"Y bad", "<Y+>", 4, 100, 50, false, Nothing()},
      {"X", "<X15>", 5, 115, 50, false, Nothing()},
      {"X with 200 characters", "<X" + zeros198 + "5>", 202, 105, 50, false, Nothing()},
      {"X with 201 characters", "<X" + zeros199 + "5>", 0, 100, 50, false, Nothing()},
      {"empty code", "<>b", 2, 100, 50, false, Nothing()},
      {"unknown code", "<b", 0, 100, 50, false, Nothing()},
      {"unterminated", "<F+", 3, 100, 50, false,
       [](const TKCanvas& cv, TDruckJob&) { EXPECT_TRUE(cv.Font().bold()); }},
      {"brackets inside", "<F<+>", 5, 100, 50, false,
       [](const TKCanvas& cv, TDruckJob&) { EXPECT_TRUE(cv.Font().bold()); }},
      {"L clamps to the left margin", "<L5,100>", 8, 250, 50, false, Nothing()},
      {"TEXTLINE to a width", "<TEXTLINE5,100,CX00FF00,Summe>", 30, 350, 50, false, Nothing()},
      {"TEXTLINE to the right margin", "<TEXTLINE5,x,CX00FF00,>", 23, 1850, 50, false, Nothing()},
      {"TEXTLINE 10 mm before the margin", "<TEXTLINE5,-100,,>", 18, 1750, 50, false, Nothing()},
      {"TEXTLINE bad thickness", "<TEXTLINEx,100>", 15, 100, 50, false, Nothing()},
      {"I without picture", "<I0>", 4, 100, 50, false, Nothing()},
      {"II in measuring mode", "<II5>", 5, 100, 50, false, Nothing()},
  };
  // Every case runs in measuring mode on a freshly set-up fixture. The position, tabSet and the
  // job's fSensible flag are reset explicitly so that one case's result cannot leak into the next.
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    x = 100;
    y = 50;
    tabSet = false;
    job.fSensible = false;
    EXPECT_EQ(Run(c.text), c.consumed);
    // A sets x to an absolute value and raises tabSet (A300 gives 300). X and Y add to x and y
    // (X15 gives 115, Y-5 gives 45). An unreadable number for A or Y leaves both unchanged,
    // whereas X with a bad number throws (see BadNumbersRaiseForXRectAndPictures).
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(tabSet, c.tabSet);
    if (c.check) c.check(pc.canvas, job);
  }
}

// After H+ the height is set to 77 by hand. H- must still return 40, so it restores the saved
// height rather than doubling the current one, which would give 154.
TEST_F(TextTagTest, HeightSavedByHPlusComesBackWithHMinus) {
  Run("<H+>");
  TKFont f = pc.canvas.Font();
  f.height = 77;
  pc.canvas.SetFont(f);
  EXPECT_EQ(Run("<H->"), 4);
  EXPECT_EQ(pc.canvas.Font().height, 40);
}

// The codes accumulate on one fixture. Each minus code switches off only its own style, and S-
// clears the job's fSensible flag.
TEST_F(TextTagTest, StylesSwitchOff) {
  Run("<F+>");
  Run("<K+>");
  Run("<U+>");
  Run("<F->");
  Run("<K->");
  Run("<U->");
  EXPECT_FALSE(pc.canvas.Font().bold());
  EXPECT_FALSE(pc.canvas.Font().italic);
  EXPECT_FALSE(pc.canvas.Font().underline);
  Run("<S+>");
  Run("<S->");
  EXPECT_FALSE(job.fSensible);
}

// SELST consumes all 7 characters and sets the process-wide InverseText flag rather than anything
// on the canvas.
TEST_F(TextTagTest, SelstSwitchesInverseTextOnForTheProcess) {
  EXPECT_EQ(Run("<SELST>"), 7);
  EXPECT_TRUE(InverseText());
}

TEST_F(TextTagTest, BadNumbersRaiseForXRectAndPictures) {
  EXPECT_THROW(Run("<Xzehn>"), EConvertError);
  EXPECT_THROW(Run("<Inhalt>"), EConvertError);
  EXPECT_THROW(Run("<RECT1,b,1,000000,000000>"), EConvertError);
  // also on error RECT leaves pen and brush clear
  EXPECT_EQ(pc.canvas.Pen().style, TKPenStyle::psClear);
  EXPECT_EQ(pc.canvas.Brush().style, TKBrushStyle::bsClear);
  EXPECT_THROW(Run("<II7x>", true), EConvertError);
  EXPECT_THROW(Run("<I-1>"), EListError);
  try {
    Run("<Xzehn>");
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'ZEHN' ist kein gültiger Integerwert");  // up-cased by the scanner
  }
}

// The RECT arguments are read as two numbers, a pen width, then the brush colour and the pen
// colour. After drawing, the pen style is clear again while both colours stay set.
TEST_F(TextTagTest, RectSetsColoursFromRawHexPairs) {
  // lower-case letters are not up-cased here: "ff" gives 'f' - 55 = 47 per digit
  EXPECT_GT(Run("<RECT10,20,3,ff0000,0000FF>"), 0);
  // red 47 * 16 + 47 = 799 spills into green: 0x31F
  EXPECT_EQ(pc.canvas.Brush().color, 0x31Fu);
  EXPECT_EQ(pc.canvas.Pen().color, gdi::RGB(0, 0, 255));
  EXPECT_EQ(pc.canvas.Pen().style, TKPenStyle::psClear);
}

// With PrintFontsBlack set, a colour code on a printer canvas is still consumed (5 characters) but
// leaves the font colour as it was.
TEST_F(TextTagTest, ColourCodesDoNothingOnThePrinterWithPrintFontsBlack) {
  DrawSettings().PrintFontsBlack = true;
  TKPrinterCanvas printer(TKMeasureCanvas::DefaultGeometry());
  TKFont f = printer.Font();
  f.color = 0x123456;
  printer.SetFont(f);
  EXPECT_EQ(ProcessTextTag(&job, page, printer, false, tabSet, y, x, "<ROT>"), 5);
  EXPECT_EQ(printer.Font().color, 0x123456u);
  // on other canvases the setting does not matter
  EXPECT_EQ(Run("<ROT>"), 5);
  EXPECT_EQ(pc.canvas.Font().color, 0x0000FFu);
}

// With one 20 x 20 picture, I0 advances x from 100 to 140. I1 names no picture, so it is consumed
// without error and x stays at 140.
TEST_F(TextTagTest, IconMovesOnlyWithAPicture) {
  TBitmap bmp;
  bmp.LoadFromBytes(BmpBytes(TwoColourImage(20, 20)));
  job.AddConstGraphic(bmp);
  EXPECT_EQ(Run("<I0>"), 4);
  EXPECT_EQ(x, 140);
  EXPECT_EQ(Run("<I1>"), 4);
  EXPECT_EQ(x, 140);
}

TEST_F(TextTagTest, DrawingCodesPaint) {
  TBitmap bmp;
  bmp.LoadFromBytes(BmpBytes(TwoColourImage(40, 20)));
  job.AddConstGraphic(bmp);
  x = 300;
  y = 100;
  // Setting InverseText beforehand shows that drawing the picture with II switches it off again.
  SetInverseText(true);
  Run("<II0>", true);  // right-aligned at x: 260..300, 100..120
  EXPECT_FALSE(InverseText());
  EXPECT_EQ(At(pc.image, 265, 110), gdi::clRed);
  EXPECT_EQ(At(pc.image, 295, 110), gdi::clBlue);
  EXPECT_EQ(At(pc.image, 305, 110), gdi::clWhite);
  x = 10;
  y = 10;
  // The rectangle starts at the current position (10, 10). The point at x 30 lies inside it and
  // the point at x 70 outside.
  Run("<RECT30,50,0,00FF00,000000>", true);  // green fill, no outline
  EXPECT_EQ(At(pc.image, 30, 20), gdi::RGB(0, 255, 0));
  EXPECT_EQ(At(pc.image, 70, 20), gdi::clWhite);
}

// MARK draws a box behind its label and advances x past the box. It also uses a second, darker
// colour with roughly half of each fill channel, and puts the canvas font back afterwards.
TEST_F(TextTagTest, MarkDrawsALabelBoxAndMovesPastIt) {
  x = 20;
  y = 40;
  const int before = x;
  Run("<MARKAbc>", true);
  EXPECT_GT(x, before + 20);
  // the box fill colour RGB 194, 255, 53
  EXPECT_GT(CountColour(pc.image, gdi::RGB(194, 255, 53)), 100);
  EXPECT_GT(CountColour(pc.image, gdi::RGB(97, 128, 26)), 10);
  EXPECT_EQ(pc.canvas.Font().name, QStringLiteral("Arial"));  // restored
}

// ScanTextTag up-cases only the first eight characters of the code ("ABCDEFGH" then "ijk"). It
// drops an inner '<' ("<a<b>" gives "AB") and stops at a NUL after 3 characters. HexPair reads a
// single digit as the high nibble ("A" gives 10 * 16 = 160), and "7F" gives 7 * 16 + 15 = 127.
TEST_F(TextTagTest, ScannerLimits) {
  EXPECT_EQ(ScanTextTag("<abcdefghijk>").code, "ABCDEFGHijk");
  EXPECT_EQ(ScanTextTag("<a<b>").code, "AB");
  EXPECT_EQ(ScanTextTag(std::string_view("<F+\0x>", 6)).consumed, 3);
  EXPECT_EQ(HexPair(""), 0);
  EXPECT_EQ(HexPair("A"), 160);
  EXPECT_EQ(HexPair("7F"), 127);
}

}  // namespace
}  // namespace kesp::test
