#pragma once
// What the page drawing adds around a page's content: the page-number and
// left-footer stamps, the watermarks, the diagnostic overlay (the grid is
// DrawGitterScreenCanvas in pagedraw.h).
#include <string>

#include "render/canvas/canvastypes.h"

namespace kesp {

class TKCanvas;
class TPage;

// "Seite %d" on screen canvases (job's DrawPageNummerInternal) and the file
// and page line along the left edge (DrawLeftFooter, every canvas).
void DrawStamps(TPage& page, TKCanvas& canvas);

// The document's and the job's watermark (ordinary pages).
void DrawWatermarks(TPage& page, TKCanvas& canvas);
// One watermark text fitted into target (page units) at angle degrees:
// alpha-blended on screens, hatched on the printer, nothing on metafiles.
void DrawWatermarkText(TKCanvas& canvas, const std::string& text1252, const std::string& face1252,
                       const TKRect& target, int angle, TColor color);
// The watermark colour: grey 0x808080 with its lightness moved by the
// fraction lightness / 100 (clamped to -1..1) on the 0..240 scale.
TColor WatermarkColor(int lightness);
// The diagnostic overlay (tray sequence, duplex, sheet, form and layers).
void DrawDiagnosticOverlay(TPage& page, TKCanvas& canvas);

// Windows' colour conversions with hue, lightness, saturation 0..240.
void ColorRGBToHLS(TColor c, int& hue, int& lightness, int& saturation);
TColor ColorHLSToRGB(int hue, int lightness, int saturation);

}  // namespace kesp
