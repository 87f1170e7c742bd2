/*
 * Turns the print dialog's selection into a TPrintPlan, an ordered list of steps that each carry a
 * page (or null) and the progress value after it. DocumentRows and PageCountEntries build the
 * dialog's two lists from the job. PlanPages branches on the range choice and fills the plan in
 * one of two ways: AddNumbers works from a parsed page-number field, and AddRows or AddPage work
 * from document rows or the job's pages. Both paths drop pages through PagePassesFilter against
 * the same page-count entries. SpoolSuffix and SpoolTitle name the spool document from those
 * entries.
 */
#include "printing/printselection.h"

#include <algorithm>

#include "printing/pagerange.h"
#include "printjob/druckjob.h"

namespace kesp {

// Steps with a null page are listed numbers that print nothing, so this can be smaller than
// steps.size().
int TPrintPlan::PageCount() const {
  return static_cast<int>(
      std::count_if(steps.begin(), steps.end(), [](const TPrintStep& s) { return s.page; }));
}

std::vector<TDocumentRow> DocumentRows(TDruckJob& job) {
  std::vector<TDocumentRow> rows;
  const TPage* active = job.FirstDocumentPage();
  for (TPage* first : job.GroupList()) {
    TDocumentRow r;
    r.firstPage = first;
    // If no group's first page equals FirstDocumentPage(), no row is marked active.
    r.active = first == active;
    rows.push_back(r);
  }
  return rows;
}

std::vector<TPageCountEntry> PageCountEntries(const TDruckJob& job) {
  std::vector<TPageCountEntry> entries;
  for (const TPage* first : job.GroupList()) {
    const int n = first->DocumentGesamtPages();
    // A linear search keeps entries in order of first appearance; documents of 2, 3 and 2 pages
    // give {2 pages, 2 documents} and {3 pages, 1 document}.
    auto it = std::find_if(entries.begin(), entries.end(),
                           [n](const TPageCountEntry& e) { return e.pages == n; });
    if (it == entries.end())
      entries.push_back({n, 1, true});
    else
      ++it->documents;
  }
  return entries;
}

std::vector<TPage*> DocumentPages(const TDruckJob& job, const TPage* first) {
  std::vector<TPage*> pages;
  if (!first) return pages;
  const int start = job.IndexOf(first);
  if (start < 0) return pages;
  for (int i = start; i < job.Count(); ++i) {
    TPage* p = job.Pages(i);
    // The first page is always taken. After it, the document ends at the first page whose
    // DokumentPage() is not first.
    if (i > start && p->DokumentPage() != first) break;
    pages.push_back(p);
  }
  return pages;
}

bool PagePassesFilter(const TPage& page, const std::vector<TPageCountEntry>& entries) {
  // With zero or one entry there is nothing to choose, so every page passes. Otherwise a page
  // whose count has no entry fails.
  if (entries.size() < 2) return true;
  const int n = page.DocumentGesamtPages();
  for (const TPageCountEntry& e : entries)
    if (e.pages == n) return e.checked;
  return false;
}

int RowCopies(const TDocumentRow& row, bool singleCopy) {
  // Negative copies count as 0. With singleCopy, 3 becomes 1 and 0 stays 0.
  const int copies = std::max(0, row.copies);
  return singleCopy ? std::min(copies, 1) : copies;
}

std::string SpoolSuffix(const std::vector<TPageCountEntry>& entries) {
  const TPageCountEntry* only = nullptr;
  int checked = 0;
  for (const TPageCountEntry& e : entries)
    if (e.checked) {
      ++checked;
      only = &e;
    }
  // None or several checked entries give no suffix. One checked entry of 1 page gives " (á 1
  // Seite)", one of 4 pages gives " (á 4 Seiten)".
  if (checked != 1) return {};
  const std::string n = std::to_string(only->pages);
  return " (á " + n + " Seite" + (n == "1" ? "" : "n") + ")";
}

std::string SpoolTitle(const std::string& jobTitle, const std::vector<TPageCountEntry>& entries) {
  return jobTitle + SpoolSuffix(entries);
}

namespace {

void AddPage(TPrintPlan& plan, TPage* page, const TPrintSelection& s, int& position) {
  if (!page || !PagePassesFilter(*page, s.pageCounts)) return;  // no progress either
  plan.steps.push_back({page, ++position});
}

// A page-number field: every listed number advances the progress.
void AddNumbers(TPrintPlan& plan, const std::string& field, const std::vector<TPage*>& pages,
                const TPrintSelection& s) {
  // Numbers are bounded by pages.size(). On any parse error the plan keeps only the errors and has
  // no steps.
  const TPageRangeResult r = ParsePageRange(field, static_cast<int>(pages.size()));
  if (!r.Ok()) {
    plan.errors = r.errors;
    return;
  }
  // Every listed number gets a step and a position, even when it is outside 1..size or filtered.
  // On 5 pages, "2,9" gives {page 2, 1} and {null, 2}.
  plan.progressMax = static_cast<int>(r.pages.size());
  int position = 0;
  for (int n : r.pages) {
    ++position;
    TPage* page = n >= 1 && n <= static_cast<int>(pages.size()) ? pages[n - 1] : nullptr;
    if (page && !PagePassesFilter(*page, s.pageCounts)) page = nullptr;
    plan.steps.push_back({page, position});
  }
}

// Each copy repeats the whole document. Two copies of a 3-page document plan pages 1,2,3,1,2,3 and
// add 6 to progressMax.
void AddRows(TPrintPlan& plan, TDruckJob& job, const TPrintSelection& s, bool activeOnly) {
  int position = 0;
  for (const TDocumentRow& row : s.rows) {
    if (activeOnly && !row.active) continue;
    const int copies = RowCopies(row, s.singleCopy);
    if (!row.checked || copies <= 0) continue;
    const std::vector<TPage*> pages = DocumentPages(job, row.firstPage);
    plan.progressMax += copies * static_cast<int>(pages.size());
    for (int c = 0; c < copies; ++c)
      for (TPage* p : pages) AddPage(plan, p, s, position);
  }
}

}  // namespace

// Returns an empty plan when the choice finds no pages or the filter drops them all.
TPrintPlan PlanPages(TDruckJob& job, const TPrintSelection& s) {
  TPrintPlan plan;
  int position = 0;
  switch (s.choice) {
    case TPrintChoice::AllDocPages: {
      std::vector<TPage*> all;
      // Numbers of this field count across the whole job, so 1 is the job's first page.
      for (int i = 0; i < job.Count(); ++i) all.push_back(job.Pages(i));
      AddNumbers(plan, s.editPagesAll, all, s);
      break;
    }
    case TPrintChoice::AllDocuments:
      if (s.withDocumentRows) {
        AddRows(plan, job, s, false);
      } else {
        plan.progressMax = job.Count();
        for (int i = 0; i < job.Count(); ++i) AddPage(plan, job.Pages(i), s, position);
      }
      break;
    case TPrintChoice::ThisDocAll:
      if (s.withDocumentRows) {
        AddRows(plan, job, s, true);
      } else {
        const std::vector<TPage*> pages = DocumentPages(job, job.FirstDocumentPage());
        plan.progressMax = static_cast<int>(pages.size());
        for (TPage* p : pages) AddPage(plan, p, s, position);
      }
      break;
    case TPrintChoice::ThisDocActive:
      // The progress runs 0..100 here, and the single step is set to 100 so one page fills the
      // bar. The plan stays empty without an active page or when the page is filtered.
      plan.progressMax = 100;
      if (TPage* p = job.ActivePage()) {
        // the page may be filtered out by its document's page count
        AddPage(plan, p, s, position);
        if (!plan.steps.empty()) plan.steps.back().progressAfter = 100;
      }
      break;
    case TPrintChoice::ThisDocPages:
      // Here the numbers count within the active document, so 1 is its first page.
      AddNumbers(plan, s.editPages, DocumentPages(job, job.FirstDocumentPage()), s);
      break;
  }
  return plan;
}

}  // namespace kesp
