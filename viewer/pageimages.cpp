/*
 * Keeps one viewer's rendered page images and thumbnails, each tagged with the drawing generation
 * it was made in. Page images live on the page objects, and the renderer's page cache tracks their
 * use. Thumbnails sit in a cost-bounded QCache keyed by page pointer. An image counts as current
 * only when its size matches and its generation equals the store's present one.
 */
#include "viewer/pageimages.h"

#include "printjob/page.h"

namespace kesp {

TViewerImageStore::TViewerImageStore(int pageBudgetMB, int thumbnailBudgetMB)
    : fCache(pageBudgetMB) {
  // A budget of zero or less still gives 1 MB. The cost unit is KB to match StoreThumbnail.
  fThumbs.setMaxCost(std::max(1, thumbnailBudgetMB) * 1024);  // in KB
}

const QImage* TViewerImageStore::PageImage(TPage* page) const {
  return page ? kesp::PageImage(*page) : nullptr;
}

bool TViewerImageStore::PageImageCurrent(TPage* page, QSize size) const {
  const QImage* img = PageImage(page);
  if (!img || img->size() != size) return false;
  auto it = fPageGeneration.find(page);
  // A page stored under generation 3 stops being current once Invalidate raises the store to 4.
  return it != fPageGeneration.end() && it->second == fGeneration;
}

void TViewerImageStore::StorePageImage(TPage* page, const QImage& image, uint64_t generation) {
  if (!page || image.isNull()) return;
  SetPageImage(*page, image);
  fPageGeneration[page] = generation;
  fCache.DrawPage(page);
}

void TViewerImageStore::TouchPage(TPage* page) {
  if (page && kesp::PageImage(*page)) fCache.DrawPage(page);
}

const QImage* TViewerImageStore::Thumbnail(TPage* page) const {
  const TThumb* t = fThumbs.object(page);
  return t ? &t->image : nullptr;
}

bool TViewerImageStore::ThumbnailCurrent(TPage* page, QSize size) const {
  const TThumb* t = fThumbs.object(page);
  return t && t->image.size() == size && t->generation == fGeneration;
}

void TViewerImageStore::StoreThumbnail(TPage* page, const QImage& image, uint64_t generation) {
  if (!page || image.isNull()) return;
  // A 200×300 ARGB32 image is 240000 bytes, giving a cost of 234. Images under 1 KB still cost 1,
  // so each counts against the budget. The QCache owns the new TThumb.
  const qsizetype kb = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
  fThumbs.insert(page, new TThumb{image, generation}, kb);
}

void TViewerImageStore::ForgetPage(TPage* page) {
  // Keys are raw page pointers, so every map must drop the page. Otherwise a later page at the
  // same address would inherit stale entries.
  fCache.DeletePage(page);
  fPageGeneration.erase(page);
  fThumbs.remove(page);
}

void TViewerImageStore::Clear() {
  fCache.Clear();
  fPageGeneration.clear();
  fThumbs.clear();
}

}  // namespace kesp
