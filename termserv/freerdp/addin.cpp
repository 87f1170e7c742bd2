// The workstation add-on as a FreeRDP static channel add-in: xfreerdp
// loads libKESP_T2-client.so for "/vc:KESP_T2". The data of the channel
// goes through a queue to a worker thread that serves the program's
// requests with the workstation logic.
//
// Settings (environment of xfreerdp): KESP_WORKSTATION_DIR the download
// folder (default ~/Downloads/KESP), KESP_WORKSTATION_OPENER the program
// that opens files (default xdg-open).
#include <freerdp/svc.h>

#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "termserv/workstation/workstation.h"

namespace {

using kesp::ts::TVirtualChannel;

struct TPlugin;

// The channel as the workstation logic sees it.
class TAddinChannel : public TVirtualChannel {
 public:
  // Bytes from FreeRDP arrive through Push and wait in fData until the worker thread reads them;
  // writes go out through the plugin's entry points.
  explicit TAddinChannel(TPlugin* p) : fPlugin(p) {}
  int64_t Write(const void* data, int64_t count) override;
  // Waits up to timeoutMs, or INT32_MAX ms when it is negative, for data or for Close. It returns
  // 0 on timeout or when closed with nothing buffered; bytes buffered before Close are still
  // delivered, up to max per call, the rest staying queued.
  int64_t Read(void* buffer, int64_t max, int timeoutMs) override {
    std::unique_lock lock(fMutex);
    const bool any = fWake.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? INT32_MAX : timeoutMs),
                                    [this] { return !fData.empty() || fClosed; });
    if (!any || fData.empty()) return 0;
    const int64_t n = std::min<int64_t>(max, static_cast<int64_t>(fData.size()));
    std::copy_n(fData.begin(), n, static_cast<uint8_t*>(buffer));
    fData.erase(fData.begin(), fData.begin() + n);
    return n;
  }
  // Wakes a Read that is waiting so the worker can finish.
  void Close() override {
    std::lock_guard lock(fMutex);
    fClosed = true;
    fWake.notify_all();
  }
  bool Closed() const override {
    std::lock_guard lock(fMutex);
    return fClosed;
  }
  // Appends without any limit and wakes a waiting Read.
  void Push(const void* data, size_t n) {
    std::lock_guard lock(fMutex);
    const auto* p = static_cast<const uint8_t*>(data);
    fData.insert(fData.end(), p, p + n);
    fWake.notify_all();
  }

 private:
  TPlugin* fPlugin;
  mutable std::mutex fMutex;
  std::condition_variable fWake;
  std::deque<uint8_t> fData;
  bool fClosed = false;
};

// One per loaded add-in: it owns the channel and the worker thread and is deleted on
// CHANNEL_EVENT_TERMINATED.
struct TPlugin {
  CHANNEL_DEF def{};
  CHANNEL_ENTRY_POINTS_FREERDP_EX entry{};
  void* initHandle = nullptr;
  DWORD openHandle = 0;
  std::unique_ptr<TAddinChannel> channel;
  std::thread worker;
};

int64_t TAddinChannel::Write(const void* data, int64_t count) {
  // Returns 0 when closed, for an empty write, when the copy cannot be allocated or when the
  // channel layer refuses it.
  if (Closed() || count <= 0) return 0;
  // the channel layer keeps the buffer until it reports the write done
  auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(count)));
  if (!copy) return 0;
  std::memcpy(copy, data, static_cast<size_t>(count));
  // The copy is passed as the user data too, so OpenEvent gets it back and frees it once the write
  // completes or is cancelled.
  const UINT rc = fPlugin->entry.pVirtualChannelWriteEx(fPlugin->initHandle, fPlugin->openHandle, copy,
                                                       static_cast<ULONG>(count), copy);
  if (rc != CHANNEL_RC_OK) {
    std::free(copy);
    return 0;
  }
  return count;
}

