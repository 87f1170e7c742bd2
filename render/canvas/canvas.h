#pragma once
// TKCanvas: the one drawing surface of the renderer.
//
// Everything that draws pages (text, page drawing, pictures, shapes, barcodes,
// inserter marks, the viewer) draws through this interface, with the meaning a
// Windows device context gives the same operations. Backends (backends.h):
// bitmap/screen, PDF, metafile (any QPaintDevice), measuring, printer.
//
// COORDINATES
//   Callers draw in logical units; the page drawing maps them to tenths of a
//   millimetre. Logical (x, y) becomes device pixel
//     dx = vpOrg.x + (x - winOrg.x) * vpExt.cx / winExt.cx   (same for y)
//   rounded to the nearest pixel, as GDI does for every point before drawing.
//   MM_TEXT is one unit per pixel; MM_ANISOTROPIC takes both extents as given;
//   MM_ISOTROPIC shrinks one viewport extent (keeping its sign) whenever the
//   window or viewport extent is set, so that a unit is as long in x as in y on
//   the device (SetViewportExt after SetWindowExt, as with GDI). The fixed modes
//   (MM_LOMETRIC ...) have y pointing up. LPtoDP/DPtoLP convert with the same
//   rounding. A shape's right and bottom device edge lie outside it:
//   Rectangle(0, 0, 10, 10) at MM_TEXT covers pixels 0..9.
//
// PENS (TKPen; width in logical units, scaled with the x extent ratio)
//   width 0, or a width that maps to one pixel or less, is a cosmetic pen: one
//   pixel wide, and the styles psDash, psDot, psDashDot, psDashDotDot draw their
//   patterns (18-6, 3-3, 9-6-3-6, 9-3-3-3-3-3 pixels at 96 dpi, scaled by
//   dpi / 96 on finer devices, running on along a polyline; the gaps are
//   filled with the background colour when the background mode is OPAQUE).
//   A pen wider than one device pixel is always solid (GDI's CreatePen rule),
//   with round caps and joins: a width-1 dotted pen at page units draws dots on
//   the screen at 100 % but a solid line on a 600-dpi printer. psClear draws no
//   outline; Rectangle/Ellipse/RoundRect without an outline fill one pixel less
//   to the right and bottom, as GDI does. psInsideFrame keeps a wide outline of
//   Rectangle/Ellipse/RoundRect inside the bounding box. A line excludes its
//   end pixel (LineTo, Polyline). The pen mode is a ROP2 (pmCopy, pmMask, ...):
//   exact on raster devices, drawn as pmCopy on vector devices (PDF, metafile).
//
// BRUSHES (TKBrush)
//   Solid, clear, the six hatches (8 x 8 device pixel patterns in the brush
//   colour, aligned to the device origin, background transparent or, in OPAQUE
//   mode, the background colour) and pattern brushes (see TKBrush::pattern).
//   SetBrush behaves like a Delphi TCanvas: a solid brush makes the background
//   mode OPAQUE with the brush colour as background colour, any other brush
//   makes it TRANSPARENT. SetBkMode/SetBkColor afterwards override that until
//   the next SetBrush or Refresh.
//
// FONTS AND TEXT (TKFont)
//   height < 0: the em height is -height logical units; height > 0: the cell
//   height (ascent + descent from the font's Windows metrics) is height units;
//   0 picks 12 points. Face names are mapped (fonts.h): Arial, Times New Roman,
//   Courier New to the metric-compatible Liberation fonts, Tahoma to Wine's.
//   Widths come from the unhinted design metrics scaled linearly, so a text's
//   extent in logical units is the same at every zoom and on every device
//   (isotropic mapping; anisotropic mapping keeps the glyphs' shape on the
//   device as GDI does, so widths then follow the x/y ratio). No kerning, no
//   ligatures, as with TextOut. Drawing puts every glyph exactly where the
//   measurement says. The font colour is the text colour: SetFont sets the
//   text colour, SetTextColor also changes Font().color.
//   escapement (tenths of a degree) rotates the text counter-clockwise as
//   seen on the device about the reference point; the alignment flags apply
//   along the rotated baseline. Text is never mirrored by the mapping.
//   TextOut honours the alignment (TA_LEFT/CENTER/RIGHT with TA_TOP/BASELINE/
//   BOTTOM, TA_UPDATECP), the character extra spacing and the background mode:
//   OPAQUE fills the text cell (extent x cell height) with the background colour.
//   GetTextExtent gives (width, cell height) in logical units, rounded.
//
// PATHS AND CLIPPING
//   Between BeginPath and EndPath, MoveTo/LineTo/Polyline/Polygon/Rectangle/
//   Ellipse/RoundRect/TextOut add outlines to the path and draw nothing.
//   SelectClipPath combines the path (in the polygon fill mode) with the clip
//   region. The clip region lives in device pixels: IntersectClipRect and
//   ExcludeClipRect convert their logical rectangle when they are called.
//
// STATE
//   SaveDC pushes mapping, objects, colours, modes, alignment, current position
//   and clip region; RestoreDC(-1) pops the last, RestoreDC(n) returns to the
//   state before the n-th SaveDC still on the stack.
//   A new canvas: MM_TEXT, origins 0; font Tahoma, height -11, normal, black;
//   pen black, solid, width 1, pmCopy; brush white, solid (so background
//   OPAQUE, white); text colour black; TA_LEFT | TA_TOP; no extra spacing;
//   ALTERNATE fill; BLACKONWHITE stretching; no clip; current position (0, 0).
//
// DEVICES
//   Device pixels are those of the backend (bitmap pixels, 1/dpi inch on PDF,
//   the printable area's pixels on a printer). Drawing is not antialiased
//   except glyphs, filtered pictures and alpha blending. Raster operations
//   other than copying (pen modes, PatBlt, StretchDIBits ROPs) need a bitmap
//   device. GetPixel reads bitmap canvases only. A canvas is used by one
//   thread (font data is kept per thread); any thread may have its own.
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QTransform>

