/*
 * Keeps one process-wide link table and runs component texts through the current drawing's
 * placeholder link, or returns them unchanged.
 */
#include "render/page/renderlinks.h"

#include "render/page/drawcontext.h"

namespace kesp {

TRenderLinks& RenderLinks() {
  static TRenderLinks links;
  return links;
}

std::string InterpretComponentText(const TPageComponent& component, std::string_view text) {
  const auto& f = CurrentRenderLinks().InterpretText;
  return f ? f(component, text) : std::string(text);
}

}  // namespace kesp
