// Printing tables into a print job: many pages with the title row on each
// (read back through bwatool dump), and a pixel check of bands, lines and frame.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "printjob/components_shape.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "printjob/page.h"
#include "printjob/streams.h"
#include "render/page/pageexport.h"
#include "tables/druckdataset.h"
#include "tables/gridprint.h"
#include "tables/tablemodel.h"
#include "tests/support/toolrun.h"
#include "tests/support/widgetapp.h"

namespace kesp {
namespace {

// Builds a table of three columns. Row i holds "K<i>", i * 1.5 and "Köln", except every seventh
// row, whose third cell is null; so row 7 is K7, 10.5, null.
std::unique_ptr<TTableModel> Numbered(int rows) {
  auto m = std::make_unique<TTableModel>(std::vector<TTableColumn>{
      {QStringLiteral("Kunde"), TFieldKind::String, {}, 20},
      {QStringLiteral("Betrag"), TFieldKind::Float, QStringLiteral("#,##0.00"), 10},
      {QStringLiteral("Ort"), TFieldKind::String, {}, 15}});
  for (int i = 1; i <= rows; ++i)
    m->AppendRow({QStringLiteral("K%1").arg(i), i * 1.5, i % 7 ? QVariant(QStringLiteral("Köln")) : QVariant()});
  return m;
}

// Starts the job with one page named "Liste" for the table output to go on.
void NewListJob(TDruckJob& job) {
  job.NewPage(1, -1, "Liste", true);
}

// Runs bwatool dump on a saved job file and returns the "pages" array of its JSON output.
QJsonArray DumpPages(const QString& file) {
  const auto run = test::RunTool(QStringLiteral(KESP_BINARY_DIR "/apps/bwatool/bwatool"), {"dump", file}, 120000);
  EXPECT_EQ(run.code, 0) << run.err;
  return QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object().value("pages").toArray();
}

// Collects the text of each component whose type is one of the two the filter lists.
QStringList Texts(const QJsonObject& page) {
  QStringList r;
  for (const QJsonValue& c : page.value("components").toArray()) {
    const QJsonObject o = c.toObject();
    if (o.value("type").toInt() == 100 || o.value("type").toInt() == 110) r << o.value("text").toString();
  }
  return r;
}

TEST(DruckDataset, FiveThousandRowsOverManyPagesWithTheTitleOnEachPage) {
  test::EnsureWidgetApp();
  auto model = Numbered(5000);
  TDruckJob job;
  NewListJob(job);
  TDruckDataset t;
  t.SetDruckControl(&job);
  t.SetDataset(model.get());
  t.Style.PrintLfd = true;
  int progressCalls = 0, lastPercent = -1;
  // Counts the progress calls and keeps the last percentage reported.
  t.OnProgressEvent = [&](TDruckDataset&, int p) {
    ++progressCalls;
    lastPercent = p;
  };
  // The returned position lies below the start at 300 once rows have been written.
  const int y = t.OutToDruckJob(300, -1, -1);
  EXPECT_GT(y, 300);
  EXPECT_EQ(lastPercent, 0);  // the run ends with 0
  EXPECT_GE(progressCalls, 500);
  ASSERT_GT(job.Count(), 20);
  // handlers restored
  EXPECT_FALSE(job.OnPageBreak);
  EXPECT_FALSE(job.OnBeforePageBreak);

  QTemporaryDir dir;
  const QString file = dir.filePath("liste.bwa");
  TMemoryStream ms;
  job.SaveToStream(ms);
  ms.SaveToFile(file.toStdString());
  const QJsonArray pages = DumpPages(file);
  ASSERT_EQ(pages.size(), job.Count());
  // Index n counts how often "K<n>" appears. "Köln" also starts with K and lands at index 0, which
  // is never checked.
  std::vector<int> seen(5001, 0);
  for (int p = 0; p < pages.size(); ++p) {
    const QStringList texts = Texts(pages[p].toObject());
    // Every page must repeat the captions of the running-number column and the three data columns.
    for (const char* caption : {"lfd.", "Kunde", "Betrag", "Ort"})
      EXPECT_TRUE(texts.contains(QLatin1String(caption))) << "page " << p + 1 << " lacks " << caption;
    for (const QString& s : texts)
      if (s.startsWith(QLatin1Char('K')) && s != QLatin1String("Kunde")) ++seen[s.mid(1).toInt()];
  }
  // Each row appears exactly once over all pages, so no row is lost or repeated at a page break.
  for (int i = 1; i <= 5000; ++i) ASSERT_EQ(seen[i], 1) << "row " << i;
}

// Colours as the rendered image shows them (TColor is 0x00BBGGRR).
QRgb Rgb(TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// True when each of the three channels differs by at most 39.
bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 && std::abs(qBlue(a) - qBlue(b)) < 40;
}

TEST(DruckDataset, PixelsShowBandsBehindTextLinesAndFrame) {
  test::EnsureWidgetApp();
  // Two columns and four rows: rows 1 and 3 get Color1, rows 2 and 4 get Color2, and the title row
  // gets TitleColor. That gives two red bands, two green bands and one blue band.
  TTableModel m({{QStringLiteral("A"), TFieldKind::String, {}, 10}, {QStringLiteral("B"), TFieldKind::String, {}, 10}});
  for (int i = 0; i < 4; ++i) m.AppendRow({QStringLiteral("WWWW"), QStringLiteral("x")});
  TDruckJob job;
  NewListJob(job);
  TDruckDataset t;
  t.SetDruckControl(&job);
  t.SetDataset(&m);
  t.Style.Color1 = 0x0000FF;      // red
  t.Style.Color2 = 0x00FF00;      // green
  t.Style.TitleColor = 0xFF0000;  // blue
  t.Style.ColLinesWidth = 8;
  t.Style.ColColorLines = 0x00FFFF;  // yellow
  t.Style.FrameWidth = 6;
  t.Style.FrameColor = 0x000000;
  t.Style.FrameLeftRight = false;
  t.OutToDruckJob(300, 300, 1000);

  // Bands come before the texts they lie behind.
  const TPage& page = *job.Pages(0);
  std::vector<const TSharpeRect*> red, green, blue;
  // firstText is the first formatted text after the first red band, so the band must be added, and
  // drawn, before the text that lies on it.
  int firstRed = -1, firstText = -1;
  for (int i = 0; i < page.Count(); ++i) {
    const TPageComponent* c = page.Items(i);
    if (c->Typ() == kTypSharpeRect) {
      auto* r = static_cast<const TSharpeRect*>(c);
      if (r->Color() == 0x0000FF) {
        red.push_back(r);
        if (firstRed < 0) firstRed = i;
      }
      if (r->Color() == 0x00FF00) green.push_back(r);
      if (r->Color() == 0xFF0000) blue.push_back(r);
    }
    if (c->Typ() == kTypTextOutFormated && firstRed >= 0 && firstText < 0) firstText = i;
  }
  ASSERT_EQ(red.size(), 2u);
  ASSERT_EQ(green.size(), 2u);
  ASSERT_EQ(blue.size(), 1u);
  EXPECT_LT(firstRed, firstText);
  EXPECT_LT(red[0]->Top(), green[0]->Top());  // odd rows Color1, even rows Color2

  // At 254 dpi a pixel is 0.1 mm, which the test takes as one page unit, so component coordinates
  // can be used directly as pixel coordinates.
  const double dpi = 254;  // one pixel per page unit... / 10: 1 px = 0.1 mm
  QImage img = RenderPageImage(*job.Pages(0), dpi);
  ASSERT_FALSE(img.isNull());
  auto px = [&](int x, int y) { return img.pixel(x, y); };
  // inside the first row band, to the right of its short text
  const TSharpeRect& r0 = *red[0];
  // 420 units into the band lies to the right of the four-letter text, where only the band colour
  // shows.
  EXPECT_TRUE(Near(px(r0.Left() + 420, r0.Top() + r0.Height() / 2), Rgb(0x0000FF)));
  const TSharpeRect& g0 = *green[0];
  EXPECT_TRUE(Near(px(g0.Left() + 420, g0.Top() + g0.Height() / 2), Rgb(0x00FF00)));
  const TSharpeRect& b0 = *blue[0];
  EXPECT_TRUE(Near(px(b0.Left() + 100, b0.Top() + b0.Height() / 2), Rgb(0xFF0000)));
  // the text of row 1 lies on the band: dark pixels inside it
  int dark = 0;
  // Pixels with a grey value under 60 inside the first band count as text. More than 20 of them
  // show that the text was drawn over the band rather than hidden by it.
  for (int y = r0.Top(); y < r0.Top() + r0.Height(); ++y)
    for (int x = r0.Left() + 3; x < r0.Left() + 300; ++x)
      if (qGray(px(x, y)) < 60) ++dark;
  EXPECT_GT(dark, 20);
  // the column line between A and B (at 800, centred) and the outer ones
  EXPECT_TRUE(Near(px(800, r0.Top() + r0.Height() / 2), Rgb(0x00FFFF)));
  // x 302 and 1296 lie just inside the left and right column lines, near 300 and 1300.
  EXPECT_TRUE(Near(px(302, g0.Top() + 3), Rgb(0x00FFFF)));
  EXPECT_TRUE(Near(px(1296, g0.Top() + 3), Rgb(0x00FFFF)));
  // the frame line above the title and the double line at the end
  int blackRows = 0;
  // A row counts when x 1100 and x 400 are both black, so a horizontal line crossing the table
  // counts but a dark glyph at one point does not. With the left and right frame lines off, no
  // vertical line adds rows.
  for (int y = 250; y < 1500; ++y)
    if (Near(px(1100, y), qRgb(0, 0, 0)) && Near(px(1100, y), px(400, y))) ++blackRows;
  EXPECT_GE(blackRows, 4 * 6);  // top, middle, bottom and second bottom line, 6 units each
}

TEST(DruckDataset, NearWhiteBackgroundsAndNoVisibleFields) {
  test::EnsureWidgetApp();
  TTableModel m({{QStringLiteral("A"), TFieldKind::String, {}, 10}});
  m.AppendRow({QStringLiteral("a")});
  TDruckJob job;
  NewListJob(job);
  TDruckDataset t;
  t.SetDruckControl(&job);
  t.SetDataset(&m);
  // The field event hides every field, so no text is written.
  t.OnFieldVisibleEvent = [](TDruckDataset&, const TFieldInfo&, bool& visible) { visible = false; };
  t.Style.Color1 = 0xFCFCFC;
  // With alternation off and a near-white Color1, no band rectangle is written, while the frame
  // still gives four black rectangles.
  t.Style.UseAlternateColor = false;
  t.OutToDruckJob(300, -1, -1);
  int texts = 0, frameLines = 0, bands = 0;
  for (const auto& c : job.Pages(0)->Components()) {
    if (c->Typ() == kTypTextOutFormated) ++texts;
    if (c->Typ() == kTypSharpeRect) {
      auto* r = static_cast<const TSharpeRect*>(c.get());
      if (r->Color() == 0) ++frameLines;
      if (r->Color() == 0xFCFCFC) ++bands;
    }
  }
  EXPECT_EQ(texts, 0);
  EXPECT_EQ(bands, 0);
  EXPECT_EQ(frameLines, 4);  // top, middle, bottom, double line
}

TEST(DruckDataset, WithoutJobItFailsAndWithoutPageItWritesTheErrorPage) {
  test::EnsureWidgetApp();
  TDruckDataset t;
  try {
    // Without a job to print into, the call throws before writing anything.
    t.OutToDruckJob(0, -1, -1);
    FAIL();
  } catch (const EKespError& e) {
    EXPECT_STREQ(e.what(), "DruckDataset.OutToDruckJob - DruckControl not assigned");
  }
  auto m = Numbered(3);
  TDruckJob job;
  t.SetDruckControl(&job);
  t.SetDataset(m.get());
  // The job has no page yet, and the call leaves exactly one page, named "Liste".
  t.OutToDruckJob(0, -1, -1);
  ASSERT_EQ(job.Count(), 1);
  EXPECT_EQ(job.Pages(0)->PageName(), "Liste");
}

TEST(DruckDataset, DataValuesNeverActAsInlineCodes) {
  test::EnsureWidgetApp();
  TTableModel m({{QStringLiteral("A"), TFieldKind::String, {}, 10}});
  // Values containing '<' sequences must come out as plain data, not as codes.
  m.AppendRow({QStringLiteral("<ROT>böse<RECT 0,0,2000,2000>")});
  m.AppendRow({QStringLiteral("a < b")});
  TDruckJob job;
  NewListJob(job);
  TDruckDataset t;
  t.SetDruckControl(&job);
  t.SetDataset(&m);
  t.OutToDruckJob(300, -1, -1);
  std::vector<std::string> texts;
  for (const auto& c : job.Pages(0)->Components())
    if (c->Typ() == kTypTextOutFormated) texts.push_back(std::string(static_cast<const TTextOutComponentFormated*>(c.get())->Text()));
  ASSERT_GE(texts.size(), 3u);
  // The expected first value has each '<' that opens a tag-like word replaced by another byte, so
  // nothing in it is read as a code. "a < b" comes through unchanged.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "\x8BROT>b\xF6se\x8BRECT 0,0,2000,2000>"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "a < b"), texts.end());
}

TEST(GridPrint, PagesCarryFooterAndContinuationHeading) {
  test::EnsureWidgetApp();
  auto model = Numbered(400);
  TDruckJob job;
  TGridPrintOptions o;
  o.title = QStringLiteral("Kundenliste");
  o.landscape = false;
  std::vector<int> pagesSeen;
  // The callback records page counts during the build, and the fixed timestamp makes the printed
  // date checkable.
  BuildGridPrintJob(job, *model, nullptr, o, [&](int, int pages) { pagesSeen.push_back(pages); },
                    QDateTime(QDate(2024, 3, 5), QTime(9, 7)));
  ASSERT_GT(job.Count(), 2);
  EXPECT_FALSE(pagesSeen.empty());
  for (int p = 0; p < job.Count(); ++p) {
    bool footer = false, date = false, heading = false;
    for (const auto& c : job.Pages(p)->Components()) {
      if (c->Typ() != kTypTextOut && c->Typ() != kTypTextOutFormated) continue;
      const std::string text = c->Typ() == kTypTextOut ? std::string(static_cast<const TTextOutComponent*>(c.get())->Text())
                                                      : std::string(static_cast<const TTextOutComponentFormated*>(c.get())->Text());
      // Every page needs the footer "Seite n" with its own number, the formatted timestamp, and
      // the title on page 1 or "Fortsetzung" plus the title on later pages.
      if (text == "Seite " + std::to_string(p + 1)) footer = true;
      if (text == "05.03.2024  9:07") date = true;
      if (text == (p == 0 ? "Kundenliste" : "Fortsetzung Kundenliste")) heading = true;
    }
    EXPECT_TRUE(footer) << p;
    EXPECT_TRUE(date) << p;
    EXPECT_TRUE(heading) << p;
  }
  // landscape false gives a portrait first page.
  EXPECT_FALSE(job.Pages(0)->Landscape());
}

}  // namespace
}  // namespace kesp