// A folder from KESP_WORKSTATION_DIR is used as it is and not created; otherwise Downloads and
// KESP under HOME, or /tmp, are created with mode 0700, an existing folder being fine.
std::string DownloadFolder() {
  if (const char* d = std::getenv("KESP_WORKSTATION_DIR"); d && *d) return d;
  const char* home = std::getenv("HOME");
  std::string dir = std::string(home && *home ? home : "/tmp") + "/Downloads";
  ::mkdir(dir.c_str(), 0700);
  dir += "/KESP";
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

// Closing first wakes a worker waiting in Read; the channel is destroyed only after the join,
// since the worker uses it until then.
void StopWorker(TPlugin* p) {
  if (p->channel) p->channel->Close();
  if (p->worker.joinable()) p->worker.join();
  p->channel.reset();
}

VOID VCAPITYPE OpenEvent(LPVOID user, DWORD, UINT event, LPVOID data, UINT32 length, UINT32, UINT32) {
  auto* p = static_cast<TPlugin*>(user);
  switch (event) {
    case CHANNEL_EVENT_DATA_RECEIVED:
      // Data arriving before the channel exists, or after it is gone, is dropped.
      if (p && p->channel && data) p->channel->Push(data, length);
      break;
    case CHANNEL_EVENT_WRITE_COMPLETE:
    case CHANNEL_EVENT_WRITE_CANCELLED:
      std::free(data);  // the copy made in Write
      break;
    default:
      break;
  }
}

VOID VCAPITYPE InitEvent(LPVOID user, LPVOID initHandle, UINT event, LPVOID, UINT) {
  auto* p = static_cast<TPlugin*>(user);
  // Events for another init handle are ignored.
  if (!p || p->initHandle != initHandle) return;
  switch (event) {
    case CHANNEL_EVENT_CONNECTED: {
      // If opening fails, no channel or worker is created.
      if (p->entry.pVirtualChannelOpenEx(p->initHandle, &p->openHandle, p->def.name, OpenEvent) != CHANNEL_RC_OK)
        return;
      p->channel = std::make_unique<TAddinChannel>(p);
      kesp::ts::TWorkstationOptions opt;
      opt.folder = DownloadFolder();
      if (const char* o = std::getenv("KESP_WORKSTATION_OPENER"); o && *o) opt.opener = o;
      opt.scanner = kesp::ts::MakeSaneScanSource();
      // The worker owns its options, including the SANE scan source and a log to standard error.
      opt.closeOnRefusal = false;
      opt.log = [](const std::string& line) { std::cerr << "KESP_T2: " << line << "\n"; };
      p->worker = std::thread([p, opt = std::move(opt)]() mutable {
        kesp::ts::TWorkstation ws(std::move(opt));
        ws.ServeAll(*p->channel);
      });
      break;
    }
    case CHANNEL_EVENT_DISCONNECTED:
      // The worker is stopped before the channel handle is closed; clearing openHandle keeps a
      // second disconnect from closing it again.
      StopWorker(p);
      if (p->openHandle) p->entry.pVirtualChannelCloseEx(p->initHandle, p->openHandle);
      p->openHandle = 0;
      break;
    case CHANNEL_EVENT_TERMINATED:
      StopWorker(p);
      // Terminated is the last event, so the plugin is freed here.
      delete p;
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL VCAPITYPE
VirtualChannelEntryEx(PCHANNEL_ENTRY_POINTS_EX entryPoints, PVOID initHandle) {
  if (!entryPoints || entryPoints->cbSize < sizeof(CHANNEL_ENTRY_POINTS_EX)) return FALSE;
  auto* p = new TPlugin;
  std::memcpy(p->def.name, kesp::ts::kChannelName, sizeof p->def.name - 1);  // 7 characters, zero after
  p->def.options = CHANNEL_OPTION_INITIALIZED | CHANNEL_OPTION_ENCRYPT_RDP | CHANNEL_OPTION_COMPRESS_RDP;
  void* context = nullptr;
  const size_t have = std::min<size_t>(entryPoints->cbSize, sizeof p->entry);
  std::memcpy(&p->entry, entryPoints, have);
  if (entryPoints->cbSize >= sizeof(CHANNEL_ENTRY_POINTS_FREERDP_EX) &&
      p->entry.MagicNumber == FREERDP_CHANNEL_MAGIC_NUMBER)
    context = p->entry.context;
  p->initHandle = initHandle;
  if (p->entry.pVirtualChannelInitEx(p, context, initHandle, &p->def, 1, VIRTUAL_CHANNEL_VERSION_WIN2000,
                                     InitEvent) != CHANNEL_RC_OK) {
    delete p;
    return FALSE;
  }
  return TRUE;
}
