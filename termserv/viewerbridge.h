#pragma once
// Start-up of the workstation bridge for programs with the viewer: applies
// the start parameters, exchanges the versions with the add-on and, when it
// answered, gives the viewer its workstation commands.
namespace kesp {

void StartWorkstationBridge();
// The viewers lose their workstation commands again.
void StopWorkstationBridge();

}  // namespace kesp
