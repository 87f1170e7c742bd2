#pragma once
// Whether the program runs inside a remote desktop session. Decided once,
// at the first call: KESP_REMOTE_SESSION=1 (or 0) forces the answer,
// otherwise an xrdp session (XRDP_SESSION or XRDP_SOCKET_PATH set) counts.

namespace kesp {

bool IsRemoteSession();
// The answer the environment gives now (what IsRemoteSession decides with).
bool DetectRemoteSession();
// Overrides the detected value (settings, tests).
void SetRemoteSession(bool remote);

}  // namespace kesp
