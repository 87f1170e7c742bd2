// Printing as an office does it, through a real cupsd: print files made with
// Windows drivers ("HP LaserJet 4250 PCL6") and tray names ("Fach 1",
// "Fach 2") on a raw queue and on a queue with the Generic PCL driver. The
// driver name set for a queue decides which control sequences are sent and
// how sheets are counted; a queue marked as PCL printer gets every page from
// its tray and on its paper.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/tempfile.h"
#include "device/kespprinter.h"
#include "printing/printrun.h"
#include "printing/printselection.h"
#include "device/queuesettings.h"
#include "device/sequences_esc.h"
#include "device/sequences_printer.h"
#include "printjob/druckjob.h"
#include "render/canvas/backends.h"
#include "render/marks/marks.h"
#include "render/marks/page_marks.h"
#include "render/page/pagedraw.h"
#include "render/page/printercanvas.h"
#include "tests/printing/cups_fixture.h"
#include "tests/printing/pcl_decode.h"
#include "tests/render/testjobs.h"
#include "tests/support/toolrun.h"

namespace kesp {
namespace {

using namespace std::chrono_literals;
using test::TCupsTestQueue;
using test::TJetDirectListener;

constexpr const char* kHpDriver = "HP LaserJet 4250 PCL6";

// The settings of this test process live in a folder of their own.
const bool kOwnSettings = [] {
  static QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
  return true;
}();

class OfficeQueues : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kOwnSettings);
    const std::string why = test::EnsureCupsd();
    ASSERT_TRUE(why.empty()) << why;
    test::EnsureRenderApp();
  }
  void TearDown() override {
    for (const auto& f : fFiles) std::remove(f.c_str());
  }
  static void Select(const TCupsTestQueue& q) {
    ASSERT_TRUE(q.Ok()) << q.Error();
    Printer().Refresh();
    const int idx = Printer().IndexOf(q.Name());
    ASSERT_GE(idx, 0) << q.Name();
    Printer().SetPrinterIndex(idx);
  }
  static TPage* Page(TDruckJob& job, int internPage, const char* tray, bool a5 = false,
                     bool landscape = false) {
    TPage* p = test::AddPage(job, internPage);
    if (a5)
      p->PaperDimension().SetStored(11, 1480, 2100);
    else
      p->PaperDimension().SetStored(9, 2100, 2970);
    p->SetOrientation(landscape ? poLandscape : poPortrait);
    p->PageBins().SEQUENZNAME = tray;
    test::AddText(*p, 600, 900, "Seite");
    return p;
  }
  // Two documents as a Windows installation made them: the table knows only
  // the HP driver. Document 2 starts from tray 1 and switches duplex on.
  static void MakeInvoiceJob(TDruckJob& job) {
    job.SetTitle("Rechnungen");
    Page(job, 1, "Fach 2");
    Page(job, 2, "");
    Page(job, 1, "Fach 1 Duplex");
    Page(job, 2, "");
    Page(job, 3, "");
    auto& t = job.EnsurePrinterDeviceSequenzes();
    t.Add(kHpDriver, "Fach 2", "#027&l5H");
    t.Add(kHpDriver, "Fach 1 Duplex", "#027&l4H#027&l1S");
  }
  std::string Save(TDruckJob& job) {
    std::string file = MakeTempFile(".bwa");
    std::remove(file.c_str());
    job.SaveToFile(file);
    fFiles.push_back(file);
    return file;
  }
  static TPrintRunState PrintAll(TDruckJob& job) {
    TPrintSelection s;
    s.choice = TPrintChoice::AllDocuments;
    s.pageCounts = PageCountEntries(job);
    TPrintJobFollow follow;
    TPrintRun run(job, follow);
    run.Options.spaceWatch = false;
    return run.Execute(PlanPages(job, s), "Rechnungen");
  }
  std::vector<std::string> fFiles;
};

const std::vector<std::string> kSequencesBeforePages = {"\x1B&l5H", "", "\x1B&l4H\x1B&l1S", "", ""};

std::vector<std::string> BeforePages(const std::string& pcl) {
  test::TPclJob job;
  std::string error;
  EXPECT_TRUE(test::DecodePcl(pcl, job, &error)) << error;
  std::vector<std::string> r;
  for (const auto& p : job.pages) r.push_back(p.before);
  return r;
}

