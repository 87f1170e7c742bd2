#pragma once
// Page and printer orientation, shared by the page model and the printer layer.
namespace kesp {

enum TPrinterOrientation { poPortrait, poLandscape };

}  // namespace kesp
