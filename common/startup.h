#pragma once
// Checks a program makes before it creates its application object.

namespace kesp {

// "-h" or "--help" among the arguments.
bool WantsHelp(int argc, char** argv);
// A window system is there to show windows on: a display named in DISPLAY or
// WAYLAND_DISPLAY, or a Qt platform chosen that needs none (offscreen, vnc, ...).
bool DisplayAvailable();

}  // namespace kesp
