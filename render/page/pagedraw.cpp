/*
 * Draws one page on a canvas, recursing through its forms. DrawToCanvas first makes sure a draw
 * context is current; when none is, it builds one from the process and the job and calls itself
 * again inside it. It then refuses a page that is already being drawn on this thread. For a
 * non-form page it sets the mapping with DrawStretchCanvas and draws the stamps, then hands a
 * visible page to DrawContent. DrawContent draws the form and layer forms through DrawFormPage,
 * which calls DrawToCanvas again under the work limits, and then the carried-over fonts, the
 * repeatable components, the page's own components in two passes, and the marks, overlay,
 * watermarks and grid. The thread-local page stack, the TDrawWork counters and the context's
 * drawPage are the state these nested calls share.
 */
#include "render/page/pagedraw.h"

#include <QRegion>
#include <algorithm>
#include <vector>

#include "common/worklimits.h"
#include "printjob/components_barcode.h"
#include "printjob/components_picture.h"
#include "printjob/components_shape.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "render/page/canvashelpers.h"
#include "render/page/drawcontext.h"
#include "render/page/drawsettings.h"
#include "render/page/pagedecor.h"
#include "render/page/printercanvas.h"
#include "render/page/renderlinks.h"
#include "render/page/rounding.h"
#include "render/shapes/componentdraw.h"
#include "render/text/textout.h"

namespace kesp {

namespace {

// Pages being drawn on this thread: a form that (directly or through its
// own forms and layers) refers back to itself is drawn only once.
thread_local std::vector<const TPage*> tDrawing;

// Pushes the page on tDrawing only if it is not there yet, and pops it again on destruction.
// Guards live in nested scopes, so pop_back removes the entry this guard pushed. When ok() is
// false the page is already being drawn further up this thread's calls, and the caller returns
// without drawing.
class TDrawingGuard {
 public:
  explicit TDrawingGuard(const TPage& page) : fOk(std::find(tDrawing.begin(), tDrawing.end(), &page) == tDrawing.end()) {
    if (fOk) tDrawing.push_back(&page);
  }
  ~TDrawingGuard() {
    if (fOk) tDrawing.pop_back();
  }
  bool ok() const { return fOk; }

 private:
  bool fOk;
};

// Font, text and barcode records form the second pass, so they are drawn over every picture and
// shape of the page. The font records travel with the texts, so each text still sees the font
// records that precede it in component order.
bool IsSecondPass(std::uint8_t typ) {
  return typ == kTypFontHeight || typ == kTypFontName || typ == kTypTextOut ||
         typ == kTypTextOutFormated || typ == kTypBarCode;
}

// Texts at the top of a page start with the font that the document's
// earlier pages left: their font components are applied in order.
void CarryFontsOver(TPage& page, TKCanvas& canvas) {
  TDruckJob* job = page.DruckJob();
  TPage* first = page.DokumentPage();
  // There is nothing to carry on a document's first page (DocumentSeite 1 or less), or when the
  // job or the document's first page is missing.
  if (!job || !first || page.DocumentSeite() <= 1) return;
  const int from = job->IndexOf(first);
  if (from < 0) return;
  for (int i = from; i < job->Count(); ++i) {
    TPage* p = job->Pages(i);
    // The loop stops at the page being drawn or at the next document's first page, so only this
    // document's earlier pages count. Drawing document page 3 applies the font records of pages 1
    // and 2 in that order.
    if (p == &page || (i > from && p->DocumentSeite() <= 1)) break;
    for (const auto& c : p->Components()) {
      if (c->Typ() == kTypFontHeight) DrawFontHeight(static_cast<TTextFontHeight&>(*c), canvas);
      else if (c->Typ() == kTypFontName) DrawFontName(static_cast<TTextFontName&>(*c), canvas);
    }
  }
}

// Drawing clipped to the device rectangle; the clip goes away at the end of
// the scope, also when a component fails.
class TDeviceClip {
 public:
  // With on false, neither the constructor nor Remove touches the canvas. A negative size clips to
  // an empty region.
  TDeviceClip(TKCanvas& canvas, int w, int h, bool on) : fCanvas(canvas), fOn(on) {
    if (!fOn) return;
    const QRegion r(0, 0, std::max(0, w), std::max(0, h));
    fCanvas.SelectClipRgn(&r, gdi::RGN_COPY);
  }
  ~TDeviceClip() { Remove(); }
  // Clears the clip at most once, so the destructor after an explicit Remove leaves later clip
  // settings alone.
  void Remove() {
    if (fOn) fCanvas.SelectClipRgn(nullptr, gdi::RGN_COPY);
    fOn = false;
  }

