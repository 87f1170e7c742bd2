#pragma once
// What a print run prints: the print dialog's choices turned into the
// ordered list of pages (with per-document copies), the filter by document
// page count, the progress maximum and the spool document name.
#include <string>
#include <vector>

namespace kesp {

class TDruckJob;
class TPage;

// The range choice of the dialog (first matching radio button wins).
enum class TPrintChoice {
  AllDocPages,        // "folgende Seiten von Gesamtdatei"
  AllDocuments,       // "Alle Dokumente"
  ThisDocAll,         // "Aktives Dokument" + "Alle Seiten"
  ThisDocActive,      // "Aktives Dokument" + "Aktuelle Seite"
  ThisDocPages,       // "Aktives Dokument" + "folgende Seiten"
};

// One row of the copies list: a document by its first page.
struct TDocumentRow {
  TPage* firstPage = nullptr;
  bool checked = true;  // print this document
  int copies = 1;
  bool active = false;  // the row marked as the active document
};

// One entry of the page-count filter: the documents with this page count.
struct TPageCountEntry {
  int pages = 0;
  int documents = 0;
  bool checked = true;
};

struct TPrintSelection {
  TPrintChoice choice = TPrintChoice::AllDocuments;
  // The document rows are in use (dialog mode 0); otherwise direct mode.
  bool withDocumentRows = false;
  std::vector<TDocumentRow> rows;
  bool singleCopy = false;   // "diesmal höchstens einfach drucken"
  std::string editPages;     // document page numbers (UTF-8)
  std::string editPagesAll;  // overall page numbers (UTF-8)
  std::vector<TPageCountEntry> pageCounts;
};

// One step of the run: a page to print, or nullptr for a listed number that
// prints nothing (the progress advances all the same).
struct TPrintStep {
  TPage* page = nullptr;
  int progressAfter = 0;
};

struct TPrintPlan {
  std::vector<TPrintStep> steps;
  int progressMax = 0;
  std::vector<std::string> errors;  // unreadable page ranges: nothing is printed
  int PageCount() const;            // steps with a page
};

// The document rows of a job in job order, each checked with one copy; the
// row of the current page's document is marked active.
std::vector<TDocumentRow> DocumentRows(TDruckJob& job);
// The distinct document page counts in order of first appearance, all checked.
std::vector<TPageCountEntry> PageCountEntries(const TDruckJob& job);
// The pages of the document that starts with first, in job order.
std::vector<TPage*> DocumentPages(const TDruckJob& job, const TPage* first);
// A page passes when the list has fewer than two entries or the entry for
// its document's page count is checked.
bool PagePassesFilter(const TPage& page, const std::vector<TPageCountEntry>& entries);
// The copies of a row for this run: limited to 1 with singleCopy (0 stays 0).
int RowCopies(const TDocumentRow& row, bool singleCopy);
// The spool document name: the job title, plus " (á N Seite[n])" when
// exactly one page-count entry is checked.
std::string SpoolSuffix(const std::vector<TPageCountEntry>& entries);
std::string SpoolTitle(const std::string& jobTitle, const std::vector<TPageCountEntry>& entries);

// The pages in print order for the selection.
TPrintPlan PlanPages(TDruckJob& job, const TPrintSelection& selection);

}  // namespace kesp
