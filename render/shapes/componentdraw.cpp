/*
 * Draws the picture and shape components on a canvas. Bitmap, JPEG, graphic, shared and outside
 * pictures go through DrawPicture to DrawPictureInRect, and a missing or empty picture is skipped.
 * Metafiles are played by PlayMetafileInRect into a box sized to keep their aspect ratio.
 * DrawSharpeRect puts back the pen and brush it found, DrawLineRect only the brush's colour and
 * style, and DrawRectangleComponent leaves a clear 1-wide pen and a clear brush.
 */
#include "render/shapes/componentdraw.h"

#include <algorithm>
#include <cmath>

#include "common/cp1252.h"
#include "printjob/components_picture.h"
#include "printjob/components_shape.h"
#include "printjob/druckjob.h"
#include "printjob/externalgraphics.h"
#include "render/canvas/canvas.h"
#include "render/page/canvashelpers.h"
#include "render/page/rounding.h"
#include "render/shapes/picturedraw.h"

namespace kesp {

namespace {

TKRect Box(int l, int t, int w, int h) { return TKRect{l, t, Sum(l, w), Sum(t, h)}; }

// Styles up to psInsideFrame pass through by numeric value, so both enums must agree in order up
// to there; any later style draws solid.
TKPenStyle PenStyleOf(TPenStyle s) {
  return s <= psInsideFrame ? static_cast<TKPenStyle>(s) : TKPenStyle::psSolid;
}

TKBrushStyle BrushStyleOf(TBrushStyle s) {
  return s <= bsDiagCross ? static_cast<TKBrushStyle>(s) : TKBrushStyle::bsSolid;
}

void DrawPicture(TKCanvas& canvas, const TGraphic* g, const TGDIPlusPageComponent& c) {
  if (!g || g->Empty()) return;
  DrawPictureInRect(canvas, Box(c.Left(), c.Top(), c.Width(), c.Height()), *g, &c, c.Job());
}

// Blends colour towards white: f * colour + (1 - f) * white per channel.
TColor FadeToWhite(TColor c, double f) {
  // With f = 0.2, pure red (255, 0, 0) becomes (255, 204, 204).
  auto ch = [&](int v) { return std::clamp(Round(f * v + (1 - f) * 255), 0, 255); };
  return gdi::RGB(ch(gdi::GetRValue(c)), ch(gdi::GetGValue(c)), ch(gdi::GetBValue(c)));
}

}  // namespace

void DrawBitmapComponent(TDrawBitmap& c, TKCanvas& canvas) { DrawPicture(canvas, c.Bitmap(), c); }
void DrawJpegComponent(TDrawJpeg& c, TKCanvas& canvas) { DrawPicture(canvas, c.Jpeg(), c); }
void DrawGraphicComponent(TDrawGraphic& c, TKCanvas& canvas) { DrawPicture(canvas, c.Graphic(), c); }

void DrawMetafileComponent(TDrawMetafile& c, TKCanvas& canvas) {
  const TMetafile* m = c.Metafile();
  if (!m || m->Empty() || m->Width() <= 0 || m->Height() < 1) return;
  const double mw = m->Width(), mh = m->Height();
  int w, h;
  // When the box is wider than the metafile's shape, the metafile takes the full height: a 400 x
  // 400 metafile in a 200 x 100 box draws 100 x 100 from the top-left corner.
  if (double(c.Width()) / double(c.Height()) >= mw / mh) {
    w = Round(mw / mh * c.Height());
    h = c.Height();
  } else {
    w = c.Width();
    h = Round(mh * c.Width() / mw);
  }
  PlayMetafileInRect(canvas, Box(c.Left(), c.Top(), w, h), *m);
}

void DrawLinkBitmapComponent(TLinkDrawBitmap& c, TKCanvas& canvas) {
  const TGraphic* g = c.Graphic();
  if (!g || g->Empty()) return;
  // A metafile among shared pictures is recognised by its class name. Its height follows the box
  // width, so a 300 x 150 metafile in a box 600 wide draws 300 high.
  if (std::string_view(g->ClassName()) == "TMetafile") {
    if (g->Width() <= 0 || g->Height() <= 0) return;
    const int h = Round(double(g->Height()) * c.Width() / g->Width());
    PlayMetafileInRect(canvas, Box(c.Left(), c.Top(), c.Width(), h), *g);
    return;
  }
  DrawPicture(canvas, g, c);
}

void DrawExternalBitmapComponent(TLinkDrawExternalBitmap& c, TKCanvas& canvas) {
  TDruckJob* job = c.Job();
  if (!job) return;
  TExternalGraphic* entry = c.DatenHolen();
  if (!entry) return;
  const TGraphic* g = nullptr;
  try {
    g = entry->Graphic(*job);
  } catch (const std::exception&) {
    g = nullptr;  // a shared picture index outside the list gives no picture
  }
  DrawPicture(canvas, g, c);
}

void DrawSharpeRect(TSharpeRect& c, TKCanvas& canvas) {
  if (!c.Visible()) return;
  const TKPen savedPen = canvas.Pen();
  const TKBrush savedBrush = canvas.Brush();
  const TColor color = c.AdjustColor(c.Color());
  const int l = c.Left(), t = c.Top(), w = c.Width(), h = c.Height();
  SetBrushColor(canvas, color);
  TKPen pen = canvas.Pen();
  pen.color = color;
  pen.style = TKPenStyle::psSolid;
  pen.width = 1;
  canvas.SetPen(pen);
  // A transparent rectangle is only outlined; the clear brush leaves the inside untouched.
  if (c.Transparent()) {
    SetBrushStyle(canvas, TKBrushStyle::bsClear);
    canvas.Rectangle(l, t, Sum(l, w), Sum(t, h));
  } else {
    canvas.FillRect(Box(l, t, w, h));
    // Only the left and top edges are drawn, with a 1-wide pen in the fill colour.
    auto border = [&] {
      canvas.MoveTo(l, Sum(t, h, -1));
      canvas.LineTo(l, t);
      canvas.LineTo(Sum(l, w, -1), t);
    };
    border();
    // This applies to a rectangle under 2 units wide or at most 1 unit high, on a non-printer
    // canvas. There f is device pixels per logical unit; below 1, the border is drawn again over
    // itself, faded towards white by f, but never by less than 0.05.
    if (w < 2 || h <= 1) {
      if (!canvas.IsPrinterCanvas()) {
        const double f = canvas.LPtoDP(QPoint(100, 100)).y() / 100.0;
        if (f < 1) {
          pen.color = FadeToWhite(color, std::max(f, 0.05));
          canvas.SetPen(pen);
        }
      }
      border();
    }
    SetPenStyle(canvas, TKPenStyle::psClear);
  }
  // The trimmed text only decides whether anything is drawn; TextOut gets the untrimmed text, in
  // white bold Tahoma on the rectangle's colour.
  const std::string_view text = TrimText(c.Text());
  if (!text.empty()) {
    const TKFont font = canvas.Font();
    canvas.SaveDC();
    canvas.SetBrush(TKBrush{color, TKBrushStyle::bsSolid, {}});
    TKFont f;
    f.name = QStringLiteral("Tahoma");
    f.setBold(true);
    f.color = gdi::clWhite;
    f.height = 36;
    canvas.SetFont(f);
    canvas.TextOut(l, t, Cp1252ToQString(c.Text()));
    canvas.RestoreDC(-1);
    canvas.SetFont(font);
  }
  canvas.SetBrush(savedBrush);
  canvas.SetPen(savedPen);
}

void DrawLineRect(TLineRect& c, TKCanvas& canvas) {
  const TKBrush saved = canvas.Brush();
  SetPenStyle(canvas, TKPenStyle::psClear);
  canvas.SetBrush(TKBrush{c.AdjustColor(c.Color()), TKBrushStyle::bsSolid, {}});
  const int l = c.Left(), t = c.Top(), w = c.Width(), h = c.Height();
  // Dashes and dots repeat along the width; only those that can reach the
  // visible area are drawn (a huge stored width must not stall drawing).
  auto repeat = [&](long long step, long long length, auto&& draw) {
    // A step of 0 or less, which comes from a negative height, draws a single shape at l.
    if (step <= 0) {
      draw(static_cast<long long>(l));
      return;
    }
    const TKRect clip = canvas.GetClipBox();
    const long long lo = std::min(clip.left, clip.right), hi = std::max(clip.left, clip.right);
    long long x = l;
    if (lo - length > x) x += ((lo - length - x) / step) * step;
    for (; x < static_cast<long long>(l) + w && x <= hi; x += step) draw(x);
  };
  switch (c.PenStyle()) {
    case psDash:
      // Dashes are 3h + 3 long with equal gaps: height 2 gives 9-unit dashes every 18 units.
      repeat(6LL * h + 6, 3LL * h + 3, [&](long long x) {
        canvas.Rectangle(Sum(x, 0), t, Sum(x, 3LL * h + 3), Sum(t, h));
      });
      break;
    case psDot:
      // Dots are ellipses h + 1 wide and h high, one every 2h + 2 units.
      repeat(2LL * h + 2, h + 1LL, [&](long long x) {
        canvas.Ellipse(Sum(x, 0), t, Sum(x, h, 1), Sum(t, h));
      });
      break;
    default:
      canvas.Rectangle(l, t, Sum(l, w), Sum(t, h));
      break;
  }
  TKBrush b = canvas.Brush();
  b.color = saved.color;
  b.style = saved.style;
  canvas.SetBrush(b);
}

void DrawRectangleComponent(TRectangle& c, TKCanvas& canvas) {
  const int l = c.Left(), t = c.Top(), w = c.Width(), h = c.Height();
  auto applies = [](const TPenRecord& p) { return p.Style != psClear; };
  auto apply = [&](const TPenRecord& p) {
    TKPen pen = canvas.Pen();
    pen.color = c.AdjustColor(p.Color);
    pen.style = PenStyleOf(p.Style);
    pen.width = p.Width;
    canvas.SetPen(pen);
  };
  auto applyBrush = [&] {
    canvas.SetBrush(TKBrush{c.AdjustColor(c.Brush().Color), BrushStyleOf(c.Brush().Style), {}});
  };
  // The left edge's pen outlines the whole rounded rectangle; a clear left pen keeps whatever pen
  // the canvas already has.
  if (c.RoundState() != 0) {
    const TPenRecord& left = c.Pens()[TRectangle::peLeft];
    if (applies(left)) apply(left);
    applyBrush();
    canvas.RoundRect(l, t, Sum(l, w, 1), Sum(t, h, 1), c.RoundX(), c.RoundY());
  } else {
    SetPenStyle(canvas, TKPenStyle::psClear);
    if (c.Brush().Style != bsClear) {
      applyBrush();
      // The fill is drawn without an outline, reaching one unit past the right and bottom edges;
      // the edges are drawn afterwards, on top of it.
      canvas.Rectangle(l, t, Sum(l, w, 1), Sum(t, h, 1));
    }
    const struct {
      int edge, x0, y0, x1, y1;
    } lines[] = {
        {TRectangle::peTop, l, t, Sum(l, w), t},
        {TRectangle::peRight, Sum(l, w), t, Sum(l, w), Sum(t, h)},
        {TRectangle::peBottom, l, Sum(t, h), Sum(l, w), Sum(t, h)},
        {TRectangle::peLeft, l, t, l, Sum(t, h)},
    };
    // Edges are drawn top, right, bottom, left, each with its own pen, so at a shared corner the
    // later edge covers the earlier one.
    for (const auto& e : lines) {
      const TPenRecord& p = c.Pens()[static_cast<size_t>(e.edge)];
      if (!applies(p)) continue;
      apply(p);
      canvas.MoveTo(e.x0, e.y0);
      canvas.LineTo(e.x1, e.y1);
      TKPen pen = canvas.Pen();
      pen.width = 1;
      canvas.SetPen(pen);
    }
  }
  TKPen pen = canvas.Pen();
  pen.width = 1;
  pen.style = TKPenStyle::psClear;
  canvas.SetPen(pen);
  SetBrushStyle(canvas, TKBrushStyle::bsClear);
}

}  // namespace kesp
