#pragma once
// Installs what the renderer adds to the job model (printjob/hooks.h,
// fontlist.h): IsEmptyPageVisual, the JPEG re-encoding of ReAssignJpegs, the
// 24-bit copy of bitmap components and the installed-font test of the font
// check. Programs and tests call it once at start (needs a QGuiApplication
// for the fonts); calling it again does no harm.
#include "render/canvas/canvastypes.h"

namespace kesp {

class TPage;

void InstallRenderHooks();

// The page looks blank when drawn 48 pixels wide (TPage.IsEmptyPageVisual):
// no pixel inside the 5-pixel border is darker than the lightest by more
// than 20 (lightness 0..240). A bitmap under 10 pixels high counts as blank.
bool IsEmptyPageVisual(TPage& page);

// Lightness of a colour on the 0..240 scale of the Windows colour dialog.
int Lightness240(int r, int g, int b);

}  // namespace kesp
