#pragma once
// The viewer's commands: the actions behind the toolbar, the context menu
// and the keyboard, the file dialogs for print files, the message texts,
// and the enable and visible logic of the actions.
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;

namespace kesp {

class TCustomDruckControl;
class TDruckJob;

class Tprn_Data : public QObject {
 public:
  Tprn_Data(TCustomDruckControl* owner, TDruckJob* job);
  ~Tprn_Data() override;

  QAction* ActionErsteSeite;
  QAction* ActionNaechsteSeite;
  QAction* ActionNaechstesDokument;
  QAction* ActionVorherigesDokument;
  QAction* ActionVorherigeSeite;
  QAction* ActionLetzteSeite;
  QAction* ActionDrucke;
  QAction* ActionDruckeAlles;
  QAction* ActionDruckeDokument;
  QAction* ActionDruckeSeite;
  QAction* ActionOpenFile;
  QAction* ActionSaveFile;
  QAction* ActionOptionen;
  QAction* ActionShowReview;
  QAction* ActionCopy;
  QAction* ActionPaste;
  QAction* ActionCut;
  QAction* ActionEditMode;
  QAction* ActionTCSaveToFile;
  QAction* ActionTCOpenClient;
  QAction* ActionCaption1;
  QAction* ActionCaption2;
  QAction* ActionCaption3;
  // "Vollbild anzeigen [F9]" of the context menu.
  QAction* ActionVollBild;
  QMenu* QuickListPopupMenu;

  // The enable logic (after every job change, Clear, and the toolbar and options keys).
  void CheckEnabled();
  // States set when the context menu pops up.
  void UpdatePopupStates();
  // "Einfügen": only with our clipboard format, a print job and a free job.
  void UpdatePasteState();

  // Last print-file directory (the Dir setting).
  QString GetPrintSaveDir() const;
  void SetPrintSaveDir(const QString& dir);
  // The directory the dialogs start in: Dir when it still exists, else none.
  QString DialogStartDir() const;

  // Runs the open and save commands.
  void OpenPrintFile();
  void SavePrintFile();
  void Copy();
  void ShowReview();

  // The file dialogs (replaceable, e.g. by tests): the start directory in,
  // the chosen file out (empty: cancelled).
  std::function<QString(const QString& startDir)> OpenFileDialog;
  std::function<QString(const QString& startDir)> SaveFileDialog;

 private:
  QAction* Make(const char* caption, const char* hint, int image);
  TCustomDruckControl* fOwner;
  TDruckJob* fDruckJob;
};

}  // namespace kesp
