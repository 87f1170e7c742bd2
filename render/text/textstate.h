#pragma once
// Text drawing state that outlives a text component: the inverse-text state
// (on with <SELST>, off only when an <II..> code is drawn) and the font
// height saved by <H+> for <H->. While a page is drawn they live in its
// drawing context (drawcontext.h); between drawings the process keeps them.
namespace kesp {

bool InverseText();
void SetInverseText(bool on);
int SavedFontHeight();
void SetSavedFontHeight(int height);
// Both back to their start values (off, 0); for tests and tools.
void ResetTextState();

// The values the process keeps between drawings.
void ProcessTextState(bool& inverse, int& savedHeight);
void SetProcessTextState(bool inverse, int savedHeight);

}  // namespace kesp
