/*
 * Keeps one printer canvas per job as an attachment in the job's PrinterCanvas slot, made on first
 * use by an installable maker or as a TKMeasureCanvas and then mapped by StretchPrinterCanvas. The
 * printer's geometry is read from the canvas's device caps and converted to page units, and
 * PrintableAreaOnPage turns it to fit a page's orientation. Copies for other threads are made with
 * the same device geometry and mapping. A global, unowned TPagePrinter pointer answers whether a
 * print run is in progress.
 */
#include "render/page/printercanvas.h"

#include <algorithm>

#include "printjob/druckjob.h"
#include "render/canvas/backends.h"
#include "render/page/rounding.h"

namespace kesp {

namespace {

TPagePrinter* gPrinter = nullptr;

// The job's printer canvas, kept in the job's PrinterCanvas slot.
class TJobPrinterCanvas : public TJobAttachment {
 public:
  explicit TJobPrinterCanvas(std::unique_ptr<TKCanvas> c) : canvas(std::move(c)) {}
  std::unique_ptr<TKCanvas> canvas;
};

// Device pixels to page units of 0.1 mm (254 per inch): 100 pixels at 600 dpi give 42.33, rounded
// 42; a dpi of 0 or less gives 0.
int ToUnits(int device, int dpi) { return dpi > 0 ? Round(device * 254.0 / dpi) : 0; }

// A function-local static, empty until SetPrinterCanvasMaker installs a maker.
std::function<std::unique_ptr<TKCanvas>()>& CanvasMaker() {
  static std::function<std::unique_ptr<TKCanvas>()> maker;
  return maker;
}

}  // namespace

// An attachment of another type in the slot is replaced. The returned reference stays valid only
// while the slot keeps this attachment, so a later SetJobPrinterCanvas or slot reset ends it.
TKCanvas& JobPrinterCanvas(TDruckJob& job) {
  if (auto* a = dynamic_cast<TJobPrinterCanvas*>(job.PrinterCanvas.get())) return *a->canvas;
  std::unique_ptr<TKCanvas> canvas;
  if (CanvasMaker()) canvas = CanvasMaker()();
  if (!canvas) canvas = std::make_unique<TKMeasureCanvas>();
  StretchPrinterCanvas(job, *canvas);
  auto attachment = std::make_shared<TJobPrinterCanvas>(std::move(canvas));
  TKCanvas& result = *attachment->canvas;
  job.PrinterCanvas = attachment;
  return result;
}

void SetJobPrinterCanvas(TDruckJob& job, std::unique_ptr<TKCanvas> canvas) {
  NoteModelChanged();  // a drawing that measures on the old canvas must not go on
  // A null canvas empties the slot; the next JobPrinterCanvas makes a new canvas.
  if (!canvas) {
    job.PrinterCanvas.reset();
    return;
  }
  StretchPrinterCanvas(job, *canvas);
  job.PrinterCanvas = std::make_shared<TJobPrinterCanvas>(std::move(canvas));
}

void StretchPrinterCanvas(TDruckJob& job, TKCanvas& canvas) {
  const double zx = job.ZoomedDX() > 0 ? job.ZoomedDX() : 1.0;
  const double zy = job.ZoomedDY() > 0 ? job.ZoomedDY() : 1.0;
  canvas.SetMapMode(zx == zy ? gdi::MM_ISOTROPIC : gdi::MM_ANISOTROPIC);
  // The printable width is HORZSIZE in millimetres times 10 page units, divided by the zoom; w - 2
  // * cx equals it, or exceeds it by 1 when w - b is odd (w 2100, b 2019: cx 40, window 2020).
  const int w = Round(job.FullPageWidth() / zx), b = Round(canvas.GetDeviceCaps(gdi::HORZSIZE) * 10 / zx);
  const int h = Round(job.FullPageHeight() / zy), bh = Round(canvas.GetDeviceCaps(gdi::VERTSIZE) * 10 / zy);
  const int cx = (w - b) / 2, cy = (h - bh) / 2;
  const int horzRes = canvas.GetDeviceCaps(gdi::HORZRES), vertRes = canvas.GetDeviceCaps(gdi::VERTRES);
  // A canvas reporting no size keeps its previous mapping.
  if (w - 2 * cx <= 0 || h - 2 * cy <= 0 || horzRes <= 0 || vertRes <= 0) return;
  canvas.SetWindowExt(w - 2 * cx, h - 2 * cy);
  canvas.SetViewportExt(horzRes, vertRes);
  canvas.SetViewportOrg(0, 0);
  // The page shift is measured with the viewport at 0, then the physical offset is taken off so
  // logical 0 lands on the paper's corner rather than the printable area's.
  const QPoint shift = canvas.LPtoDP(QPoint(job.PositionDX(), job.PositionDY()));
  // The page counts from the paper's corner; the shift moves it the same way
  // as on the screen.
  canvas.SetViewportOrg(shift.x() - canvas.GetDeviceCaps(gdi::PHYSICALOFFSETX),
                        shift.y() - canvas.GetDeviceCaps(gdi::PHYSICALOFFSETY));
}

TPrinterPageGeometry PrinterPageGeometry(const TKCanvas& c) {
  TPrinterPageGeometry g;
  const int dx = c.GetDeviceCaps(gdi::LOGPIXELSX), dy = c.GetDeviceCaps(gdi::LOGPIXELSY);
  // A canvas without positive LOGPIXELS gives all fields 0.
  if (dx <= 0 || dy <= 0) return g;
  const int physW = c.GetDeviceCaps(gdi::PHYSICALWIDTH), physH = c.GetDeviceCaps(gdi::PHYSICALHEIGHT);
  const int offX = c.GetDeviceCaps(gdi::PHYSICALOFFSETX), offY = c.GetDeviceCaps(gdi::PHYSICALOFFSETY);
  const int resX = c.GetDeviceCaps(gdi::HORZRES), resY = c.GetDeviceCaps(gdi::VERTRES);
  g.offsetLeft = ToUnits(offX, dx);
  g.offsetTop = ToUnits(offY, dy);
  g.physicalWidth = ToUnits(physW, dx);
  g.physicalHeight = ToUnits(physH, dy);
  // The unprintable right margin is the paper width less the printable pixels and the left offset:
  // at 600 dpi 4960 - 4760 - 100 = 100 pixels, 42 units.
  g.marginRight = Round((double(physW - resX) / dx - double(offX) / dx) * 254);
  g.marginBottom = Round((double(physH - resY) / dy - double(offY) / dy) * 254);
  g.printableRight = g.physicalWidth - g.marginRight;
  g.printableBottom = g.physicalHeight - g.marginBottom;
  return g;
}

TKRect PrintableAreaOnPage(const TPrinterPageGeometry& g, int w, int h) {
  int left = g.offsetLeft, top = g.offsetTop, right = g.marginRight, bottom = g.marginBottom;
  const bool paperLandscape = g.physicalWidth > g.physicalHeight;
  const bool pageLandscape = w > h;
  // Example: portrait margins left 40, top 50, right 60, bottom 70 on a landscape page become left
  // 50, top 60, right 70, bottom 40.
  if (g.physicalWidth > 0 && g.physicalHeight > 0 && paperLandscape != pageLandscape) {
    if (pageLandscape) {  // portrait margins onto a landscape page
      const int l = top, t = right, r = bottom, b = left;
      left = l, top = t, right = r, bottom = b;
    } else {  // landscape margins onto a portrait page
      const int l = bottom, t = left, r = top, b = right;
      left = l, top = t, right = r, bottom = b;
    }
  }
  // Negative margins count as 0, every edge stays within 0..w or 0..h, and right and bottom never
  // come before left and top.
  auto clampTo = [](int v, int hi) { return std::clamp(v, 0, std::max(0, hi)); };
  TKRect r;
  r.left = clampTo(left, w);
  r.top = clampTo(top, h);
  r.right = std::max(r.left, clampTo(w - std::max(0, right), w));
  r.bottom = std::max(r.top, clampTo(h - std::max(0, bottom), h));
  return r;
}

std::unique_ptr<TKCanvas> MakeMeasureCanvasLike(TDruckJob& job) {
  const TKCanvas& jobCanvas = JobPrinterCanvas(job);
  const TKDeviceGeometry g = jobCanvas.DeviceGeometry();
  std::unique_ptr<TKCanvas> canvas;
  // A measure canvas stays a measure canvas; any other printer canvas gets a TKPrinterCanvas with
  // the same device geometry.
  if (dynamic_cast<const TKMeasureCanvas*>(&jobCanvas)) canvas = std::make_unique<TKMeasureCanvas>(g);
  else canvas = std::make_unique<TKPrinterCanvas>(g);
  StretchPrinterCanvas(job, *canvas);
  return canvas;
}

void SetPrinterCanvasMaker(std::function<std::unique_ptr<TKCanvas>()> maker) {
  CanvasMaker() = std::move(maker);
}

void SetPagePrinter(TPagePrinter* printer) {
  // Like SetJobPrinterCanvas, marks the model changed before the link changes.
  NoteModelChanged();
  gPrinter = printer;
}
TPagePrinter* PagePrinter() { return gPrinter; }
bool PrinterPrinting() { return gPrinter && gPrinter->Printing(); }

}  // namespace kesp
