// The millimetre grid over a page on screen canvases.
#include <QPolygon>

#include "printjob/druckjob.h"
#include "render/canvas/canvas.h"
#include "render/page/canvashelpers.h"
#include "render/page/pagedraw.h"
#include "render/page/printercanvas.h"
#include "render/page/rounding.h"

namespace kesp {

namespace {

void GridLines(TKCanvas& canvas, const TPage& page, int step, int offset, int skip, int grey,
               TKPenMode mode) {
  TKPen pen;
  pen.width = 0;
  pen.style = TKPenStyle::psSolid;
  pen.color = gdi::RGB(grey, grey, grey);
  pen.mode = mode;
  canvas.SetPen(pen);
  const int w = page.FullPageWidth(), h = page.FullPageHeight();
  for (int i = 1; i <= w / step; ++i) {
    if (skip > 0 && i % skip == 0) continue;
    const int x = i * step + offset;
    canvas.Polygon(QPolygon({QPoint(x, 0), QPoint(x, h)}));
  }
  for (int i = 1; i <= h / step; ++i) {
    if (skip > 0 && i % skip == 0) continue;
    const int y = i * step + offset;
    canvas.Polygon(QPolygon({QPoint(0, y), QPoint(w, y)}));
  }
}

}  // namespace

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
    const double zy = job && job->ZoomedDY() > 0 ? job->ZoomedDY() : 1.0;
    TKFont f;
    f.name = QStringLiteral("Tahoma");
    f.height = Round(18 / zy);
    f.color = gdi::clSilver;
    canvas.SetFont(f);
    SetBrushStyle(canvas, TKBrushStyle::bsClear);
    canvas.TextOut(5, 5, QStringLiteral("0 cm"));
    for (int i = 1; i <= page.FullPageWidth() / 100; ++i)
      canvas.TextOut(i * 100, 5, QStringLiteral("%1 cm").arg(i));
    for (int j = 1; j <= page.FullPageHeight() / 100; ++j)
      canvas.TextOut(5, j * 100, QStringLiteral("%1 cm").arg(j));
    SetFontColor(canvas, gdi::clBlack);
    if (job) {
      const TPrinterPageGeometry g = PrinterPageGeometry(JobPrinterCanvas(*job));
      TKPen pen;
      pen.width = 0;
      pen.style = TKPenStyle::psDot;
      pen.color = gdi::clGray;
      pen.mode = mode;
      canvas.SetPen(pen);
      canvas.Rectangle(g.offsetLeft, g.offsetTop, g.printableRight, g.printableBottom);
    }
  }
  TKPen pen = canvas.Pen();
  pen.mode = TKPenMode::pmCopy;
  canvas.SetPen(pen);
}

}  // namespace kesp
