/*
 * Holds the single process-wide TDrawSettings, created on first call.
 */
#include "render/page/drawsettings.h"

namespace kesp {

TDrawSettings& DrawSettings() {
  static TDrawSettings settings;
  return settings;
}

}  // namespace kesp
