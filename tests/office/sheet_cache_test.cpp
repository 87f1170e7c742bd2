// The job's kept sheet numbering follows the job: removed pages, a changed
// sequence table, a page's new tray and another driver give new numbers.
#include <gtest/gtest.h>

#include <vector>

#include "device/sequences_sheets.h"
#include "printjob/druckjob.h"

namespace kesp {
namespace {

constexpr const char* kHpDriver = "HP LaserJet 4250 PCL6";

std::vector<int> JobSheets(const TDruckJob& job, const char* driver = kHpDriver) {
  std::vector<int> r;
  for (int i = 0; i < job.Count(); ++i) r.push_back(GetBlattGesamt(*job.Pages(i), driver));
  return r;
}

TEST(SheetCache, NumbersFollowChangesOfTheJob) {
  TDruckJob job;
  for (int n = 1; n <= 4; ++n) job.NewPage(n, -1, n == 1 ? "Brief" : "", false);
  job.Pages(0)->PageBins().SEQUENZNAME = "Duplex";
  auto& table = job.EnsurePrinterDeviceSequenzes();
  table.Add(kHpDriver, "Duplex", "#027&l1S");
  EXPECT_EQ(JobSheets(job), (std::vector<int>{1, 1, 2, 2}));
  EXPECT_EQ(JobSheets(job, "Local Raw Printer"), (std::vector<int>{1, 2, 3, 4}));

  // The sequence switches duplex off now.
  table.Add(kHpDriver, "Duplex", "#027&l0S");
  EXPECT_EQ(JobSheets(job), (std::vector<int>{1, 2, 3, 4}));
  table.Add(kHpDriver, "Duplex", "#027&l1S");

  // The page asked for changed its own tray: a new sheet from there on.
  table.Add(kHpDriver, "Fach 2", "#027&l1H");
  EXPECT_EQ(JobSheets(job), (std::vector<int>{1, 1, 2, 2}));
  job.Pages(1)->PageBins().SEQUENZNAME = "Fach 2";
  EXPECT_EQ(JobSheets(job), (std::vector<int>{1, 2, 2, 3}));
  EXPECT_EQ(GetBlattGesamtNegativ(*job.Pages(0), kHpDriver), 3);

  // Another page's tray, told to the job: page 1 learns the job's new end.
  job.Pages(1)->PageBins().SEQUENZNAME.clear();
  job.NoteSheetsChanged();
  EXPECT_EQ(GetBlattGesamtNegativ(*job.Pages(0), kHpDriver), 2);

  // A page removed; a new document appended.
  job.DeletePage(1);
  EXPECT_EQ(JobSheets(job), (std::vector<int>{1, 1, 2}));
  job.NewPage(1, -1, "Brief 2", false);
  EXPECT_EQ(JobSheets(job), (std::vector<int>{1, 1, 2, 3}));
  EXPECT_EQ(GetBlattGesamtNegativ(*job.Pages(0), kHpDriver), 3);
}

}  // namespace
}  // namespace kesp
