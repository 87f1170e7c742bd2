/*
 * Asks the X server through XKB whether the Scroll Lock indicator is lit, and answers nothing
 * without XKB and xcb support, without an X11 display, or when the query fails.
 */
#include "viewer/scrolllockstate.h"

#include <QGuiApplication>

#if defined(KESP_HAVE_XKB)
#include <X11/XKBlib.h>
#endif

namespace kesp {

std::optional<bool> PlatformScrollLock() {
#if defined(KESP_HAVE_XKB) && QT_CONFIG(xcb)
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return std::nullopt;
  // Looked up once, on the display of the first call.
  static const Atom scrollLock = XInternAtom(display, "Scroll Lock", False);
  Bool on = False;
  int index = 0;
  if (!XkbGetNamedIndicator(display, scrollLock, &index, &on, nullptr, nullptr)) return std::nullopt;
  return on != False;
#else
  return std::nullopt;
#endif
}

}  // namespace kesp
