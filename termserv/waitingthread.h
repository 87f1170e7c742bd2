#pragma once
// The thread that waits for the workstation's answer to a remote scan.
#include <atomic>
#include <memory>

#include "common/bc_thread.h"
#include "termserv/proto/channel.h"

namespace kesp {

class TTerminalServer_Extention;

class TWaitingThread : public Tbc_Thread {
 public:
  TWaitingThread(TTerminalServer_Extention* bridge, std::unique_ptr<ts::TVirtualChannel> channel, int timeoutMs);
  ~TWaitingThread() override;
  ts::TVirtualChannel* Channel() const { return fChannel.get(); }

 protected:
  void Execute() override;

 private:
  TTerminalServer_Extention* fBridge;
  std::unique_ptr<ts::TVirtualChannel> fChannel;
  bool fResult = false;
  ts::TTSInfoRecord fHeader;
  int fTimeoutMs;
};

}  // namespace kesp
