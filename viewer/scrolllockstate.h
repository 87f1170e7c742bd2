#pragma once
// The Scroll Lock state of the keyboard as the window system keeps it (the
// XKB indicator on X11), so that the viewer follows the real key also when
// it was pressed while another window had the focus.
#include <optional>

namespace kesp {

// On, off, or nothing where the platform cannot tell (offscreen, Wayland):
// the viewer then counts the key presses itself.
std::optional<bool> PlatformScrollLock();

}  // namespace kesp
