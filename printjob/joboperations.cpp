// Operations that reorganise a finished job: empty pages, merging,
// renumbering, shared picture de-duplication, JPEG re-encoding.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_map>

#include "common/busy.h"
#include "printjob/jobnotes.h"
#include "printjob/components_picture.h"
#include "printjob/druckjob.h"

namespace kesp {

namespace {

// Brackets the operation in BeginUpdate/EndUpdate, and EndUpdate also runs when the operation
// returns early or throws.
struct UpdateScope {
  TDruckJob& job;
  explicit UpdateScope(TDruckJob& j) : job(j) { job.BeginUpdate(); }
  ~UpdateScope() { job.EndUpdate(); }
};

}  // namespace

int TDruckJob::EmptyPagesRemoveDocument(TPage* firstPage, bool useVisualMode) {
  NoteModelChanged();
  const TSheetChangeScope sheets{fSheetStamp};
  UpdateScope update(*this);
  // Works on the document containing firstPage, or on the job's first document when none is given;
  // when firstPage has no document page, firstPage itself is taken.
  TPage* first = firstPage ? firstPage->DokumentPage() : FirstDocumentPage();
  if (!first) first = firstPage;
  if (!first) return 0;
  const int firstIdx = IndexOf(first);
  if (firstIdx < 0) return 0;
  const int n = first->OwnGesamtPages();

  // Remembers whether the current page (fPageList) lies in this document, and its page number
  // there, so a replacement can be picked after removal.
  bool currentInDocument = false;
  int d = 0;
  if (fPageList) {
    int cur = IndexOf(fPageList);
    if (cur >= firstIdx && cur < firstIdx + n) {
      currentInDocument = true;
      d = fPageList->DocumentSeite();
    }
  }

  int removed = 0;
  bool currentRemoved = false;
  // Walks backwards from the last page to the second, so deleting an index does not shift the
  // pages still to be checked; the document's first page is never removed.
  for (int k = n; k >= 2; --k) {
    int idx = firstIdx + k - 1;
    if (idx >= Count()) continue;
    TPage* p = fItems[static_cast<size_t>(idx)].get();
    bool empty = useVisualMode ? p->IsEmptyPageVisual() : p->IsEmptyPage();
    if (!empty) continue;
    if (p == fPageList) currentRemoved = true;
    DeletePage(idx);
    first->SetOwnGesamtPages(first->OwnGesamtPages() - 1);
    ++removed;
  }
  if (removed == 0) return 0;

  const int remaining = first->OwnGesamtPages();
  // Renumbers the remaining pages within the document, then every page of the job.
  for (int k = 0; k < remaining && firstIdx + k < Count(); ++k)
    fItems[static_cast<size_t>(firstIdx + k)]->SetDocumentSeite(k + 1);
  for (int i = 0; i < Count(); ++i) fItems[static_cast<size_t>(i)]->SetSeite(i + 1);

  if (currentInDocument && (HasPageView() || currentRemoved)) {
    // Keeps the current page at the same document page number, clamped into 1..remaining; e.g.
    // current page 5 of a document reduced to 3 pages becomes page 3.
    int target = std::min(std::max(d, 1), remaining);
    int idx = firstIdx + target - 1;
    if (HasPageView()) ViewCall([](TDruckJobView& v) { v.ReloadDocument(); });
    if (target >= 1 && idx < Count()) fPageList = fItems[static_cast<size_t>(idx)].get();
  }
  if (HasPageList()) ReOrgDrawingPreview();
  if (HasPageView()) ViewCall([](TDruckJobView& v) { v.ReloadDocument(); });
  return removed;
}

int TDruckJob::EmptyPagesRemoveAll(bool useVisualMode, bool doShowMessage) {
  int total = 0;
  // Iterates from the end because each call deletes pages only at and after its document's start,
  // which leaves lower indices unchanged; the bounds check skips indices beyond the shrunken list.
  for (int i = Count() - 1; i >= 0; --i) {
    if (i >= Count()) continue;
    TPage* p = fItems[static_cast<size_t>(i)].get();
    if (p->DocumentSeite() == 1) total += EmptyPagesRemoveDocument(p, useVisualMode);
  }
  if (total > 0 && doShowMessage) {
    if (total == 1) {
      AddJobNote(TJobNoteKind::Warning, "Es wurde eine leere Seite entfernt.");
    } else {
      char buf[128];
      std::snprintf(buf, sizeof buf, "Es wurden %d leere Seiten entfernt.", total);
      AddJobNote(TJobNoteKind::Warning, buf);
    }
  }
  return total;
}

void TDruckJob::MergeDocumentFromStream(TStream& s) {
  NoteModelChanged();
  const TSheetChangeScope sheets{fSheetStamp};
  // Merging needs a last document to attach to: an empty job throws, and so does a last page
  // without a document page.
  if (Count() == 0) throw EListError(-1);
  UpdateScope update(*this);
  const int c = Count();
  TPage* last = fItems[static_cast<size_t>(c - 1)].get();
  TPage* first = last->DokumentPage();
  if (!first) throw EListError(static_cast<long>(last->Seite()) - last->DocumentSeite());
  AddDocumentsFromStream(s);
  // Every page read from the stream, including first pages of documents it contains, is counted
  // into the last existing document and numbered after its pages; e.g. a 3-page last document plus
  // 2 read pages gives document pages 4 and 5.
  for (int i = c; i < Count(); ++i) {
    first->SetOwnGesamtPages(first->OwnGesamtPages() + 1);
    fItems[static_cast<size_t>(i)]->SetDocumentSeite(first->OwnGesamtPages());
  }
  // The attached pages belong to the last document now: renumber them.
  ReorgPages();
  ReOrgDrawingPreview();
  if (HasPageView()) {
    try {
      FireChange();
      Repaint();
    } catch (...) {
    }
  }
}

std::string TDruckJob::DebitorKey(int pageIndex, std::string_view debString) const {
  const TPage* p = Pages(pageIndex);
  // With a debitor number set, the key is its zero-padded form prefixed with D; e.g. debitor 42
  // gives "D00042".
  if (p->DocumentDebitor() > 0) {
    std::string key = p->DocumentDebitorS();
    if (key.empty() || key[0] != 'D') key = "D" + key;
    return key;
  }
  std::string name = p->PageName();
  // Otherwise the key comes from the page name. Without debString in it, the key is the whole
  // name. Else the text from two characters past the match is trimmed, and its leading run of
  // digits and 'D's is the key; e.g. "Rg Kd 12345 x" with "Kd" gives "12345".
  size_t pos = debString.empty() ? std::string::npos : name.find(debString);
  if (pos == std::string::npos) return name;
  size_t from = std::min(pos + 2, name.size());
  std::string_view part = TrimText(std::string_view(name).substr(from, 100));
  size_t end = 0;
  while (end < part.size() && ((part[end] >= '0' && part[end] <= '9') || part[end] == 'D')) ++end;
  return std::string(part.substr(0, end));
}

int TDruckJob::MergeDebitors(std::string_view debString) {
  if (debString.empty()) return 0;
  NoteModelChanged();
  const TSheetChangeScope sheets{fSheetStamp};
  UpdateScope update(*this);
  TBusyCursor busy;
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  auto lastReport = started;
  const int n = Count();
  // Progress counts n + (n-1) + ... + 1, each outer step adding the pages from it to the end. It
  // is checked every 20 pages and reported at most every 100 ms, never in the first 100 ms.
  const double total = static_cast<double>(n) * (n + 1) / 2.0;
  double done = 0;
  int merged = 0;

  // Pages of the document that starts at index j.
  auto documentEnd = [&](int j) {
    int e = j + 1;
    while (e < Count() && fItems[static_cast<size_t>(e)]->DocumentSeite() != 1) ++e;
    return e;
  };

  for (int i = 0; i < n; ++i) {
    if (i % 20 == 0) {
      auto now = Clock::now();
      if (now - started >= std::chrono::milliseconds(100) &&
          now - lastReport >= std::chrono::milliseconds(100)) {
        lastReport = now;
        Progress(total > 0 ? done / total : 0);
      }
    }
    done += n - i;
    TPage* first = fItems[static_cast<size_t>(i)].get();
    if (first->DocumentSeite() != 1) continue;
    const std::string key = DebitorKey(i, debString);
    const int g = first->OwnGesamtPages();
    if (key.empty() || g < 1 || i + g >= Count()) continue;

    std::vector<int> collected;
    // Searches only documents after this one, from the end, collecting every page of each document
    // whose key matches; each such document counts once in the result.
    for (int j = Count() - 1; j >= i + g; --j) {
      if (fItems[static_cast<size_t>(j)]->DocumentSeite() != 1) continue;
      if (DebitorKey(j, debString) != key) continue;
      ++merged;
      for (int q = j, e = documentEnd(j); q < e; ++q) collected.push_back(q);
    }
    if (collected.empty()) continue;
    // Moves pages in ascending order. Each erase at q lies beyond the insertion point i+gNew-1, so
    // the indices still to move keep their value, and each page lands at the end of the growing
    // document.
    std::sort(collected.begin(), collected.end());
    for (int q : collected) {
      int gNew = first->OwnGesamtPages() + 1;
      first->SetOwnGesamtPages(gNew);
      std::unique_ptr<TPage> page = std::move(fItems[static_cast<size_t>(q)]);
      // Moved pages lose their name and become ordinary pages of the first document, no longer
      // documents of their own.
      page->SetPageName("");
      page->SetDocumentSeite(gNew);
      ++fReorgStamp;
      fItems.erase(fItems.begin() + q);
      fItems.insert(fItems.begin() + (i + gNew - 1), std::move(page));
    }
    // Seite must be renumbered before the next DebitorKey call, since a page finds its document's
    // first page as Seite minus DocumentSeite.
    ReorgPages();
  }

  ReOrgDrawingPreview();
  if (merged > 0 && HasPageView()) {
    try {
      FireChange();
      Repaint();
    } catch (...) {
    }
  }
  Progress(0);
  return merged;
}

void TDruckJob::ReorgPages() {
  NoteModelChanged();
  const TSheetChangeScope sheets{fSheetStamp};
  // Each page gets its 1-based position as Seite and the running count of documents as group; e.g.
  // pages with document numbers 1,2,1 get groups 1,1,2.
  int documents = 0;
  for (size_t i = 0; i < fItems.size(); ++i) {
    TPage& p = *fItems[i];
    p.SetSeite(static_cast<int>(i) + 1);
    if (p.DocumentSeite() == 1) ++documents;
    p.SetGroup(documents);
  }
}

void TDruckJob::ReOrgDrawingPreview() {
  NoteModelChanged();
  // The document list always follows the pages.
  fGroupList.clear();
  for (const auto& p : fItems)
    if (p->DocumentSeite() == 1) fGroupList.push_back(p.get());
  if (HasPageList()) {
    ViewCall([](TDruckJobView& v) { v.ClearLists(); });
    for (const auto& p : fItems) {
      TPage* page = p.get();
      ViewCall([&](TDruckJobView& v) { v.PageAdded(*page, page->Landscape()); });
      if (page->DocumentSeite() == 1)
        ViewCall([&](TDruckJobView& v) { v.DocumentAdded(*page); });
    }
    // The current group is 1-based in the model and 0-based in the view.
    int group = Group();
    ViewCall([&](TDruckJobView& v) { v.SelectDocument(group - 1); });
  }
  if (HasPageView()) ViewCall([](TDruckJobView& v) { v.ReloadDocument(); });
}

void TDruckJob::ReAssignJpegs() {
  NoteModelChanged();
  for (const auto& p : fItems)
    for (const auto& c : p->Components())
      if (c->Typ() == kTypJpeg) static_cast<TDrawJpeg*>(c.get())->reorg();
}

}  // namespace kesp
