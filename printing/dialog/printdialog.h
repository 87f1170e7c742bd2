#pragma once
// The print dialog: what to print from a print job (all documents, the
// active document, the current page, page ranges), copies per document with
// templates remembered per job title, the filter by document page count, the
// printer with its duplex option, the inserter control code and preview-only
// forms. The same window then shows the print run's progress and follows
// the spool job in the queue.
#include <QDialog>
#include <functional>
#include <memory>

#include "printing/jobfollow.h"
#include "printing/printrun.h"
#include "printing/printselection.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kesp {

class TDruckJob;
class TZQPrintersMonitor;
class TPrinterOptionsPanel;

// The print module's settings key and the templates below it.
inline constexpr const char* kPrintModuleKey = "Software\\KESP Software\\DruckOption";

class TPrintJobDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TPrintJobDialog(QWidget* parent = nullptr);
  ~TPrintJobDialog() override;

  // Print entry: mode 0 shows the dialog; 1 all documents, 2 the active
  // document, 3 the current page print at once. Returns the run's state
  // (NothingToPrint when the dialog was closed without printing).
  static TPrintRunState Print(TDruckJob& job, int mode, bool realPrinter = true,
                              QWidget* parent = nullptr);

  // Told the new control-code choice whenever the operator changes it (the
  // viewer keeps it as its process-wide value).
  static void SetSteuercodeHook(std::function<void(int)> hook);

  // Fills the dialog for a job (steps 1 to 5 of the print entry, and for
  // mode 0 the document rows and copies tab). Tests call it and then look at
  // the controls by object name.
  void Setup(TDruckJob& job, int mode, bool realPrinter = true);
  // The selection the controls describe.
  TPrintSelection Selection() const;
  // The print button: locks the controls and runs the selection.
  TPrintRunState StartPrint();
  // "Als Vorlage speichern".
  void SaveTemplate();
  // Settings key of the job's templates.
  QString TemplateKey() const;
  TPrintJobFollow& Follow() { return fFollow; }
  TPrintRunState Result() const { return fResult; }
  // Run options taken from the print module settings (TracePrinting) and
  // the session; tests may change them before StartPrint.
  TPrintRunOptions RunOptions;

  // List actions on the document rows.
  void ActivateSelectedRow();   // "Seite aktivieren"
  void CheckAllRows(int how);   // 1 all, 0 none, -1 invert
  void CheckToEnd();            // "Bis zum Ende alle markieren"

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void BuildPageRange(QWidget* tab);
  void BuildCopies(QWidget* tab);
  void BuildPageCounts(QWidget* tab);
  void BuildPrintPanel();
  void RadioLogic();
  void FillDocumentRows();
  void FillPageCounts();
  void RefreshDuplex();
  void PrinterChanged(int index);
  void ShowQueueAnswer();
  void PrinterSetup();
  void SteuercodeChanged(int index);
  void RowSelected();
  void CopiesEdited(const QString& text);
  void LockControls();
  void ShowRunView(const TPrintRun& run);
  void PaintSpaceStrip(const TPrintRun& run);

  TDruckJob* fDruckJob = nullptr;
  bool fDoCopies = false;
  bool fDisable = false;
  bool fIsRealPrinter = true;
  TPrintJobFollow fFollow;
  std::unique_ptr<TZQPrintersMonitor> FMonitor;
  TPrintRunState fResult = TPrintRunState::NothingToPrint;
  bool fRunning = false;

  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* BitBtn2;
  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QWidget* ExemplareSheet;
  QWidget* TabSeitenImDokument;
  QRadioButton* RBAllDoc;
  QRadioButton* RBThisDoc;
  QRadioButton* RBThisDocAll;
  QRadioButton* RBThisDocActive;
  QRadioButton* RBThisDocPages;
  QRadioButton* RBAllDocPages;
  QLineEdit* EditPages;
  QLineEdit* EditPagesAll;
  QGroupBox* GroupBox1;
  QGroupBox* GroupBox3;
  QGroupBox* GroupBox4;
  QCheckBox* cbDuplex;
  QComboBox* ComboBox1;
  QLabel* lblWarteschlange;  // status, type, location, comment of the selected queue
  TPrinterOptionsPanel* fPrinterOptions;  // driver name, PCL mark, trays of the queue
  QComboBox* cbSteuercode;
  QCheckBox* cbPrintAll;
  QLabel* Label6;
  QCheckBox* CB_Single;
  QTreeWidget* LV_Document;
  QLabel* Label4;
  QLineEdit* Edit1;
  QSpinBox* UpDown1;
  QPushButton* BitBtn1;
  QMenu* fRowMenu;
  QListWidget* cbAnzSeitenDok;
  QWidget* PrintPanel;
  QLabel* CapLabel;
  QLabel* Label15;
  QLabel* Label1;
  QLabel* PaintBox2;
  QWidget* PreviewPanel;
  QLabel* Label10;
  QLabel* Label17;
  QProgressBar* Gauge1;
  QLabel* Label12;
  QLabel* Label13;
  QLabel* Label14;
  QPushButton* btnSpy;
  QPushButton* BtnPrintCancel;
};

// Makes the print dialog the print runner of every viewer (RealDruck with
// mode 0 .. 3); built when the viewer is part of the tree.
void InstallPrintDialog();
// Takes the print dialog away again as the viewers' print runner and the
// keeper of the control-code choice.
void RemovePrintDialog();

}  // namespace kesp
