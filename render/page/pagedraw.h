#pragma once
// Drawing one page of a print job on any canvas (TPage.DrawToCanvas): the
// mapping from page units (tenths of a millimetre) to device pixels, the
// form and layer forms, the font carry-over from the document's earlier
// pages, the document's repeatable components, the page's own components in
// two passes (pictures and shapes, then texts and barcodes), inserter marks,
// the diagnostic overlay, watermarks, the grid and the stamps.
//
// The same routine serves screen, bitmap export, PDF, metafiles and the
// printer; the canvas tells which it is (IsPrinterCanvas, IsMetafileCanvas).
//
//   TPageDrawOptions o = TPageDrawOptions::ForDpi(page, 150);
//   QImage img(o.width, o.height, QImage::Format_RGB32);
//   img.fill(Qt::white);
//   TKImageCanvas canvas(&img, 150);
//   DrawPage(page, canvas, o);
//
// Errors of the page's own components (for example a bad number in an
// inline code, or "Fehler DIB ..." on the printer) end the drawing and reach
// the caller; errors of form layers and repeatable components are ignored.
#include "render/canvas/canvas.h"

namespace kesp {

class TPage;
class TPageComponent;

struct TPageDrawOptions {
  // Device pixels the whole page fills (its full paper size in its orientation).
  int width = 0;
  int height = 0;
  // Device point of the page's top-left corner (plus the job's PositionDX/DY).
  int screenLeft = 0;
  int screenTop = 0;
  // Afterwards map one unit to one pixel again (window and viewport extents (w, h)).
  bool reMapCanvas = false;

  // The whole page at a resolution, from (0, 0): width = Round(full width
  // / 254 * dpiX), height likewise.
  static TPageDrawOptions ForDpi(const TPage& page, double dpiX, double dpiY);
  static TPageDrawOptions ForDpi(const TPage& page, double dpi) { return ForDpi(page, dpi, dpi); }
};

// Draws the page (TPage.DrawToCanvas). The canvas stays mapped in page units
// unless reMapCanvas is set; the font, pen and brush the components leave
// stay on it.
void DrawPage(TPage& page, TKCanvas& canvas, const TPageDrawOptions& options);

// The same with the original argument list (PixelLeft, Pixeltop and NopPrint
// have no effect and are left out).
void DrawToCanvas(TPage& page, TKCanvas& canvas, int w, int h, bool reMapCanvas,
                  int screenLeft = 0, int screenTop = 0);

// Only the mapping: the whole page fills w x h device pixels with its corner
// at (screenLeft, screenTop) plus the job's page shift, scaled by the job's
// ZoomedDX/ZoomedDY. On the printer's canvas the printer mapping instead.
void DrawStretchCanvas(TPage& page, TKCanvas& canvas, int w, int h, int screenLeft,
                       int screenTop);

// The millimetre/centimetre grid (nothing on printer and metafile canvases).
// inklMove has no effect.
void DrawGitterScreenCanvas(TPage& page, TKCanvas& canvas, int w, int h, bool inklMove,
                            bool offScreen);

// Draws one component on a canvas mapped in page units (its DrawToCanvas).
// Font components change the canvas font; data containers draw nothing.
void DrawComponent(TPageComponent& component, TKCanvas& canvas);

}  // namespace kesp
