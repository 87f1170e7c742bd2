// Pages as bitmaps, JPEG and metafiles; the visual blank-page test.
#include <QPainter>

#include "render/emf/emf_player.h"
#include "render/page/renderhooks.h"
#include "render/pictures/pictures.h"
#include "tests/render/render_fixture.h"

namespace kesp::test {
namespace {

class ExportTest : public RenderTest {
 protected:
  // A black block fills the top-left quarter of a 2100 x 2970 page.
  TPage* A4WithBlock() {
    TPage* p = Page(2100, 2970);
    AddFilledRect(*p, 0, 0, 1050, 1485, gdi::clBlack);
    return p;
  }
};

TEST_F(ExportTest, BitmapSideFromTheAspectRatio) {
  TPage* p = A4WithBlock();
  // With width 0, the width follows the aspect ratio: 300 × 2100 / 2970 = 212.1, giving 212. Width
  // 210 likewise gives a height of 297.
  const QImage img = GetAsBitmap(*p, 0, 300);
  EXPECT_EQ(img.width(), 212);
  EXPECT_EQ(img.height(), 300);
  EXPECT_EQ(img.format(), QImage::Format_RGB888);
  const QImage w = GetAsBitmap(*p, 210, 0);
  EXPECT_EQ(w.height(), 297);
  EXPECT_TRUE(GetAsBitmap(*p, 3, 0).isNull());
  EXPECT_TRUE(GetAsBitmap(*p, 0, 0).isNull());
  // both below the shadow: 64 pixels wide
  const QImage s = GetAsBitmap(*p, 2, 2, 1, gdi::clWhite, 0, 0, 10);
  // The 64-pixel minimum plus the shadow of 10 makes 74.
  EXPECT_EQ(s.width(), 74);
}

TEST_F(ExportTest, SmoothedBitmapIsAntialiased) {
  TPage* p = A4WithBlock();
  const QImage hard = GetAsBitmap(*p, 101, 0, 1).convertToFormat(QImage::Format_RGB32);
  const QImage soft = GetAsBitmap(*p, 101, 0, 3).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(hard.size(), soft.size());
  // Counts mid-grey pixels, with grey values strictly between 20 and 235. The block's edge falls
  // at 50.5 of 101 pixels, so only smoothing leaves grey pixels there.
  auto greys = [](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const int g = qGray(img.pixel(x, y));
        n += g > 20 && g < 235;
      }
    return n;
  };
  EXPECT_EQ(greys(hard), 0);
  EXPECT_GT(greys(soft), 10);
}

TEST_F(ExportTest, FrameAndDropShadow) {
  TPage* p = Page(2100, 2970);
  const QImage img = GetAsBitmap(*p, 110, 0, 1, gdi::clWhite, 1, gdi::clRed, 10, gdi::clBlack,
                                 QImage::Format_RGB32);
  // The 110 pixels include the 10-pixel shadow, so the red frame sits at columns 0 and 99. The
  // shadow fills columns 100 to 109 and lightens away from the page.
  EXPECT_EQ(img.width(), 110);
  EXPECT_EQ(At(img, 0, 50), gdi::clRed);
  EXPECT_EQ(At(img, 99, 50), gdi::clRed);
  EXPECT_EQ(At(img, 50, 50), gdi::clWhite);
  const int nearShadow = qGray(img.pixel(101, 70)), farShadow = qGray(img.pixel(108, 70));
  EXPECT_LT(nearShadow, 60);
  EXPECT_GT(farShadow, nearShadow);
  EXPECT_EQ(At(img, 108, 0), gdi::clWhite);  // the shadow starts `shadow` lower
}

TEST_F(ExportTest, NoInserterMarksInPictures) {
  TPage* p = Page(2100, 2970);
  job.FormularDoPrintSteuerCodes = 3;
  int marks = 0;
  RenderLinks().DrawInserterMarks = [&](TKCanvas&, const TPage&) { ++marks; };
  GetAsBitmap(*p, 50, 0);
  // Bitmap export skips the inserter-mark hook and leaves the job's setting untouched, while
  // RenderPageImage calls the hook once.
  EXPECT_EQ(marks, 0);
  EXPECT_EQ(job.FormularDoPrintSteuerCodes, 3);
  RenderPageImage(*p, 20);
  EXPECT_EQ(marks, 1);
  // Restores the normal hooks so that later tests do not see the counting lambda.
  RenderLinks().DrawInserterMarks = nullptr;
  InstallRenderLinks();
}

TEST_F(ExportTest, JpegImage) {
  TPage* p = A4WithBlock();
  const auto jpg = GetAsJpegImage(*p, 200, 0, 80, true);
  ASSERT_TRUE(jpg);
  EXPECT_EQ(jpg->Width(), 200);
  const QImage back = DecodeJpeg(QByteArray::fromStdString(jpg->Data()));
  EXPECT_LT(qGray(back.pixel(20, 20)), 30);
  // The height is about 283, so the block covers roughly 100 x 141. (20,20) lies inside it and
  // (180,260) outside.
  EXPECT_GT(qGray(back.pixel(180, 260)), 225);
  EXPECT_FALSE(GetAsJpegImage(*p, 2, 2, 80, false));
}

TEST_F(ExportTest, MetafilePlaysBackLikeTheBitmap) {
  TPage* p = A4WithBlock();
  AddFontName(*p, "Arial");
  AddFontHeight(*p, 120, 1, 0, 0);
  AddText(*p, 1200, 200, "Metafile");
  const auto emf = GetAsMetaFile(*p, 210, 297, 4, gdi::clWhite, true);
  ASSERT_TRUE(emf);
  // The metafile is scaled by 4, so 210 × 4 gives a width of 840.
  EXPECT_NEAR(emf->Width(), 840, 4);
  QImage played = Blank(210, 297);
  QPainter painter(&played);
  EXPECT_TRUE(EmfPlayer::Play(painter, QRectF(0, 0, 210, 297), QByteArray::fromStdString(emf->Data())));
  painter.end();
  const QRect block = InkBox(played.copy(0, 0, 105, 297));
  EXPECT_NEAR(block.width(), 105, 2);
  EXPECT_NEAR(block.height(), 149, 2);
  // The text at x 1200 and y 200 plays back near pixel (120, 20).
  EXPECT_FALSE(InkBox(played.copy(110, 0, 100, 60)).isEmpty());  // the text
  // The text is stored as UTF-16 characters instead of being drawn as shapes.
  EXPECT_EQ(emf->Data().find("M\0e\0t\0a\0", 0, 8) != std::string::npos, true);  // kept as text
}

TEST_F(ExportTest, MetafileErrorsAreRaisedOnRequest) {
  TPage* p = Page();
  AddText(*p, 0, 0, "<Xkaputt>");
  // The unknown tag makes the conversion fail. The last argument chooses between returning nothing
  // and throwing EConvertError.
  EXPECT_FALSE(GetAsMetaFile(*p, 40, 30, 1, gdi::clNone, false));
  EXPECT_THROW(GetAsMetaFile(*p, 40, 30, 1, gdi::clNone, true), EConvertError);
}

TEST_F(ExportTest, VisualBlankPageTest) {
  TPage* blank = Page(2100, 2970);
  AddFontHeight(*blank, 40, 1, 0, 0);
  AddFilledRect(*blank, 0, 0, 2100, 2970, gdi::clWhite);
  EXPECT_TRUE(blank->IsEmptyPageVisual());
  EXPECT_FALSE(blank->IsEmptyPage());  // a visible rectangle is content
  TPage* text = Page(2100, 2970);
  AddFontName(*text, "Arial");
  AddFontHeight(*text, 60, 1, 0, 0);
  AddText(*text, 300, 400, "Ein Brief mit etwas Inhalt");
  EXPECT_FALSE(text->IsEmptyPageVisual());
  // a page wider than 4.8 times its height gives a bitmap under 10 pixels
  TPage* strip = Page(2970, 300);
  AddFilledRect(*strip, 0, 0, 2970, 300, gdi::clBlack);
  EXPECT_TRUE(IsEmptyPageVisual(*strip));
  // Lightness runs on a 0 to 240 scale: 255 maps to 240, and 128 × 240 / 255 = 120.5 becomes 120.
  EXPECT_EQ(Lightness240(255, 255, 255), 240);
  EXPECT_EQ(Lightness240(128, 128, 128), 120);
}

}  // namespace
}  // namespace kesp::test
