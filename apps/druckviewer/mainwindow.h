#pragma once
// The stand-alone viewer's main window: the viewer control with a menu and a
// status line; opens print files and PDFs given on the command line or
// dropped on it.
#include <QMainWindow>

class QLabel;

namespace kesp {

class TDruckControl;

class TDruckViewerWindow : public QMainWindow {
 public:
  TDruckViewerWindow();
  TDruckControl* Viewer() const { return fViewer; }
  // Opens a print file or PDF; false on failure (the error was shown).
  bool Open(const QString& fileName);

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void BuildMenus();
  void UpdateStatus();
  TDruckControl* fViewer;
  QLabel* fDocument;
  QLabel* fPage;
  QLabel* fZoom;
  QString fFileName;
};

}  // namespace kesp
