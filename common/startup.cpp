/*
 * Answers two questions before any application object exists: whether help was asked for on the
 * command line, and whether the environment offers a window system to show windows on.
 */
#include "common/startup.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace kesp {

bool WantsHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return true;
  return false;
}

bool DisplayAvailable() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  // A platform name starting with neither xcb nor wayland, such as offscreen, counts as available
  // without any display variable.
  if (set("QT_QPA_PLATFORM")) {
    const std::string p = std::getenv("QT_QPA_PLATFORM");
    // the platforms that talk to a display server need one
    if (p.rfind("xcb", 0) != 0 && p.rfind("wayland", 0) != 0) return true;
  }
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace kesp
