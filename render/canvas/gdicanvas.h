#pragma once
// TKGdiCanvas: the device-context semantics of TKCanvas over a QPainter.
//
// Holds the state a device context holds (mapping, objects, colours, modes,
// clip region, path, state stack), converts every point to device pixels the
// way GDI rounds them and draws in device pixels on the painter (aliased, so
// pixel rules match). Without a painter it only keeps state and measures (the
// measuring canvas and printer information contexts). Backends in backends.h.
#include <QPainter>
#include <QPainterPath>
#include <vector>

#include "render/canvas/canvas.h"

namespace kesp {

class TKFontFace;

// The binary raster operation (as a pen mode) of a ternary ROP that does not
// use the source (pattern = true) or does not use the pattern (pattern =
// false); false when the ROP needs all three.
bool RopAsPenMode(std::uint32_t rop, bool pattern, TKPenMode* mode);

class TKGdiCanvas : public TKCanvas {
 public:
  enum class Kind { Screen, Metafile, Printer, Measure };

  ~TKGdiCanvas() override;

  bool IsPrinterCanvas() const override { return fKind == Kind::Printer; }
  bool IsMetafileCanvas() const override { return fKind == Kind::Metafile; }
  Kind CanvasKind() const { return fKind; }

  TKDeviceGeometry DeviceGeometry() const override { return fGeometry; }
  int GetDeviceCaps(int index) const override;

  int SaveDC() override;
  bool RestoreDC(int savedDC) override;

  int SetMapMode(int mode) override;
  int GetMapMode() const override { return fState.mapMode; }
  bool SetWindowExt(int cx, int cy) override;
  bool SetViewportExt(int cx, int cy) override;
  void SetWindowOrg(int x, int y) override { fState.winOrg = QPoint(x, y); }
  void SetViewportOrg(int x, int y) override { fState.vpOrg = QPoint(x, y); }
  QSize GetWindowExt() const override { return fState.winExt; }
  QSize GetViewportExt() const override { return fState.vpExt; }
  QPoint GetWindowOrg() const override { return fState.winOrg; }
  QPoint GetViewportOrg() const override { return fState.vpOrg; }
  QPoint LPtoDP(QPoint logical) const override;
  QPoint DPtoLP(QPoint device) const override;
  TKRect LPtoDP(const TKRect& logical) const override;
  TKRect DPtoLP(const TKRect& device) const override;
  QTransform LogicalToDevice() const override;

  void SetFont(const TKFont& font) override;
  const TKFont& Font() const override { return fState.font; }
  void SetPen(const TKPen& pen) override { fState.pen = pen; }
  const TKPen& Pen() const override { return fState.pen; }
  void SetBrush(const TKBrush& brush) override;
  const TKBrush& Brush() const override { return fState.brush; }
  void Refresh() override;
  TColor SetTextColor(TColor color) override;
  TColor TextColor() const override { return fState.textColor; }
  TColor SetBkColor(TColor color) override;
  TColor BkColor() const override { return fState.bkColor; }
  int SetBkMode(int mode) override;
  int BkMode() const override { return fState.bkMode; }
  unsigned SetTextAlign(unsigned flags) override;
  unsigned TextAlign() const override { return fState.textAlign; }
  int SetTextCharacterExtra(int extra) override;
  int TextCharacterExtra() const override { return fState.charExtra; }
  int SetPolyFillMode(int mode) override;
  int PolyFillMode() const override { return fState.polyFill; }
  int SetStretchBltMode(int mode) override;
  int StretchBltMode() const override { return fState.stretchMode; }

  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  QPoint PenPos() const override { return fState.penPos; }
  void Polyline(const QPolygon& points) override;
  void Polygon(const QPolygon& points) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  void RoundRect(int left, int top, int right, int bottom, int cornerWidth,
                 int cornerHeight) override;
  void Ellipse(int left, int top, int right, int bottom) override;
  void FillRect(const TKRect& rect) override;
  bool PatBlt(int x, int y, int width, int height, std::uint32_t rop) override;
  TColor SetPixel(int x, int y, TColor color) override;
  TColor GetPixel(int x, int y) const override;

  void TextOut(int x, int y, const QString& text) override;
  QSize GetTextExtent(const QString& text) const override;
  double TextWidthExact(const QString& text) const override;
  TKTextMetric GetTextMetrics() const override;

  void StretchDraw(const TKRect& dest, const QImage& image, bool smooth = false) override;
  int StretchDIBits(const TKRect& dest, const QRect& src, const QImage& image,
                    std::uint32_t rop = gdi::SRCCOPY) override;
  bool AlphaBlend(const TKRect& dest, const QImage& image, const QRect& src, int constantAlpha,
                  bool perPixelAlpha = false) override;

