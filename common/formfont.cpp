/*
 * Holds one process-wide font hook behind a mutex and applies it to windows, ignoring anything the
 * hook throws.
 */
#include "common/formfont.h"

#include <mutex>

namespace kesp {

namespace {
std::mutex gLock;
TFormFontHook& Hook() {
  static TFormFontHook hook;
  return hook;
}
}  // namespace

void SetFormFontHook(TFormFontHook hook) {
  std::lock_guard<std::mutex> lock(gLock);
  Hook() = std::move(hook);
}

void ApplyFormFont(QWidget* form) {
  TFormFontHook hook;
  {
    std::lock_guard<std::mutex> lock(gLock);
    // The hook is copied under the lock and called outside it, so a hook that calls
    // SetFormFontHook does not deadlock on the non-recursive mutex.
    hook = Hook();
  }
  if (!hook || !form) return;
  try {
    hook(form);
  } catch (...) {
    // font errors are ignored
  }
}

}  // namespace kesp
