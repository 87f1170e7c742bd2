#pragma once
// The page-range fields of the print dialog ("von 1 bis 3, 7", "10-8",
// "1 und 3"): the text is reduced to digits, commas, hyphens and semicolons
// and read as a list of page numbers and ranges, in the given order with
// duplicates.
#include <string>
#include <string_view>
#include <vector>

namespace kesp {

struct TPageRangeResult {
  std::vector<int> pages;           // in field order, duplicates kept
  std::vector<std::string> errors;  // one German message per unreadable item (UTF-8)
  bool Ok() const { return errors.empty(); }
};

// The field text as the grammar reduces it (blanks removed, upper case,
// "VON" dropped, "BIS" as "-", other characters as "," and doubled
// separators merged). text is UTF-8.
std::string NormalizePageRange(std::string_view text);

// Reads a field. Every item is evaluated even after an error; a field with
// an error must print nothing. Range items append only numbers > 0, and
// never numbers above maxPage (pages a job does not have; this keeps a range
// like "1-2000000000" from filling memory).
TPageRangeResult ParsePageRange(std::string_view text, int maxPage = 1000000);

}  // namespace kesp
