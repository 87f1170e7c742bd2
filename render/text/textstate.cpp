/*
 * Keeps the inverse flag and the height saved for H- in the current drawing context when one
 * exists, otherwise in process-wide variables. ProcessTextState and SetProcessTextState reach only
 * the process values.
 */
#include "render/text/textstate.h"

#include "render/page/drawcontext.h"

namespace kesp {

namespace {
bool gInverse = false;
int gSavedHeight = 0;
}  // namespace

bool InverseText() {
  const TDrawContext* c = CurrentDrawContext();
  return c ? c->text.inverse : gInverse;
}

void SetInverseText(bool on) {
  if (TDrawContext* c = CurrentDrawContext()) c->text.inverse = on;
  else gInverse = on;
}

int SavedFontHeight() {
  const TDrawContext* c = CurrentDrawContext();
  return c ? c->text.savedHeight : gSavedHeight;
}

void SetSavedFontHeight(int height) {
  if (TDrawContext* c = CurrentDrawContext()) c->text.savedHeight = height;
  else gSavedHeight = height;
}

// Clears the context's values when there is a context, and the process values in every case.
void ResetTextState() {
  if (TDrawContext* c = CurrentDrawContext()) {
    c->text.inverse = false;
    c->text.savedHeight = 0;
  }
  gInverse = false;
  gSavedHeight = 0;
}

void ProcessTextState(bool& inverse, int& savedHeight) {
  inverse = gInverse;
  savedHeight = gSavedHeight;
}

void SetProcessTextState(bool inverse, int savedHeight) {
  gInverse = inverse;
  gSavedHeight = savedHeight;
}

}  // namespace kesp
