#pragma once
// Placeholders in page texts and barcode texts (#DOC_PAGE, #ALL_PAGES, ...):
// replaced by the numbers and names of the page being drawn and its job.
// Shared by the text components and the barcode component.
#include <string>
#include <string_view>

namespace kesp {

// The values of the page being drawn. Texts are code page 1252.
struct TPlaceholderValues {
  int DocPages = 0;       // #DOC_PAGES: pages of the page's document
  int DocPage = 0;        // #DOC_PAGE: page number within the document
  int DocNr = 0;          // #DOC_NR: the page's group (document) number
  std::string DocName;    // #DOC_NAME: name of the document's first page
  int DocDebitor = 0;     // #DOC_DEBITOR: the document's customer number
  std::string DocDatum;   // #DOC_DATUM: the document's date as text
  int AllPages = 0;       // #ALL_PAGES: pages of the job
  int AllPage = 0;        // #ALL_PAGE: page number within the job
  int AllDocs = 0;        // #ALL_DOCS: documents of the job
};

// Replaces each placeholder at its first occurrence, in the order
// #DOC_PAGES, #DOC_PAGE, #DOC_NR, #DOC_NAME, #DOC_DEBITOR, #DOC_DATUM,
// #ALL_PAGES, #ALL_PAGE, #ALL_DOCS (upper case only). A number may carry a
// width: the leading digits of the (up to) three characters after the name;
// a width above 0 is consumed and the number written right-aligned in that
// many places, blanks turned into "0" (#ALL_PAGE3 on page 7 gives 007).
// Without a width the number is written with the locale's thousands
// separator (#DOC_DEBITOR then takes width 5). Without values (no page being
// drawn) the text is returned as it is.
std::string InterpretPlaceholders(std::string_view text, const TPlaceholderValues* values);

}  // namespace kesp
