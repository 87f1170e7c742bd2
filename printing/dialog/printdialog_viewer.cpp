// The viewer's print commands open the print dialog.
#include "printing/dialog/printdialog.h"
#include "viewer/druckcontrol.h"
#include "viewer/printsettings.h"

namespace kesp {

void InstallPrintDialog() {
  TCustomDruckControl::SetDefaultPrintRunner([](TCustomDruckControl& viewer, int mode) {
    TPrintJobDialog::Print(viewer.DruckJob(), mode, true, &viewer);
  });
  // The choice made in the dialog is the shared value from then on.
  TPrintJobDialog::SetSteuercodeHook([](int index) { PrintModuleValues().Steuercodes = index; });
  // Screen pages bring the selected printer's orientation and paper in line.
  InstallPagePrinter();
}

// The printer link of the page drawing stays: it belongs to the printer
// layer, which is there for the whole process.
void RemovePrintDialog() {
  TCustomDruckControl::SetDefaultPrintRunner({});
  TPrintJobDialog::SetSteuercodeHook({});
}

}  // namespace kesp
