#pragma once
// The print dialog's printer options for the selected queue: the driver name
// by which the job's control sequences and sheet numbering are looked up
// (with the warning "Keine Steuersequenzen für Drucker %s" when the job has
// sequences, but none for it, and the job's driver names to choose from),
// whether the queue is a PCL printer that gets our own PCL with a tray and
// paper size per page, and the table from the job's tray names to the
// queue's paper sources. Every change is kept for the queue at once.
#include <QGroupBox>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;

namespace kesp {

class TDruckJob;

class TPrinterOptionsPanel : public QGroupBox {
  Q_OBJECT
 public:
  explicit TPrinterOptionsPanel(QWidget* parent = nullptr);

  void SetJob(TDruckJob* job);
  // Shows the selected queue's settings (after a printer change); the job
  // measures its pages on that printer from now on.
  void Refresh();

  // The job's tray names (UTF-8), in order of first appearance.
  static std::vector<std::string> JobTrayNames(const TDruckJob& job);

 private:
  void DriverChosen(int index);
  void PclToggled(bool on);
  void TrayChosen(int row, int index);
  void Store();

  TDruckJob* fJob = nullptr;
  bool fFilling = false;
  QLabel* lblTreiber;
  QLabel* lblKeineSequenzen;
  QComboBox* cbTreiber;
  QCheckBox* cbPclDrucker;
  QTableWidget* tblFaecher;
};

}  // namespace kesp
