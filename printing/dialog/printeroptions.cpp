/*
 * A group box shows the selected printer's driver and, for the bound job, which driver's control
 * sequences are sent, the PCL flag, and which paper source each of the job's trays maps to. SetJob
 * binds the job and calls Refresh, which rebuilds every control from Printer() and its queue
 * settings. fFilling is true during Refresh, and the handlers return early while it is set. The
 * driver, PCL and tray handlers write into Printer().QueueSettings() and persist them with Store.
 * The driver and PCL handlers then call Refresh again, and a driver change also repaints the job.
 */
#include "printing/dialog/printeroptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "common/cp1252.h"
#include "common/userio.h"
#include "printing/dialog/printdialog_util.h"
#include "device/kespprinter.h"
#include "printing/printrun.h"
#include "device/sequences_printer.h"
#include "printjob/druckjob.h"

namespace kesp {

using printdialog::Named;
using printdialog::Q;

namespace {

// Columns of tblFaecher: the tray name taken from the job, and the combo box that picks the
// queue's paper source for it.
constexpr int kTrayColumnName = 0, kTrayColumnSource = 1;

}  // namespace

// The warning label starts hidden; Refresh shows it only when the job lacks sequences for the
// queue's driver.
TPrinterOptionsPanel::TPrinterOptionsPanel(QWidget* parent)
    : QGroupBox(QStringLiteral("Druckeroptionen"), parent) {
  setObjectName(QStringLiteral("GroupBoxDruckeroptionen"));
  auto* v = new QVBoxLayout(this);
  lblTreiber = Named(new QLabel, "lblTreiber");
  lblKeineSequenzen = Named(new QLabel, "lblKeineSequenzen");
  lblKeineSequenzen->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold"));
  lblKeineSequenzen->setWordWrap(true);
  lblKeineSequenzen->setVisible(false);
  cbTreiber = Named(new QComboBox, "cbTreiber");
  cbTreiber->setToolTip(QStringLiteral("Druckertreiber, dessen Steuersequenzen des Druckjobs "
                                       "auf diesem Drucker gesendet und gezählt werden"));
  cbPclDrucker = Named(new QCheckBox(QStringLiteral("PCL-Drucker (Fach und Papier je Seite)")),
                       "cbPclDrucker");
  cbPclDrucker->setToolTip(QStringLiteral(
      "Eine Treiber-Warteschlange druckt den ganzen Auftrag aus einem Fach und auf einem\n"
      "Papierformat (dem der ersten Seite). Als PCL-Drucker bekommt sie unsere PCL-Daten\n"
      "unverändert, mit Fach und Papierformat je Seite und den Steuersequenzen des Druckjobs."));
  tblFaecher = Named(new QTableWidget(0, 2), "tblFaecher");
  tblFaecher->setHorizontalHeaderLabels({QStringLiteral("Fach im Druckjob"), QStringLiteral("Papierquelle")});
  tblFaecher->horizontalHeader()->setStretchLastSection(true);
  tblFaecher->verticalHeader()->setVisible(false);
  tblFaecher->setMaximumHeight(120);
  v->addWidget(lblTreiber);
  v->addWidget(lblKeineSequenzen);
  v->addWidget(cbTreiber);
  v->addWidget(cbPclDrucker);
  v->addWidget(tblFaecher);
  connect(cbTreiber, &QComboBox::activated, this, [this](int i) { DriverChosen(i); });
  connect(cbPclDrucker, &QCheckBox::clicked, this, [this](bool on) { PclToggled(on); });
}

// Collects the distinct non-empty tray names in the order of their first page, converted to UTF-8.
// Duplicates are detected on the raw name before conversion. Example: pages with trays A, empty,
// B, A give the list A, B.
std::vector<std::string> TPrinterOptionsPanel::JobTrayNames(const TDruckJob& job) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& page : job.PageItems()) {
    const std::string& tray = page->PageBins().SEQUENZNAME;
    if (!tray.empty() && seen.insert(tray).second) names.push_back(Cp1252ToUtf8(tray));
  }
  return names;
}

void TPrinterOptionsPanel::SetJob(TDruckJob* job) {
  fJob = job;
  Refresh();
}