#include "render/canvas/canvastypes.h"

class QPainter;

namespace kesp {

class TKCanvas {
 public:
  virtual ~TKCanvas() = default;

  // --- what kind of canvas this is -------------------------------------------
  // The printer's canvas: pages drawn here go to paper (printer geometry,
  // black-only fonts, preview-only forms left out, hatched watermarks).
  virtual bool IsPrinterCanvas() const = 0;
  // A metafile being recorded: no watermark, grid or screen stamps.
  virtual bool IsMetafileCanvas() const = 0;

  // --- device ----------------------------------------------------------------
  virtual TKDeviceGeometry DeviceGeometry() const = 0;
  // gdi::HORZSIZE, VERTSIZE, HORZRES, VERTRES, LOGPIXELSX/Y, PHYSICALWIDTH/
  // HEIGHT, PHYSICALOFFSETX/Y; 0 for other indexes.
  virtual int GetDeviceCaps(int index) const = 0;

  // --- state stack -----------------------------------------------------------
  // Returns the new stack depth (1 for the first save).
  virtual int SaveDC() = 0;
  // savedDC > 0: a depth returned by SaveDC; < 0: relative (-1 the last).
  // False, with nothing changed, when there is no such saved state.
  virtual bool RestoreDC(int savedDC) = 0;

  // --- mapping ---------------------------------------------------------------
  // Returns the previous mode, 0 for an unknown mode (nothing changes).
  virtual int SetMapMode(int mode) = 0;
  virtual int GetMapMode() const = 0;
  // Extents of 0 are refused (false). In the fixed modes and MM_TEXT extents
  // cannot be changed (false); origins can.
  virtual bool SetWindowExt(int cx, int cy) = 0;
  virtual bool SetViewportExt(int cx, int cy) = 0;
  virtual void SetWindowOrg(int x, int y) = 0;
  virtual void SetViewportOrg(int x, int y) = 0;
  virtual QSize GetWindowExt() const = 0;
  virtual QSize GetViewportExt() const = 0;  // after the isotropic adjustment
  virtual QPoint GetWindowOrg() const = 0;
  virtual QPoint GetViewportOrg() const = 0;
  virtual QPoint LPtoDP(QPoint logical) const = 0;
  virtual QPoint DPtoLP(QPoint device) const = 0;
  // Both corners converted; the result may be mirrored (right < left).
  virtual TKRect LPtoDP(const TKRect& logical) const = 0;
  virtual TKRect DPtoLP(const TKRect& device) const = 0;
  // The mapping as a transform from logical to device coordinates, unrounded.
  virtual QTransform LogicalToDevice() const = 0;

  // --- objects and attributes ------------------------------------------------
  virtual void SetFont(const TKFont& font) = 0;
  virtual const TKFont& Font() const = 0;
  virtual void SetPen(const TKPen& pen) = 0;
  virtual const TKPen& Pen() const = 0;
  virtual void SetBrush(const TKBrush& brush) = 0;
  virtual const TKBrush& Brush() const = 0;
  // Re-selects font, pen and brush as a Delphi canvas does after Refresh: the
  // text colour becomes the font colour, background mode and colour follow
  // the brush again.
  virtual void Refresh() = 0;
  virtual TColor SetTextColor(TColor color) = 0;  // returns the previous one
  virtual TColor TextColor() const = 0;
  virtual TColor SetBkColor(TColor color) = 0;
  virtual TColor BkColor() const = 0;
  virtual int SetBkMode(int mode) = 0;            // gdi::TRANSPARENT or OPAQUE
  virtual int BkMode() const = 0;
  virtual unsigned SetTextAlign(unsigned flags) = 0;
  virtual unsigned TextAlign() const = 0;
  // Extra space in logical units after every character (SetTextCharacterExtra).
  virtual int SetTextCharacterExtra(int extra) = 0;
  virtual int TextCharacterExtra() const = 0;
  virtual int SetPolyFillMode(int mode) = 0;      // gdi::ALTERNATE or WINDING
  virtual int PolyFillMode() const = 0;
  virtual int SetStretchBltMode(int mode) = 0;    // gdi::HALFTONE stretches smoothly
  virtual int StretchBltMode() const = 0;

