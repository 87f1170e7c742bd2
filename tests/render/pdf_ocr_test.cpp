// Independent checks of the output: the PDF export read by poppler, a page
// of German text read back by tesseract, and the bwatool commands.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/cp1252.h"
#include "tests/render/render_fixture.h"

namespace kesp::test {
namespace {

// Waits up to 120 seconds for the program; if it has not finished, it is killed and reaped. Only
// standard output is returned, decoded as UTF-8. The exit code goes through the optional pointer.
QString RunProgram(const QString& program, const QStringList& args, int* exitCode = nullptr) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
  }
  if (exitCode) *exitCode = p.exitCode();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// A program counts as present when `which` finds it on the PATH (exit status 0). The tests use
// this to skip instead of fail when a tool is missing.
bool Have(const char* program) {
  QProcess p;
  p.start(QStringLiteral("which"), {QString::fromLatin1(program)});
  p.waitForFinished();
  return p.exitCode() == 0;
}

// Splits on every run of characters that are neither letters nor digits and lowercases the pieces,
// so "Ärger über Größe." gives "ärger", "über", "größe". Punctuation that OCR or text extraction
// adds or drops then does not count.
QStringList Words(const QString& s) {
  QStringList out;
  for (const QString& w : s.split(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}]+")), Qt::SkipEmptyParts))
    out << w.toLower();
  return out;
}

class OutputCheckTest : public RenderTest {
 protected:
  // A fresh temporary directory per test, removed with its files when the fixture is destroyed.
  QTemporaryDir dir;
};

TEST_F(OutputCheckTest, PdfOpensWithPopplerWithOwnPageSizesAndText) {
  if (!Have("pdfinfo") || !Have("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  TPage* a4 = AddPage(job, 1, 2100, 2970);
  AddFontName(*a4, "Arial");
  AddFontHeight(*a4, 50, 0, 0, 0);
  // The literal is split after \xFC and \xDF because the following "be" and "e" are hex digits and
  // would otherwise be read as part of the escape.
  AddText(*a4, 250, 300, "Erste Seite mit Umlauten: \xC4rger \xFC" "ber Gr\xF6\xDF" "e");
  TPage* a5 = AddPage(job, 1, 2100, 1480);  // landscape A5
  AddText(*a5, 250, 300, "Zweite Seite quer");
  AddFilledRect(*a5, 250, 400, 500, 20, gdi::clBlue);
  const QString pdf = dir.filePath("job.pdf");
  ExportPdf(job, pdf, 0, job.Count() - 1);
  int rc = -1;
  // With -f 1 -l 2, pdfinfo prints a size line for each of the two pages, which the regular
  // expressions below check.
  const QString info = RunProgram("pdfinfo", {"-f", "1", "-l", "2", pdf}, &rc);
  ASSERT_EQ(rc, 0) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2")));
  // A4 portrait: 595.28 x 841.89 pt; A5 landscape: 595.28 x 419.53 pt
  EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+1 size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)?"))) << info.toStdString();
  // Either 419 or 420 is accepted for the height of 148 mm, to allow for rounding.
  EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+2 size:\\s+595(\\.\\d+)? x 4(19|20)(\\.\\d+)?"))) << info.toStdString();
  // With "-" as the output file, pdftotext writes to standard output, which RunProgram captures.
  // The -layout option keeps each drawn line on one text line.
  const QString text = RunProgram("pdftotext", {"-layout", pdf, "-"});
  EXPECT_TRUE(text.contains(QStringLiteral("Erste Seite mit Umlauten: Ärger über Größe"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Zweite Seite quer")));
}

TEST_F(OutputCheckTest, GermanTextIsReadBackByOcr) {
  if (!Have("tesseract")) GTEST_SKIP() << "tesseract missing";
  TPage* p = AddPage(job, 1, 2100, 2970);
  AddFontName(*p, "Arial");
  AddFontHeight(*p, 45, 0, 0, 0);
  int y = 300;
  QStringList expected;
  // The lines start 70 units apart at y = 300, which leaves room for the font height of 45.
  for (const std::string& line : GermanSampleLines()) {
    AddText(*p, 250, y, line);
    expected << Words(Cp1252ToQString(line));
    y += 70;
  }
  const QImage img = RenderPageImage(*p, 300);
  const QString png = dir.filePath("seite.png");
  ASSERT_TRUE(img.save(png));
  int rc = -1;
  // The "-" output sends the recognised text to standard output, and "-l deu" selects the German
  // language data.
  const QString ocr = RunProgram("tesseract", {png, "-", "-l", "deu"}, &rc);
  ASSERT_EQ(rc, 0);
  QStringList got = Words(ocr);
  int found = 0;
  // Each recognised word can match only one expected word, because a match is removed. A word that
  // is expected twice must therefore be read twice.
  for (const QString& w : expected) {
    const int at = got.indexOf(w);
    if (at >= 0) {
      ++found;
      got.removeAt(at);
    }
  }
  // For example, 38 of 40 expected words gives 0.95, which still passes.
  const double ratio = double(found) / expected.size();
  EXPECT_GE(ratio, 0.95) << "OCR: " << ocr.toStdString();
}

#ifdef BWATOOL_PATH
TEST_F(OutputCheckTest, BwatoolRendersPdfAndMetafile) {
  auto built = MakeBusinessJob(4, 2);
  TMemoryStream ms;
  built->SaveToStream(ms);
  const QString bwa = dir.filePath("job.bwa");
  ms.SaveToFile(bwa.toStdString());
  int rc = -1;
  RunProgram(BWATOOL_PATH, {"render", bwa, "--all", "--dpi", "30", "-o", dir.filePath("s.png")}, &rc);
  EXPECT_EQ(rc, 0);
  for (int i = 1; i <= 4; ++i) {
    // The page number is zero-padded to four digits, so page 1 is read from s-0001.png.
    const QImage img(dir.filePath(QStringLiteral("s-%1.png").arg(i, 4, 10, QLatin1Char('0'))));
    // 248 x 351 pixels is 210 x 297 mm at 30 dpi, rounded.
    EXPECT_EQ(img.width(), 248);
    EXPECT_EQ(img.height(), 351);
  }
  RunProgram(BWATOOL_PATH, {"render", bwa, "--page", "2", "--format", "jpeg", "--grid", "-o", dir.filePath("one.jpg")}, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(QImage(dir.filePath("one.jpg")).width(), 1240);
  RunProgram(BWATOOL_PATH, {"pdf", bwa, "--document", "2", "-o", dir.filePath("d2.pdf")}, &rc);
  EXPECT_EQ(rc, 0);
  if (Have("pdfinfo")) {
    EXPECT_TRUE(RunProgram("pdfinfo", {dir.filePath("d2.pdf")}).contains(QRegularExpression("Pages:\\s+2")));
  }
  RunProgram(BWATOOL_PATH, {"emf", bwa, "--page", "1", "-o", dir.filePath("p1.emf")}, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_GT(QFileInfo(dir.filePath("p1.emf")).size(), 1000);
  // The job has only four pages, so asking for page 9 must fail with exit code 1.
  RunProgram(BWATOOL_PATH, {"render", bwa, "--page", "9", "-o", dir.filePath("x.png")}, &rc);
  EXPECT_EQ(rc, 1);
  // The -o option has no file name after it, which is also an error with exit code 1.
  RunProgram(BWATOOL_PATH, {"render", bwa, "-o"}, &rc);
  EXPECT_EQ(rc, 1);
}

// How two PNG files differ: in their pixels (how many, where) or only in
// their bytes.
std::string Difference(const QByteArray& a, const QByteArray& b) {
  // Both images are converted to RGB32, so a different stored pixel format does not count as a
  // difference.
  const QImage x = QImage::fromData(a, "PNG").convertToFormat(QImage::Format_RGB32);
  const QImage y = QImage::fromData(b, "PNG").convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size()) return "other size";
  int count = 0;
  QRect box;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col)
      if (x.pixel(col, row) != y.pixel(col, row)) {
        ++count;
        // The box grows to the bounding rectangle of all differing pixels; joining an empty QRect
        // gives the other rectangle.
        box |= QRect(col, row, 1, 1);
      }
  if (count == 0) return "same pixels, other bytes";
  return std::to_string(count) + " pixels differ in " + std::to_string(box.x()) + "," + std::to_string(box.y()) +
         " " + std::to_string(box.width()) + "x" + std::to_string(box.height());
}

// Pages drawn on one thread or several give the same files, and the files
// hold exactly the pixels of the pages drawn in this process one after
// another (masked text carried from page to page included).
TEST_F(OutputCheckTest, BwatoolRenderAllIsTheSameOnEveryThreadCount) {
  auto built = MakeBusinessJob(7, 3);
  // Masked text starts on the second page, carries over the third and fourth, and ends on the
  // fifth.
  AddText(*built->Pages(1), 250, 2500, "<S+>verdeckt ab hier");
  AddText(*built->Pages(2), 250, 2500, "noch verdeckt");
  AddText(*built->Pages(4), 250, 2500, "bis <S->hier");
  TMemoryStream ms;
  built->SaveToStream(ms);
  const QString bwa = dir.filePath("job.bwa");
  ms.SaveToFile(bwa.toStdString());
  TDruckJob job2;
  // The expected images are drawn from the saved file itself, so they come from the same data
  // bwatool reads.
  ASSERT_TRUE(job2.LoadFromFile(bwa.toStdString()));
  std::vector<QImage> expected;
  // The pages are drawn in order in this process, so the masked state carries from page to page as
  // it does in bwatool.
  for (int i = 0; i < job2.Count(); ++i) expected.push_back(RenderPageImage(*job2.Pages(i), 60));

  auto render = [&](const char* threads) {
    // Each thread count writes to its own directory, so the runs cannot overwrite each other's
    // files.
    const QString out = dir.filePath(QStringLiteral("t%1").arg(QLatin1String(threads)));
    QDir().mkpath(out);
    int rc = -1;
    RunProgram(BWATOOL_PATH, {"render", bwa, "--all", "--dpi", "60", "--threads", threads, "-o", out + "/p.png"}, &rc);
    EXPECT_EQ(rc, 0) << threads;
    std::vector<QByteArray> files;
    for (int i = 1; i <= 7; ++i) {
      QFile f(out + QStringLiteral("/p-%1.png").arg(i, 4, 10, QLatin1Char('0')));
      EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
      files.push_back(f.readAll());
    }
    return files;
  };
  const auto one = render("1");
  for (const char* threads : {"2", "4"}) {
    const auto several = render(threads);
    for (size_t i = 0; i < one.size(); ++i)
      EXPECT_TRUE(several[i] == one[i]) << threads << " page " << i + 1 << ": " << Difference(several[i], one[i]);
  }
  for (size_t i = 0; i < one.size(); ++i) {
    const QImage img = QImage::fromData(one[i], "PNG").convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(img == expected[i]) << "page " << i + 1;
  }
  int rc = -1;
  // A thread count of 0 is refused with exit code 1.
  RunProgram(BWATOOL_PATH, {"render", bwa, "--all", "--threads", "0", "-o", dir.filePath("z.png")}, &rc);
  EXPECT_EQ(rc, 1);
}
#endif

}  // namespace
}  // namespace kesp::test
