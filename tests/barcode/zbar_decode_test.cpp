// Symbols drawn at 300 dpi and read back by zbarimg, an independent reader.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "render/barcode/barcode_prn.h"
#include "render/canvas/backends.h"
#include "tests/barcode/qt_app.h"

namespace kesp {
namespace {

constexpr double kDpi = 300.0;
constexpr int kQuiet = 100;  // quiet zone around the symbol, page units

// Maps a canvas to page units at kDpi.
void MapToPageUnits(TKCanvas& canvas) {
  canvas.SetMapMode(gdi::MM_ISOTROPIC);
  canvas.SetWindowExt(254, 254);
  canvas.SetViewportExt(int(kDpi), int(kDpi));
}

// Renders a barcode component at 300 dpi into a PNG; returns the drawn box.
TBarCodePrnLayout RenderPng(const TBarCodePrnFields& fields, const std::string& text,
                            const QString& file) {
  TBarCodePrnFields f = fields;
  f.left = kQuiet;
  f.Top = kQuiet;
  f.fFontName = "Arial";
  f.fFontSize = 30;
  TKMeasureCanvas measure;
  const auto measured = DrawBarCodePrn(measure, f, text);
  const int wPu = std::max(measured.DrawedRect.Right, f.left + f.Width) + kQuiet;
  const int hPu = std::max(measured.DrawedRect.Bottom, f.Top + f.Height) + kQuiet;
  QImage img(int(wPu * kDpi / 254.0) + 1, int(hPu * kDpi / 254.0) + 1, QImage::Format_RGB32);
  img.setDotsPerMeterX(int(kDpi / 0.0254));
  img.setDotsPerMeterY(int(kDpi / 0.0254));
  img.fill(Qt::white);
  TBarCodePrnLayout r;
  {
    TKImageCanvas canvas(&img, int(kDpi));
    MapToPageUnits(canvas);
    r = DrawBarCodePrn(canvas, f, text);
  }
  img.save(file, "PNG");
  return r;
}

std::string Zbar(const QString& file, const QStringList& extra) {
  QProcess proc;
  QStringList args{"--raw", "-q"};
  args << extra << file;
  proc.start("zbarimg", args);
  if (!proc.waitForFinished(30000)) return "<zbarimg hangs>";
  std::string out = proc.readAllStandardOutput().toStdString();
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

struct DecodeCase {
  int type;
  std::string text;
  bool checksum;
  std::string expected;  // what the reader reports
};

// zbar reports Code 39 and 2 of 5 check digits as data (it cannot know
// whether the last character is one); Code 93 and Code 128 checks are
// verified and removed; UPC-E comes expanded to its UPC-A number with a
// leading 0. zbar 0.23 has no full-ASCII Code 39 (its option is ignored),
// so Extended Code 39 reads as the plain Code 39 pairs. zbar cannot read
// Industrial 2 of 5 at all; libzint checks that one.
std::vector<DecodeCase> Cases() {
  return {
      {bct_Code39, "KESP-2024", false, "KESP-2024"},
      {bct_Code39, "KESP-2024", true, "KESP-2024" "2"},  // 131 mod 43 = 2
      {bct_Code39, "abc 1/2+3%", false, "ABC 1/2+3%"},
      {bct_Code39, "abc 1/2+3%", true, "ABC 1/2+3%" "S"},  // 200 mod 43 = 28
      {bct_ExtendedCode39, "Kesp 2024!", false, "K+E+S+P 2024/A"},
      {bct_ExtendedCode39, "a-z", true, "+A-+Z" "Y"},  // 163 mod 43 = 34
      {bct_Code93, "KESP-93", false, "KESP-93"},
      {bct_Code93, "Kesp, 93!", true, "Kesp, 93!"},
      {bct_Code128A, "kesp 128a", false, "KESP 128A"},
      {bct_Code128A, "[A]_(B)", false, "[A]_(B)"},
      {bct_Code128B, "Kesp 128b", false, "Kesp 128b"},
      {bct_Code128B, "{x|y}~", false, "{x|y}~"},
      {bct_Code128C, "20240815", false, "20240815"},
      {bct_Code128C, "12345", false, "012345"},
      {bct_EAN13, "400638133393", false, "4006381333931"},
      {bct_EAN13, "9780306406157", false, "9780306406157"},
      {bct_EAN8, "9638507", false, "96385074"},
      {bct_EAN8, "5512345", false, "55123457"},
      {bct_UPCA, "03600029145", false, "036000291452"},
      {bct_UPCA, "12345678901", false, "123456789012"},
      {bct_UPCE, "01234500005", false, "0012345000058"},
      {bct_UPCE, "04210000526", false, "0042100005264"},
      {bct_Interleaved2of5, "1234567", false, "01234567"},
      {bct_Interleaved2of5, "1234567", true, "12345670"},
      {bct_Interleaved2of5, "00815", true, "008150"},
  };
}

QStringList ZbarOptions(int type) {
  // UPC-A reported as UPC-A, short Interleaved 2 of 5 symbols allowed.
  QStringList o{"--nodbus"};
  if (type == bct_UPCA) o << "-Supca.enable=1";
  if (type == bct_Interleaved2of5) o << "-Si25.min-length=4";
  return o;
}

TEST(BarcodeZbar, DrawnSymbolsDecodeToTheirContent) {
  if (QStandardPaths::findExecutable("zbarimg").isEmpty()) GTEST_SKIP() << "zbarimg missing";
  test::EnsureGuiApp();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::map<int, int> decoded;
  int n = 0;
  for (const auto& c : Cases()) {
    for (bool drawText : {true, false}) {
      for (double grad : {0.0, 90.0}) {
        SCOPED_TRACE(std::string(BarcodeTypeName(c.type)) + " \"" + c.text + "\"" +
                     (c.checksum ? " check" : "") + (drawText ? " text" : "") + " " +
                     std::to_string(int(grad)) + " deg");
        TBarCodePrnFields f;
        f.fType = c.type;
        f.fCheckSum = c.checksum;
        f.fDrawText = drawText;
        f.fGrad = grad;
        f.Height = 150;
        const int pattern = EncodeBarcode(c.type, c.text, c.checksum).PatternWidth;
        ASSERT_GT(pattern, 0);
        f.Width = pattern * 3 + 40;  // module 0.3 mm, room for EAN/UPC digits
        const QString file = dir.filePath(QString("bc%1.png").arg(n++));
        const auto r = RenderPng(f, c.text, file);
        ASSERT_TRUE(r.Fits);
        EXPECT_EQ(r.Geometry.LineWidth, 3);
        const std::string got = Zbar(file, ZbarOptions(c.type));
        EXPECT_EQ(got, c.expected);
        if (got == c.expected) ++decoded[c.type];
      }
    }
  }
  for (const auto& [t, k] : decoded)
    std::printf("[ zbar     ] %-20s %2d images decoded\n", BarcodeTypeName(t), k);
}

// The reader finds nothing where the engine refuses the text.
TEST(BarcodeZbar, RefusedTextDrawsNothing) {
  if (QStandardPaths::findExecutable("zbarimg").isEmpty()) GTEST_SKIP() << "zbarimg missing";
  test::EnsureGuiApp();
  QTemporaryDir dir;
  TBarCodePrnFields f;
  f.fType = bct_EAN13;
  f.Width = 400;
  f.Height = 150;
  f.fBackColor = 0x00000000;  // a black background would show if drawn
  const QString file = dir.filePath("refused.png");
  const auto r = RenderPng(f, "12345", file);
  EXPECT_FALSE(r.Drawn);
  QImage img(file);
  ASSERT_FALSE(img.isNull());
  for (int y = 0; y < img.height(); y += 7)
    for (int x = 0; x < img.width(); x += 7) ASSERT_EQ(qGray(img.pixel(x, y)), 255);
  EXPECT_EQ(Zbar(file, {}), "");
}

}  // namespace
}  // namespace kesp
