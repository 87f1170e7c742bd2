#pragma once
// The update window "Update" (800 x 581) holding THttpUpdate2_Frame.
#include <QDialog>

namespace kesp {

class THttpUpdate2_Frame;
class TRegistrySettings;

class TNachDruckUpdate : public QDialog {
  Q_OBJECT
 public:
  TNachDruckUpdate(TRegistrySettings& settings, QWidget* parent = nullptr);
  THttpUpdate2_Frame* Frame() const { return fFrame; }

  // Opens the window modally (the reprint window's "Versionsaktualisierung").
  static void Execute(QWidget* parent);

 private:
  THttpUpdate2_Frame* fFrame;
};

}  // namespace kesp
