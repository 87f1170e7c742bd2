#pragma once
// Drawing of the barcode component of a page (TBarCodePrn.DrawToCanvas):
// its text after placeholder interpretation with the page being drawn, its
// font, the rotated-start correction; the drawn box goes back into the
// component.
#include <string>
#include <string_view>

#include "render/barcode/barcode_prn.h"
#include "render/placeholders/placeholders.h"

namespace kesp {

class TKCanvas;
class TBarCodePrn;
class TPage;
class TPageComponent;

// The placeholder values of a page being drawn (its document and job).
TPlaceholderValues PlaceholderValuesOf(const TPage& drawnPage);

// A component's text with its placeholders replaced, when the text contains
// "#", the component belongs to a page of a job and the job has a drawn page
// (TDruckJob::fActualDrawPage); otherwise the text as it is.
std::string InterpretText(const TPageComponent& component, std::string_view text);

// The component's fields as the engine takes them.
TBarCodePrnFields BarCodePrnFields(const TBarCodePrn& component);

// Draws the component on a canvas mapped to page units and stores the drawn
// box in its DrawedRect. Fits tells whether the symbol was drawn with at
// least one unit per module.
TBarCodePrnLayout DrawBarCodePrn(TKCanvas& canvas, TBarCodePrn& component);

}  // namespace kesp
