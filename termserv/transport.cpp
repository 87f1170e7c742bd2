/*
 * Chooses the transport for each workstation operation. A factory set by SetChannelFactory comes
 * first. Otherwise a socket path set explicitly or from KESP_TS_SOCKET selects the socket
 * transport, and failing that xrdp's library is tried. All settings share one mutex.
 */
#include "termserv/transport.h"

#include <cstdlib>
#include <mutex>

#include "common/appparams.h"
#include "common/session.h"
#include "termserv/proto/socketchannel.h"
#include "termserv/xrdpchannel.h"

namespace kesp {

namespace {

std::mutex gMutex;
// Kept apart from gSocket so that an explicitly set empty path overrides the environment variable.
bool gSocketSet = false;
std::string gSocket;
std::function<std::unique_ptr<ts::TVirtualChannel>()> gFactory;

}  // namespace

std::string WorkstationSocket() {
  std::lock_guard lock(gMutex);
  if (gSocketSet) return gSocket;
  const char* e = std::getenv("KESP_TS_SOCKET");
  return e ? e : "";
}

void SetWorkstationSocket(const std::string& path) {
  std::lock_guard lock(gMutex);
  gSocketSet = true;
  gSocket = path;
}

void ApplyTerminalServerParams() {
  const QString remote = NamedParam(QStringLiteral("REMOTESESSION")).trimmed();
  if (remote == QLatin1String("1")) SetRemoteSession(true);
  else if (remote == QLatin1String("0")) SetRemoteSession(false);
  const QString socket = NamedParam(QStringLiteral("TSSOCKET")).trimmed();
  if (!socket.isEmpty()) SetWorkstationSocket(TApplicationParamList::ExpandEnvironment(socket).toStdString());
}

void SetChannelFactory(std::function<std::unique_ptr<ts::TVirtualChannel>()> factory) {
  std::lock_guard lock(gMutex);
  gFactory = std::move(factory);
}

std::unique_ptr<ts::TVirtualChannel> OpenWorkstationChannel() {
  {
    std::lock_guard lock(gMutex);
    // The factory runs with gMutex held, so it must not call the functions of this file.
    if (gFactory) return gFactory();
  }
  const std::string socket = WorkstationSocket();
  if (!socket.empty()) return ts::ConnectSocketChannel(socket);
  if (const ts::TXrdpApi* api = ts::LoadXrdpApi()) return ts::OpenXrdpChannel(*api);
  return nullptr;
}

}  // namespace kesp