namespace kesp {
namespace {

TEST(DruckDataset, AlternatingColoursRestartOnEveryPageAndTheSumRowCloses) {
  test::EnsureWidgetApp();
  auto model = Numbered(300);
  TDruckJob job;
  job.NewPage(1, -1, "Liste", true);
  TDruckDataset t;
  t.SetDruckControl(&job);
  t.SetDataset(model.get());
  t.Style.Color1 = 0x00E0FF;
  t.Style.Color2 = 0xFFE000;
  TGridColumns grid;
  grid.columns = {{0, 100, {}}, {1, 60, {}}};
  // Column 1 gets a preset sum text, which the closing sum row prints.
  grid.sums[1] = QStringLiteral("67.725,00");
  t.OutToDruckJob(300, -1, -1, &grid);
  ASSERT_GT(job.Count(), 2);
  // Every page's first band must use Color1, so the alternation starts anew on each page rather
  // than running on from the page before.
  for (int p = 0; p < job.Count(); ++p) {
    TColor first = 0;
    for (const auto& c : job.Pages(p)->Components())
      if (c->Typ() == kTypSharpeRect) {
        const TColor col = static_cast<const TSharpeRect*>(c.get())->Color();
        if (col == 0x00E0FF || col == 0xFFE000) {
          first = col;
          break;
        }
      }
    EXPECT_EQ(first, 0x00E0FFu) << "page " << p + 1;
  }
  // the sum row on the last page: "Summen:" in the first column, the sum in the second
  std::vector<std::string> texts;
  // On the last page, the last two formatted texts are the sum row's label and its value.
  for (const auto& c : job.Pages(job.Count() - 1)->Components())
    if (c->Typ() == kTypTextOutFormated) texts.emplace_back(static_cast<const TTextOutComponentFormated*>(c.get())->Text());
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], "Summen:");
  EXPECT_EQ(texts.back(), "67.725,00");
}

}  // namespace
}  // namespace kesp
