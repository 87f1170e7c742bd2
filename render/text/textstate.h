#pragma once
// Text drawing state that outlives a text component and belongs to the whole
// process: the inverse-text state (on with <SELST>, off only when an <II..>
// code is drawn) and the font height saved by <H+> for <H->.
namespace kesp {

bool InverseText();
void SetInverseText(bool on);
int SavedFontHeight();
void SetSavedFontHeight(int height);
// Both back to their start values (off, 0); for tests and tools.
void ResetTextState();

}  // namespace kesp
