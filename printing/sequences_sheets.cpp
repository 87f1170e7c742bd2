/*
 * Computes sheet numbers for the pages of a print job. A page's tray name selects an
 * escape-sequence text for the chosen driver, and a TSheetWalker fed page by page with each page's
 * tray and duplex commands yields the TBlattInfo. TSequenceSource resolves the driver column once
 * and caches the parsed commands per tray name. Locate finds the page range of a page's document,
 * Walk walks one document, and SumLastSheets adds up the final sheet numbers of whole documents.
 * The per-page Get functions re-walk from the document start on each call, while SheetNumbering
 * covers the whole job in a single pass.
 */
#include "printing/sequences_sheets.h"

#include <cstdint>
#include <unordered_map>

#include "printjob/druckjob.h"
#include "printjob/page.h"
#include "printjob/sequences.h"

namespace kesp {

namespace {

// Sequence texts of the pages' trays for one driver, the driver looked up once.
class TSequenceSource {
 public:
  // The driver is the first match in PrintDriverList. Without a job, table or match, fDriver stays
  // -1 and Of and CommandsOf return empty results.
  TSequenceSource(const TDruckJob* job, std::string_view driverName) {
    fTable = job ? job->PrinterDeviceSequenzes() : nullptr;
    if (!fTable) return;
    const auto& drivers = fTable->PrintDriverList();
    for (size_t i = 0; i < drivers.size(); ++i)
      if (drivers[i] == driverName) {
        fDriver = int(i);
        break;
      }
  }
  // The page's tray name is matched against PaperSourceList, first match wins, and the text comes
  // from GetSequenzID(driver, tray index). The result is empty for a page without a tray name.
  std::string Of(const TPage& page) const {
    const std::string& bin = page.PageBins().SEQUENZNAME;
    if (bin.empty() || !fTable || fDriver < 0) return {};
    const auto& bins = fTable->PaperSourceList();
    for (size_t i = 0; i < bins.size(); ++i)
      if (bins[i] == bin) return fTable->GetSequenzID(fDriver, int(i));
    return {};
  }

  // The page's tray and duplex commands; each bin's sequence is read once.
  struct TCommands {
    bool tray = false;
    int duplex = kDuplexNoChange;
  };
  // Results are cached by tray name in the mutable fParsed, so a const source can fill its own
  // cache. The cache lives only as long as this source.
  TCommands CommandsOf(const TPage& page) const {
    const std::string& bin = page.PageBins().SEQUENZNAME;
    if (bin.empty() || !fTable || fDriver < 0) return {};
    auto it = fParsed.find(bin);
    if (it == fParsed.end()) {
      const std::string seq = Of(page);
      it = fParsed.emplace(bin, TCommands{EscTrayChange(seq), EscDuplexChange(seq)}).first;
    }
    return it->second;
  }
  TBlattInfo Step(TSheetWalker& w, const TPage& page) const {
    const TCommands c = CommandsOf(page);
    return w.Next(c.tray, c.duplex);
  }