 private:
  TKCanvas& fCanvas;
  bool fOn;
};

// A form or layer form of the page being drawn; nesting and the number of
// forms drawn for one page are bounded (forms whose layers name each other
// would otherwise double the work with every form).
void DrawFormPage(TPage* form, TKCanvas& canvas, int w, int h) {
  if (!form) return;
  TDrawWork::PollCancel();
  TDrawWork* work = TDrawWork::Current();
  if (work) {
    // Beyond either limit the form is skipped and the limit's text is noted. Those notes are drawn
    // by the outermost drawing.
    if (work->formDepth >= limits::kMaxFormDepth) {
      TDrawWork::Note(limits::kTextFormDepth);
      return;
    }
    if (work->formDraws >= limits::kMaxFormDrawsPerPage) {
      TDrawWork::Note(limits::kTextFormDraws);
      return;
    }
    // Every form drawn counts, nested ones included. The Depth guard gives the depth back even
    // when the form's drawing throws.
    ++work->formDraws;
  }
  struct Depth {
    TDrawWork* w;
    explicit Depth(TDrawWork* work) : w(work) { if (w) ++w->formDepth; }
    ~Depth() { if (w) --w->formDepth; }
  } depth(work);
  // Forms get no remapping and no offset. Because a form page skips the mapping and stamps, it
  // draws in the mapping already set for the page.
  DrawToCanvas(*form, canvas, w, h, false, 0, 0);
}

// The limits a drawing reached, as a note in the page's top-left corner.
void DrawLimitNotes(const std::vector<std::string>& notes, TKCanvas& canvas) {
  TCanvasObjectsSaver saved(canvas);
  TKFont f;
  f.name = QStringLiteral("Arial");
  f.height = 30;
  f.setBold(true);
  f.color = gdi::clRed;
  canvas.SetFont(f);
  SetBrushStyle(canvas, TKBrushStyle::bsClear);
  // The notes start at (20, 20), 40 units apart, in whatever mapping the canvas has at this point.
  int y = 20;
  for (const std::string& n : notes) {
    canvas.TextOut(20, y, QString::fromStdString(n));
    y += 40;
  }
}

void DrawContent(TPage& page, TKCanvas& canvas, int w, int h) {
  TDruckJob* job = page.DruckJob();
  const bool printer = canvas.IsPrinterCanvas();
  // A printed page is never without output.
  if (printer) {
    const TKBrush brush = canvas.Brush();
    SetPenStyle(canvas, TKPenStyle::psClear);
    canvas.SetBrush(TKBrush{gdi::clBlack, TKBrushStyle::bsSolid, {}});
    canvas.Rectangle(1, 1, 2, 2);
    TKBrush b = canvas.Brush();
    b.color = brush.color;
    b.style = brush.style;
    canvas.SetBrush(b);
  }
  // form and layer forms
  SetBrushStyle(canvas, TKBrushStyle::bsClear);
  // The form comes first, so the page's own components lie on top of it. Layer forms follow in
  // FormularLayer order, and a failing layer loses only itself; an error from the main form is not
  // caught.
  DrawFormPage(page.Formular(), canvas, w, h);
  if (job) {
    for (int layer : page.FormularLayer()) {
      try {
        DrawFormPage(job->Formular(layer), canvas, w, h);
      } catch (const std::exception&) {
        // a layer that cannot be drawn is left out
      }
    }
  }
  // A preview-only form never reaches paper.
  if (page.IsFormular() && printer && !page.FormularDoPrint() && !(job && job->FormularDoPrintAll))
    return;

  // From here to the overlay, every canvas except the printer is clipped to the w x h device
  // rectangle.
  TDeviceClip clip(canvas, w, h, !printer);
  CarryFontsOver(page, canvas);

  SetBrushStyle(canvas, TKBrushStyle::bsClear);
  // Repeatable components come from the document's first page. The page's own passes skip them, so
  // each is drawn once.
  if (TPage* first = page.DokumentPage()) {
    for (TPageComponent* c : first->RepeatableList()) {
      try {
        DrawComponent(*c, canvas);
      } catch (const std::exception&) {
        // a repeatable component that cannot be drawn is left out
      }
    }
  }

  SetBrushStyle(canvas, TKBrushStyle::bsClear);
  if (page.Count() > 0) {
    SetPageFirstTextOut(page, false);
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& c : page.Components()) {
        // Example: for components [text, picture, font], pass 0 draws the picture and pass 1 draws
        // the text and then the font.
        if (c->IsRepeatable() || IsSecondPass(c->Typ()) != (pass == 1)) continue;
        TDrawWork::PollCancel();
        DrawComponent(*c, canvas);
      }
    }
  }

