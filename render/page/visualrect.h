#pragma once
// Where components show in the viewer's page area: page-unit rectangles
// mapped to the pixels of the panel that shows their page (the page's
// MovePanel, which the job's view knows), and the text position list of the
// edit mode.
#include "render/canvas/canvastypes.h"

namespace kesp {

class TPage;
class TPageComponent;
class TTextOutComponent;

// The page-unit rectangle value in pixels of the panel that shows the
// component's page, mapped as the page is drawn there (the grid switch off
// meanwhile); unless relativeOnPage, the panel's left and top are added. An
// empty rectangle when no panel shows the page.
TKRect GetVisualRect(const TPageComponent& component, const TKRect& value, bool relativeOnPage);

// The drawn extent of a text (MMRect) in pixels of its panel. Raises
// "TTextOutComponent.GetVisRect - MovePanel not assigned" when no panel shows
// the page.
TKRect VisRect(const TTextOutComponent& component);
// The text's position (X, Y) mapped the same way: its y in pixels.
int yPix(const TTextOutComponent& component);

// True while the page keeps its text position list.
bool TextPosListAvail(const TPage& page);
// Builds the list afresh (the page is drawn at its panel's size to record
// where each text goes) and has the view repaint.
void ReCreateTextPosList(TPage& page);
// Drops the list.
void DestroyTextPosList(TPage& page);

}  // namespace kesp
