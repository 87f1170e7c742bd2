#pragma once
// Small canvas operations with the behaviour of a Delphi canvas's objects.
#include "render/canvas/canvas.h"

namespace kesp {

// Brush.Color := c: a clear brush becomes solid, as a Delphi TBrush does.
inline void SetBrushColor(TKCanvas& canvas, TColor c) {
  TKBrush b = canvas.Brush();
  b.color = c;
  if (b.style == TKBrushStyle::bsClear) b.style = TKBrushStyle::bsSolid;
  canvas.SetBrush(b);
}

inline void SetBrushStyle(TKCanvas& canvas, TKBrushStyle style) {
  TKBrush b = canvas.Brush();
  b.style = style;
  canvas.SetBrush(b);
}

inline void SetPenStyle(TKCanvas& canvas, TKPenStyle style) {
  TKPen p = canvas.Pen();
  p.style = style;
  canvas.SetPen(p);
}

inline void SetFontColor(TKCanvas& canvas, TColor c) {
  TKFont f = canvas.Font();
  f.color = c;
  canvas.SetFont(f);
}

// Saves the font, pen and brush and puts them back when the scope ends.
class TCanvasObjectsSaver {
 public:
  explicit TCanvasObjectsSaver(TKCanvas& c)
      : fCanvas(c), fFont(c.Font()), fPen(c.Pen()), fBrush(c.Brush()) {}
  ~TCanvasObjectsSaver() {
    fCanvas.SetFont(fFont);
    fCanvas.SetPen(fPen);
    fCanvas.SetBrush(fBrush);
  }
  TCanvasObjectsSaver(const TCanvasObjectsSaver&) = delete;
  TCanvasObjectsSaver& operator=(const TCanvasObjectsSaver&) = delete;

 private:
  TKCanvas& fCanvas;
  TKFont fFont;
  TKPen fPen;
  TKBrush fBrush;
};

// Saves pen and brush only.
class TPenBrushSaver {
 public:
  explicit TPenBrushSaver(TKCanvas& c) : fCanvas(c), fPen(c.Pen()), fBrush(c.Brush()) {}
  ~TPenBrushSaver() {
    fCanvas.SetPen(fPen);
    fCanvas.SetBrush(fBrush);
  }
  TPenBrushSaver(const TPenBrushSaver&) = delete;
  TPenBrushSaver& operator=(const TPenBrushSaver&) = delete;

 private:
  TKCanvas& fCanvas;
  TKPen fPen;
  TKBrush fBrush;
};

}  // namespace kesp
