/*
 * Turns an inserter mode and a sheet into zero, one or two mark layouts from the layout functions
 * and draws them. Positions that are on become filled bars. Only on a diagnostic screen canvas
 * does each position also get a rotated label, and a layout with a free area gets its outline.
 * Each drawing step saves the pen, brush, font or text colour it changes and restores it. Mode
 * numbers also map to dialog names and are parsed from command-line text.
 */
#include "render/marks/marks.h"

#include <string>

namespace kesp {

namespace {

constexpr TColor kLabelOn = gdi::RGB(128, 0, 0);
constexpr TColor kLabelOff = gdi::RGB(192, 128, 128);  // half-way to white
constexpr TColor kFreeAreaGrey = 0x808080;

bool ShowsDiagnostics(const TKCanvas& canvas, const TMarkPage& page) {
  // Printer and metafile canvases never get labels, even with Diagnostic on.
  return page.Diagnostic && !canvas.IsPrinterCanvas() && !canvas.IsMetafileCanvas();
}

TKFont Tahoma(int height, bool bold) {
  TKFont f;
  f.name = QStringLiteral("Tahoma");
  f.height = height;
  f.setBold(bold);
  return f;
}

TKRect Widened(const TKRect& r, int by) {
  return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

// The outline of the area the Hefter needs free of print, and of its column.
void DrawFreeArea(TKCanvas& canvas, const TMarkLayout& layout) {
  const TKPen savedPen = canvas.Pen();
  const TKBrush savedBrush = canvas.Brush();
  TKPen dotted;
  dotted.color = kFreeAreaGrey;
  dotted.width = 0;  // one device pixel
  dotted.style = TKPenStyle::psDot;
  canvas.SetPen(dotted);
  TKBrush clear;
  clear.style = TKBrushStyle::bsClear;
  canvas.SetBrush(clear);
  const TKRect& a = layout.FreeArea;
  canvas.Rectangle(a.left, a.top, a.right, a.bottom);
  // The column outline lies 5 page units outside the column rectangle on each side.
  const TKRect c = Widened(layout.Column, 5);
  canvas.Rectangle(c.left, c.top, c.right, c.bottom);
  canvas.SetPen(savedPen);
  canvas.SetBrush(savedBrush);

  // This font change is not undone here; DrawLabels saved the font before the call and restores it
  // at its end.
  canvas.SetFont(Tahoma(18, false));
  const QString text = QStringLiteral("Diesen Bereich nicht bedrucken");
  // The same text runs upward inside the right edge and downward inside the left edge.
  OutRotatedText(canvas, a.right - 20, a.bottom - 2, text, 18, 90, kFreeAreaGrey);
  OutRotatedText(canvas, a.left + 20, a.top + 2, text, 18, 270, kFreeAreaGrey);
}

void DrawLabels(TKCanvas& canvas, const TMarkLayout& layout) {
  const TKFont savedFont = canvas.Font();
  const bool hefter = layout.HasFreeArea;
  if (hefter) DrawFreeArea(canvas, layout);
  const int height = hefter ? 20 : 30;
  canvas.SetFont(Tahoma(height, true));
  // TH, the height of a bold G at this size, sets how far MarkLabelPlace shifts each label from
  // its bar, e.g. TH / 2 above the bar's top for the left-edge layouts.
  const int TH = canvas.TextHeight(QStringLiteral("G"));
  for (const auto& p : layout.Positions) {
    // Positions without a label, such as position 1 of LayoutKern686, get no text.
    if (p.Label.empty()) continue;
    const TMarkLabelPlace at = MarkLabelPlace(layout, p, TH);
    // Positions that are on are labelled dark red, those that are off pale red.
    OutRotatedText(canvas, at.X, at.Y, QString::fromStdString(p.Label), height, at.Angle,
                   p.On ? kLabelOn : kLabelOff);
  }
  canvas.SetFont(savedFont);
}

}  // namespace

const char* InserterModeName(int mode) {
  static const char* const kNames[7] = {
      "- kein Steuercode drucken -",
      "Kuvertiermaschine Kern 686",
      "Kuvertiermaschine FPi 2000-2",
      "Kuvertiermaschine Kern 686 und FPi 2000-2",
      "Kuvertiermaschine DS62",
      "Kuvertiermaschine Hefter SI3?00 Wickelfalz",
      "Kuvertiermaschine Hefter SI3?00 Z-Falz",
  };
  // Modes outside 0..6, -1 included, give an empty string, not a null pointer.
  return mode >= 0 && mode < 7 ? kNames[mode] : "";
}

int InserterModeFromText(std::string_view text) {
  std::string t(text);
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  static const struct {
    const char* name;
    int mode;
  } kNames[] = {{"-1", imNoMarksImage},
                {"0", imNone},
                {"keine", imNone},
                {"1", imKern686},
                {"kern686", imKern686},
                {"2", imFPi2000_2},
                {"fpi2000-2", imFPi2000_2},
                {"3", imKern686AndFPi2000_2},
                {"kern686+fpi2000-2", imKern686AndFPi2000_2},
                {"4", imDS62},
                {"ds62", imDS62},
                {"5", imHefterWickelfalz},
                {"hefter-wickelfalz", imHefterWickelfalz},
                {"6", imHefterZFalz},
                {"hefter-zfalz", imHefterZFalz}};
  for (const auto& n : kNames)
    if (t == n.name) return n.mode;
  // -2 marks unknown text because -1 is itself a mode; "Kern686" matches after lowering, while "
  // 1" with a space does not.
  return -2;
}

void OutRotatedText(TKCanvas& canvas, int x, int y, const QString& text, int height,
                    int angleDegrees, TColor color, const QString& face) {
  const TKFont savedFont = canvas.Font();
  const TColor savedColor = canvas.TextColor();
  const TKBrush savedBrush = canvas.Brush();
  TKFont f;
  f.name = face;
  f.height = height;
  f.weight = gdi::FW_NORMAL;
  // Both values are in tenths of a degree, so 90 becomes 900.
  f.escapement = angleDegrees * 10;
  f.orientation = angleDegrees * 10;
  f.color = color;
  canvas.SetFont(f);
  TKBrush clear;
  clear.style = TKBrushStyle::bsClear;
  canvas.SetBrush(clear);
  canvas.SetTextColor(color);
  canvas.TextOut(x, y, text);
  canvas.SetFont(savedFont);
  canvas.SetTextColor(savedColor);
  canvas.SetBrush(savedBrush);
}

void DrawMarkLayout(TKCanvas& canvas, const TMarkPage& page, const TMarkLayout& layout) {
  const TKBrush saved = canvas.Brush();
  TKBrush bars;
  bars.color = page.BarColor;
  bars.style = TKBrushStyle::bsSolid;
  canvas.SetBrush(bars);
  for (const auto& p : layout.Positions)
    if (p.On) canvas.FillRect(p.Bar);
  canvas.SetBrush(saved);
  if (ShowsDiagnostics(canvas, page)) DrawLabels(canvas, layout);
}

void OutKuvertiersteuerzeichenKern686(TKCanvas& canvas, const TMarkPage& page, int PageCounter,
                                      bool FirstBlatt) {
  // PageCounter goes straight into the layout; OutKuvertiersteuerzeichen passes the sheet's
  // job-wide number here.
  DrawMarkLayout(canvas, page,
                 LayoutKern686(page.FullWidth, page.FullHeight, PageCounter, FirstBlatt));
}

void OutKuvertiersteuerzeichenFPi2000_2(TKCanvas& canvas, const TMarkPage& page,
                                        int /*PageCounter*/, bool LastBlatt) {
  DrawMarkLayout(canvas, page, LayoutFPi2000_2(page.FullWidth, page.FullHeight, LastBlatt));
}

void OutKuvertiersteuerzeichenDS62(TKCanvas& canvas, const TMarkPage& page, int PageCounter,
                                   bool LastBlatt) {
  DrawMarkLayout(canvas, page,
                 LayoutDS62(page.FullWidth, page.FullHeight, PageCounter, LastBlatt));
}

void OutKuvertiersteuerzeichenHefterSI3x00(TKCanvas& canvas, const TMarkPage& page,
                                           int PageCounter, bool FirstBlatt, bool LastBlatt,
                                           bool Wickelfalz) {
  DrawMarkLayout(canvas, page,
                 LayoutHefterSI3x00(page.FullWidth, page.FullHeight, PageCounter, FirstBlatt,
                                    LastBlatt, Wickelfalz));
}

std::vector<TMarkLayout> InserterMarkLayouts(const TMarkPage& page, int mode,
                                             const TMarkSheet& sheet) {
  std::vector<TMarkLayout> r;
  // Back sides get an empty list, so nothing is drawn and 0 is returned.
  if (!sheet.Vorderseite) return r;
  const int W = page.FullWidth;
  const int H = page.FullHeight;
  // In a one-sheet document, Blatt 1 is also LastBlatt, so first and last are both true.
  const bool first = sheet.Blatt == 1;
  const bool last = sheet.Blatt == sheet.LastBlatt;
  switch (mode) {
    case imKern686:
      r.push_back(LayoutKern686(W, H, sheet.BlattGesamt, first));
      break;
    case imFPi2000_2:
      r.push_back(LayoutFPi2000_2(W, H, last));
      break;
    case imKern686AndFPi2000_2:
      r.push_back(LayoutKern686(W, H, sheet.BlattGesamt, first));
      r.push_back(LayoutFPi2000_2(W, H, last));
      break;
    case imDS62:
      r.push_back(LayoutDS62(W, H, sheet.BlattGesamt, last));
      break;
    case imHefterWickelfalz:
      r.push_back(LayoutHefterSI3x00(W, H, sheet.BlattGesamt, first, last, true));
      break;
    case imHefterZFalz:
      // Counting down from the job's end: the document's last sheet comes
      // first into the machine.
      r.push_back(LayoutHefterSI3x00(W, H, sheet.BlattGesamtNegativ, last, first, false));
      break;
    default:
      break;  // no marks (0, -1) or a mode this program does not know
  }
  return r;
}

int OutKuvertiersteuerzeichen(TKCanvas& canvas, const TMarkPage& page, int mode,
                              const TMarkSheet& sheet) {
  const auto layouts = InserterMarkLayouts(page, mode, sheet);
  for (const auto& l : layouts) DrawMarkLayout(canvas, page, l);
  // Two for mode 3 on a front side, 0 for a back side or modes 0 and -1.
  return int(layouts.size());
}

}  // namespace kesp