// With no printer selected, the panel is emptied and disabled, and the method returns early.
// Otherwise the queries sit in one try block: after a failure the error is shown and the fill goes
// on with the values read so far, leaving the rest empty.
void TPrinterOptionsPanel::Refresh() {
  fFilling = true;
  TKespPrinter& printer = Printer();
  cbTreiber->clear();
  tblFaecher->setRowCount(0);
  if (!printer.Selected()) {
    lblTreiber->setText(QStringLiteral("Treiber: -"));
    lblKeineSequenzen->setVisible(false);
    setEnabled(false);
    fFilling = false;
    return;
  }
  setEnabled(true);
  std::string queue, driver, model;
  TQueueSettings settings;
  try {
    queue = printer.PrinterName();
    driver = Cp1252ToUtf8(printer.DriverName());
    model = printer.QueueInfo().makeAndModel;
    settings = printer.QueueSettings();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
  lblTreiber->setText(QStringLiteral("Treiber: ") + Q(driver.empty() ? "-" : driver));
  // The queue's own model first, then the job's driver names.
  cbTreiber->addItem(QStringLiteral("Treiber der Warteschlange (%1)").arg(Q(model)), QString());
  if (fJob)
    for (const std::string& d : JobDriverNames(*fJob)) cbTreiber->addItem(Q(Cp1252ToUtf8(d)), Q(Cp1252ToUtf8(d)));
  int current = 0;
  // A stored driver name that is not among the entries is appended and selected, so it stays
  // visible. Example: stored "X" with job drivers A and B gives entries 0 queue, 1 A, 2 B, 3 X,
  // and index 3 is selected.
  if (!settings.driverName.empty()) {
    current = cbTreiber->findData(Q(settings.driverName));
    if (current < 0) {
      cbTreiber->addItem(Q(settings.driverName), Q(settings.driverName));
      current = cbTreiber->count() - 1;
    }
  }
  cbTreiber->setCurrentIndex(current);
  // The warning is tested against the queue's driver name read at 543, converted back to CP1252,
  // and not against the entry chosen in cbTreiber.
  const bool missing = fJob && SequencesMissingFor(*fJob, Utf8ToCp1252(driver));
  lblKeineSequenzen->setText(Q(NoSequencesText(queue)));
  lblKeineSequenzen->setVisible(missing);
  cbPclDrucker->setChecked(settings.pclPrinter);

  if (fJob) {
    const std::vector<std::string> trays = JobTrayNames(*fJob);
    TQueueSources sources;
    // If reading the paper sources fails, each tray row still appears, but its box offers only
    // "(Drucker wählt)".
    try {
      sources = printer.PaperSources();
    } catch (const std::exception&) {
    }
    tblFaecher->setRowCount(int(trays.size()));
    for (int row = 0; row < int(trays.size()); ++row) {
      auto* name = new QTableWidgetItem(Q(trays[size_t(row)]));
      name->setFlags(Qt::ItemIsEnabled);
      tblFaecher->setItem(row, kTrayColumnName, name);
      auto* box = new QComboBox;
      box->setObjectName(QStringLiteral("cbFach%1").arg(row + 1));
      box->addItem(QStringLiteral("(Drucker wählt)"), QString());
      for (const auto& s : sources.sources)
        box->addItem(Q(s.text == s.choice ? s.choice : s.text + " (" + s.choice + ")"), Q(s.choice));
      const std::string choice = printer.TrayChoice(Utf8ToCp1252(trays[size_t(row)]));
      const int index = box->findData(Q(choice));
      // A stored choice that is not among the items falls back to item 0, "(Drucker wählt)".
      box->setCurrentIndex(index >= 0 ? index : 0);
      // The row is captured by value; TrayChosen uses it to read that row's tray name and box
      // again.
      connect(box, &QComboBox::activated, this, [this, row](int i) { TrayChosen(row, i); });
      tblFaecher->setCellWidget(row, kTrayColumnSource, box);
    }
    // Pages built from now on measure their texts on this printer.
    try {
      // This runs on every Refresh that has a job, including refreshes after a driver or PCL
      // change. Its failures are ignored.
      UsePrinterCanvas(*fJob);
    } catch (const std::exception&) {
    }
  }
  fFilling = false;
}

// Persists the printer's queue settings; a failure is shown to the operator and not passed on.
void TPrinterOptionsPanel::Store() {
  try {
    Printer().StoreQueueSettings();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void TPrinterOptionsPanel::DriverChosen(int index) {
  if (fFilling || index < 0 || !Printer().Selected()) return;
  // Choosing entry 0 stores an empty driver name, which selects the queue's own driver again.
  Printer().QueueSettings().driverName = cbTreiber->itemData(index).toString().toStdString();
  Store();
  Refresh();
  // The marks count the sheets of the new driver's sequences.
  if (fJob) {
    try {
      // The repaint runs after Refresh, and any exception from it is swallowed.
      fJob->Repaint();
    } catch (...) {
    }
  }
}

void TPrinterOptionsPanel::PclToggled(bool on) {
  if (fFilling || !Printer().Selected()) return;
  Printer().QueueSettings().pclPrinter = on;
  try {
    // The flag is stored even when applying it to the queue fails; the error is only shown.
    Printer().ApplyQueueSettings();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
  Store();
  Refresh();
}

// The choice is saved under the tray name shown in the row. No Refresh follows, because only this
// box changed.
void TPrinterOptionsPanel::TrayChosen(int row, int index) {
  if (fFilling || !Printer().Selected()) return;
  auto* box = qobject_cast<QComboBox*>(tblFaecher->cellWidget(row, kTrayColumnSource));
  const QTableWidgetItem* name = tblFaecher->item(row, kTrayColumnName);
  if (!box || !name || index < 0) return;
  Printer().QueueSettings().SetTrayChoice(name->text().toStdString(),
                                          box->itemData(index).toString().toStdString());
  Store();
}

}  // namespace kesp
