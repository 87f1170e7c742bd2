// Shape components at one pixel per unit: filled rectangles and hairlines,
// pen lines with their dash and dot geometry, rectangles with edge pens.
#include "tests/render/render_fixture.h"

namespace kesp::test {
namespace {

class ShapesTest : public RenderTest {};

TEST_F(ShapesTest, FilledRectangleAndTransparentOutline) {
  TPage* p = Page();
  AddFilledRect(*p, 20, 30, 100, 50, gdi::clRed);
  auto* outline = AddFilledRect(*p, 200, 30, 100, 50, gdi::clBlue);
  outline->SetTransparent(true);
  const QImage img = Draw(*p);
  EXPECT_EQ(InkBox(img.copy(0, 0, 150, 300)), QRect(20, 30, 100, 50));
  EXPECT_EQ(CountColour(img.copy(0, 0, 150, 300), gdi::clRed), 100 * 50);
  EXPECT_EQ(At(img, 200, 50), gdi::clBlue);   // outline
  EXPECT_EQ(At(img, 250, 50), gdi::clWhite);  // hollow
  EXPECT_EQ(At(img, 299, 79), gdi::clBlue);
}

TEST_F(ShapesTest, HairlineFadesBelowOnePixelPerUnit) {
  TPage* p = Page(2000, 300);
  AddFilledRect(*p, 100, 100, 1000, 1, gdi::clBlack);
  const QImage full = Draw(*p);
  EXPECT_EQ(At(full, 500, 100), gdi::clBlack);
  // at a tenth of a pixel per unit the line is drawn in a light grey
  const QImage small = RenderPageImage(*p, 25.4);
  const QRect ink = InkBox(small);
  ASSERT_FALSE(ink.isEmpty());
  const int g = qGray(small.pixel(50, ink.top()));
  EXPECT_GT(g, 150);
  EXPECT_LT(g, 255);
}

TEST_F(ShapesTest, InvisibleRectangleDrawsNothing) {
  TPage* p = Page();
  AddFilledRect(*p, 20, 30, 100, 50, gdi::clRed)->SetVisible(false);
  EXPECT_EQ(CountColour(Draw(*p), gdi::clWhite), 400 * 300);
}

TEST_F(ShapesTest, RectangleTextInWhiteTahoma) {
  TPage* p = Page();
  auto* r = AddFilledRect(*p, 20, 30, 300, 80, gdi::clBlue);
  r->SetText("Hinweis");
  const QImage img = Draw(*p);
  EXPECT_GT(CountColour(img, gdi::clWhite) - (400 * 300 - 300 * 80), 300);
}

struct LineCase {
  const char* name;
  TPenStyle style;
  int height, width;
  std::string row;  // row at mid height from x = 20, '#' ink
};

TEST_F(ShapesTest, PenLineStyles) {
  const std::vector<LineCase> cases = {
      {"solid", psSolid, 10, 40, std::string(39, '#') + std::string(21, '.')},
      // dashes 33 long every 66: 0 and 66, the second running past the box to 99
      // (no outline: the fill ends one unit before the right edge)
      {"dashed", psDash, 10, 80,
       std::string(32, '#') + std::string(34, '.') + std::string(32, '#') + std::string(12, '.')},
      // dots: ellipses (x, t)-(x + 11, t + 10) every 22, filled one less right
      {"dotted", psDot, 10, 40, std::string(10, '#') + std::string(12, '.') + std::string(10, '#') + std::string(28, '.')},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    TDruckJob j;
    TPage* p = AddPage(j, 1, 200, 100);
    auto line = std::make_unique<TLineRect>();
    line->SetDim(20, 40, c.width, c.height);
    line->SetColor(gdi::clBlack);
    line->SetPenStyle(c.style);
    p->Add(std::move(line));
    const QImage img = RenderPageImage(*p, 254);
    EXPECT_EQ(Row(img, 45, 20, 20 + static_cast<int>(c.row.size())), c.row);
  }
}

TEST_F(ShapesTest, HugeDashedWidthDoesNotStall) {
  TPage* p = Page();
  auto line = std::make_unique<TLineRect>();
  line->SetDim(-2000000000, 40, 2100000000, 4);
  line->SetPenStyle(psDash);
  p->Add(std::move(line));
  const QImage img = Draw(*p);
  EXPECT_GT(CountColour(img, gdi::clBlack), 0);
}

TEST_F(ShapesTest, RectangleWithEdgePensAndBrush) {
  TPage* p = Page();
  auto r = std::make_unique<TRectangle>();
  r->SetRelativ(false);
  r->SetDim(50, 50, 100, 60);
  r->Brush() = TBrushRecord{gdi::clYellow, bsSolid};
  r->Pens()[TRectangle::peTop] = TPenRecord{1, gdi::clRed, psSolid};
  r->Pens()[TRectangle::peRight] = TPenRecord{1, gdi::clBlue, psSolid};
  r->Pens()[TRectangle::peBottom] = TPenRecord{1, gdi::clBlack, psClear};
  r->Pens()[TRectangle::peLeft] = TPenRecord{1, gdi::clBlack, psSolid};
  p->Add(std::move(r));
  const QImage img = Draw(*p);
  EXPECT_EQ(At(img, 100, 50), gdi::clRed);
  EXPECT_EQ(At(img, 150, 80), gdi::clBlue);
  EXPECT_EQ(At(img, 50, 80), gdi::clBlack);
  // the fill (50, 50)-(151, 111) without outline ends one unit before its
  // right and bottom edge; there is no bottom pen
  EXPECT_EQ(At(img, 100, 109), gdi::clYellow);
  EXPECT_EQ(At(img, 100, 80), gdi::clYellow);
  EXPECT_EQ(At(img, 100, 110), gdi::clWhite);
}

TEST_F(ShapesTest, RoundedRectangleTakesTheLeftPen) {
  TPage* p = Page();
  auto r = std::make_unique<TRectangle>();
  r->SetRelativ(false);
  r->SetDim(50, 50, 200, 100);
  r->SetRounding(1, 60, 60);
  r->Brush() = TBrushRecord{gdi::clYellow, bsSolid};
  r->Pens()[TRectangle::peLeft] = TPenRecord{3, gdi::clBlue, psSolid};
  p->Add(std::move(r));
  const QImage img = Draw(*p);
  EXPECT_EQ(At(img, 51, 100), gdi::clBlue);
  EXPECT_EQ(At(img, 52, 52), gdi::clWhite);  // the corner is rounded
  EXPECT_EQ(At(img, 150, 100), gdi::clYellow);
}

}  // namespace
}  // namespace kesp::test
