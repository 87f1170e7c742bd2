#pragma once
// The program's end of "KESP_T2" inside an xrdp session, through xrdp's
// virtual channel library (libxrdpapi), loaded at run time.
#include <memory>
#include <string>

#include "termserv/proto/channel.h"

namespace kesp::ts {

// The loaded library with the four functions we use; nullptr when it is
// missing or lacks one of them. path empty: the usual places
// (KESP_XRDPAPI, libxrdpapi.so.0, the xrdp library folder).
struct TXrdpApi;
const TXrdpApi* LoadXrdpApi(const std::string& path = {}, std::string* error = nullptr);

// Opens "KESP_T2" of the current session; nullptr when that fails.
std::unique_ptr<TVirtualChannel> OpenXrdpChannel(const TXrdpApi& api);

}  // namespace kesp::ts
