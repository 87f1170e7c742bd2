/*
 * Connects the viewer to the workstation: after applying the parameters and exchanging versions,
 * print jobs go through SendStreamToWorkstation only when the bridge is available.
 */
#include "termserv/viewerbridge.h"

#include "common/session.h"
#include "termserv/bridge.h"
#include "termserv/transport.h"
#include "viewer/document/druckdocument.h"

namespace kesp {

void StartWorkstationBridge() {
  ApplyTerminalServerParams();
  ExchangeClientVersion();
  if (!BridgeAvailable()) return;
  TDruckDocument::SetWorkstationBridge([](TStream& job, const QString& clientName, int mode) {
    SendStreamToWorkstation(job, clientName, mode);
  });
}

void StopWorkstationBridge() { TDruckDocument::SetWorkstationBridge({}); }

}  // namespace kesp
