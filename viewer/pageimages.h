#pragma once
// The page images one viewer keeps: the page area's images with their pages
// (accounted and trimmed by the renderer's page image cache, TCachePages)
// and the thumbnails in a bounded cache of their own. Each image remembers
// the drawing state (generation) it was drawn in; Invalidate starts a new
// one, so older images only serve as placeholders until redrawn.
// The images of the pages in sight stay while in sight: the budget only
// trims the others (otherwise a budget smaller than the pages in sight
// would have them drawn, trimmed and drawn again without end).
// User-interface thread only.
#include <QCache>
#include <QImage>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "render/cache/pagecache.h"

namespace kesp {

class TPage;

class TViewerImageStore {
 public:
  // Budgets in megabytes as the page image cache counts them (w x h x 2).
  explicit TViewerImageStore(int pageBudgetMB = 64, int thumbnailBudgetMB = 24);
  TViewerImageStore(const TViewerImageStore&) = delete;
  TViewerImageStore& operator=(const TViewerImageStore&) = delete;

  uint64_t Generation() const { return fGeneration; }
  // The drawing state changed: every image becomes a placeholder.
  void Invalidate() { ++fGeneration; }

  // Page area. The image kept with the page (any size or state), or nullptr.
  const QImage* PageImage(TPage* page) const;
  // The kept image has this size and is of the current state.
  bool PageImageCurrent(TPage* page, QSize size) const;
  void StorePageImage(TPage* page, const QImage& image, uint64_t generation);
  // Marks the page as just used (it moves to the front of the cache).
  void TouchPage(TPage* page);
  TCachePages& Cache() { return fCache; }
  // The pages now in sight (replacing the former ones); pages that left
  // sight are trimmed to the budget again.
  void SetPagesInSight(const std::vector<const TPage*>& pages);
  bool InSight(const TPage* page) const { return fInSight.count(page) > 0; }
  // The page budget in bytes as the cache counts them.
  long long PageBudgetBytes() const { return static_cast<long long>(fCache.MaxUseCache()) * 1048576LL; }

  // Thumbnails.
  const QImage* Thumbnail(TPage* page) const;
  bool ThumbnailCurrent(TPage* page, QSize size) const;
  void StoreThumbnail(TPage* page, const QImage& image, uint64_t generation);

  // The page is being released: drop everything kept for it.
  void ForgetPage(TPage* page);
  void Clear();

 private:
  struct TThumb {
    QImage image;
    uint64_t generation;
  };
  TCachePages fCache;
  std::unordered_map<const TPage*, uint64_t> fPageGeneration;
  std::unordered_set<const TPage*> fInSight;
  QCache<const TPage*, TThumb> fThumbs;
  uint64_t fGeneration = 1;
};

}  // namespace kesp
