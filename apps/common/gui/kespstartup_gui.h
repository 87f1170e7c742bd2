#pragma once
// The start-up parts of programs with windows: message boxes, the print
// dialog as the viewers' print runner and the workstation bridge.
#include "apps/common/kespstartup.h"

namespace kesp {

struct TGuiProgramParts {
  bool shutdownWatch = false;      // the program connects ShutdownRequested
  bool printDialog = false;        // only where the print dialog is built
  bool workstationBridge = false;
};

// Options of a program with windows: render hooks, message boxes and the
// parts chosen.
TKespStartupOptions GuiProgram(TGuiProgramParts parts);

// The single steps (tests build their own options from them).
TStartupStep DialogMessagesStep();
TStartupStep PrintDialogStep();
TStartupStep WorkstationBridgeStep();

}  // namespace kesp