  // Marks go only on non-form pages while the job's mode is 0 or more; picture export sets it to
  // -1.
  if (!page.IsFormular() && job && job->FormularDoPrintSteuerCodes >= 0) {
    if (const auto& marks = CurrentRenderLinks().DrawInserterMarks) marks(canvas, page);
  }

  DrawDiagnosticOverlay(page, canvas);
  // Watermarks and grid are drawn without the device clip.
  clip.Remove();

  if (!page.IsFormular()) {
    DrawWatermarks(page, canvas);
    if (job && job->DrawGitter() && !canvas.IsMetafileCanvas())
      DrawGitterScreenCanvas(page, canvas, w, h, false, true);
  }
}

}  // namespace

TPageDrawOptions TPageDrawOptions::ForDpi(const TPage& page, double dpiX, double dpiY) {
  TPageDrawOptions o;
  // Page units are tenths of a millimetre, so 254 make an inch. A width of 2100 at 150 dpi gives
  // Round(1240.16) = 1240 pixels.
  o.width = Round(page.FullPageWidth() / 254.0 * dpiX);
  o.height = Round(page.FullPageHeight() / 254.0 * dpiY);
  return o;
}

void DrawPage(TPage& page, TKCanvas& canvas, const TPageDrawOptions& o) {
  DrawToCanvas(page, canvas, o.width, o.height, o.reMapCanvas, o.screenLeft, o.screenTop);
}

void DrawToCanvas(TPage& page, TKCanvas& canvas, int w, int h, bool reMapCanvas, int screenLeft,
                  int screenTop) {
  // The writeBack struct is declared before the scope, so it is destroyed after it: the context is
  // no longer current when it is written back, and its errors are kept for TakeLastDrawErrors.
  if (!CurrentDrawContext()) {
    // A drawing on its own: it starts from the process's and the job's
    // state and leaves its carried state there, also when it fails.
    TDrawContext context = TDrawContext::FromProcess(page.DruckJob());
    struct TWriteBack {
      TDrawContext& c;
      ~TWriteBack() {
        c.WriteBack();
        KeepLastDrawErrors(*c.cookie);
      }
    } writeBack{context};
    TDrawContextScope scope(context);
    DrawToCanvas(page, canvas, w, h, reMapCanvas, screenLeft, screenTop);
    return;
  }
  TDrawingGuard guard(page);
  if (!guard.ok()) return;
  // Each nested drawing has its own TDrawWork; only the outermost one draws the collected limit
  // notes.
  TDrawWork work;
  TDrawWork::PollCancel();
  TDruckJob* job = page.DruckJob();
  const bool form = page.IsFormular();
  TDrawContext& context = *CurrentDrawContext();
  if (!form) {
    // drawPage is set again after the content, so it names this page on return even if a nested
    // drawing changed it.
    if (job && context.job == job) context.drawPage = &page;
    // Printer and metafile canvases get no screen offset.
    if (canvas.IsPrinterCanvas() || canvas.IsMetafileCanvas())
      DrawStretchCanvas(page, canvas, w, h, 0, 0);
    else
      DrawStretchCanvas(page, canvas, w, h, screenLeft, screenTop);
    DrawStamps(page, canvas);
  }
  if (page.Visible()) DrawContent(page, canvas, w, h);
  if (work.Outermost() && !work.Notes().empty()) DrawLimitNotes(work.Notes(), canvas);
  if (reMapCanvas) {
    canvas.SetWindowExt(w, h);
    canvas.SetViewportExt(w, h);
  }
  if (!form && job && context.job == job) context.drawPage = &page;
}

