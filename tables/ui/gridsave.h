#pragma once
// The export commands of a data grid (any QAbstractItemView: table and tree
// views) and its pop-up menu:
//
//   "Kopieren", "Öffne in Excel", "Exportiere zu Excel-Datei",
//   "Exportiere in Datei...", "Tabelle drucken...",
//   "Öffne in Excel Workstation", "Excel-Datei Workstation".
//
//   auto* save = new kesp::TDBGridSave(ClientGrid);   // owned by the grid
//
// The grid's visible columns, in their order and with their widths and
// captions, are exported. "Öffne in Excel" writes a spreadsheet file and
// opens it with the program the desktop registers for it (enabled when one
// is registered). The workstation commands are shown only in a remote
// session and enabled only while a workstation bridge is set.
#include <QAbstractItemView>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "tables/druckdataset.h"

class QAction;
class QMenu;
class QPoint;

namespace kesp {

class TDBGridSave;

// The action module of a grid.
class TDBSaveGrid_Data : public QObject {
  Q_OBJECT
 public:
  explicit TDBSaveGrid_Data(TDBGridSave& grid);

  QAction* ActionCopy;
  QAction* ActionExcelApp;
  QAction* ActionExcelFile;
  QAction* ActionExport;
  QAction* ActionPrint;
  QAction* ActionTCExcelApp;
  QAction* ActionTCExcelFile;

  // Visibility and enabled state from the session, the bridge, the desktop.
  void UpdateActions();
  // The pop-up menu with all actions.
  QMenu* PopupMenu() const { return fMenu; }

 private:
  TDBGridSave& fGrid;
  QMenu* fMenu;
};

class TDBGridSave : public QObject {
  Q_OBJECT
 public:
  explicit TDBGridSave(QAbstractItemView* grid);
  ~TDBGridSave() override;

  QAbstractItemView* Grid() const { return fGrid; }
  TDBSaveGrid_Data& Data() { return *fData; }
  // The grid's visible columns.
  TGridColumns Columns() const;

  // ---------------------------------------------------------------- commands
  void CopyDataClipboard(bool showMessage = true);
  QStringList CopyDataStringlist() const;
  // "Öffne in Excel": a spreadsheet file in the temporary folder, opened
  // with the registered program; with a file name, that file is written
  // and nothing is opened.
  void CopyDataExcel(const QString& fileName = QString());
  void DoCopyExcel(const QString& fileName = QString()) { CopyDataExcel(fileName); }
  // "Exportiere zu Excel-Datei": asks for the name.
  void CopyDataExcelFile();
  void DoCopyExcelFile() { CopyDataExcelFile(); }
  // Writes the spreadsheet file; true when written.
  bool DoCopyExcelFileName(const QString& fileName);
  // "Exportiere in Datei...": the dialog "Export nach...".
  void InternalExportToFile();
  // "Tabelle drucken...".
  void PrintTable();
  void GoLast() {}
  void TCExcelApp();
  void TCExcelFile();

  // ---------------------------------------------------------------- hooks
  // The grid's own print handler; when set, "Tabelle drucken..." runs it.
  std::function<void(TDBGridSave&)> OnPrint;
  // Save dialog (filter in the Windows notation); empty: cancelled.
  std::function<QString(const QString& filter, const QString& proposal)> ChooseSaveFile;
  // Opens a file with the desktop's program; false when that failed.
  std::function<bool(const QString& fileName)> OpenWithDesktop;

  // The workstation bridge of a terminal session: sends the stream as the
  // client-side name and runs the command number there.
  using TBridgeSend = std::function<void(const QByteArray& data, const QString& clientName, int execute)>;
  static void SetWorkstationBridge(TBridgeSend send, std::function<bool()> available);
  static bool BridgeAvailable();
  // Whether a spreadsheet program is registered (looked up once).
  static bool SpreadsheetProgramRegistered();
  static void ForgetSpreadsheetProgram();

 private:
  void ShowMenu(const QPoint& pos);

  QPointer<QAbstractItemView> fGrid;
  TDBSaveGrid_Data* fData;
};

}  // namespace kesp
