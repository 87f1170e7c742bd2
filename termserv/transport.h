#pragma once
// How the program reaches the workstation add-on: a local socket when one is
// named (start parameter "/TSSOCKET:path" or KESP_TS_SOCKET; development and
// tests), otherwise xrdp's channel library inside a remote session.
#include <functional>
#include <memory>
#include <string>

#include "termserv/proto/channel.h"

namespace kesp {

// Opens "KESP_T2" for one operation; nullptr when no transport answers.
std::unique_ptr<ts::TVirtualChannel> OpenWorkstationChannel();

// Replaces how channels are opened (replaying recorded traffic); an empty
// function restores the transports.
void SetChannelFactory(std::function<std::unique_ptr<ts::TVirtualChannel>()> factory);

// The socket path in use (empty: none). Set by the start parameter, the
// environment or SetWorkstationSocket.
std::string WorkstationSocket();
void SetWorkstationSocket(const std::string& path);

// Applies the start parameters of the bridge: "/REMOTESESSION:1" or ":0"
// overrides the session detection, "/TSSOCKET:path" names the socket.
void ApplyTerminalServerParams();

}  // namespace kesp
