#pragma once
// The main window of the reprint application: header band with the memory
// display, the six pages of the wizard (client, date range, users, document
// types with job size and sort order, slices, documents in the viewer) and
// the footer buttons.
#include <QMainWindow>
#include <QTimer>
#include <memory>
#include <vector>

#include "reprint/connection.h"
#include "reprint/load/batchmode.h"
#include "reprint/load/documentloader.h"
#include "reprint/reprintquery.h"
#include "render/cache/streamcache.h"

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSqlQueryModel;
class QTableView;
class QTimeEdit;
class QTreeWidget;

namespace kesp {

class TApplicationParamList;
class TCalendarRange;
class TExternalPictureSource;
class TJobViewer;
class TRegistrySettings;
class TWizardPageControl;

class TForm1 : public QMainWindow, private TLoadHost {
  Q_OBJECT
 public:
  enum { kPageClient, kPageDate, kPageUsers, kPageTypes, kPageSlices, kPageDocuments };

  // Runs the creation steps; failures are shown (the window still opens).
  // prompt asks for user and password when no PASSWORD parameter is given
  // (default: the login dialog). masterDatabase, when given, replaces the
  // master database name of the arguments and settings ("--open --master").
  TForm1(TApplicationParamList& args, TRegistrySettings& settings, TLoginPrompt prompt = {},
         QWidget* parent = nullptr, const QString& masterDatabase = QString());
  ~TForm1() override;

  // "&Weiter" and "&Zurück".
  void Next();
  void Back();

  // Walks the wizard with a given selection (client, date kind and range,
  // users, types, job size, order, slice) up to the documents page, as
  // "nachdruck --open ..." asks. Stops where a step fails (the step shows
  // its error); false then.
  bool OpenSelection(const TBatchOptions& selection);

  // Resident memory of the process (bytes / megabytes).
  qint64 MemoryUsed() const;
  double MemoryUsedMB() const;
  void UpdateMemoryDisplay();  // the Timer1 tick

  // The wizard's state.
  TReprintQuery Query;  // SQL_DATE, SQL_USER, SQL_TYP, SecAnzahl
  const TLoadResult& LastLoad() const { return fLastLoad; }
  TConnectionParams ConnectionParams() const { return fParams; }
  QString MasterDatabaseName() const { return fMasterName; }

  // Controls (named as the window's designer named them).
  TWizardPageControl* WizardPageControl1 = nullptr;
  QTableView* ClientGrid = nullptr;
  QSqlQueryModel* IBQuery1 = nullptr;
  QRadioButton* RadioDocumentDate = nullptr;
  QRadioButton* RadioCreationDate = nullptr;
  TCalendarRange* CalendarRange1 = nullptr;
  QDateEdit* StartDate = nullptr;
  QTimeEdit* StartTime = nullptr;
  QDateEdit* EndDate = nullptr;
  QTimeEdit* EndTime = nullptr;
  QTreeWidget* UserList = nullptr;
  QTreeWidget* TypeList = nullptr;
  QSpinBox* JobSizeSpin = nullptr;
  QComboBox* SortOrder = nullptr;
  QListWidget* ListBoxBereich = nullptr;
  QLabel* StatusText = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QWidget* StatusPanel = nullptr;
  QLabel* MemoryLabel = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;
  QPushButton* Button5 = nullptr;
  QFrame* HeaderBand = nullptr;
  std::vector<QWidget*> PageHeaders;
  TJobViewer& Viewer() { return *fViewer; }
  TCacheList CacheList;
  QTimer Timer1;

  TFbConnection& MasterConnection() { return fMaster; }
  TFbConnection& ClientConnection() { return fClient; }

  // Opens the update window (set by the program when the update client is there).
  std::function<void(QWidget*)> OnVersionUpdate;

  // Colour of the page headers from the caption colour (see HeaderColour).
  static QColor HeaderColour(const QColor& activeCaption);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  // TLoadHost
  void SetStatusText(const QString& text) override;
  void SetProgressMax(int max) override;
  void SetProgress(int position) override;
  void ProcessEvents() override;
  bool StopRequested() override { return fStopRequested; }
  // False (with the reason shown) while a load or a print run uses the job.
  bool JobFree();

  void BuildUi();
  QWidget* BuildClientPage();
  QWidget* BuildDatePage();
  QWidget* BuildUserPage();
  QWidget* BuildTypePage();
  QWidget* BuildSlicePage();
  QWidget* BuildDocumentPage();
  QWidget* PageWithHeader(const QString& name, const QString& header, QWidget* body);
  void CreateSteps();
  void ApplyHeaderColours();

  void LeavePage(int page);
  void EnterPage();
  void OpenClient();
  void FillUserList();
  void FillTypeList();
  void CountAndSlice();
  void LoadDocuments();
  void ClientRowChanged();
  void CalendarChanged();
  void SaveSettings();

  TApplicationParamList& fArgs;
  TRegistrySettings& fSettings;
  TLoginPrompt fPrompt;
  TConnectionParams fParams;
  QString fMasterName;
  TFbConnection fMaster;
  TFbConnection fClient;
  std::unique_ptr<TJobViewer> fViewer;
  std::unique_ptr<TExternalPictureSource> fPictures;
  TLoadResult fLastLoad;
  bool fLoading = false;
  bool fStopRequested = false;   // "Abbrechen" while loading
  bool fCloseAfterLoad = false;  // the window closes once the load has stopped
  QPushButton* ButtonStopLoad = nullptr;
  bool fFontApplied = false;
};

}  // namespace kesp
