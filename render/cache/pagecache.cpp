/*
 * Tracks which pages hold a smoothed image and releases those images, least recently drawn first,
 * when their total exceeds a megabyte budget. Each image lives in its page's render data; an entry
 * keeps the page pointer as identity and a weak_ptr to that data. An expired weak_ptr marks a
 * destroyed page, which DropDead removes before DrawPage looks up pages and before TrimTo trims.
 * DrawPage reorders or inserts an entry, then trims; TrimTo releases from the back of the list.
 */
#include "render/cache/pagecache.h"

#include <algorithm>

#include "common/settings.h"
#include "printjob/page.h"
#include "render/page/pagedata.h"

namespace kesp {

namespace {

int ReadMaxUseCache() {
  try {
    TRegistrySettings settings(QStringLiteral("Software\\KESP Software\\DruckOption"));
    return settings.ReadInteger(QStringLiteral("Druck"), QStringLiteral("PageSmoothMaxUseCache"), 4);
  } catch (const std::exception&) {
    // A settings failure falls back to the same 4 MB default.
    return 4;
  }
}

long long ImageBytes(const QImage& img) {
  // Two bytes per pixel: a 1000 x 1400 image counts 2,800,000 bytes.
  return img.isNull() ? 0 : static_cast<long long>(img.width()) * img.height() * 2;
}

}  // namespace

QImage* PageImage(TPage& page) {
  TPageRenderData* d = FindPageRenderData(page);
  return d && !d->lanczosBit.isNull() ? &d->lanczosBit : nullptr;
}

void SetPageImage(TPage& page, QImage image) { PageRenderData(page)->lanczosBit = std::move(image); }

void FreePageImage(TPage& page) {
  if (TPageRenderData* d = FindPageRenderData(page)) d->lanczosBit = QImage();
}

// A listed page: its address identifies it, its data tells whether it still lives.
struct TCachePages::Entry {
  TPage* page;
  std::weak_ptr<TPageRenderData> data;
};

TCachePages::TCachePages(int maxUseCacheMB)
    : fMaxUseCache(maxUseCacheMB < 0 ? ReadMaxUseCache() : maxUseCacheMB) {
  fList.reserve(64);
}

TCachePages::~TCachePages() = default;

void TCachePages::DropDead() {
  fList.erase(std::remove_if(fList.begin(), fList.end(), [](const auto& e) { return e->data.expired(); }),
              fList.end());
}

void TCachePages::DrawPage(TPage* page) {
  if (!page) return;
  DropDead();
  auto it = std::find_if(fList.begin(), fList.end(), [&](const auto& e) { return e->page == page; });
  if (it != fList.end()) {
    // Moves the found entry to the front and keeps the others' order: A B C with C drawn becomes C
    // A B.
    std::rotate(fList.begin(), it, it + 1);
    return;
  }
  auto entry = std::make_unique<Entry>();
  entry->page = page;
  entry->data = PageRenderData(*page);
  fList.insert(fList.begin(), std::move(entry));
  // Even the new front entry is released if the older ones cannot free enough and fKeep does not
  // protect it.
  TrimTo(true);
}

void TCachePages::DeletePage(TPage* page) {
  auto it = std::find_if(fList.begin(), fList.end(), [&](const auto& e) { return e->page == page; });
  if (it == fList.end()) return;
  // A destroyed page has no image to free; its entry is erased anyway.
  if (auto d = (*it)->data.lock()) {
    try {
      d->lanczosBit = QImage();
    } catch (...) {
      // freeing the image must not stop the cache
    }
  }
  fList.erase(it);
}

void TCachePages::Clear() {
  while (!fList.empty()) DeletePage(fList.back()->page);
}

long long TCachePages::GetCacheSize() const {
  long long sum = 0;
  for (const auto& e : fList)
    if (auto d = e->data.lock()) sum += ImageBytes(d->lanczosBit);
  return sum;
}

int TCachePages::Count() const {
  return static_cast<int>(std::count_if(fList.begin(), fList.end(), [](const auto& e) { return !e->data.expired(); }));
}

bool TCachePages::Contains(const TPage* page) const {
  return std::any_of(fList.begin(), fList.end(),
                     [&](const auto& e) { return e->page == page && !e->data.expired(); });
}

void TCachePages::SetMaxUseCache(int megabytes) {
  fMaxUseCache = megabytes;
  // the others first; kept pages go only when the budget cannot hold them
  TrimTo(true);
  TrimTo(false);
}

void TCachePages::TrimTo(bool passKept) {
  DropDead();
  // The default 4 MB is 4,194,304 bytes.
  const long long budget = static_cast<long long>(fMaxUseCache) * 1048576LL;
  long long size = GetCacheSize();
  // Walking backwards keeps index i valid after DeletePage erases entry i, since only later
  // entries shift.
  for (size_t i = fList.size(); i-- > 0 && size > budget;) {
    TPage* page = fList[i]->page;
    if (passKept && fKeep && fKeep(page)) continue;
    // Subtracted before DeletePage clears the image, while its size can still be read.
    if (auto d = fList[i]->data.lock()) size -= ImageBytes(d->lanczosBit);
    DeletePage(page);
  }
}

}  // namespace kesp
