#pragma once
// The arithmetic of the page area: zoom values and fit modes, the page
// width a zoom gives in a scroll box, the grid of page panels, and the zoom
// steps of the keyboard and the mouse wheel. Pure functions.
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

namespace kesp {

// Fit modes (negative zoom values).
inline constexpr int kZoomPageWidth = -1;
inline constexpr int kZoomWholePage = -2;
inline constexpr int kZoomTwoPages = -3;
inline constexpr int kZoomThreePages = -4;
inline constexpr int kZoomFourPages = -5;
inline constexpr int kDefaultMaxZoom = 600;

// The page-view list's clamp: above maxZoom gives maxZoom, 0..9 gives 10,
// negative values (fit modes) stay.
int ClampViewZoom(int value, int maxZoom);

// Typed zoom text: every non-digit removed; nothing when no digit is left;
// otherwise the number clamped to 5..500.
std::optional<int> ParseTypedZoom(const QString& text);

// The zoom box entries: "SeitenBreite", "GanzeSeite", "Doppelseiten",
// "Dreifach", "Vierfach", "25 %", ... "300 %".
const std::vector<QString>& ZoomEntries();
// The zoom an entry selects (-1..-5 or the percent); 0 for an unknown index.
int ZoomOfEntry(int index);
// The entry a negative zoom selects (-zoom - 1), -1 for other values.
int EntryOfZoom(int zoom);

struct TScrollBoxMetrics {
  int width = 0;      // W: the scroll box's width
  int height = 0;     // H: its height
  int scrollBar = 0;  // S: width of a vertical scroll bar
  int margin = 0;     // R: margin between page panels (RandBreite)
};

// Page width in pixels for a zoom before the one-pixel reduction (b):
// z >= 0: z * 5; -1: W - S - 2R - 8; -2: Round((H - S - 2R - 4) / ph * pw);
// -3..-5: ((R + 2) * z + W - S) div (-z - 1).
int PageWidthForZoom(int zoom, const TScrollBoxMetrics& m, int pageWidth, int pageHeight);
// The zoom in percent the layout ends up with: b / 5.
double RealZoomForWidth(int b);

// One page of the grid (its paper size in page units).
struct TPageSize {
  int width = 2100;
  int height = 2970;
};

struct TGridLayout {
  double realZoom = 0;      // of the first page
  int columns = 1;
  std::vector<QRect> panels;  // one per page, pixels in the scroll box's content
  QSize content;              // largest right and bottom plus 8 (the scroll ranges)
};

// Lays the pages out: b = PageWidthForZoom - 1, c = max(1, (W - S - R) div (R + b)),
// h = Round(b / pw * ph); page k in column k mod c and row k div c at
// left = col * (R + b) + R. Rows are stacked by the tallest page of the
// row above, so pages of another orientation never overlap.
TGridLayout LayoutPages(int zoom, const TScrollBoxMetrics& m, const std::vector<TPageSize>& pages);

// Keyboard zoom steps: numpad + multiplies the real zoom by 1.2, numpad -
// divides by it (at least 0.1, rounded).
int ZoomStepIn(double realZoom);
int ZoomStepOut(double realZoom);

// Ctrl + wheel: zoom * (1 + k * 0.16 * s) for a step down (negative for a
// step up), k = 2 with Shift, s = 2 above 100 %; clamped to 10..maxZoom;
// when rounding lands on the current zoom while the exact value is above
// it, one more. Ctrl + Alt: one percent per step.
int WheelZoom(double realZoom, int steps, bool shift, bool alt, int maxZoom);

// Round to the nearest integer, halves to the even neighbour.
int RoundEven(double v);

}  // namespace kesp
