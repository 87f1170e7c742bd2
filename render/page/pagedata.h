#pragma once
// What the renderer keeps with a page (in TPage::RenderCache): the smoothed
// page image of the page image cache and, in edit mode, the extents of the
// page's texts. Only the renderer stores this type in that slot.
#include <QImage>
#include <memory>
#include <unordered_map>

#include "render/canvas/canvastypes.h"

namespace kesp {

class TPage;
class TPageComponent;

struct TPageRenderData {
  QImage lanczosBit;  // null: no image
  // Text extents in page units while the page keeps a text position list.
  std::unique_ptr<std::unordered_map<const TPageComponent*, TKRect>> textPositions;
};

// The page's data, created on first use.
std::shared_ptr<TPageRenderData> PageRenderData(TPage& page);
// The page's data, or nullptr when none was made.
TPageRenderData* FindPageRenderData(const TPage& page);

}  // namespace kesp
