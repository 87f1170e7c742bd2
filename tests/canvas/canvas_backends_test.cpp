// The backends: what each one answers, its device geometry, the printer
// origin, native drawing, and the PDF output read back with poppler.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/errors.h"
#include "render/canvas/backends.h"
#include "tests/canvas/canvastest.h"

using namespace kesp;
using namespace kesp::gdi;

namespace {

class Backends : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureApp(); }
};

// The table pins three answers for each backend. Only the printer canvas says it is a printer.
// Only the paint-device canvas built with the default flag says it is a metafile; passing false as
// the second argument turns that off. The image and paint-device canvases hand out a painter,
// while the measuring canvas and the image-less printer canvas give nullptr.
TEST_F(Backends, KindsAnswerPrinterAndMetafile) {
  QImage img = test::Blank(10, 10);
  TKImageCanvas image(&img);
  TKMeasureCanvas measure;
  TKPrinterCanvas printer(TKMeasureCanvas::DefaultGeometry());
  QImage img2 = test::Blank(10, 10);
  TKPaintDeviceCanvas metafile(&img2);
  QImage img3 = test::Blank(10, 10);
  TKPaintDeviceCanvas plain(&img3, false);
  struct Case {
    TKCanvas* canvas;
    bool printer, metafile, painter;
  };
  const Case cases[] = {{&image, false, false, true},
                        {&measure, false, false, false},
                        {&printer, true, false, false},
                        {&metafile, false, true, true},
                        {&plain, false, false, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.canvas->IsPrinterCanvas(), c.printer);
    EXPECT_EQ(c.canvas->IsMetafileCanvas(), c.metafile);
    EXPECT_EQ(c.canvas->Painter() != nullptr, c.painter);
  }
}

// The caps follow from A4 at 600 dpi: 210 mm is 4961 pixels and 297 mm is 7016. A 4 mm margin is 4
// / 25.4 * 600 = 94.5, truncated to 94. The printable size is 4961 - 188 = 4773 by 7016 - 188 =
// 6828 pixels, and 4773 / 600 * 25.4 = 202 mm by 289 mm. The unknown index 12345 answers 0.
TEST_F(Backends, MeasuringCanvasIsA4At600DpiWith4mmMargins) {
  TKMeasureCanvas cv;
  const std::pair<int, int> caps[] = {
      {LOGPIXELSX, 600},      {LOGPIXELSY, 600},     {PHYSICALWIDTH, 4961},
      {PHYSICALHEIGHT, 7016}, {PHYSICALOFFSETX, 94}, {PHYSICALOFFSETY, 94},
      {HORZRES, 4773},        {VERTRES, 6828},       {HORZSIZE, 202},
      {VERTSIZE, 289},        {12345, 0}};
  // The index is streamed into the failure message so a wrong value names the cap that failed.
  for (auto [index, value] : caps) EXPECT_EQ(cv.GetDeviceCaps(index), value) << index;
  // Drawing on it is harmless and draws nothing.
  cv.Rectangle(0, 0, 100, 100);
  cv.TextOut(0, 0, "x");
  // There is no surface behind this canvas. AlphaBlend still reports success, GetPixel has no
  // pixel to read and answers CLR_INVALID, and BeginNativeDrawing gives no painter.
  EXPECT_TRUE(cv.AlphaBlend(TKRect{0, 0, 10, 10}, test::Blank(2, 2), QRect(0, 0, 2, 2), 80));
  EXPECT_EQ(cv.GetPixel(0, 0), CLR_INVALID);
  EXPECT_EQ(cv.BeginNativeDrawing(), nullptr);
}

// A printer device that counts from the paper's corner: device pixel (0, 0)
// of the canvas is the printable area's corner.
TEST_F(Backends, PrinterCanvasOriginAtThePrintableArea) {
  // The geometry works out to 60 dpi (see the 100 mm check below) with a printable offset of 9
  // device pixels, which the PHYSICALOFFSETX check confirms.
  const TKDeviceGeometry g = TKDeviceGeometry::Paper(2100, 2970, 40, 60, 60);
  QImage paper = test::Blank(g.physicalWidth, g.physicalHeight);
  {
    // The canvas draws into an image the size of the whole paper, but its device pixel (0, 0) is
    // shifted by the offset. That is why a 2 x 2 fill at (0, 0) starts at paper pixel (9, 9) and
    // leaves (8, 8) white.
    TKPrinterCanvas cv(&paper, g, true);
    EXPECT_TRUE(cv.IsPrinterCanvas());
    EXPECT_EQ(cv.GetDeviceCaps(PHYSICALOFFSETX), 9);
    cv.SetBrush(TKBrush{clBlack, TKBrushStyle::bsSolid, {}});
    cv.FillRect(TKRect{0, 0, 2, 2});
    // Page units from the paper's corner with the printer mapping.
    cv.SetMapMode(MM_ANISOTROPIC);
    cv.SetWindowExt(254, 254);
    cv.SetViewportExt(60, 60);
    cv.SetViewportOrg(-g.offsetX, -g.offsetY);
    cv.FillRect(TKRect{1000, 1000, 1010, 1010});
  }
  EXPECT_EQ(test::At(paper, 9, 9), clBlack);
  EXPECT_EQ(test::At(paper, 8, 8), clWhite);
  EXPECT_EQ(test::At(paper, 236, 236), clBlack);  // 100 mm at 60 dpi
}

