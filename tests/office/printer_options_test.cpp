// The print dialog's printer options with a real cupsd: the driver name of
// the selected queue, the warning when the job's control sequences were made
// for other drivers, the choice among the job's driver names (kept for the
// queue), and the tray table with the queue's paper sources.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>

#include "printing/dialog/printdialog.h"
#include "device/kespprinter.h"
#include "device/queuesettings.h"
#include "printjob/druckjob.h"
#include "tests/printing/cups_fixture.h"
#include "tests/render/testjobs.h"
#include "tests/support/widgetapp.h"

namespace kesp {
namespace {

using test::TCupsTestQueue;
using test::TJetDirectListener;

constexpr const char* kHpDriver = "HP LaserJet 4250 PCL6";
constexpr const char* kKyoceraDriver = "Kyocera FS-4200DN KX";

class PrinterOptions : public ::testing::Test {
 protected:
  // The directory is static so its path stays valid for the whole suite, and XDG_CONFIG_HOME is
  // set before either application is made.
  static void SetUpTestSuite() {
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    test::EnsureWidgetApp();
    test::EnsureRenderApp();
  }
  void SetUp() override {
    // EnsureCupsd returns an empty string when cupsd is usable and otherwise the reason, which
    // fails every test of the suite with that text.
    const std::string why = test::EnsureCupsd();
    ASSERT_TRUE(why.empty()) << why;
  }
  static void Select(const TCupsTestQueue& q) {
    // Refresh comes first so the list knows a queue made after the last refresh, and IndexOf gives
    // a negative index for a name it does not hold.
    ASSERT_TRUE(q.Ok()) << q.Error();
    Printer().Refresh();
    const int idx = Printer().IndexOf(q.Name());
    ASSERT_GE(idx, 0) << q.Name();
    Printer().SetPrinterIndex(idx);
  }
  // The job's trays are Fach 2, Fach 1, none and Fach 2 again, and the sequence table has entries
  // for Fach 1 under the two drivers above only. A queue with any other driver therefore has no
  // sequences of its own.
  static void MakeJob(TDruckJob& job) {
    job.SetTitle("Mahnungen");
    for (const char* tray : {"Fach 2", "Fach 1", "", "Fach 2"}) {
      TPage* p = test::AddPage(job, 1);
      p->PageBins().SEQUENZNAME = tray;
      test::AddText(*p, 500, 500, "x");
    }
    auto& t = job.EnsurePrinterDeviceSequenzes();
    t.Add(kHpDriver, "Fach 1", "#027&l4H");
    t.Add(kKyoceraDriver, "Fach 1", "#027&l1H");
  }
  template <typename W>
  static W* Get(QWidget& d, const char* name) {
    W* w = d.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
};

// The raw queue's driver is Local Raw Printer, which has no entries in the job's sequence table,
// so the dialog shows the warning.
TEST_F(PrinterOptions, WarnsWithoutSequencesForTheQueueAndKeepsTheDriverChosen) {
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "kopts", l.Uri());
  Select(raw);
  TDruckJob job;
  MakeJob(job);
  TPrintJobDialog d;
  d.Setup(job, 0);
  auto* warning = Get<QLabel>(d, "lblKeineSequenzen");
  auto* drivers = Get<QComboBox>(d, "cbTreiber");
  auto* driver = Get<QLabel>(d, "lblTreiber");
  ASSERT_TRUE(warning && drivers && driver);
  EXPECT_FALSE(warning->isHidden());
  EXPECT_EQ(warning->text().toStdString(), "Keine Steuersequenzen für Drucker " + raw.Name());
  EXPECT_EQ(driver->text().toStdString(), "Treiber: Local Raw Printer");
  // The queue's own driver, then the job's.
  ASSERT_EQ(drivers->count(), 3);
  // Index 0 holds the queue's own driver, and the job's drivers follow in the order they were
  // added.
  EXPECT_EQ(drivers->itemText(1).toStdString(), kHpDriver);
  EXPECT_EQ(drivers->itemText(2).toStdString(), kKyoceraDriver);

  // setCurrentIndex does not emit activated, so the signal is emitted by hand as a user's choice
  // would.
  drivers->setCurrentIndex(1);
  emit drivers->activated(1);
  EXPECT_TRUE(warning->isHidden());
  EXPECT_EQ(Printer().DriverName(), kHpDriver);
  // The chosen name is kept in the queue's settings as well as on the printer.
  EXPECT_EQ(ReadQueueSettings(raw.Name()).driverName, kHpDriver);
  EXPECT_EQ(driver->text().toStdString(), std::string("Treiber: ") + kHpDriver);

  // A new selection of the queue reads the kept name.
  Printer().Refresh();
  // A new selection takes the driver name from the kept settings, not from the queue.
  Printer().SetPrinterIndex(Printer().IndexOf(raw.Name()));
  EXPECT_EQ(Printer().DriverName(), kHpDriver);
}

TEST_F(PrinterOptions, TrayTableOffersTheQueuesPaperSourcesMatchedByNumber) {
  TJetDirectListener l;
  TCupsTestQueue pcl(TCupsTestQueue::GenericPcl, "koptspcl", l.Uri());
  Select(pcl);
  TDruckJob job;
  MakeJob(job);
  TPrintJobDialog d;
  d.Setup(job, 0);
  auto* table = Get<QTableWidget>(d, "tblFaecher");
  ASSERT_NE(table, nullptr);
  // The empty tray of page 3 gets no row, and the second Fach 2 adds none.
  ASSERT_EQ(table->rowCount(), 2);  // the job's trays in order of first use
  EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Fach 2"));
  EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("Fach 1"));
  auto* fach2 = qobject_cast<QComboBox*>(table->cellWidget(0, 1));
  auto* fach1 = qobject_cast<QComboBox*>(table->cellWidget(1, 1));
  ASSERT_TRUE(fach1 && fach2);
  // The defaults pair each tray with the source of the same number: Fach 2 with Tray2 and Fach 1
  // with Tray1.
  EXPECT_EQ(fach2->currentData().toString(), QStringLiteral("Tray2"));
  EXPECT_EQ(fach1->currentData().toString(), QStringLiteral("Tray1"));
  for (const char* choice : {"Tray1", "Tray2", "Tray3", "Tray4", "Manual", "Envelope"})
    EXPECT_GE(fach1->findData(QString::fromLatin1(choice)), 0) << choice;

  const int manual = fach2->findData(QStringLiteral("Manual"));
  fach2->setCurrentIndex(manual);
  // Like the driver box, the choice is only stored when activated is emitted.
  emit fach2->activated(manual);
  EXPECT_EQ(ReadQueueSettings(pcl.Name()).TrayChoice("Fach 2"), "Manual");
  EXPECT_EQ(Printer().TrayChoice("Fach 2"), "Manual");

  auto* pclBox = Get<QCheckBox>(d, "cbPclDrucker");
  ASSERT_NE(pclBox, nullptr);
  // click toggles the box and emits clicked, and the handler both keeps the setting and lets the
  // printer take raw data.
  pclBox->click();
  EXPECT_TRUE(ReadQueueSettings(pcl.Name()).pclPrinter);
  EXPECT_TRUE(Printer().AcceptsRaw());
}

}  // namespace
}  // namespace kesp
