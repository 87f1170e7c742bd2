// Holding each shared picture once (ReorgConstBitmaps).
//
// The reprint run calls this every 50 documents while a large job grows, so
// a call only looks at what came since the previous one: the shared pictures
// appended since then, the pages and form pages appended since then and the
// walked pages that got new components or changed picture links. This gives
// the same result as walking the whole job because after a call the kept
// pictures are distinct and every link points below their count (or outside
// the list; such pages are looked at again in every call), so the old part
// of the job maps onto itself.
//
// The whole job is walked again when something changed that the short path
// cannot see: walked pages or their components removed or moved, shared
// pictures before the remembered end replaced, removed or changed.
#include <functional>
#include <unordered_map>

#include "printjob/components_picture.h"
#include "printjob/druckjob.h"

namespace kesp {

namespace {

// Key of a picture's bytes for the index: the size and samples spread over
// the bytes (the bytes are compared in full before two pictures count as
// equal, so hashing every byte of every new picture is not needed).
size_t ContentHash(const TGraphic& g) {
  std::string_view b = g.Data();
  constexpr size_t kChunk = 64, kChunks = 16;
  if (b.size() <= kChunk * kChunks) return std::hash<std::string_view>{}(b);
  std::string sample;
  sample.reserve(kChunk * kChunks + sizeof(size_t));
  size_t n = b.size();
  sample.append(reinterpret_cast<const char*>(&n), sizeof n);
  for (size_t i = 0; i < kChunks; ++i) sample.append(b.substr((n - kChunk) * i / (kChunks - 1), kChunk));
  return std::hash<std::string>{}(sample);
}

}  // namespace

bool TDruckJob::ReorgConstBitmaps() {
  NoteModelChanged();
  if (CanReorgIncrementally()) return ReorgConstBitmapsIncremental();
  return ReorgConstBitmapsFull();
}

void TDruckJob::ForgetConstBitmapReorg() {
  fReorg.valid = false;
  fReorg.kept.clear();
  fReorg.byContent.clear();
  fReorg.byData.clear();
  fReorg.touched.clear();
  fReorg.pagesDone = fReorg.formsDone = 0;
  fReorg.lastPage = fReorg.lastForm = nullptr;
}

void TDruckJob::ReorgPageTouched(TPage& page) {
  if (!fReorg.valid || page.fReorgMark != 1) return;
  page.fReorgMark = 2;
  fReorg.touched.push_back(&page);
}

bool TDruckJob::CanReorgIncrementally() const {
  const TConstBitmapReorgState& r = fReorg;
  if (!r.valid || r.stamp != fReorgStamp) return false;
  if (fItems.size() < r.pagesDone || fFormularList.size() < r.formsDone) return false;
  if (r.pagesDone > 0 && fItems[r.pagesDone - 1].get() != r.lastPage) return false;
  if (r.formsDone > 0 && fFormularList[r.formsDone - 1].get() != r.lastForm) return false;
  if (fConstGraphicList.size() < r.kept.size()) return false;
  for (size_t k = 0; k < r.kept.size(); ++k) {
    const TGraphic* g = fConstGraphicList[k].get();
    const auto& kept = r.kept[k];
    if (g != kept.graphic || !g || g->Data().data() != kept.data || g->Data().size() != kept.size)
      return false;
  }
  return true;
}

// Remembers the state after a successful call; every page has been walked.
void TDruckJob::RememberConstBitmapReorg() {
  TConstBitmapReorgState& r = fReorg;
  r.stamp = fReorgStamp;
  size_t old = r.kept.size();
  if (old > fConstGraphicList.size()) old = 0;
  if (old == 0) {
    r.kept.clear();
    r.byContent.clear();
    r.byData.clear();
  }
  for (size_t k = old; k < fConstGraphicList.size(); ++k) {
    const TGraphic& g = *fConstGraphicList[k];
    r.kept.push_back({&g, g.Data().data(), g.Data().size()});
    r.byContent.emplace(ContentHash(g), k);
    r.byData.emplace(g.Data().data(), k);
  }
  r.pagesDone = fItems.size();
  r.formsDone = fFormularList.size();
  r.lastPage = fItems.empty() ? nullptr : fItems.back().get();
  r.lastForm = fFormularList.empty() ? nullptr : fFormularList.back().get();
  r.valid = true;
}

// Maps the picture links of a page: a link to position first + i of the
// list becomes ids[i]; other links stay. Pages left with a link at or beyond
// kept are to be looked at again by the next call.
void TDruckJob::RenumberPictureLinks(TPage& p, size_t first, const std::vector<int>& ids, int kept,
                                     std::vector<TPage*>& again) {
  NoteModelChanged();
  p.fReorgMark = 0;  // changes made here need no second look
  bool beyond = false;
  for (const auto& c : p.fLinks > 0 ? p.Components() : kNoComponents) {
    if (c->Typ() != kTypLinkBitmap) continue;
    auto* link = static_cast<TLinkDrawBitmap*>(c.get());
    const int ptr = link->BitmapPtr();
    if (ptr >= static_cast<int>(first) && static_cast<size_t>(ptr) - first < ids.size())
      link->SetBitmapPtr(ids[static_cast<size_t>(ptr) - first]);
    if (link->BitmapPtr() >= kept) beyond = true;
  }
  p.fReorgMark = beyond ? 2 : 1;
  if (beyond) again.push_back(&p);
}

// Embedded outside pictures refer to the list as well.
void TDruckJob::RenumberExternalPictureLinks(size_t first, const std::vector<int>& ids) {
  NoteModelChanged();
  if (!fExternalGraphicList) return;
  for (int i = 0; i < fExternalGraphicList->Count(); ++i) {
    TExternalGraphic* e = fExternalGraphicList->Items(i);
    if (e->fConstBit >= static_cast<int>(first) && static_cast<size_t>(e->fConstBit) - first < ids.size())
      e->fConstBit = ids[static_cast<size_t>(e->fConstBit) - first];
  }
}

// Removes the pictures at first + i for which drop[i] holds; the others
// close up in their order.
void TDruckJob::DropConstGraphics(size_t first, const std::vector<bool>& drop) {
  NoteModelChanged();
  size_t to = first;
  for (size_t k = first; k < fConstGraphicList.size(); ++k) {
    if (drop[k - first]) {
      fConstGraphicList[k].reset();
      continue;
    }
    if (to != k) fConstGraphicList[to] = std::move(fConstGraphicList[k]);
    ++to;
  }
  fConstGraphicList.resize(to);
}

bool TDruckJob::ReorgConstBitmapsFull() {
  ForgetConstBitmapReorg();
  try {
    // New number of each picture: pictures with the same bytes share the
    // number of the first of them (the map keeps the first one inserted).
    const size_t n = fConstGraphicList.size();
    std::vector<int> ids(n);
    std::vector<bool> drop(n, false);
    std::unordered_map<std::string_view, size_t> firstWithBytes;
    int next = 0;
    for (size_t k = 0; k < n; ++k) {
      auto [it, inserted] = firstWithBytes.emplace(fConstGraphicList[k]->Data(), k);
      if (inserted) {
        ids[k] = next++;
      } else {
        ids[k] = ids[it->second];
        drop[k] = true;
      }
    }

    std::vector<TPage*> again;  // pages with links beyond the kept pictures
    for (const auto& f : fFormularList) RenumberPictureLinks(*f, 0, ids, next, again);
    for (const auto& p : fItems) RenumberPictureLinks(*p, 0, ids, next, again);
    RenumberExternalPictureLinks(0, ids);
    DropConstGraphics(0, drop);
    fReorg.touched = std::move(again);
    RememberConstBitmapReorg();
    return true;
  } catch (...) {
    ForgetConstBitmapReorg();
    return false;
  }
}

bool TDruckJob::ReorgConstBitmapsIncremental() {
  TConstBitmapReorgState& r = fReorg;
  r.valid = false;  // until this call has finished
  try {
    const size_t first = r.kept.size();  // pictures before this are distinct and stay
    const size_t n = fConstGraphicList.size();
    // New number of each picture appended since the previous call.
    std::vector<int> ids(n - first);
    std::vector<bool> drop(n - first, false);
    int next = static_cast<int>(first);
    std::vector<size_t> added;  // hashes entered by this call
    // Copies share their bytes: most new pictures are copies of one kept or
    // met before, found by the address of their bytes without hashing them
    // (the pictures held are distinct, so the one found is the one with
    // equal bytes that the hash would find).
    std::unordered_map<const char*, int> metNow;  // address of the bytes -> new number
    for (size_t k = first; k < n; ++k) {
      const TGraphic& g = *fConstGraphicList[k];
      const char* bytes = g.Data().data();
      int found = -1;
      if (auto it = r.byData.find(bytes); it != r.byData.end()) {
        found = static_cast<int>(it->second);
      } else if (auto now = metNow.find(bytes); now != metNow.end()) {
        found = now->second;
      } else {
        size_t h = ContentHash(g);
        auto [lo, hi] = r.byContent.equal_range(h);
        for (auto it = lo; it != hi; ++it) {
          // Entries of this call point at the original list position.
          size_t at = it->second;
          const std::string& held = fConstGraphicList[at]->Data();
          if (held.data() == bytes || held == g.Data()) {
            found = at < first ? static_cast<int>(at) : ids[at - first];
            break;
          }
        }
        if (found < 0) {
          ids[k - first] = next++;
          r.byContent.emplace(h, k);
          added.push_back(h);
          metNow.emplace(bytes, ids[k - first]);
          continue;
        }
      }
      ids[k - first] = found;
      drop[k - first] = true;
      metNow.emplace(bytes, found);
    }
    const int kept = next;

    // Walked pages that changed or link beyond the kept pictures, then the
    // appended form pages and pages (each link is mapped on its own, so the
    // order does not change the result).
    std::vector<TPage*> again;
    std::vector<TPage*> touched = std::move(r.touched);
    r.touched.clear();
    for (TPage* p : touched) RenumberPictureLinks(*p, first, ids, kept, again);
    for (size_t i = r.formsDone; i < fFormularList.size(); ++i)
      RenumberPictureLinks(*fFormularList[i], first, ids, kept, again);
    for (size_t i = r.pagesDone; i < fItems.size(); ++i) RenumberPictureLinks(*fItems[i], first, ids, kept, again);
    RenumberExternalPictureLinks(first, ids);

    DropConstGraphics(first, drop);
    // The entries of this call are entered again with the final positions.
    for (size_t h : added) {
      auto [lo, hi] = r.byContent.equal_range(h);
      for (auto it = lo; it != hi;) it = it->second >= first ? r.byContent.erase(it) : std::next(it);
    }
    r.touched = std::move(again);
    RememberConstBitmapReorg();
    return true;
  } catch (...) {
    ForgetConstBitmapReorg();
    return false;
  }
}

}  // namespace kesp