TEST_F(OfficeQueues, RawQueueSendsTheSequencesOfTheDriverNameSetForIt) {
  struct {
    bool stored;
    std::vector<std::string> before;
    std::vector<int> jobSheets;  // BlattGesamt of the pages
  } cases[] = {
      {true, kSequencesBeforePages, {1, 2, 3, 3, 4}},
      {false, {"", "", "", "", ""}, {1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? "driver name set for the queue" : "no driver name set");
    TJetDirectListener l;
    TCupsTestQueue raw(TCupsTestQueue::Raw, "koffice", l.Uri());
    ASSERT_TRUE(raw.Ok()) << raw.Error();
    if (c.stored) {
      TQueueSettings s;
      s.driverName = kHpDriver;
      WriteQueueSettings(raw.Name(), s);
    }
    Select(raw);
    TDruckJob job;
    MakeInvoiceJob(job);
    EXPECT_EQ(Printer().DriverName(), c.stored ? kHpDriver : kRawMakeAndModel);
    EXPECT_EQ(SequencesMissingFor(job, Printer().DriverName()), !c.stored);
    std::vector<int> sheets;
    for (int i = 0; i < job.Count(); ++i)
      sheets.push_back(GetSheetCounters(*job.Pages(i), CurrentDriverName()).BlattGesamt);
    EXPECT_EQ(sheets, c.jobSheets);

    ASSERT_EQ(PrintAll(job), TPrintRunState::Spooled);
    ASSERT_TRUE(l.WaitForJobs(1, 60s));
    EXPECT_EQ(BeforePages(l.Jobs().at(0)), c.before);
  }
}

TEST_F(OfficeQueues, BwatoolTakesTheDriverNameForOneCallAndWarnsWithoutIt) {
  TDruckJob job;
  MakeInvoiceJob(job);
  const QString file = QString::fromStdString(Save(job));
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "kofficetool", l.Uri());
  ASSERT_TRUE(raw.Ok()) << raw.Error();
  const QString q = QString::fromStdString(raw.Name());
  const QString warning = QStringLiteral("Keine Steuersequenzen für Drucker ") + q;

  test::ToolRun r = test::RunTool(BWATOOL_PATH,
                                  {"print", file, "--printer", q, "--treiber", kHpDriver}, 180000);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(QString::fromStdString(r.err).indexOf(warning), -1) << r.err;
  EXPECT_NE(r.out.find(std::string("Treiber: ") + kHpDriver), std::string::npos) << r.out;
  ASSERT_TRUE(l.WaitForJobs(1, 60s));
  EXPECT_EQ(BeforePages(l.Jobs().at(0)), kSequencesBeforePages);

  r = test::RunTool(BWATOOL_PATH, {"print", file, "--printer", q}, 180000);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(QString::fromStdString(r.err).indexOf(warning), -1) << r.err;
  ASSERT_TRUE(l.WaitForJobs(2, 60s));
  EXPECT_EQ(BeforePages(l.Jobs().at(1)), std::vector<std::string>(5, ""));

  // The sheets of the queue's driver: the one set for this call.
  r = test::RunTool(BWATOOL_PATH, {"sheets", file, "--treiber", kHpDriver, "--json"}, 60000);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(QString::fromStdString(r.out).contains(QRegularExpression("\"sheets\":\\s*4,")))
      << r.out;
}

// PCL paper source numbers of the Generic PCL driver's trays and PCL page sizes.
constexpr int kTray1 = 8, kTray2 = 1, kTray3 = 4;
constexpr int kA4 = 26, kA5 = 25;

TEST_F(OfficeQueues, PclDriverQueueGetsEveryPageFromItsTrayOnItsPaper) {
  TJetDirectListener l;
  TCupsTestQueue pcl(TCupsTestQueue::GenericPcl, "kofficepcl", l.Uri());
  ASSERT_TRUE(pcl.Ok()) << pcl.Error();
  TQueueSettings s;
  s.pclPrinter = true;
  WriteQueueSettings(pcl.Name(), s);
  Select(pcl);
  EXPECT_EQ(Printer().TrayChoice("Fach 1"), "Tray1");
  EXPECT_EQ(Printer().TrayChoice("Fach 2"), "Tray2");

  TDruckJob job;
  Page(job, 1, "Fach 1");
  Page(job, 2, "Fach 2", true);
  Page(job, 3, "", false);
  Page(job, 1, "Fach 1", true, true);
  ASSERT_EQ(PrintAll(job), TPrintRunState::Spooled);
  ASSERT_TRUE(l.WaitForJobs(1, 120s));
  std::vector<test::TPclPageState> pages;
  std::string error;
  ASSERT_TRUE(test::ScanPclPageStates(l.Jobs().at(0), pages, &error)) << error;
  ASSERT_EQ(pages.size(), 4u);
  const int expected[4][3] = {{kTray1, kA4, 0}, {kTray2, kA5, 0}, {kTray2, kA4, 0}, {kTray1, kA5, 1}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_EQ(pages[i].paperSource, expected[i][0]);
    EXPECT_EQ(pages[i].pageSize, expected[i][1]);
    EXPECT_EQ(pages[i].orientation, expected[i][2]);
  }
}

