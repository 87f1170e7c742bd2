#include "device/sequences_sheets.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "printjob/druckjob.h"
#include "printjob/page.h"
#include "printjob/sequences.h"

namespace kesp {

namespace {

// Sequence texts of the pages' trays for one driver, the driver looked up once.
class TSequenceSource {
 public:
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
  std::string Of(const TPage& page) const {
    const std::string& bin = page.PageBins().SEQUENZNAME;
    if (bin.empty() || !fTable || fDriver < 0) return {};
    const auto& bins = fTable->PaperSourceList();
    for (size_t i = 0; i < bins.size(); ++i)
      if (bins[i] == bin) return fTable->GetSequenzID(fDriver, int(i));
    return {};
  }

 private:
  const TPrinterDeviceSequenzes* fTable = nullptr;
  int fDriver = -1;
};

// Sheet counts are sums over the job; kept within the Integer range.
int SheetCount(std::int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int(v);
}

bool IsDocumentStart(const TDruckJob& job, int index) {
  return index == 0 || job.Pages(index)->DocumentSeite() == 1;
}

}  // namespace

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
  return TSequenceSource(page.DruckJob(), driverName).Of(page);
}

bool GetESCTrayChange(const TPage& page, std::string_view driverName) {
  return EscTrayChange(GetESCSequenz(page, driverName));
}

int GetESCDupexChange(const TPage& page, std::string_view driverName) {
  return EscDuplexChange(GetESCSequenz(page, driverName));
}

TBlattInfo GetBlatt(const TPage& page, std::string_view driverName) {
  return GetSheetCounters(page, driverName).Blatt;
}

TBlattInfo GetLastBlatt(const TPage& page, std::string_view driverName) {
  return GetSheetCounters(page, driverName).LastBlatt;
}

int GetBlattGesamt(const TPage& page, std::string_view driverName) {
  return GetSheetCounters(page, driverName).BlattGesamt;
}

int GetBlattGesamtNegativ(const TPage& page, std::string_view driverName) {
  return GetSheetCounters(page, driverName).BlattGesamtNegativ;
}

TSheetCounters GetSheetCounters(const TPage& page, std::string_view driverName,
                                const TSheetTrays* trays) {
  TSheetCounters c;
  const TDruckJob* job = page.DruckJob();
  if (!job || page.IsFormular()) return c;
  const int index = job->IndexOf(&page);
  if (index < 0) return c;
  const auto sheets = JobSheetNumbering(*job, driverName, index, trays);
  if (!sheets || size_t(index) >= sheets->size()) return c;
  const TPageSheet& s = (*sheets)[size_t(index)];
  c.Blatt = s.Blatt;
  c.LastBlatt = s.LastBlatt;
  c.BlattGesamt = s.BlattGesamt;
  c.BlattGesamtNegativ = s.BlattGesamtNegativ;
  return c;
}

namespace {

// The numbering of one job for one driver, with what it was made from.
class TSheetNumberingCache : public TJobAttachment {
 public:
  std::mutex lock;
  uint64_t stamp = 0;
  const TPrinterDeviceSequenzes* table = nullptr;
  uint64_t tableRevision = 0;
  std::string driver;
  std::string trays;  // TSheetTrays::key, empty without a tray table
  bool withTrays = false;
  std::shared_ptr<const std::vector<TPageSheet>> sheets;
  std::vector<const TPage*> pages;  // the pages it was made for

  // Still made from the job as it is: same page list, table and driver; the
  // page asked for is checked on its own (its tray and document start).
  bool Fits(const TDruckJob& job, std::string_view driverName, int index,
            const TSheetTrays* t) const {
    if (!sheets || stamp != job.SheetStamp() || driver != driverName) return false;
    if (withTrays != (t != nullptr) || (t && t->key != trays)) return false;
    const TPrinterDeviceSequenzes* seq = job.PrinterDeviceSequenzes();
    if (seq != table || (seq && seq->Revision() != tableRevision)) return false;
    if (sheets->size() != size_t(job.Count())) return false;
    if (index < 0) return true;
    const TPage* page = job.Pages(index);
    const TPageSheet& s = (*sheets)[size_t(index)];
    return pages[size_t(index)] == page && s.BinName == page->PageBins().SEQUENZNAME &&
           (s.DocumentSeite == 1) == IsDocumentStart(job, index);
  }
};

std::mutex gSlotLock;  // creating a job's cache slot

TSheetNumberingCache& CacheOf(const TDruckJob& job) {
  std::lock_guard<std::mutex> guard(gSlotLock);
  auto* cache = dynamic_cast<TSheetNumberingCache*>(job.SheetNumbering.get());
  if (!cache) {
    auto made = std::make_shared<TSheetNumberingCache>();
    cache = made.get();
    job.SheetNumbering = std::move(made);
  }
  return *cache;
}

}  // namespace

std::shared_ptr<const std::vector<TPageSheet>> JobSheetNumbering(const TDruckJob& job,
                                                                 std::string_view driverName,
                                                                 int pageIndex,
                                                                 const TSheetTrays* trays) {
  TSheetNumberingCache& cache = CacheOf(job);
  std::lock_guard<std::mutex> guard(cache.lock);
  if (!cache.Fits(job, driverName, pageIndex, trays)) {
    cache.sheets =
        std::make_shared<const std::vector<TPageSheet>>(SheetNumbering(job, driverName, trays));
    cache.withTrays = trays != nullptr;
    cache.trays = trays ? trays->key : std::string();
    cache.stamp = job.SheetStamp();
    cache.table = job.PrinterDeviceSequenzes();
    cache.tableRevision = cache.table ? cache.table->Revision() : 0;
    cache.driver = std::string(driverName);
    cache.pages.resize(size_t(job.Count()));
    for (int i = 0; i < job.Count(); ++i) cache.pages[size_t(i)] = job.Pages(i);
  }
  return cache.sheets;
}

std::vector<TPageSheet> SheetNumbering(const TDruckJob& job, std::string_view driverName,
                                       const TSheetTrays* trays) {
  const TSequenceSource src(&job, driverName);
  // The paper sources as the print run sets them and the PCL writer sends
  // them, over the whole job (one spool job): a tray keeps its page's
  // choice until another tray names one, and a command goes out when the
  // choice's source differs from the one in force.
  std::unordered_map<std::string, std::pair<bool, int>> sourceOfBin;
  int chosen = -1, inForce = -1;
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
    if (trays && !s.BinName.empty()) {
      auto it = sourceOfBin.find(s.BinName);
      if (it == sourceOfBin.end()) {
        bool known = false;
        const int source = trays->SourceOf(s.BinName, &known);
        it = sourceOfBin.emplace(s.BinName, std::make_pair(known, source)).first;
      }
      if (it->second.first) chosen = it->second.second;
    }
    if (trays && chosen > 0 && chosen != inForce) {
      s.PaperSource = chosen;
      inForce = chosen;
    }
    s.Blatt = w.Next(s.TrayChange || s.PaperSource > 0, s.DuplexChange);
    s.BlattGesamt = SheetCount(before + s.Blatt.Blatt);
    docBefore[size_t(i)] = before;
  }
  if (job.Count() > 0) closeDocument(job.Count());
  // Sheets left: the documents after this one plus the rest of this one,
  // i.e. all sheets of the job less those before this sheet.
  const std::int64_t total = before;
  for (size_t i = 0; i < r.size(); ++i)
    r[i].BlattGesamtNegativ = SheetCount(total - docBefore[i] - r[i].Blatt.Blatt + 1);
  return r;
}

}  // namespace kesp
