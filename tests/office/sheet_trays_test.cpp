// Sheet numbering on a queue that takes our own PCL: besides the job's
// control sequences, the queue's tray table sends a paper source command
// whenever a page's tray comes from another source than the one in force,
// and such a page starts a new sheet (it breaks a duplex pair). The job was
// made with a Windows driver whose sequences only switch duplex on; the
// trays come from the queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/queuesettings.h"
#include "device/sequences_sheets.h"
#include "printjob/druckjob.h"
#include "printjob/page.h"

namespace kesp {
namespace {

constexpr const char* kHpDriver = "HP LaserJet 4250 PCL6";

// Two documents: 6 pages on trays 1, 2, 1, then 2 pages on tray 1.
void MakeJob(TDruckJob& job) {
  const struct {
    int documentPage;
    const char* tray;
  } pages[] = {{1, "Fach 1"}, {2, ""}, {3, ""}, {4, "Fach 2"},
               {5, ""},       {6, "Fach 1"}, {1, "Fach 1"}, {2, ""}};
  for (const auto& p : pages) {
    TPage* page = job.NewPage(p.documentPage, -1, p.documentPage == 1 ? "Brief" : "", false);
    page->PageBins().SEQUENZNAME = p.tray;
  }
  auto& t = job.EnsurePrinterDeviceSequenzes();
  t.Add(kHpDriver, "Fach 1", "#027&l1S");
  t.Add(kHpDriver, "Fach 2", "#027&l1S");
}

// A queue with the trays of the CUPS Generic PCL driver (Tray1 is PCL paper
// source 8, Tray2 is 1) and a tray table.
TSheetTrays Trays(std::vector<std::pair<std::string, std::string>> table, bool byName = true) {
  TSheetTrays t;
  t.queue = "buero";
  t.settings.trays = std::move(table);
  t.sources.sources = {{"Tray1", "Tray 1", 8}, {"Tray2", "Tray 2", 1}};
  t.sources.matchByName = byName;
  t.MakeKey();
  return t;
}

struct TExpected {
  int blatt;
  bool front;
  int gesamt;
  int source;  // paper source command sent before the page, -1 none
};

TEST(SheetTrays, TrayTableChangesStartNewSheets) {
  const std::vector<TExpected> sequencesOnly = {{1, true, 1, -1},  {1, false, 1, -1},
                                                {2, true, 2, -1},  {2, false, 2, -1},
                                                {3, true, 3, -1},  {3, false, 3, -1},
                                                {1, true, 4, -1},  {1, false, 4, -1}};
  const std::vector<TExpected> twoTrays = {{1, true, 1, 8},  {1, false, 1, -1},
                                           {2, true, 2, -1}, {3, true, 3, 1},
                                           {3, false, 3, -1}, {4, true, 4, 8},
                                           // tray 1 is still in force: no command
                                           {1, true, 5, -1}, {1, false, 5, -1}};
  std::vector<TExpected> tray2Left = sequencesOnly;  // tray 2 left to the printer
  tray2Left[0].source = 8;
  const TSheetTrays table = Trays({{"Fach 1", "Tray1"}, {"Fach 2", "Tray2"}});
  const TSheetTrays byName = Trays({});
  const TSheetTrays notByName = Trays({}, false);
  const TSheetTrays leftToPrinter = Trays({{"Fach 1", "Tray1"}, {"Fach 2", ""}});
  const struct {
    const char* name;
    const TSheetTrays* trays;
    const std::vector<TExpected>& expected;
    int lastBlattOfDocument1;
  } cases[] = {
      {"sequences only (a driver queue)", nullptr, sequencesOnly, 3},
      {"tray table Fach 1=Tray1, Fach 2=Tray2", &table, twoTrays, 4},
      {"trays matched by name", &byName, twoTrays, 4},
      {"sources only through the table (raw queue), none set", &notByName, sequencesOnly, 3},
      {"Fach 2 left to the printer", &leftToPrinter, tray2Left, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDruckJob job;
    MakeJob(job);
    const auto all = SheetNumbering(job, kHpDriver, c.trays);
    ASSERT_EQ(all.size(), c.expected.size());
    const int total = c.expected.back().gesamt;
    for (size_t i = 0; i < all.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      const TExpected& e = c.expected[i];
      EXPECT_EQ(all[i].Blatt, (TBlattInfo{e.blatt, e.front}));
      EXPECT_EQ(all[i].BlattGesamt, e.gesamt);
      EXPECT_EQ(all[i].PaperSource, e.source);
      EXPECT_EQ(all[i].BlattGesamtNegativ, total - e.gesamt + 1);
      if (i < 6) {
        EXPECT_EQ(all[i].LastBlatt.Blatt, c.lastBlattOfDocument1);
      }
      // The kept numbering gives the same.
      const TSheetCounters k = GetSheetCounters(*job.Pages(int(i)), kHpDriver, c.trays);
      EXPECT_EQ(k.Blatt, all[i].Blatt);
      EXPECT_EQ(k.BlattGesamt, e.gesamt);
    }
  }
}

TEST(SheetTrays, KeptNumberingFollowsTheTrayTable) {
  TDruckJob job;
  MakeJob(job);
  const TPage& page4 = *job.Pages(3);
  TSheetTrays trays = Trays({{"Fach 1", "Tray1"}, {"Fach 2", "Tray2"}});
  EXPECT_EQ(GetSheetCounters(page4, kHpDriver, &trays).Blatt, (TBlattInfo{3, true}));
  // Without the queue's trays (another queue selected): the sequences alone.
  EXPECT_EQ(GetSheetCounters(page4, kHpDriver).Blatt, (TBlattInfo{2, false}));
  EXPECT_EQ(GetSheetCounters(page4, kHpDriver, &trays).Blatt, (TBlattInfo{3, true}));
  // Tray 2 on the same paper source as tray 1: no command, the duplex pair holds.
  trays.settings.SetTrayChoice("Fach 2", "Tray1");
  trays.MakeKey();
  EXPECT_EQ(GetSheetCounters(page4, kHpDriver, &trays).Blatt, (TBlattInfo{2, false}));
  EXPECT_EQ(GetSheetCounters(*job.Pages(5), kHpDriver, &trays).BlattGesamt, 3);
}

}  // namespace
}  // namespace kesp
