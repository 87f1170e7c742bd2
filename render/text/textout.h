#pragma once
// Drawing the text components (TTextOutComponent, TTextOutComponentFormated)
// and the font components (TTextFontHeight, TTextFontName) on a canvas mapped
// in page units, and measuring texts with inline codes.
//
// A text draws with whatever font, pen and brush the components before it
// left on the canvas; its codes change them for the components after it.
#include <string>
#include <string_view>

#include "render/canvas/canvastypes.h"

namespace kesp {

class TKCanvas;
class TDruckJob;
class TPage;
class TPageComponent;
class TTextOutComponent;
class TTextOutComponentFormated;
class TTextFontHeight;
class TTextFontName;

// TTextOutComponent.DrawToCanvas (formatted components align first). Codes
// with a bad number raise EConvertError.
void DrawTextOut(TTextOutComponent& component, TKCanvas& canvas);

// TTextOutComponentFormated.GetWidth: the width the text takes on canvas.
// With codes the stored text is walked in measuring mode (their font changes
// stay on the canvas); otherwise the width of the trimmed interpreted text.
int GetWidth(TTextOutComponentFormated& component, TKCanvas& canvas);

// The measuring walk of GetWidth over any text (code page 1252): codes run in
// measuring mode with the running width as X (E and A set it, X adds to it),
// every other character adds its width, except a final blank. Font changes
// stay on the canvas. job and page may be null.
int MeasureTextWidth(TDruckJob* job, TPage* page, TKCanvas& canvas, std::string_view text);

// The stored text with its placeholders replaced (TTextOutComponent.GetText).
std::string GetText(const TTextOutComponent& component);

// TTextFontHeight.DrawToCanvas: height (unless 0) and the styles set to 0 or 1.
void DrawFontHeight(const TTextFontHeight& component, TKCanvas& canvas);
// TTextFontName.DrawToCanvas: the canvas font takes the name unless it is empty.
void DrawFontName(const TTextFontName& component, TKCanvas& canvas);

// The extent the component's text took when last drawn, while the page keeps
// a text position list (edit mode): widened by 10 units on both sides for a
// blank text; an empty rectangle without a list.
TKRect MMRect(const TTextOutComponent& component);
// Switches the page's text position list on or off (edit mode).
void SetKeepTextPositions(TPage& page, bool on);

}  // namespace kesp
