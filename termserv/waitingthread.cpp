/*
 * Runs one remote scan request on its own thread: sends a scan header, waits for the reply header
 * and reports back to the bridge through queued calls on the bridge's thread. While the request
 * runs, the bridge holds the channel as its cancel channel.
 */
#include "termserv/waitingthread.h"

#include <QLabel>
#include <QMetaObject>
#include <QPointer>

#include "termserv/bridge.h"

namespace kesp {

TWaitingThread::TWaitingThread(TTerminalServer_Extention* bridge, std::unique_ptr<ts::TVirtualChannel> channel,
                               int timeoutMs)
    : Tbc_Thread("TWaitingThread"), fBridge(bridge), fChannel(std::move(channel)), fTimeoutMs(timeoutMs) {}

TWaitingThread::~TWaitingThread() {
  // Closing first makes a Read still waiting in Execute return, so WaitFor does not hang.
  if (fChannel) fChannel->Close();
  WaitFor();
}

void TWaitingThread::Execute() {
  // The QPointer lets the queued lambdas do nothing when the bridge is gone by the time they run.
  QPointer<TTerminalServer_Extention> bridge(fBridge);
  fBridge->SetCancelChannel(fChannel.get());
  QMetaObject::invokeMethod(fBridge, [bridge] {
    if (!bridge) return;
    bridge->fStatus->setText(QStringLiteral("Warte auf Scandokument...."));
    bridge->AddMessage(QStringLiteral("Start Scannen..."));
  }, Qt::QueuedConnection);

  fHeader = {};
  fHeader.ResponseType = ts::kClientScanThread;
  fHeader.BlockSize = ts::kBlockFromClient;
  if (ts::WriteHeader(*fChannel, fHeader)) {
    SleepFor(std::chrono::milliseconds(200));
    fResult = ts::ReadHeader(*fChannel, fHeader, fTimeoutMs);
  }
  fChannel->Close();
  fBridge->SetCancelChannel(nullptr);
  const bool result = fResult;
  const ts::TTSInfoRecord header = fHeader;
  QMetaObject::invokeMethod(fBridge, [bridge, result, header] {
    if (!bridge) return;
    bridge->fStatus->clear();
    bridge->ScanFinished(result, header);
  }, Qt::QueuedConnection);
}

}  // namespace kesp
