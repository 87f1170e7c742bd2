#pragma once
// The application's font settings for windows that lower layers make (the
// print dialog): the program installs how its font is chosen, every window
// applies it when it is built.
#include <functional>

class QWidget;

namespace kesp {

using TFormFontHook = std::function<void(QWidget*)>;
void SetFormFontHook(TFormFontHook hook);
// Applies the program's font settings to form; nothing without a hook.
void ApplyFormFont(QWidget* form);

}  // namespace kesp