  int IntersectClipRect(int left, int top, int right, int bottom) override;
  int ExcludeClipRect(int left, int top, int right, int bottom) override;
  int SelectClipRgn(const QRegion* deviceRegion, int mode = gdi::RGN_COPY) override;
  TKRect GetClipBox() const override;
  bool BeginPath() override;
  bool EndPath() override;
  bool AbortPath() override;
  bool CloseFigure() override;
  bool SelectClipPath(int mode) override;
  bool FillPath() override;
  bool StrokePath() override;
  bool StrokeAndFillPath() override;

  QPainter* Painter() override { return fPainter; }
  QPainter* BeginNativeDrawing() override;
  void EndNativeDrawing() override;

 protected:
  TKGdiCanvas(Kind kind, const TKDeviceGeometry& geometry);
  // Draw on painter from now on; device pixels are the painter's current
  // coordinates. owned: the canvas ends and deletes it.
  void AttachPainter(QPainter* painter, bool owned);
  void DetachPainter();
  void SetGeometry(const TKDeviceGeometry& geometry);
  // The image behind the painter, for GetPixel (nullptr when none).
  virtual const QImage* RasterImage() const { return nullptr; }
  // Metafile recorders want text as text: draw QPainter::drawText, not glyph runs.
  virtual bool RecordsText() const { return fKind == Kind::Metafile; }
  // Re-applies the clip to the painter before the next drawing (after a page break).
  void InvalidatePainterState() { fClipDirty = true; }
  // Device pixels -> painter coordinates (taken from the painter when attached).
  void SetBaseTransform(const QTransform& base) {
    fBase = base;
    fClipDirty = true;
  }

 private:
  struct DcState {
    int mapMode = gdi::MM_TEXT;
    QPoint winOrg, vpOrg;
    QSize winExt{1, 1}, vpExt{1, 1};
    TKFont font;
    TKPen pen;
    TKBrush brush;
    TColor textColor = gdi::clBlack;
    TColor bkColor = gdi::clWhite;
    int bkMode = gdi::OPAQUE;
    unsigned textAlign = 0;
    int charExtra = 0;
    int polyFill = gdi::ALTERNATE;
    int stretchMode = gdi::BLACKONWHITE;
    QPoint penPos;
    int clipKind = 0;  // 0 none, 1 region, 2 path
    QRegion clipRegion;
    QPainterPath clipPath;
  };

  // How the current pen draws on the device.
  struct PenDraw {
    bool none = true;
    bool cosmetic = true;
    int width = 1;                  // device pixels
    QVector<qreal> dashes;          // empty: solid
    QColor color;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  };

  // mapping
  double ScaleX() const { return double(fState.vpExt.width()) / fState.winExt.width(); }
  double ScaleY() const { return double(fState.vpExt.height()) / fState.winExt.height(); }
  QPoint ToDevice(int x, int y) const;
  QRect DeviceRect(int left, int top, int right, int bottom) const;  // normalised, GDI corners
  void FixIsotropic();
  QRect DeviceBounds() const;

  // painter state
  bool Prepare();  // false: nothing to draw on
  QColor QtColor(TColor c) const;
  bool HasRasterOps() const;
  QPainter::CompositionMode CompositionFor(TKPenMode mode, QColor* color) const;
  PenDraw ResolvePen() const;
  bool ResolveBrush(QBrush* brush, QPainter::CompositionMode* mode,
                    bool whiteTransparent = false) const;
  QImage BrushTile(bool whiteTransparent) const;
  void StrokeShape(const QPainterPath& shape, const PenDraw& pen);
  void FillShape(const QPainterPath& shape);
  void DrawFigure(const QPainterPath& fill, const QPainterPath& outline, bool fillIt = true);
  QRectF FigureRect(int left, int top, int right, int bottom, const PenDraw& pen) const;

  // pictures
  void DrawImageDevice(const TKRect& device, const QImage& image, const QRect& src, bool smooth,
                       QPainter::CompositionMode mode, qreal opacity);

  // clip
  int CombineClip(const QPainterPath* path, const QRegion* region, int mode);
  int ClipComplexity() const;

  // text
  const TKFontFace& Face() const;
  double EmLogical() const;
  double WidthFactor() const;
  void DrawTextRun(const QTransform& frame, const QString& text, const QVector<quint32>& glyphs,
                   const QVector<QPointF>& positions, double emDev, double aspect,
                   double totalDev);

  // path
  void PathMoveToCurrent();

  Kind fKind;
  TKDeviceGeometry fGeometry;
  QPainter* fPainter = nullptr;
  bool fOwnsPainter = false;
  QTransform fBase;  // device pixels -> painter coordinates
  bool fClipDirty = true;
  int fNative = 0;

  DcState fState;
  std::vector<DcState> fStack;
  mutable const TKFontFace* fFace = nullptr;

  bool fInPath = false;
  bool fPathDone = false;
  bool fFigureOpen = false;
  QPainterPath fPath;  // device pixels

  // Cache of the last brush tile.
  mutable QImage fTile;
  mutable quint64 fTileKey = ~0ull;
};

}  // namespace kesp
