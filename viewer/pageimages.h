#pragma once
// The page images one viewer keeps: the page area's images with their pages
// (accounted and trimmed by the renderer's page image cache, TCachePages)
// and the thumbnails in a bounded cache of their own. Each image remembers
// the drawing state (generation) it was drawn in; Invalidate starts a new
// one, so older images only serve as placeholders until redrawn.
// User-interface thread only.
#include <QCache>
#include <QImage>
#include <cstdint>
#include <unordered_map>

#include "render/cache/pagecache.h"

namespace kesp {

class TPage;

class TViewerImageStore {
 public:
  // Budgets in megabytes as the page image cache counts them (w x h x 2).
  explicit TViewerImageStore(int pageBudgetMB = 64, int thumbnailBudgetMB = 24);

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
  QCache<const TPage*, TThumb> fThumbs;
  uint64_t fGeneration = 1;
};

}  // namespace kesp
