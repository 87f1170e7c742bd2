// The millimetre grid over a page on screen canvases.
#include <QPolygon>
#include <algorithm>
#include <utility>

#include "printjob/druckjob.h"
#include "render/canvas/canvas.h"
#include "render/page/canvashelpers.h"
#include "render/page/drawcontext.h"
#include "render/page/pagedraw.h"
#include "render/page/printercanvas.h"
#include "render/page/rounding.h"

namespace kesp {

namespace {

// The indexes i whose position i * step + offset lies in [lo, hi], within 1..count.
std::pair<int, int> Visible(int count, int step, int offset, int lo, int hi) {
  // Works in long long so that subtracting the offset from an extreme clip coordinate cannot
  // overflow int; division truncates toward zero and index 0 (the page edge) is never returned.
  // Example: count 2, step 100, offset -50, range 0..480 gives first max(1, 50/100 = 0) = 1 and
  // last min(2, 530/100 + 1 = 6) = 2, so lines at 50 and 150; when first exceeds last the caller's
  // loop draws nothing.
  const long long first = std::max(1LL, (static_cast<long long>(lo) - offset) / step);
  const long long last = std::min<long long>(count, (static_cast<long long>(hi) - offset) / step + 1);
  return {static_cast<int>(first), static_cast<int>(last)};
}

// Draws one family of grid lines across the full page, every step units shifted by offset, in a
// grey of equal red, green and blue; pen width 0 keeps them at the thinnest line.
void GridLines(TKCanvas& canvas, const TPage& page, int step, int offset, int skip, int grey,
               TKPenMode mode) {
  TKPen pen;
  pen.width = 0;
  pen.style = TKPenStyle::psSolid;
  pen.color = gdi::RGB(grey, grey, grey);
  pen.mode = mode;
  canvas.SetPen(pen);
  const int w = page.FullPageWidth(), h = page.FullPageHeight();
  // only the lines that can be seen (a damaged page size must not stall)
  const TKRect clip = canvas.GetClipBox();
  // The clip box is ordered with min and max because the mapping may flip it.
  const auto [x0, x1] = Visible(w / step, step, offset, std::min(clip.left, clip.right), std::max(clip.left, clip.right));
  const auto [y0, y1] = Visible(h / step, step, offset, std::min(clip.top, clip.bottom), std::max(clip.top, clip.bottom));
  for (int i = x0; i <= x1; ++i) {
    // With step 10 and skip 5 the lines at 50, 100, 150 … are left out; the grids with step 100 at
    // offsets -50 and 0 draw exactly those.
    if (skip > 0 && i % skip == 0) continue;
    const int x = i * step + offset;
    canvas.Polygon(QPolygon({QPoint(x, 0), QPoint(x, h)}));
  }
  for (int i = y0; i <= y1; ++i) {
    if (skip > 0 && i % skip == 0) continue;
    const int y = i * step + offset;
    canvas.Polygon(QPolygon({QPoint(0, y), QPoint(w, y)}));
  }
}

}  // namespace

// The device x of logical point 100 serves as the zoom measure: above 44 the 10-unit grid is
// added, above 10 the half-centimetre lines, above 5 the centimetre lines, labels and printable
// area. Printer and metafile canvases get no grid.
void DrawGitterScreenCanvas(TPage& page, TKCanvas& canvas, int /*w*/, int /*h*/, bool /*inklMove*/,
                            bool offScreen) {
  if (canvas.IsPrinterCanvas() || canvas.IsMetafileCanvas()) return;
  TDruckJob* job = page.DruckJob();
  const TKPenMode mode = offScreen ? TKPenMode::pmMask : TKPenMode::pmCopy;
  const int p = canvas.LPtoDP(QPoint(100, 100)).x();
  if (p > 44) GridLines(canvas, page, 10, 0, 5, 250, mode);
  if (p > 10) GridLines(canvas, page, 100, -50, 0, 240, mode);
  if (p > 5) {
    GridLines(canvas, page, 100, 0, 0, 222, mode);
    // The label font is 18 units divided by the job's ZoomedDY, or by 1 without a job or with a
    // non-positive zoom.
    const double zy = job && job->ZoomedDY() > 0 ? job->ZoomedDY() : 1.0;
    TKFont f;
    f.name = QStringLiteral("Tahoma");
    f.height = Round(18 / zy);
    f.color = gdi::clSilver;
    canvas.SetFont(f);
    SetBrushStyle(canvas, TKBrushStyle::bsClear);
    canvas.TextOut(5, 5, QStringLiteral("0 cm"));
    const TKRect clip = canvas.GetClipBox();
    // The range is widened by 200 units (100 vertically) so a label that starts before the clip
    // but reaches into it is still drawn.
    const auto [i0, i1] = Visible(page.FullPageWidth() / 100, 100, 0, std::min(clip.left, clip.right) - 200,
                                  std::max(clip.left, clip.right));
    for (int i = i0; i <= i1; ++i) canvas.TextOut(i * 100, 5, QStringLiteral("%1 cm").arg(i));
    const auto [j0, j1] = Visible(page.FullPageHeight() / 100, 100, 0, std::min(clip.top, clip.bottom) - 100,
                                  std::max(clip.top, clip.bottom));
    for (int j = j0; j <= j1; ++j) canvas.TextOut(5, j * 100, QStringLiteral("%1 cm").arg(j));
    SetFontColor(canvas, gdi::clBlack);
    if (job) {
      // Draws the printable area of the job's measuring canvas as a dotted grey rectangle on the
      // page.
      const TPrinterPageGeometry g = PrinterPageGeometry(CurrentMeasureCanvas(*job));
      TKPen pen;
      pen.width = 0;
      pen.style = TKPenStyle::psDot;
      pen.color = gdi::clGray;
      pen.mode = mode;
      canvas.SetPen(pen);
      const TKRect area = PrintableAreaOnPage(g, page.FullPageWidth(), page.FullPageHeight());
      canvas.Rectangle(area.left, area.top, area.right, area.bottom);
    }
  }
  // Resets the pen mode to pmCopy so later drawing on this canvas is not done in mask mode.
  TKPen pen = canvas.Pen();
  pen.mode = TKPenMode::pmCopy;
  canvas.SetPen(pen);
}

}  // namespace kesp
