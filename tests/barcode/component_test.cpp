// Barcode components of a print job: placeholders interpreted with the page
// being drawn, font of the component, drawn box stored in the component, and
// what a reader makes of it.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <array>
#include <climits>
#include <memory>
#include <string>

#include "printjob/components_barcode.h"
#include "printjob/druckjob.h"
#include "render/barcode/barcode_component.h"
#include "render/canvas/backends.h"
#include "tests/barcode/qt_app.h"

namespace kesp {
namespace {

// Holds colours as TColor, so AddBarcode in this unit passes them straight on, where the fixture's
// version converts unsigned values.
struct BarcodeSpec {
  int type = 4;  // Code 128B
  std::string text;
  int left = 100, top = 100, width = 900, height = 150;
  double grad = 0;
  bool drawText = true;
  bool checkSum = false;
  std::string fontName;
  int fontSize = -1;
  TColor color = 0;
  TColor backColor = kColorNone;
};

// A job of `documents` documents of `pagesPerDocument` pages each.
std::shared_ptr<TDruckJob> MakeBarcodeJob(int documents, int pagesPerDocument) {
  auto job = std::make_shared<TDruckJob>();
  for (int d = 0; d < documents; ++d)
    for (int p = 1; p <= pagesPerDocument; ++p) {
      // Page numbers restart at 1 in each document. With 3 x 3, page index 7 is the second page of
      // document 3.
      TPage* page = job->NewPage(p, -1, "Lieferschein " + std::to_string(d + 1), false);
      // Only each document's first page gets a debitor, 4711 plus the document's zero-based index.
      if (p == 1) page->SetDocumentDebitor(4711 + d);
    }
  return job;
}

TBarCodePrn& AddBarcode(TDruckJob& job, int pageIndex, const BarcodeSpec& s) {
  auto c = std::make_unique<TBarCodePrn>();
  c->SetBarCodeTyp(s.type);
  c->SetText(s.text);
  c->SetDim(s.left, s.top, s.width, s.height);
  c->SetGrad(s.grad);
  c->SetDrawText(s.drawText);
  c->SetCheckSum(s.checkSum);
  c->SetFontName(s.fontName);
  c->SetFontSize(s.fontSize);
  c->SetColor(s.color);
  c->SetBackColor(s.backColor);
  // Add takes the component over and returns the stored pointer, so the returned reference belongs
  // to the page and the job must outlive it.
  return *job.Pages(pageIndex)->Add(std::move(c));
}

void SetDrawnPage(TDruckJob& job, int pageIndex) {
  // A negative index clears fActualDrawPage, which leaves placeholders in the text as they are.
  job.fActualDrawPage = pageIndex < 0 ? nullptr : job.Pages(pageIndex);
}

std::array<int, 4> DrawedRectOf(const TBarCodePrn& c) {
  return {c.DrawedRect.left, c.DrawedRect.top, c.DrawedRect.right, c.DrawedRect.bottom};
}

TEST(BarcodeComponent, PlaceholdersOfTheDrawnPage) {
  test::EnsureGuiApp();
  auto job = MakeBarcodeJob(3, 3);  // 9 pages
  BarcodeSpec s;
  // Page index 7 is overall page 8 of 9, document 3, with debitor 4711 + 2 = 4713. That gives the
  // expected S008/9 D3 K04713.
  s.text = "S#ALL_PAGE3/#ALL_PAGES D#DOC_NR K#DOC_DEBITOR";
  TBarCodePrn& c = AddBarcode(*job, 7, s);  // page 8: document 3, page 2
  TKMeasureCanvas canvas;
  SetDrawnPage(*job, -1);
  EXPECT_EQ(InterpretText(c, c.Text()), s.text);  // nothing drawn: left as it is
  SetDrawnPage(*job, 7);
  EXPECT_EQ(InterpretText(c, c.Text()), "S008/9 D3 K04713");
  // Drawing interprets the text again against the current drawn page, so the encoded data equals
  // the interpreted string.
  auto r = DrawBarCodePrn(canvas, c);
  ASSERT_TRUE(r.Drawn);
  EXPECT_EQ(r.Geometry.Encoding.Data, "S008/9 D3 K04713");
  // A repeated component drawn on another page takes that page's numbers.
  SetDrawnPage(*job, 2);
  // Index 2 is overall page 3, the last page of document 1, so the debitor is 4711.
  EXPECT_EQ(DrawBarCodePrn(canvas, c).Geometry.Encoding.Data, "S003/9 D1 K04711");
}

TEST(BarcodeComponent, DrawnBoxFontAndState) {
  test::EnsureGuiApp();
  auto job = MakeBarcodeJob(1, 1);
  SetDrawnPage(*job, 0);
  QImage img(1200, 800, QImage::Format_RGB32);
  img.fill(Qt::white);
  TKImageCanvas canvas(&img, 254);
  TKFont before = canvas.Font();
  before.name = "Courier New";
  before.height = 40;
  // A component with no font name and size -1 takes this canvas font over. The font must also
  // still be on the canvas after drawing.
  canvas.SetFont(before);

  BarcodeSpec plain;
  plain.text = "ABC";
  plain.left = 100;
  plain.top = 50;
  TBarCodePrn& a = AddBarcode(*job, 0, plain);
  auto ra = DrawBarCodePrn(canvas, a);
  ASSERT_TRUE(ra.Fits);
  // The box returned by drawing is also stored in the component's DrawedRect.
  EXPECT_EQ(DrawedRectOf(a), (std::array<int, 4>{ra.DrawedRect.Left, ra.DrawedRect.Top,
                                                       ra.DrawedRect.Right,
                                                       ra.DrawedRect.Bottom}));
  EXPECT_EQ(ra.Geometry.Font.Name, "Courier New");  // the canvas font
  EXPECT_EQ(ra.Geometry.Font.Height, 40);

  BarcodeSpec named = plain;
  named.top = 300;
  named.fontName = "Arial";
  named.fontSize = 20;
  TBarCodePrn& b = AddBarcode(*job, 0, named);
  auto rb = DrawBarCodePrn(canvas, b);
  EXPECT_EQ(rb.Geometry.Font.Name, "Arial");
  EXPECT_EQ(rb.Geometry.Font.Height, 20);
  // Arial 20 gives a lower text line than the inherited Courier New 40.
  EXPECT_LT(rb.Geometry.TextHeight, ra.Geometry.TextHeight);
  // The canvas keeps its own font, pen and brush.
  EXPECT_EQ(canvas.Font(), before);
  EXPECT_EQ(canvas.Pen(), TKPen{});

  // An unknown symbology draws nothing and leaves an empty box.
  BarcodeSpec bad = plain;
  // 12 is one past the last type index, so encoding reports an unknown type.
  bad.type = 12;
  TBarCodePrn& c = AddBarcode(*job, 0, bad);
  auto rc = DrawBarCodePrn(canvas, c);
  EXPECT_FALSE(rc.Drawn);
  EXPECT_EQ(DrawedRectOf(c), (std::array<int, 4>{0, 0, 0, 0}));
}

// Rotated by 90 degrees, the symbol's box starts at the component's position.
TEST(BarcodeComponent, RotatedStartsAtThePosition) {
  test::EnsureGuiApp();
  auto job = MakeBarcodeJob(1, 1);
  SetDrawnPage(*job, 0);
  BarcodeSpec s;
  s.text = "KESP";
  s.left = 300;
  s.top = 200;
  s.width = 600;
  s.height = 150;
  // The bars turn about the box centre, and the component layout then shifts the result so its
  // top-left lands on (300, 200).
  s.grad = 90;
  s.fontName = "Arial";
  s.fontSize = 30;
  TBarCodePrn& c = AddBarcode(*job, 0, s);
  QImage img(1200, 1200, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    TKImageCanvas canvas(&img, 254);
    ASSERT_TRUE(DrawBarCodePrn(canvas, c).Fits);
  }
  const auto box = DrawedRectOf(c);
  EXPECT_EQ(box[0], 300);
  EXPECT_EQ(box[1], 200);
  // Upright: taller than wide.
  EXPECT_GT(box[3] - box[1], box[2] - box[0]);
}

// The page's number reaches the reader: "KESP-#ALL_PAGE3" on page 7.
TEST(BarcodeComponent, ReaderSeesTheInterpretedText) {
  if (QStandardPaths::findExecutable("zbarimg").isEmpty()) GTEST_SKIP() << "zbarimg missing";
  test::EnsureGuiApp();
  auto job = MakeBarcodeJob(1, 8);
  // Page index 6 is page 7 of the single document, so #ALL_PAGE3 becomes 007 and the symbol
  // carries KESP-007.
  SetDrawnPage(*job, 6);
  BarcodeSpec s;
  s.text = "KESP-#ALL_PAGE3";
  s.left = 100;
  s.top = 100;
  s.width = 11 * 11 * 3 + 35 * 3;  // 8 characters, 0.3 mm modules
  s.height = 200;
  s.fontName = "Arial";
  s.fontSize = 30;
  TBarCodePrn& c = AddBarcode(*job, 6, s);
  const int dpi = 300;
  // 600 by 500 page units at 300 dpi and 254 units per inch come to about 708 by 590 pixels.
  QImage img(600 * dpi / 254, 500 * dpi / 254, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    TKImageCanvas canvas(&img, dpi);
    // Mapping 254 window units onto 300 viewport pixels isotropically puts the component's page
    // coordinates at 300 dpi.
    canvas.SetMapMode(gdi::MM_ISOTROPIC);
    canvas.SetWindowExt(254, 254);
    canvas.SetViewportExt(dpi, dpi);
    ASSERT_TRUE(DrawBarCodePrn(canvas, c).Fits);
  }
  QTemporaryDir dir;
  const QString file = dir.filePath("page7.png");
  ASSERT_TRUE(img.save(file));
  QProcess zbar;
  zbar.start("zbarimg", {"--raw", "-q", "--nodbus", file});
  // The 30-second limit stops a hanging reader from stalling the test. The output is trimmed of
  // its line ending before the comparison.
  ASSERT_TRUE(zbar.waitForFinished(30000));
  EXPECT_EQ(zbar.readAllStandardOutput().trimmed().toStdString(), "KESP-007");
}

}  // namespace
}  // namespace kesp
