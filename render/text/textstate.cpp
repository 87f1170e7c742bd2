#include "render/text/textstate.h"

namespace kesp {

namespace {
bool gInverse = false;
int gSavedHeight = 0;
}  // namespace

bool InverseText() { return gInverse; }
void SetInverseText(bool on) { gInverse = on; }
int SavedFontHeight() { return gSavedHeight; }
void SetSavedFontHeight(int height) { gSavedHeight = height; }
void ResetTextState() {
  gInverse = false;
  gSavedHeight = 0;
}

}  // namespace kesp
