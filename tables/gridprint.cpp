/*
 * Reads and stores the grid print options, and builds the printed table of a model into a
 * TDruckJob. BuildGridPrintJob resets the job to one page and draws the band and title with
 * TJobBuilder. It then lets TDruckDataset lay out the rows. During the layout, the job's
 * page-break callbacks are replaced: they draw a footer before each break and a continuation
 * heading after it. A final footer closes the last page, and the previous callbacks are restored
 * on every exit, including a throw.
 */
#include "tables/gridprint.h"

#include <QLocale>

#include "common/cp1252.h"
#include "common/settings.h"
#include "pagebuild/jobbuilder.h"
#include "printjob/druckjob.h"
#include "printjob/page.h"

namespace kesp {

// Missing keys keep the defaults of a fresh TGridPrintOptions, and the title is never read. The
// font sizes are clamped, so a stored 0 becomes 1 and 250 becomes 100.
TGridPrintOptions TGridPrintOptions::Read(const TRegistrySettings& s) {
  TGridPrintOptions o;
  const QString sec = QLatin1String(kGridPrintSection);
  o.fontName = s.ReadString(sec, QStringLiteral("FontName"), o.fontName);
  o.landscape = s.ReadBool(sec, QStringLiteral("Querformat"), o.landscape);
  o.rowLines = s.ReadBool(sec, QStringLiteral("cbRows"), o.rowLines);
  o.colLines = s.ReadBool(sec, QStringLiteral("cbCols"), o.colLines);
  o.date = s.ReadBool(sec, QStringLiteral("Datum"), o.date);
  o.time = s.ReadBool(sec, QStringLiteral("Zeit"), o.time);
  o.pageNumber = s.ReadBool(sec, QStringLiteral("Seitenzahl"), o.pageNumber);
  o.fontSize = std::clamp(s.ReadInteger(sec, QStringLiteral("FontSize1"), o.fontSize), 1, 100);
  o.titleSize = std::clamp(s.ReadInteger(sec, QStringLiteral("FontSize2"), o.titleSize), 1, 100);
  o.footerSize = std::clamp(s.ReadInteger(sec, QStringLiteral("FontSize3"), o.footerSize), 1, 100);
  return o;
}

// Writes the same keys Read uses, without clamping, and syncs at once.
void TGridPrintOptions::Save(TRegistrySettings& s) const {
  const QString sec = QLatin1String(kGridPrintSection);
  s.WriteString(sec, QStringLiteral("FontName"), fontName);
  s.WriteBool(sec, QStringLiteral("Querformat"), landscape);
  s.WriteBool(sec, QStringLiteral("cbRows"), rowLines);
  s.WriteBool(sec, QStringLiteral("cbCols"), colLines);
  s.WriteBool(sec, QStringLiteral("Datum"), date);
  s.WriteBool(sec, QStringLiteral("Zeit"), time);
  s.WriteBool(sec, QStringLiteral("Seitenzahl"), pageNumber);
  s.WriteInteger(sec, QStringLiteral("FontSize1"), fontSize);
  s.WriteInteger(sec, QStringLiteral("FontSize2"), titleSize);
  s.WriteInteger(sec, QStringLiteral("FontSize3"), footerSize);
  s.Sync();
}

namespace {

// Page texts are printed as they are (no inline codes from the title).
std::string Plain(const QString& s) {
  // Conversion to code page 1252 happens first, so the '<' replacement works on the bytes that get
  // printed.
  std::string t = QStringToCp1252(s);
  for (char& c : t)
    if (c == '<') c = '\x8B';
  return t;
}

}  // namespace

// Extra pages are deleted from the end. A job with no page gets a new one; otherwise page 1 is
// cleared and becomes the page list again, so repeated builds reuse it.
void BuildGridPrintJob(TDruckJob& job, const QAbstractItemModel& model, const TGridColumns* grid,
                       const TGridPrintOptions& o, const std::function<void(int, int)>& progress,
                       const QDateTime& now) {
  while (job.Count() > 1) job.DeletePage(job.Count() - 1);
  TJobBuilder b(job);
  if (job.Count() == 0) {
    b.NewPage(1, -1, "Liste", true);
  } else {
    job.Pages(0)->Clear();
    job.SetPageList(job.Pages(0));
  }
  TPage& first = *job.Pages(0);
  first.SetOrientation(o.landscape ? poLandscape : poPortrait);
  // Landscape and portrait use different margins, and margins.bottom also fixes where the footer
  // sits.
  const TRect margins = o.landscape ? TRect{100, 150, 100, 150} : TRect{150, 100, 150, 200};
  job.SetRandRect(margins);

  const std::string fontName = Plain(o.fontName);
  const std::string title = Plain(o.title);
  // The date is built in German form and the time without a leading hour zero, joined by two
  // spaces. With both switched off, the footer prints no date text.
  const QString dateTime = [&] {
    QStringList parts;
    if (o.date) parts << QLocale(QLocale::German, QLocale::Germany).toString(now.date(), QStringLiteral("dd.MM.yyyy"));
    if (o.time) parts << now.time().toString(QStringLiteral("h:mm"));
    return parts.join(QStringLiteral("  "));
  }();

  auto footer = [&] {
    TPage& page = b.CurrentPage();
    // The footer line lies 50 units below the bottom margin edge, and its text starts 6 units
    // under that line.
    const int y = page.FullPageHeight() - margins.bottom + 50;
    // The font is pushed and popped, so table text drawn after the page break keeps its settings.
    b.TextFont_Push();
    b.Line(margins.left, y, page.PageWidth(), 3, 0x000000);
    b.FontName(fontName);
    b.SetFontSize(o.footerSize);
    b.FontBold(false);
    if (!dateTime.isEmpty()) b.OutText(margins.left, y + 6, QStringToCp1252(dateTime));
    if (o.pageNumber) {
      const std::string text = "Seite " + std::to_string(job.Seite());
      b.OutTextForm(margins.left + page.PageWidth(), y + 6, text, page.PageWidth() / 2, 2, INT32_MAX);
    }
    b.TextFont_Pop();
  };

  // Page 1: band, title.
  int y = margins.top;
  // A 15-unit band is drawn, then 10 units of space follow. OutText returns the y below the title,
  // and 50 more units separate the title from the table.
  b.Line(margins.left, y, first.PageWidth(), 15, 0x333333);
  y += 15 + 10;
  b.FontName(fontName);
  b.SetFontSize(o.titleSize);
  b.FontBold(true);
  y = b.OutText(margins.left, y, title);
  b.FontBold(false);
  b.SetFontSize(o.fontSize);
  y += 50;

  TDruckDataset t;
  t.SetDruckControl(&job);
  t.SetDataset(&model);
  t.Style.RowLines = o.rowLines;
  // With row lines on, a width of 0 or less, as in the automatic defaults, is raised to 1.
  if (o.rowLines && t.Style.RowLinesWidth <= 0) t.Style.RowLinesWidth = 1;
  t.Style.ColLines = o.colLines;
  if (o.colLines) {
    t.Style.ColColorLines = 0x808080;
  }
  // Column titles are bold and two sizes smaller than the text, but never below 1. OnTitleAfter
  // restores the text size.
  t.OnTitleBefore = [&] {
    b.SetFontSize(std::max(1, o.fontSize - 2));
    b.FontBold(true);
  };
  t.OnTitleAfter = [&] {
    b.FontBold(false);
    b.SetFontSize(o.fontSize);
  };
  // Only positive percentages are passed on. The page count is the job's count at that moment.
  if (progress) t.OnProgressEvent = [&](TDruckDataset&, int percent) {
    if (percent > 0) progress(percent, job.Count());
  };
  // The destructor of Restore puts the saved handlers back, even when OutToDruckJob or progress
  // throws.
  auto prevBefore = job.OnBeforePageBreak;
  auto prevBreak = job.OnPageBreak;
  struct Restore {
    TDruckJob& job;
    std::function<void(int)> before;
    std::function<void(int&)> brk;
    ~Restore() {
      job.OnBeforePageBreak = before;
      job.OnPageBreak = brk;
    }
  } restore{job, prevBefore, prevBreak};
  job.OnBeforePageBreak = [&](int) { footer(); };
  // A continuation page starts at y 100, not at the top margin. After the bold heading come a
  // 3-unit line and 50 units of space. py returns where the table continues.
  job.OnPageBreak = [&](int& py) {
    py = 100;
    b.TextFont_Push();
    b.FontName(fontName);
    b.SetFontSize(o.fontSize);
    b.FontBold(true);
    py = b.OutText(margins.left, py, "Fortsetzung " + title);
    b.TextFont_Pop();
    b.Line(margins.left, py, b.CurrentPage().PageWidth(), 3, 0x000000);
    py += 3 + 50;
  };
  t.OutToDruckJob(y, margins.left, first.PageWidth(), grid);
  // The last page has no page break to draw its footer, so it is drawn here.
  footer();
}

}  // namespace kesp
