#pragma once
// The page image cache (TCachePages): a most-recently-used list of pages that
// hold a smoothed page image, trimmed to a memory budget. The images live
// with their pages (PageImage); the cache accounts for them and releases the
// least recently drawn ones. A page that is destroyed simply drops out.
#include <QImage>
#include <functional>
#include <memory>
#include <vector>

namespace kesp {

class TPage;

// The smoothed image kept with a page (the page's fLanczosBit).
QImage* PageImage(TPage& page);  // nullptr when the page has none
void SetPageImage(TPage& page, QImage image);
void FreePageImage(TPage& page);

class TCachePages {
 public:
  // maxUseCacheMB < 0 reads PageSmoothMaxUseCache (section "Druck", default 4)
  // from the print module's settings.
  explicit TCachePages(int maxUseCacheMB = -1);
  ~TCachePages();

  // A page not listed goes to the front and the list is trimmed; a listed
  // page moves to the front.
  void DrawPage(TPage* page);
  // Frees the page's image and removes it from the list.
  void DeletePage(TPage* page);
  // Deletes all pages, last to first.
  void Clear();
  // Bytes of all listed images: width x height x 2 each.
  long long GetCacheSize() const;
  int Count() const;
  bool Contains(const TPage* page) const;

  int MaxUseCache() const { return fMaxUseCache; }
  // A new value trims at once: the other pages first, then kept ones too
  // (0 releases every image).
  void SetMaxUseCache(int megabytes);

  // Pages the owner still shows: trimming passes them by, least recently
  // drawn other pages go first; their images still count against the budget.
  void SetKeep(std::function<bool(const TPage*)> keep) { fKeep = std::move(keep); }
  // Trims to the budget now (the kept pages may have changed).
  void Trim() { TrimTo(true); }

 private:
  struct Entry;
  void TrimTo(bool passKept);
  void DropDead();
  std::vector<std::unique_ptr<Entry>> fList;  // front = most recent
  int fMaxUseCache;
  std::function<bool(const TPage*)> fKeep;
};

}  // namespace kesp