  // --- lines and shapes (logical units; current pen and brush) ----------------
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  virtual QPoint PenPos() const = 0;
  virtual void Polyline(const QPolygon& points) = 0;
  virtual void Polygon(const QPolygon& points) = 0;  // closed, filled
  virtual void Rectangle(int left, int top, int right, int bottom) = 0;
  // Corners are ellipses of cornerWidth x cornerHeight.
  virtual void RoundRect(int left, int top, int right, int bottom, int cornerWidth,
                         int cornerHeight) = 0;
  virtual void Ellipse(int left, int top, int right, int bottom) = 0;
  // Fills with the brush only, right and bottom excluded (FillRect).
  virtual void FillRect(const TKRect& rect) = 0;
  // Combines the current brush with the device through a ternary ROP that uses
  // no source: PATCOPY, PATINVERT, DSTINVERT, BLACKNESS, WHITENESS, DPa, ...
  // width/height in logical units. False for a ROP that needs a source.
  // Vector devices (PDF, metafile) cannot combine with what is there: DPa
  // paints the pattern's non-white pixels, the others paint the pattern.
  virtual bool PatBlt(int x, int y, int width, int height, std::uint32_t rop) = 0;
  // Sets one device pixel; returns the colour set, CLR_INVALID outside the clip.
  virtual TColor SetPixel(int x, int y, TColor color) = 0;
  // The colour of a device pixel, CLR_INVALID where it cannot be read.
  virtual TColor GetPixel(int x, int y) const = 0;

  // --- text ------------------------------------------------------------------
  virtual void TextOut(int x, int y, const QString& text) = 0;
  virtual QSize GetTextExtent(const QString& text) const = 0;  // logical units
  int TextWidth(const QString& text) const { return GetTextExtent(text).width(); }
  int TextHeight(const QString& text) const { return GetTextExtent(text).height(); }
  // The unrounded width of the text in logical units (same measurement).
  virtual double TextWidthExact(const QString& text) const = 0;
  virtual TKTextMetric GetTextMetrics() const = 0;

  // --- pictures --------------------------------------------------------------
  // Stretches the whole image into dest (logical). smooth, or the stretch mode
  // HALFTONE, filters; otherwise the nearest pixel is taken (COLORONCOLOR).
  virtual void StretchDraw(const TKRect& dest, const QImage& image, bool smooth = false) = 0;
  // The source rectangle src of image (pixels) into dest (logical) with a
  // ternary ROP that uses the source (SRCCOPY, SRCAND, SRCPAINT, SRCINVERT).
  // Returns the number of scan lines copied, 0 when nothing could be copied
  // (empty image or source) and gdi::GDI_ERROR for an unsupported ROP.
  virtual int StretchDIBits(const TKRect& dest, const QRect& src, const QImage& image,
                            std::uint32_t rop = gdi::SRCCOPY) = 0;
  // AlphaBlend with AC_SRC_OVER: the source rectangle blended over dest with
  // constantAlpha (0..255); perPixelAlpha uses the image's alpha (AC_SRC_ALPHA).
  // False when nothing could be blended (the caller then falls back).
  virtual bool AlphaBlend(const TKRect& dest, const QImage& image, const QRect& src,
                          int constantAlpha, bool perPixelAlpha = false) = 0;

  // --- clipping and paths ----------------------------------------------------
  virtual int IntersectClipRect(int left, int top, int right, int bottom) = 0;
  virtual int ExcludeClipRect(int left, int top, int right, int bottom) = 0;
  // region in device pixels; nullptr with RGN_COPY removes the clip.
  virtual int SelectClipRgn(const QRegion* deviceRegion, int mode = gdi::RGN_COPY) = 0;
  // The clip's bounding box in logical units (the device if there is no clip).
  virtual TKRect GetClipBox() const = 0;
  virtual bool BeginPath() = 0;
  virtual bool EndPath() = 0;
  virtual bool AbortPath() = 0;
  virtual bool CloseFigure() = 0;
  // The closed path (EndPath done) becomes part of the clip; the path is used up.
  virtual bool SelectClipPath(int mode) = 0;
  virtual bool FillPath() = 0;
  virtual bool StrokePath() = 0;
  virtual bool StrokeAndFillPath() = 0;

  // --- native drawing --------------------------------------------------------
  // The painter behind the canvas (nullptr for the measuring canvas). Its
  // coordinates are device pixels; LogicalToDevice() maps logical units onto
  // them. Wrap direct use in BeginNativeDrawing/EndNativeDrawing: Begin puts
  // the canvas clip on the painter and saves the painter state, End restores it.
  virtual QPainter* Painter() = 0;
  virtual QPainter* BeginNativeDrawing() = 0;
  virtual void EndNativeDrawing() = 0;
};

}  // namespace kesp