void DrawStretchCanvas(TPage& page, TKCanvas& canvas, int w, int h, int screenLeft, int screenTop) {
  TDruckJob* job = page.DruckJob();
  if (TPagePrinter* printer = CurrentPagePrinter()) printer->AlignToPage(page);
  // A zoom that is missing or not positive counts as 1. Equal zooms use isotropic mapping, unequal
  // ones anisotropic.
  const double zx = job && job->ZoomedDX() > 0 ? job->ZoomedDX() : 1.0;
  const double zy = job && job->ZoomedDY() > 0 ? job->ZoomedDY() : 1.0;
  const int mode = zx == zy ? gdi::MM_ISOTROPIC : gdi::MM_ANISOTROPIC;
  if (canvas.GetMapMode() != mode) canvas.SetMapMode(mode);
  if (canvas.IsPrinterCanvas()) {
    if (job) StretchPrinterCanvas(*job, canvas);
    return;
  }
  // The window spans the page divided by the zoom, so a zoom of 2 spreads half the page's width
  // over w pixels. Both extents stay at least 1.
  canvas.SetWindowExt(std::max(1, Round(page.FullPageWidth() / zx)),
                      std::max(1, Round(page.FullPageHeight() / zy)));
  canvas.SetViewportExt(w != 0 ? w : 1, h != 0 ? h : 1);
  canvas.SetViewportOrg(0, 0);
  QPoint shift;
  // The job's shift is turned into device pixels through the mapping just set, with the viewport
  // origin still at (0, 0).
  if (job) shift = canvas.LPtoDP(QPoint(job->PositionDX(), job->PositionDY()));
  int x = screenLeft + shift.x(), y = screenTop + shift.y();
  if (CurrentDrawSettings().PrinterOffsetView && job) {
    const TPrinterPageGeometry g = PrinterPageGeometry(CurrentMeasureCanvas(*job));
    if (g.physicalWidth > 0 && g.physicalHeight > 0) {
      // Adds half the printer's offset, in proportion. An offsetLeft of 100 out of a physicalWidth
      // of 5000 with w = 1000 moves the page Round(0.02 * 1000 / 2) = 10 pixels right.
      x += Round(double(g.offsetLeft) / g.physicalWidth * w / 2);
      y += Round(double(g.offsetTop) / g.physicalHeight * h / 2);
    }
  }
  canvas.SetViewportOrg(x, y);
}

// Picks the drawer by record type and casts to the matching class. Barcodes are drawn only through
// the DrawBarCode link, and nothing is drawn when no link is set.
void DrawComponent(TPageComponent& c, TKCanvas& canvas) {
  switch (c.Typ()) {
    case kTypTextOut:
    case kTypTextOutFormated:
      DrawTextOut(static_cast<TTextOutComponent&>(c), canvas);
      break;
    case kTypFontHeight:
      DrawFontHeight(static_cast<TTextFontHeight&>(c), canvas);
      break;
    case kTypFontName:
      DrawFontName(static_cast<TTextFontName&>(c), canvas);
      break;
    case kTypBitmap:
      DrawBitmapComponent(static_cast<TDrawBitmap&>(c), canvas);
      break;
    case kTypLinkBitmap:
      DrawLinkBitmapComponent(static_cast<TLinkDrawBitmap&>(c), canvas);
      break;
    case kTypExternalBitmap:
      DrawExternalBitmapComponent(static_cast<TLinkDrawExternalBitmap&>(c), canvas);
      break;
    case kTypJpeg:
      DrawJpegComponent(static_cast<TDrawJpeg&>(c), canvas);
      break;
    case kTypMetafile:
      DrawMetafileComponent(static_cast<TDrawMetafile&>(c), canvas);
      break;
    case kTypGraphic:
      DrawGraphicComponent(static_cast<TDrawGraphic&>(c), canvas);
      break;
    case kTypSharpeRect:
      DrawSharpeRect(static_cast<TSharpeRect&>(c), canvas);
      break;
    case kTypLineRect:
      DrawLineRect(static_cast<TLineRect&>(c), canvas);
      break;
    case kTypRectangle:
      DrawRectangleComponent(static_cast<TRectangle&>(c), canvas);
      break;
    case kTypBarCode:
      if (const auto& draw = CurrentRenderLinks().DrawBarCode) draw(canvas, static_cast<TBarCodePrn&>(c));
      break;
    case kTypChart:
      DrawChartComponent(static_cast<TDrawChart&>(c), canvas);
      break;
    default:
      break;  // data containers and unknown records draw nothing
  }
}

}  // namespace kesp
