// The viewer's print commands open the print dialog.
#include "printing/dialog/printdialog.h"
#include "viewer/druckcontrol.h"

namespace kesp {

void InstallPrintDialog() {
  TCustomDruckControl::SetDefaultPrintRunner([](TCustomDruckControl& viewer, int mode) {
    TPrintJobDialog::Print(viewer.DruckJob(), mode, true, &viewer);
  });
}

}  // namespace kesp
