#pragma once
// The workstation add-on: the other end of the channel "KESP_T2". It keeps
// files in its download folder, answers the program's queries, opens files
// with the desktop's default program and scans.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "termserv/proto/channel.h"
#include "termserv/workstation/scan.h"

namespace kesp::ts {

inline constexpr int32_t kAddOnVersion = 3;

struct TWorkstationOptions {
  std::string folder;                // download folder (must exist)
  std::string opener = "xdg-open";   // started with the file as its one argument
  std::unique_ptr<TScanSource> scanner;  // nullptr: no scan module
  int64_t maxFileSize = int64_t{4} << 30;  // largest file the program may send
  int timeoutMs = 30000;             // wait for the program's next bytes
  // Socket transport (one connection per request): a refused upload closes
  // the connection, so the program sees the failure. One channel for the
  // whole session (FreeRDP add-in): the data is read and dropped instead.
  bool closeOnRefusal = true;
  int resyncSilenceMs = 500;         // ServeAll: silence that ends a failed request
  std::function<void(const std::string&)> log;  // UTF-8 lines (optional)
};

class TWorkstation {
 public:
  explicit TWorkstation(TWorkstationOptions options);
  // Handles one request on the channel: reads its header and answers it
  // (a refusal or a missing file is an answer too). Returns false when no
  // request came or the request broke off (logged).
  bool Serve(TVirtualChannel& ch);
  // Serves requests until the channel closes (FreeRDP add-in: one channel
  // for the whole connection).
  void ServeAll(TVirtualChannel& ch);

  const TWorkstationOptions& Options() const { return fOpt; }

 private:
  bool SendFile(TVirtualChannel& ch, const TTSInfoRecord& req);
  bool SendData(TVirtualChannel& ch, const TTSInfoRecord& req, const std::string& data, const std::string& name);
  bool SendNoData(TVirtualChannel& ch, const TTSInfoRecord& req);
  bool ReceiveFile(TVirtualChannel& ch, const TTSInfoRecord& req);
  bool Query(TVirtualChannel& ch, const TTSInfoRecord& req);
  bool Delete(const TTSInfoRecord& req);
  bool Run(const TTSInfoRecord& req);
  bool Scan(TVirtualChannel& ch, const TTSInfoRecord& req);
  bool Open(const std::string& path, bool wait);
  void Log(const std::string& line) const;

  TWorkstationOptions fOpt;
};

}  // namespace kesp::ts
