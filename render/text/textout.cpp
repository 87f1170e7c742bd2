/*
 * Draws text components and applies font components on a canvas. DrawTextOut aligns a formatted
 * text and passes it to DrawTextAt. DrawTextAt draws the whole converted string at once,
 * optionally justified through TTextOutCalulate. When the stored text holds a '<' or the screen
 * follows printer measurements, it walks the text byte by byte and runs each tag through
 * ProcessTextTag. While the page keeps a text position list, each drawing records the extent its
 * text took, and MMRect reads it back.
 */
#include "render/text/textout.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "common/cp1252.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "render/canvas/canvas.h"
#include "render/page/canvashelpers.h"
#include "render/page/drawcontext.h"
#include "render/page/pagedata.h"
#include "render/page/printercanvas.h"
#include "render/page/rounding.h"
#include "render/page/renderlinks.h"
#include "render/text/textjustify.h"
#include "render/text/textstate.h"
#include "render/text/texttags.h"

namespace kesp {

namespace {

// Characters a text component draws character by character at most.
constexpr size_t kMaxCharWise = 515;

QString Char1252(char c) { return QString(QChar(static_cast<uint>(Cp1252ToUnicode(static_cast<unsigned char>(c))))); }

bool IsBlank(std::string_view s) { return TrimText(s).empty(); }

// operator[] inserts an empty entry for c when the list has none; the result is null without a
// page, render data or list.
TKRect* TextPosition(TPage* page, const TPageComponent& c) {
  if (!page) return nullptr;
  TPageRenderData* data = FindPageRenderData(*page);
  if (!data || !data->textPositions) return nullptr;
  return &(*data->textPositions)[&c];
}

void SetBrush(TKCanvas& canvas, TKBrushStyle style, TColor color) {
  TKBrush b = canvas.Brush();
  b.style = style;
  b.color = color;
  canvas.SetBrush(b);
}

// Step 5.5: inverse text white on black, otherwise a clear brush.
void InverseBefore(TKCanvas& canvas) {
  if (InverseText()) {
    SetFontColor(canvas, gdi::clWhite);
    SetBrush(canvas, TKBrushStyle::bsSolid, gdi::clBlack);
  } else {
    SetBrushStyle(canvas, TKBrushStyle::bsClear);
  }
}

// Step 5.7: back to black text and a clear white brush.
void InverseAfter(TKCanvas& canvas) {
  if (!InverseText()) return;
  SetFontColor(canvas, gdi::clBlack);
  SetBrush(canvas, TKBrushStyle::bsClear, gdi::clWhite);
}

void DrawTextAt(TTextOutComponent& c, TKCanvas& canvas, int x, int y) {
  TPage* page = c.Page();
  TDruckJob* job = c.Job();
  // The first text drawn on a page refreshes the canvas once; the page flag keeps later texts from
  // repeating it.
  if (page && !PageFirstTextOut(*page)) {
    canvas.Refresh();
    SetPageFirstTextOut(*page, true);
  }
  std::unique_ptr<TTextOutCalulate> calc;
  // Only formatted texts aligned 3 or 4 are justified, and the justifier receives items only on
  // the whole-string path below.
  if (c.Typ() == kTypTextOutFormated) {
    const auto& f = static_cast<const TTextOutComponentFormated&>(c);
    if (f.Align() == 3 || f.Align() == 4)
      calc = std::make_unique<TTextOutCalulate>(c, job ? &CurrentMeasureCanvas(*job) : nullptr, canvas);
  }
  TKRect* extent = TextPosition(page, c);
  // The inverted extreme rectangle lets the first character's values replace every side through
  // min and max.
  if (extent) *extent = TKRect{INT_MAX, INT_MAX, -INT_MAX, -INT_MAX};
  const bool screen = !canvas.IsPrinterCanvas() && !CurrentlyPrinting();
  // Exact scale applies only to a screen canvas while nothing prints; the measure canvas then
  // supplies advance widths so screen positions follow the printer's.
  const bool exact = screen && job && job->ExactScale();
  TKCanvas* printer = exact ? &CurrentMeasureCanvas(*job) : nullptr;
  const std::string text = GetText(c);

  // The '<' test looks at the stored text, not the interpreted one.
  if (c.Text().find('<') != std::string_view::npos || exact) {
    const std::string_view s = std::string_view(text).substr(0, std::min(text.size(), kMaxCharWise));
    const QString sampleX = QStringLiteral("X");
    size_t i = 0;
    bool tabSet = false;
    while (i < s.size()) {
      // Tags directly after one another are processed back to back; a 0 result means no tag, and
      // the '<' is drawn as an ordinary character.
      while (i < s.size() && s[i] == '<') {
        const int r = ProcessTextTag(job, page, canvas, true, tabSet, y, x, s.substr(i));
        if (r == 0) break;
        i += static_cast<size_t>(r);
      }
      if (i >= s.size() || s[i] == '\0') break;
      if (printer) printer->SetFont(canvas.Font());
      if (extent) {
        extent->left = std::min(extent->left, x);
        extent->top = std::min(extent->top, y);
      }
      const QString ch = Char1252(s[i]);
      InverseBefore(canvas);
      // In sensible mode the character goes out black on a solid black brush, after which the
      // previous font and brush return.
      if (SensibleText(job)) {
        const TKFont font = canvas.Font();
        const TKBrush brush = canvas.Brush();
        SetFontColor(canvas, gdi::clBlack);
        SetBrush(canvas, TKBrushStyle::bsSolid, gdi::clBlack);
        canvas.TextOut(x, y, ch);
        canvas.SetFont(font);
        canvas.SetBrush(brush);
      } else {
        canvas.TextOut(x, y, ch);
      }
      InverseAfter(canvas);
      x = Sum(x, printer ? printer->TextWidth(ch) : canvas.TextWidth(ch));
      // A character's height is never taken below that of "X", so blanks still give a usable
      // extent.
      if (extent)
        extent->bottom = std::max(extent->bottom,
                                  Sum(y, std::max(canvas.TextHeight(ch), canvas.TextHeight(sampleX))));
      ++i;
    }
    if (extent) extent->right = x;
  } else {
    const QString q = Cp1252ToQString(text);
    InverseBefore(canvas);
    if (calc) calc->AddItem(x, y, true, q);
    else canvas.TextOut(x, y, q);
    InverseAfter(canvas);
    if (extent)
      *extent = TKRect{x, y, Sum(x, canvas.TextWidth(q)),
                       Sum(y, std::max(canvas.TextHeight(q), canvas.TextHeight(QStringLiteral("X"))))};
  }
  // On the character path the justifier holds no items, so OutText returns at once.
  if (calc) calc->OutText();
}

}  // namespace

std::string GetText(const TTextOutComponent& c) { return InterpretComponentText(c, c.Text()); }

int MeasureTextWidth(TDruckJob* job, TPage* page, TKCanvas& canvas, std::string_view text) {
  int x = 0, y = 0;
  bool tabSet = false;
  size_t i = 0;
  while (i < text.size() && text[i] != '\0') {
    if (text[i] == '<') {
      // Tags run with draw off, so they move x and change the font but paint nothing.
      const int r = ProcessTextTag(job, page, canvas, false, tabSet, y, x, text.substr(i));
      if (r > 0) {
        i += static_cast<size_t>(r);
        continue;
      }
    }
    // A blank counts unless it is the last character: "ab " measures as "ab".
    const bool last = i + 1 >= text.size() || text[i + 1] == '\0';
    if (!(text[i] == ' ' && last)) x = Sum(x, canvas.TextWidth(Char1252(text[i])));
    ++i;
  }
  return x;
}

int GetWidth(TTextOutComponentFormated& c, TKCanvas& canvas) {
  if (c.Text().find('<') != std::string_view::npos)
    return MeasureTextWidth(c.Job(), c.Page(), canvas, c.Text());
  return canvas.TextWidth(Cp1252ToQString(TrimText(GetText(c))));
}

void DrawTextOut(TTextOutComponent& c, TKCanvas& canvas) {
  int x = c.X();
  if (c.Typ() == kTypTextOutFormated) {
    auto& f = static_cast<TTextOutComponentFormated&>(c);
    // Alignment 1 centres (X 100, Width 500, text 200 gives x 250); alignment 2 ends the text at
    // X.
    if (f.Align() == 1) x = Sum(x, (static_cast<long long>(f.Width()) - GetWidth(f, canvas)) / 2);
    else if (f.Align() == 2) x = Sum(x, -static_cast<long long>(GetWidth(f, canvas)));
  }
  DrawTextAt(c, canvas, x, c.Y());
}

void DrawFontHeight(const TTextFontHeight& c, TKCanvas& canvas) {
  TKFont f = canvas.Font();
  // A height of 0 keeps the current one; a style value above 1 leaves that style unchanged.
  if (c.Height() != 0) f.height = c.Height();
  if (c.Bold() <= 1) f.setBold(c.Bold() == 1);
  if (c.Italic() <= 1) f.italic = c.Italic() == 1;
  if (c.Underline() <= 1) f.underline = c.Underline() == 1;
  canvas.SetFont(f);
}

void DrawFontName(const TTextFontName& c, TKCanvas& canvas) {
  const std::string name = c.FontName();
  if (name.empty()) return;
  TKFont f = canvas.Font();
  f.name = Cp1252ToQString(name);
  canvas.SetFont(f);
}

TKRect MMRect(const TTextOutComponent& c) {
  TPage* page = c.Page();
  TPageRenderData* data = page ? FindPageRenderData(*page) : nullptr;
  if (!data || !data->textPositions) return TKRect{};
  // find, unlike TextPosition, adds no entry for a component that was never drawn.
  auto it = data->textPositions->find(&c);
  if (it == data->textPositions->end()) return TKRect{};
  TKRect r = it->second;
  if (IsBlank(GetText(c))) {
    r.left -= 10;
    r.right += 10;
  }
  return r;
}

void SetKeepTextPositions(TPage& page, bool on) {
  auto data = PageRenderData(page);
  // Switching on keeps an existing list; switching off drops every recorded extent.
  if (on && !data->textPositions)
    data->textPositions = std::make_unique<std::unordered_map<const TPageComponent*, TKRect>>();
  else if (!on)
    data->textPositions.reset();
}

}  // namespace kesp