// A raw queue whose tray table puts "Fach 1" and "Fach 2" on two paper
// sources: the job's sequences (HP driver) only switch duplex on, the tray
// changes come from the table. The paper source commands that arrive break
// the duplex pairs, and the inserter marks count those sheets.
TEST_F(OfficeQueues, RawQueueMarksFollowTheSheetsOfTheTrayTable) {
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "kofficesheets", l.Uri());
  ASSERT_TRUE(raw.Ok()) << raw.Error();
  TQueueSettings s;
  s.driverName = kHpDriver;
  s.trays = {{"Fach 1", "Tray1"}, {"Fach 2", "Tray2"}};
  WriteQueueSettings(raw.Name(), s);
  Select(raw);

  TDruckJob job;
  job.SetTitle("Rechnungen");
  const char* trays[] = {"Fach 1", "", "", "Fach 2", "", "Fach 1"};
  for (int i = 0; i < 6; ++i) Page(job, i + 1, trays[i]);
  auto& t = job.EnsurePrinterDeviceSequenzes();
  t.Add(kHpDriver, "Fach 1", "#027&l1S");
  t.Add(kHpDriver, "Fach 2", "#027&l1S");
  constexpr int kMode = imKern686AndFPi2000_2;
  job.FormularDoPrintSteuerCodes = kMode;

  // Sheet (front side?) and job sheet of each page; tray 2 starts sheet 3.
  const struct {
    int blatt;
    bool front;
    int source;  // paper source that arrives before the page, -1 none
  } expected[] = {{1, true, kTray1}, {1, false, -1}, {2, true, -1},
                  {3, true, kTray2}, {3, false, -1}, {4, true, kTray1}};
  constexpr int kSheets = 4;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const TSheetCounters c = GetSheetCounters(*job.Pages(i));
    EXPECT_EQ(c.Blatt, (TBlattInfo{expected[i].blatt, expected[i].front}));
    EXPECT_EQ(c.LastBlatt.Blatt, kSheets);
  }

  ASSERT_EQ(PrintAll(job), TPrintRunState::Spooled);
  ASSERT_TRUE(l.WaitForJobs(1, 60s));
  const std::string data = l.Jobs().at(0);
  std::vector<test::TPclPageState> states;
  std::string error;
  ASSERT_TRUE(test::ScanPclPageStates(data, states, &error)) << error;
  test::TPclJob pcl;
  ASSERT_TRUE(test::DecodePcl(data, pcl, &error)) << error;
  ASSERT_EQ(states.size(), 6u);
  ASSERT_EQ(pcl.pages.size(), 6u);

  // The sheets as the printer takes them from the data: a paper source
  // command starts a sheet, duplex from the page after its command.
  TSheetWalker printer;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const test::TPclPageState& st = states[size_t(i)];
    EXPECT_EQ(st.sourceCommands, expected[i].source > 0 ? 1 : 0);
    if (expected[i].source > 0) {
      EXPECT_EQ(st.paperSource, expected[i].source);
    }
    const int duplex = st.duplexCommand == 1   ? kDuplexOn
                       : st.duplexCommand == 0 ? kDuplexOff
                                               : kDuplexNoChange;
    EXPECT_EQ(printer.Next(st.sourceCommands > 0, duplex),
              (TBlattInfo{expected[i].blatt, expected[i].front}));

    // Marks on the front sides only, with the sheet numbers of those sheets.
    TPage& page = *job.Pages(i);
    TMarkSheet sheet;
    sheet.Vorderseite = true;  // where the bars of a front side would be
    sheet.Blatt = sheet.BlattGesamt = expected[i].blatt;
    sheet.LastBlatt = kSheets;
    sheet.BlattGesamtNegativ = kSheets - expected[i].blatt + 1;
    int on = 0, blackOn = 0, blackOff = 0;
    for (const TMarkLayout& layout : InserterMarkLayouts(MarkPageOf(page), kMode, sheet))
      for (const TMarkPosition& pos : layout.Positions) {
        const int x = (pos.Bar.left + pos.Bar.right) / 2, y = (pos.Bar.top + pos.Bar.bottom) / 2;
        const bool black = pcl.pages[size_t(i)].Black(int(std::lround(x * 300 / 254.0)) - 71,
                                                      int(std::lround(y * 300 / 254.0)));
        on += pos.On;
        (pos.On ? blackOn : blackOff) += black;
      }
    ASSERT_GT(on, 0);
    EXPECT_EQ(blackOn, expected[i].front ? on : 0);
    EXPECT_EQ(blackOff, 0);
  }
  EXPECT_EQ(printer.Current().Blatt, kSheets);
}