 private:
  const TPrinterDeviceSequenzes* fTable = nullptr;
  int fDriver = -1;
  mutable std::unordered_map<std::string, TCommands> fParsed;
};

// Sheet counts are sums over the job; kept within the Integer range.
int SheetCount(std::int64_t v) {
  // Clamps to the 32-bit range; 3,000,000,000 becomes 2147483647.
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int(v);
}

bool IsDocumentStart(const TDruckJob& job, int index) {
  // Page 0 always starts a document, so the backward search in Locate cannot run below 0.
  return index == 0 || job.Pages(index)->DocumentSeite() == 1;
}

// The page's position in its job and the page range of its document.
struct TDocumentRange {
  const TDruckJob* job = nullptr;
  int first = 0;  // the document's first page
  int index = 0;  // the page
  int last = 0;   // the document's last page
};

// Returns false for a page without a job, a Formular page or a page not found in its job.
// Otherwise it scans back to the document start and forward to the page before the next start.
bool Locate(const TPage& page, TDocumentRange& r) {
  r.job = page.DruckJob();
  if (!r.job || page.IsFormular()) return false;
  r.index = r.job->IndexOf(&page);
  if (r.index < 0) return false;
  r.first = r.index;
  while (!IsDocumentStart(*r.job, r.first)) --r.first;
  r.last = r.index;
  while (r.last + 1 < r.job->Count() && !IsDocumentStart(*r.job, r.last + 1)) ++r.last;
  return true;
}

// Uses a fresh walker over the inclusive range and returns its state after page upto.
TBlattInfo Walk(const TDruckJob& job, int first, int upto, const TSequenceSource& src) {
  TSheetWalker w;
  for (int i = first; i <= upto; ++i) src.Step(w, *job.Pages(i));
  return w.Current();
}

// The last sheet numbers of the documents that start in [from, to), summed;
// from is a document start, to one as well (or the end of the job).
std::int64_t SumLastSheets(const TDruckJob& job, int from, int to, const TSequenceSource& src) {
  // The walker restarts at each document start after from, and each finished document adds its
  // last sheet. Documents ending on sheets 3 and 2 give 5; an empty range gives 0.
  std::int64_t sum = 0;
  TSheetWalker w;
  for (int i = from; i < to; ++i) {
    if (i > from && IsDocumentStart(job, i)) {
      sum += w.Current().Blatt;
      w = TSheetWalker();
    }
    src.Step(w, *job.Pages(i));
  }
  if (to > from) sum += w.Current().Blatt;
  return sum;
}

}  // namespace

// Reads EscObjects directly by MakeKey(driver, tray) instead of going through GetSequenzID.
// Returns false when the driver or tray is not listed or no object has the key. A null sequence
// only tests for presence.
bool FindSequenz(const TPrinterDeviceSequenzes& table, std::string_view driverName,
                 std::string_view binName, std::string* sequence) {
  int d = -1, b = -1;
  const auto& drivers = table.PrintDriverList();
  for (size_t i = 0; i < drivers.size() && d < 0; ++i)
    if (drivers[i] == driverName) d = int(i);
  const auto& bins = table.PaperSourceList();
  for (size_t i = 0; i < bins.size() && b < 0; ++i)
    if (bins[i] == binName) b = int(i);
  if (d < 0 || b < 0) return false;
  const std::int32_t key = TPrinterDeviceSequenzes::MakeKey(d, b);
  for (const auto& item : table.EscObjects())
    if (item.Key() == key) {
      if (sequence) *sequence = item.Value();
      return true;
    }
  return false;
}

std::string GetESCSequenz(const TPage& page, std::string_view driverName) {
  // Each call builds its own source, so the driver lookup is repeated per call.
  return TSequenceSource(page.DruckJob(), driverName).Of(page);
}

bool GetESCTrayChange(const TPage& page, std::string_view driverName) {
  return EscTrayChange(GetESCSequenz(page, driverName));
}

int GetESCDupexChange(const TPage& page, std::string_view driverName) {
  return EscDuplexChange(GetESCSequenz(page, driverName));
}

TBlattInfo GetBlatt(const TPage& page, std::string_view driverName) {
  TDocumentRange r;
  if (!Locate(page, r)) return {};
  return Walk(*r.job, r.first, r.index, TSequenceSource(r.job, driverName));
}

TBlattInfo GetLastBlatt(const TPage& page, std::string_view driverName) {
  TDocumentRange r;
  if (!Locate(page, r)) return {};
  return Walk(*r.job, r.first, r.last, TSequenceSource(r.job, driverName));
}

// Adds the sheets of all earlier documents to this page's sheet in its own document. Earlier
// documents ending on sheets 3 and 2, with the page on sheet 4, give 9.
int GetBlattGesamt(const TPage& page, std::string_view driverName) {
  TDocumentRange r;
  if (!Locate(page, r)) return 0;
  const TSequenceSource src(r.job, driverName);
  return SheetCount(SumLastSheets(*r.job, 0, r.first, src) +
                    Walk(*r.job, r.first, r.index, src).Blatt);
}

// Counts the sheets left, including this one. A document ending on sheet 5, the page on sheet 4
// and later documents of 6 sheets give 6+5-4+1 = 8.
int GetBlattGesamtNegativ(const TPage& page, std::string_view driverName) {
  TDocumentRange r;
  if (!Locate(page, r)) return 0;
  const TSequenceSource src(r.job, driverName);
  const std::int64_t last = Walk(*r.job, r.first, r.last, src).Blatt;
  const std::int64_t own = Walk(*r.job, r.first, r.index, src).Blatt;
  return SheetCount(SumLastSheets(*r.job, r.last + 1, r.job->Count(), src) + last - own + 1);
}

// Gets all four values from one walk of the document and one shared cache, instead of the separate
// walks of the single getters.
TSheetCounters GetSheetCounters(const TPage& page, std::string_view driverName) {
  TSheetCounters c;
  TDocumentRange r;
  if (!Locate(page, r)) return c;
  const TSequenceSource src(r.job, driverName);
  TSheetWalker w;
  for (int i = r.first; i <= r.last; ++i) {
    src.Step(w, *r.job->Pages(i));
    if (i == r.index) c.Blatt = w.Current();
  }
  c.LastBlatt = w.Current();
  c.BlattGesamt = SheetCount(SumLastSheets(*r.job, 0, r.first, src) + c.Blatt.Blatt);
  c.BlattGesamtNegativ = SheetCount(SumLastSheets(*r.job, r.last + 1, r.job->Count(), src) +
                                    c.LastBlatt.Blatt - c.Blatt.Blatt + 1);
  return c;
}

// Numbers documents from 1. LastBlatt can only be filled when a document closes, which happens at
// the next document start or at the job end.
std::vector<TPageSheet> SheetNumbering(const TDruckJob& job, std::string_view driverName) {
  const TSequenceSource src(&job, driverName);
  std::vector<TPageSheet> r(size_t(job.Count()));
  std::vector<std::int64_t> docBefore(size_t(job.Count()), 0);
  TSheetWalker w;
  int document = 0;
  int docStart = 0;
  std::int64_t before = 0;  // last sheets of the documents so far
  auto closeDocument = [&](int end) {
    const TBlattInfo last = w.Current();
    for (int k = docStart; k < end; ++k) r[size_t(k)].LastBlatt = last;
    before += last.Blatt;
  };
  for (int i = 0; i < job.Count(); ++i) {
    const TPage& page = *job.Pages(i);
    if (IsDocumentStart(job, i)) {
      if (i > 0) closeDocument(i);
      w = TSheetWalker();
      ++document;
      docStart = i;
    }
    TPageSheet& s = r[size_t(i)];
    s.PageIndex = i;
    s.Document = document;
    s.DocumentSeite = i - docStart + 1;
    s.BinName = page.PageBins().SEQUENZNAME;
    s.Sequenz = src.Of(page);
    s.TrayChange = EscTrayChange(s.Sequenz);
    s.DuplexChange = EscDuplexChange(s.Sequenz);
    // Here the walker is fed the sequence text itself.
    s.Blatt = w.Next(s.Sequenz);
    s.BlattGesamt = SheetCount(before + s.Blatt.Blatt);
    // Records the sheets of the earlier documents as of this page, for the remaining count below.
    docBefore[size_t(i)] = before;
  }
  // An empty job has no document to close and gives an empty result.
  if (job.Count() > 0) closeDocument(job.Count());
  // Sheets left: the documents after this one plus the rest of this one,
  // i.e. all sheets of the job less those before this sheet.
  const std::int64_t total = before;
  for (size_t i = 0; i < r.size(); ++i)
    r[i].BlattGesamtNegativ = SheetCount(total - docBefore[i] - r[i].Blatt.Blatt + 1);
  return r;
}

}  // namespace kesp
