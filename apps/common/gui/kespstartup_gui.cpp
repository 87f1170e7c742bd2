/*
 * Builds start-up steps for programs with windows. Each step is a pair of install and remove
 * closures that TKespStartup runs and undoes in reverse order. GuiProgram turns the chosen parts
 * into options.
 */
#include "apps/common/gui/kespstartup_gui.h"

#include "common/userio.h"
#include "termserv/viewerbridge.h"
#include "viewer/dialoguserio.h"
#include "printing/dialog/printdialog.h"

namespace kesp {

TStartupStep DialogMessagesStep() {
  struct TState {
    TDialogUserIO io;
    UserIO* previous = nullptr;
  };
  // Both closures share one state, so remove can restore exactly the interface that install
  // replaced.
  auto state = std::make_shared<TState>();
  return {[state] { state->previous = SetUI(&state->io); }, [state] { SetUI(state->previous); }};
}

TStartupStep PrintDialogStep() {
  return {[] { InstallPrintDialog(); }, [] { RemovePrintDialog(); }};
}

TStartupStep WorkstationBridgeStep() {
  return {[] { StartWorkstationBridge(); }, [] { StopWorkstationBridge(); }};
}

// Render hooks and dialog messages are always set, so TKespStartup's constructor then requires a
// QGuiApplication.
TKespStartupOptions GuiProgram(TGuiProgramParts parts) {
  TKespStartupOptions o;
  o.shutdownWatch = parts.shutdownWatch;
  o.renderHooks = true;
  o.messages = TStartupMessages::Dialog;
  o.dialogMessages = DialogMessagesStep();
  if (parts.printDialog) o.printDialog = PrintDialogStep();
  if (parts.workstationBridge) o.workstationBridge = WorkstationBridgeStep();
  return o;
}

}  // namespace kesp