// A driver queue not marked as PCL printer: the CUPS filters print the whole
// job from one tray, so the job takes the first page's (as InputSlot option,
// which the driver turns into its paper source command).
TEST_F(OfficeQueues, DriverQueueTakesTheFirstPagesTrayForTheJob) {
  TJetDirectListener l;
  TCupsTestQueue pcl(TCupsTestQueue::GenericPcl, "kofficedrv", l.Uri());
  Select(pcl);
  ASSERT_FALSE(Printer().AcceptsRaw());
  TDruckJob job;
  Page(job, 1, "Fach 1");
  Page(job, 2, "");
  ASSERT_EQ(PrintAll(job), TPrintRunState::Spooled);
  ASSERT_TRUE(l.WaitForJobs(1, 120s));
  std::vector<test::TPclPageState> pages;
  std::string error;
  ASSERT_TRUE(test::ScanPclPageStates(l.Jobs().at(0), pages, &error)) << error;
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& p : pages) EXPECT_EQ(p.paperSource, kTray1);
}

TEST_F(OfficeQueues, BwatoolPrintsOnAPclDriverQueueWithTheTraysGiven) {
  TDruckJob job;
  Page(job, 1, "Fach 1");
  Page(job, 2, "Fach 2", true);
  const QString file = QString::fromStdString(Save(job));
  TJetDirectListener l;
  TCupsTestQueue pcl(TCupsTestQueue::GenericPcl, "kofficepcltool", l.Uri());
  ASSERT_TRUE(pcl.Ok()) << pcl.Error();
  const QString q = QString::fromStdString(pcl.Name());

  test::ToolRun r = test::RunTool(
      BWATOOL_PATH, {"print", file, "--printer", q, "--pcl", "--fach", "Fach 1=Tray3"}, 180000);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  ASSERT_TRUE(l.WaitForJobs(1, 120s));
  std::vector<test::TPclPageState> pages;
  std::string error;
  ASSERT_TRUE(test::ScanPclPageStates(l.Jobs().at(0), pages, &error)) << error;
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].paperSource, kTray3);
  EXPECT_EQ(pages[0].pageSize, kA4);
  EXPECT_EQ(pages[1].paperSource, kTray2);
  EXPECT_EQ(pages[1].pageSize, kA5);

  // A paper source the queue does not have is refused before anything is sent.
  r = test::RunTool(BWATOOL_PATH, {"print", file, "--printer", q, "--pcl", "--fach", "Fach 1=Fach9"},
                    60000);
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("Fach9"), std::string::npos) << r.err;
}

TEST_F(OfficeQueues, PrinterFollowsThePagesAndPresetsForAnEmptyJob) {
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "kofficealign", l.Uri());
  Select(raw);
  const int index = Printer().PrinterIndex();

  TDruckJob job;
  Page(job, 1, "", true, true);  // landscape A5
  try {
    PrinterSetPageSize(job, index, DMORIENT_LANDSCAPE, DMPAPER_A5, -1, -1);
    ADD_FAILURE() << "a job with pages was accepted";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Druckjob muss für PrinterSetPageSize leer sein.");
  }
  // Drawing a page brings the selected printer's orientation and paper in line.
  InstallPagePrinter();
  Printer().SetOrientation(poPortrait);
  Printer().SetPageSize(DMPAPER_A4, -1, -1);
  const TPageDrawOptions o = TPageDrawOptions::ForDpi(*job.Pages(0), 30);
  QImage img(o.width, o.height, QImage::Format_RGB32);
  TKImageCanvas canvas(&img, 30);
  DrawPage(*job.Pages(0), canvas, o);
  EXPECT_EQ(Printer().Orientation(), poLandscape);
  EXPECT_EQ(Printer().Metrics().paperCode, DMPAPER_A5);

  TDruckJob empty;
  try {
    PrinterSetPageSize(empty, -1, DMORIENT_LANDSCAPE, DMPAPER_A5, -1, -1);
    ADD_FAILURE() << "a negative index was accepted";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "PrinterIndex muss >=0 sein");
  }
  PrinterSetPageSize(empty, index, DMORIENT_PORTRAIT, DMPAPER_USER, 1000, 1500);
  EXPECT_EQ(empty.Orientation(), poPortrait);
  const TPrinterMetrics m = Printer().Metrics();
  EXPECT_EQ(m.paperCode, DMPAPER_USER);
  EXPECT_EQ(m.paperWidth, 1000);
  EXPECT_EQ(m.paperHeight, 1500);
  // The job measures on that printer and paper now.
  const TPrinterPageGeometry g = PrinterPageGeometry(JobPrinterCanvas(empty));
  EXPECT_NEAR(g.physicalWidth, 1000, 2);
  EXPECT_NEAR(g.physicalHeight, 1500, 2);
}

}  // namespace
}  // namespace kesp
