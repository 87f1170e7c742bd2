// Inserter modes: which machines a page gets, back sides, the Hefter Z-Falz
// counting down over a job, and the diagnostic labels.
#include <gtest/gtest.h>

#include <QImage>
#include <set>
#include <string>
#include <vector>

#include "render/canvas/backends.h"
#include "render/marks/marks.h"
#include "tests/canvas/canvastest.h"

namespace kesp {
namespace {

constexpr int kW = 2100;
constexpr int kH = 2970;

std::set<int> On(const TMarkLayout& l) {
  const auto v = l.OnPositions();
  return {v.begin(), v.end()};
}

TEST(MarksModes, WhichMachinesPerMode) {
  const TMarkPage page;
  TMarkSheet sheet;  // front side, sheet 1 of 1
  struct Case {
    int mode;
    std::vector<TMarkMachine> machines;
  };
  const std::vector<Case> cases = {
      {-1, {}},
      {0, {}},
      {1, {TMarkMachine::Kern686}},
      {2, {TMarkMachine::FPi2000_2}},
      {3, {TMarkMachine::Kern686, TMarkMachine::FPi2000_2}},
      {4, {TMarkMachine::DS62}},
      {5, {TMarkMachine::HefterWickelfalz}},
      {6, {TMarkMachine::HefterZFalz}},
      {7, {}},
      {-2, {}},
  };
  for (const auto& c : cases) {
    std::vector<TMarkMachine> got;
    for (const auto& l : InserterMarkLayouts(page, c.mode, sheet)) got.push_back(l.Machine);
    EXPECT_EQ(got, c.machines) << "mode " << c.mode;
  }
}

TEST(MarksModes, BackSidesGetNone) {
  test::EnsureApp();
  TMarkSheet back;
  back.Vorderseite = false;
  for (int mode = -1; mode <= 6; ++mode) {
    QImage img = test::Blank(kW, kH);
    TKImageCanvas cv(&img, 254);
    EXPECT_EQ(OutKuvertiersteuerzeichen(cv, TMarkPage{}, mode, back), 0);
    EXPECT_TRUE(test::InkBox(img).isNull()) << "mode " << mode;
  }
}

TEST(MarksModes, ModeThreeDrawsBothMachines) {
  test::EnsureApp();
  QImage img = test::Blank(kW, kH);
  TKImageCanvas cv(&img, 254);
  TMarkSheet s;
  s.Blatt = 2;
  s.LastBlatt = 2;
  s.BlattGesamt = 5;
  EXPECT_EQ(OutKuvertiersteuerzeichen(cv, TMarkPage{}, imKern686AndFPi2000_2, s), 2);
  // Kern 686 (v=5: bits 1 and 3, Sammeln; 4 bars, no parity) and all four FPi bars.
  EXPECT_EQ(test::CountColour(img, gdi::clBlack), 4 * 5 * 120 + 4 * 140 * 3);
}

// A job of two documents, the first with two sheets, the second with one,
// counted as the print run counts them: the Hefter Z-Falz takes the sheets
// left to the end and swaps first and last; the Wickelfalz counts up.
TEST(MarksModes, HefterZFalzCountsDown) {
  struct Sheet {
    int blatt, last, gesamt, negativ;
  };
  const std::vector<Sheet> job = {{1, 2, 1, 3}, {2, 2, 2, 2}, {1, 1, 3, 1}};
  const std::vector<std::set<int>> zfalz = {
      {0, 1, 3, 4, 5, 9, 11, 13},  // 3 left (sequence 2); the machine's last of its set
      {0, 1, 2, 4, 5, 9, 12, 13},  // 2 left (sequence 1); first of its set
      {0, 1, 4, 5, 9, 13},         // the job's last sheet: counter 1, sequence 0, one-sheet set
  };
  const std::vector<std::set<int>> wickel = {
      {0, 1, 2, 5, 9, 13},          // sheet 1, sequence 0, not the last
      {0, 1, 3, 4, 5, 9, 12, 13},   // sheet 2, sequence 1, not the first
      {0, 1, 5, 9, 11, 13},         // sheet 3, sequence 2, single sheet
  };
  for (size_t i = 0; i < job.size(); ++i) {
    TMarkSheet s;
    s.Blatt = job[i].blatt;
    s.LastBlatt = job[i].last;
    s.BlattGesamt = job[i].gesamt;
    s.BlattGesamtNegativ = job[i].negativ;
    auto z = InserterMarkLayouts(TMarkPage{}, imHefterZFalz, s);
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(On(z[0]), zfalz[i]) << "sheet " << i + 1;
    EXPECT_EQ(z[0].Counter, job[i].negativ - 1);
    auto w = InserterMarkLayouts(TMarkPage{}, imHefterWickelfalz, s);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(On(w[0]), wickel[i]) << "sheet " << i + 1;
  }
}

TEST(MarksModes, CountersOutsideTheUsualRange) {
  // Counters start at 1; zero and negative values still give valid bits.
  EXPECT_EQ(LayoutKern686(kW, kH, 0, true).Counter, 7);
  EXPECT_EQ(LayoutKern686(kW, kH, INT32_MIN, true).Counter, 1 + ((-2147483649LL % 7 + 7) % 7));
  EXPECT_EQ(LayoutDS62(kW, kH, 0, true).Counter, 7);
  EXPECT_EQ(LayoutHefterSI3x00(kW, kH, INT32_MAX, true, true, false).Counter, 6);
}

TEST(MarksModes, PitchRounding) {
  // Round(i * 128/3) and Round(i * 256/7): never a half, so plain nearest.
  const std::vector<int> kern = {0, 43, 85, 128, 171, 213, 256, 299, 341, 384, 427};
  for (int i = 0; i < int(kern.size()); ++i) EXPECT_EQ(MarkPitchOffset(i, 128, 3), kern[i]);
  const std::vector<int> hefter = {0, 37, 73, 110, 146, 183, 219, 256, 293, 329, 366, 402, 439, 475};
  for (int i = 0; i < int(hefter.size()); ++i) EXPECT_EQ(MarkPitchOffset(i, 256, 7), hefter[i]);
  // Halves go to the even neighbour.
  EXPECT_EQ(MarkPitchOffset(1, 1, 2), 0);
  EXPECT_EQ(MarkPitchOffset(3, 1, 2), 2);
  EXPECT_EQ(MarkPitchOffset(5, 1, 2), 2);
  EXPECT_EQ(MarkPitchOffset(-1, 1, 2), 0);
  EXPECT_EQ(MarkPitchOffset(-3, 1, 2), -2);
}

int Reddish(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      if (qRed(c) > qGreen(c) + 40 && qRed(c) > qBlue(c) + 40) ++n;
    }
  return n;
}

TEST(MarksModes, DiagnosticLabelsOnlyOnScreenCanvases) {
  test::EnsureApp();
  TMarkPage page;
  page.Diagnostic = true;
  for (int mode : {1, 2, 4, 5, 6}) {
    SCOPED_TRACE(mode);
    QImage screen = test::Blank(kW, kH);
    {
      TKImageCanvas cv(&screen, 254);
      const TKFont before = cv.Font();
      OutKuvertiersteuerzeichen(cv, page, mode, TMarkSheet{});
      EXPECT_EQ(cv.Font(), before);
    }
    EXPECT_GT(Reddish(screen), 500);

    QImage paper = test::Blank(kW, kH);
    {
      TKPrinterCanvas cv(&paper, TKDeviceGeometry::Full(kW, kH, 254, 254));
      OutKuvertiersteuerzeichen(cv, page, mode, TMarkSheet{});
    }
    EXPECT_EQ(Reddish(paper), 0);
    // The printer gets the bars all the same.
    QImage plain = test::Blank(kW, kH);
    {
      TKImageCanvas cv(&plain, 254);
      OutKuvertiersteuerzeichen(cv, TMarkPage{}, mode, TMarkSheet{});
    }
    EXPECT_EQ(paper, plain);
  }
}

TEST(MarksModes, HefterFreeAreaOutline) {
  test::EnsureApp();
  TMarkPage page;
  page.Diagnostic = true;
  QImage img = test::Blank(kW, kH);
  {
    TKImageCanvas cv(&img, 254);
    OutKuvertiersteuerzeichenHefterSI3x00(cv, page, 1, true, true, true);
  }
  // Dotted grey outline of the free area (2, 10)-(200, 1160): its left edge
  // at x = 2 has grey dots and gaps.
  int grey = 0;
  for (int y = 10; y < 1160; ++y) grey += test::At(img, 2, y) == 0x808080;
  EXPECT_GT(grey, 300);
  EXPECT_LT(grey, 1150);
  // The column outline, widened by 5 units: left edge at x = 15.
  int col = 0;
  for (int y = 545; y < 1034; ++y) col += test::At(img, 15, y) == 0x808080;
  EXPECT_GT(col, 100);
}

TEST(MarksModes, ModeNames) {
  EXPECT_STREQ(InserterModeName(0), "- kein Steuercode drucken -");
  EXPECT_STREQ(InserterModeName(3), "Kuvertiermaschine Kern 686 und FPi 2000-2");
  EXPECT_STREQ(InserterModeName(6), "Kuvertiermaschine Hefter SI3?00 Z-Falz");
  EXPECT_STREQ(InserterModeName(7), "");
  EXPECT_EQ(InserterModeFromText("3"), 3);
  EXPECT_EQ(InserterModeFromText("Hefter-ZFalz"), 6);
  EXPECT_EQ(InserterModeFromText("kern686+fpi2000-2"), 3);
  EXPECT_EQ(InserterModeFromText("-1"), -1);
  EXPECT_EQ(InserterModeFromText("7"), -2);
  EXPECT_EQ(InserterModeFromText(""), -2);
}

}  // namespace
}  // namespace kesp
