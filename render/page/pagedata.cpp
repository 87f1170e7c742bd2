/*
 * Keeps the renderer's per-page data in the page's RenderCache slot. Both functions cast that slot
 * to TPageRenderData without checking its type.
 */
#include "render/page/pagedata.h"

#include "printjob/page.h"

namespace kesp {

std::shared_ptr<TPageRenderData> PageRenderData(TPage& page) {
  if (!page.RenderCache) page.RenderCache = std::make_shared<TPageRenderData>();
  return std::static_pointer_cast<TPageRenderData>(page.RenderCache);
}

TPageRenderData* FindPageRenderData(const TPage& page) {
  return static_cast<TPageRenderData*>(page.RenderCache.get());
}

}  // namespace kesp
