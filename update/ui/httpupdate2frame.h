#pragma once
// The update client's frame: settings, search, list of differences with
// groups, progress and the update run. The work is done by TUpdateEngine.
#include <QWidget>
#include <functional>
#include <memory>

#include "update/updateengine.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QGroupBox;
class QMenu;

namespace kesp {

class THttpUpdate2_Frame : public QWidget {
  Q_OBJECT
 public:
  THttpUpdate2_Frame(TRegistrySettings& settings, QWidget* parent = nullptr);
  ~THttpUpdate2_Frame() override;

  TUpdateEngine& Engine() { return *fEngine; }

  // Frame properties.
  void SetAutoStart(bool on);
  bool AutoStart() const { return fAutoStart; }
  std::function<void(QString& address)> OnHttpAdrQuest;
  std::function<void()> AfterUpdate;
  std::function<void()> BeforeRunRestarter;

  void Init();
  void ReadConnection();
  void WriteConnection();
  void ClearList();
  void CheckChecked();
  // Searches; byButton asks whether to install what was found.
  void Search(bool byButton);
  void RunUpdate();
  void CloseIfForm();

  // Widgets (named as in the window).
  QLabel* Status1;
  QLabel* Status2;
  QLabel* Tick;
  QLabel* NotProtected;
  QGroupBox* SettingsBox;
  QGroupBox* ProgressBox;
  QTreeWidget* ListView;
  QLineEdit* EditUrl;
  QPushButton* ButtonStandard;
  QCheckBox* CheckProxy;
  QLineEdit* EditProxy;
  QLineEdit* EditProxyPort;
  QCheckBox* CheckAuth;
  QLineEdit* EditUser;
  QLineEdit* EditPassword;
  QPushButton* ButtonSearch;
  QPushButton* ButtonUpdate;
  QPushButton* ButtonCancel;
  QCheckBox* CheckOnlyChanges;
  QLabel* LabelFile;
  QLabel* LabelFileProgress;
  QLabel* LabelTotal;
  QLabel* LabelRate;
  QProgressBar* ProgressBar;
  QMenu* PopupMenu;

 private:
  void LayoutProxyFields();
  void FillList();
  void UpdateRow(int row);
  void ShowStatus();
  void ShowProgress();
  void SelectAll(int mode);  // 0 none, 1 all, 2 invert

  std::unique_ptr<TUpdateEngine> fEngine;
  std::vector<QTreeWidgetItem*> fRowItems;
  bool fAutoStart = false;
  bool fRunning = false;
  bool fFilling = false;
};

}  // namespace kesp