// The painter belongs to the test and already carries a translation of (10, 20). The canvas draws
// through it without resetting it, so canvas (0, 0) shows up at image (10, 20). BeginNativeDrawing
// returns that same painter, and its own fill at (2, 0) lands at (12, 20).
TEST_F(Backends, ScreenCanvasOnAForeignPainterKeepsItsTransform) {
  QImage img = test::Blank(40, 40);
  QPainter p(&img);
  p.translate(10, 20);
  {
    TKScreenCanvas cv(&p, QSize(30, 20));
    cv.SetBrush(TKBrush{clBlack, TKBrushStyle::bsSolid, {}});
    cv.FillRect(TKRect{0, 0, 1, 1});
    QPainter* native = cv.BeginNativeDrawing();
    ASSERT_EQ(native, &p);
    native->fillRect(QRect(2, 0, 1, 1), Qt::red);
    cv.EndNativeDrawing();
  }
  // The foreign painter outlives the canvas, so it is ended here before the image is inspected.
  p.end();
  EXPECT_EQ(test::At(img, 10, 20), clBlack);
  EXPECT_EQ(test::At(img, 12, 20), clRed);
  // Exactly one black pixel shows the 1 x 1 fill was neither scaled nor repeated by the
  // translation.
  EXPECT_EQ(test::CountColour(img, clBlack), 1);
}

// Starts the program and returns its standard output decoded as UTF-8. If the process does not
// finish within 60 seconds, the result is an empty string, which the callers treat as failure.
QString RunTool(const QString& program, const QStringList& args) {
  QProcess proc;
  proc.start(program, args);
  if (!proc.waitForFinished(60000)) return QString();
  return QString::fromUtf8(proc.readAllStandardOutput());
}

// Three pages are written, sized in tenths of a millimetre: A4 portrait, A4 landscape and A5 at
// 1480 x 2100. The pdfinfo patterns allow rounding of the sizes in points: 210 mm is 595.3 pt, 297
// mm is 841.9 pt and 148 mm is 419.5 pt.
TEST_F(Backends, PdfKeepsTextAndPageSizes) {
  QTemporaryDir dir;
  const QString file = dir.filePath("seiten.pdf");
  {
    TKPdfCanvas cv(file, 2100, 2970, 600, "Testdruck");
    EXPECT_FALSE(cv.IsPrinterCanvas());
    EXPECT_FALSE(cv.IsMetafileCanvas());
    // HORZRES follows the current page at 600 dpi: 4961 for 210 mm wide, then 7016 after the
    // landscape NewPage. For that reason the viewport extent is set again after the page change.
    EXPECT_EQ(cv.GetDeviceCaps(HORZRES), 4961);
    cv.SetMapMode(MM_ISOTROPIC);
    cv.SetWindowExt(2100, 2970);
    cv.SetViewportExt(cv.GetDeviceCaps(HORZRES), cv.GetDeviceCaps(VERTRES));
    TKFont f;
    f.name = "Arial";
    f.height = 50;
    cv.SetFont(f);
    cv.SetBkMode(TRANSPARENT);
    cv.TextOut(250, 300, QString::fromUtf8("Sehr geehrte Frau Müller"));
    cv.SetBrush(TKBrush{clBlack, TKBrushStyle::bsCross, {}});
    cv.Rectangle(250, 500, 1000, 800);
    cv.NewPage(2970, 2100);  // landscape
    EXPECT_EQ(cv.GetDeviceCaps(HORZRES), 7016);
    cv.SetViewportExt(cv.GetDeviceCaps(HORZRES), cv.GetDeviceCaps(VERTRES));
    f.name = "Times New Roman";
    f.escapement = 0;
    cv.SetFont(f);
    cv.TextOut(250, 300, "Zweite Seite im Querformat");
    f.name = "Tahoma";
    f.escapement = 450;
    cv.SetFont(f);
    cv.TextOut(1000, 1500, "Schraeg");
    cv.NewPage(1480, 2100);  // A5
    // The A5 page has nothing on it but still counts as the third page. Finish reports whether the
    // file was written.
    EXPECT_EQ(cv.PageCount(), 3);
    EXPECT_TRUE(cv.Finish());
  }
  // With -f and -l, pdfinfo lists a size line for each of pages 1 to 3. The string passed as the
  // last constructor argument must also appear in its output.
  const QString info = RunTool("pdfinfo", {"-f", "1", "-l", "3", file});
  ASSERT_FALSE(info.isEmpty()) << "pdfinfo failed";
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3")));
  EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+1 size:\\s+59[56](\\.\\d+)? x 84[12](\\.\\d+)? pts")))
      << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+2 size:\\s+84[12](\\.\\d+)? x 59[56](\\.\\d+)? pts")))
      << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+3 size:\\s+4(19|20)(\\.\\d+)? x 59[56](\\.\\d+)? pts")))
      << info.toStdString();
  EXPECT_TRUE(info.contains("Testdruck"));
  const QString page1 = RunTool("pdftotext", {"-f", "1", "-l", "1", file, "-"});
  const QString page2 = RunTool("pdftotext", {"-f", "2", "-l", "2", file, "-"});
  EXPECT_TRUE(page1.contains(QString::fromUtf8("Sehr geehrte Frau Müller"))) << page1.toStdString();
  EXPECT_TRUE(page2.contains("Zweite Seite im Querformat")) << page2.toStdString();
  // Diagonal text stays text; poppler breaks it into one line per glyph.
  QString raw = RunTool("pdftotext", {"-raw", "-f", "2", "-l", "2", file, "-"});
  EXPECT_TRUE(raw.remove('\n').contains("Schraeg")) << raw.toStdString();
}

// The constructor itself must throw EFOpenError when the folder does not exist; FAIL catches the
// case where nothing is thrown. The message is checked only for its German wording.
TEST_F(Backends, PdfThatCannotBeWrittenRaisesAGermanError) {
  try {
    TKPdfCanvas cv("/nonexistent-folder/x.pdf", 2100, 2970);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("kann nicht geschrieben werden"), std::string::npos);
  }
}

}  // namespace
