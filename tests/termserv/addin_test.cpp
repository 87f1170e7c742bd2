// The two RDP transports: the FreeRDP add-in is loaded as xfreerdp loads it
// and driven through the channel entry points; xrdp's channel library is
// loaded with the functions the bridge uses.
#include <gtest/gtest.h>

#include <freerdp/svc.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>

#include "termserv/proto/tsheader.h"
#include "termserv/xrdpchannel.h"

namespace kesp::ts {
namespace {

// What the FreeRDP channel manager does for one static channel.
struct Manager {
  LPVOID user = nullptr;
  PCHANNEL_INIT_EVENT_EX_FN initProc = nullptr;
  PCHANNEL_OPEN_EVENT_EX_FN openProc = nullptr;
  CHANNEL_DEF def{};
  std::mutex m;
  std::condition_variable cv;
  std::string sent;  // what the add-in wrote to the program
  int closed = 0;
};
Manager* gM = nullptr;
char gInitHandle;

UINT VCAPITYPE InitEx(LPVOID user, LPVOID, LPVOID init, PCHANNEL_DEF channel, INT count, ULONG,
                      PCHANNEL_INIT_EVENT_EX_FN proc) {
  if (init != &gInitHandle || count != 1) return CHANNEL_RC_BAD_INIT_HANDLE;
  gM->user = user;
  gM->initProc = proc;
  gM->def = channel[0];
  return CHANNEL_RC_OK;
}
UINT VCAPITYPE OpenEx(LPVOID, LPDWORD open, PCHAR, PCHANNEL_OPEN_EVENT_EX_FN proc) {
  *open = 42;
  gM->openProc = proc;
  return CHANNEL_RC_OK;
}
UINT VCAPITYPE CloseEx(LPVOID, DWORD) {
  ++gM->closed;
  return CHANNEL_RC_OK;
}
UINT VCAPITYPE WriteEx(LPVOID, DWORD open, LPVOID data, ULONG length, LPVOID userData) {
  {
    std::lock_guard lock(gM->m);
    gM->sent.append(static_cast<const char*>(data), length);
  }
  gM->cv.notify_all();
  gM->openProc(gM->user, open, CHANNEL_EVENT_WRITE_COMPLETE, userData, length, length, 0);
  return CHANNEL_RC_OK;
}

// Delivers bytes as the channel does: in chunks of 1600.
void Deliver(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); i += 1600) {
    const std::string piece = bytes.substr(i, 1600);
    gM->openProc(gM->user, 42, CHANNEL_EVENT_DATA_RECEIVED, const_cast<char*>(piece.data()),
                 static_cast<UINT32>(piece.size()), static_cast<UINT32>(bytes.size()), 0);
  }
}

std::string Header(const TTSInfoRecord& h) {
  const THeaderBytes b = EncodeHeader(h);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

TEST(FreeRdpAddIn, LoadsAndServesTheChannel) {
  const char* path = KESP_T2_ADDIN_PATH;
  void* lib = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  auto entry = reinterpret_cast<PVIRTUALCHANNELENTRYEX>(::dlsym(lib, CHANNEL_EXPORT_FUNC_NAME_EX));
  ASSERT_NE(entry, nullptr);

  QTemporaryDir dir;
  qputenv("KESP_WORKSTATION_DIR", dir.path().toLocal8Bit());
  qputenv("KESP_WORKSTATION_OPENER", "true");
  Manager m;
  gM = &m;
  CHANNEL_ENTRY_POINTS_FREERDP_EX points{};
  points.cbSize = sizeof points;
  points.protocolVersion = VIRTUAL_CHANNEL_VERSION_WIN2000;
  points.pVirtualChannelInitEx = InitEx;
  points.pVirtualChannelOpenEx = OpenEx;
  points.pVirtualChannelCloseEx = CloseEx;
  points.pVirtualChannelWriteEx = WriteEx;
  points.MagicNumber = FREERDP_CHANNEL_MAGIC_NUMBER;
  ASSERT_TRUE(entry(reinterpret_cast<PCHANNEL_ENTRY_POINTS_EX>(&points), &gInitHandle));
  EXPECT_STREQ(m.def.name, "KESP_T2");
  ASSERT_NE(m.initProc, nullptr);
  m.initProc(m.user, &gInitHandle, CHANNEL_EVENT_CONNECTED, nullptr, 0);
  ASSERT_NE(m.openProc, nullptr);

  // an upload to a refused name: its data is dropped, the channel stays in step
  TTSInfoRecord refused;
  refused.ResponseType = kLoadServerFile;
  refused.FileName = "../draussen.bin";
  refused.FullSize = 5000;
  refused.BlockSize = kBlockToClient;
  refused.Blocks = 1;
  Deliver(Header(refused) + std::string(5000, 'x'));
  // an upload with sizes that cannot be true, and more bytes behind it: dropped
  // until the program has been silent for a moment
  TTSInfoRecord lying = refused;
  lying.FileName = "luege.bin";
  lying.Blocks = 99;
  Deliver(Header(lying) + std::string(3000, 'y'));
  QThread::msleep(800);

  // a file from the program, in two blocks
  const std::string content(300000, 'r');
  TTSInfoRecord put;
  put.ResponseType = kLoadServerFile;
  put.FileName = "vom_programm.bin";
  put.FullSize = static_cast<int64_t>(content.size());
  put.BlockSize = kBlockToClient;
  put.Blocks = BlockCount(put.FullSize, put.BlockSize);
  Deliver(Header(put) + content);
  const QString saved = dir.path() + QStringLiteral("/vom_programm.bin");
  for (int i = 0; i < 500 && QFileInfo(saved).size() != 300000; ++i) QThread::msleep(10);
  EXPECT_EQ(QFileInfo(saved).size(), 300000);

  // and fetched back: reply header and the first block come unasked
  TTSInfoRecord get;
  get.ResponseType = kLoadClientFile;
  get.FileName = "vom_programm.bin";
  get.BlockSize = 200000;
  Deliver(Header(get));
  {
    std::unique_lock lock(m.m);
    ASSERT_TRUE(m.cv.wait_for(lock, std::chrono::seconds(10), [&] { return m.sent.size() >= 344 + 200000; }));
  }
  TTSInfoRecord rep = DecodeHeader(reinterpret_cast<const uint8_t*>(m.sent.data()));
  EXPECT_EQ(rep.FullSize, 300000);
  EXPECT_EQ(rep.Blocks, 2);
  get.Block = 1;
  Deliver(Header(get));
  {
    std::unique_lock lock(m.m);
    ASSERT_TRUE(m.cv.wait_for(lock, std::chrono::seconds(10), [&] { return m.sent.size() >= 344 + 300000; }));
  }
  EXPECT_EQ(m.sent.substr(344), content);
  EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/luege.bin")));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(dir.path()).absolutePath() + QStringLiteral("/draussen.bin")));

  m.initProc(m.user, &gInitHandle, CHANNEL_EVENT_DISCONNECTED, nullptr, 0);
  EXPECT_EQ(m.closed, 1);
  m.initProc(m.user, &gInitHandle, CHANNEL_EVENT_TERMINATED, nullptr, 0);
  gM = nullptr;
  qunsetenv("KESP_WORKSTATION_DIR");
  qunsetenv("KESP_WORKSTATION_OPENER");
  ::dlclose(lib);
}

TEST(XrdpTransport, LibraryLoadsWithTheChannelFunctions) {
  std::string error;
  const TXrdpApi* api = LoadXrdpApi({}, &error);
  ASSERT_NE(api, nullptr) << error;
  // outside an xrdp session there is no channel server to reach
  if (qEnvironmentVariableIsEmpty("XRDP_SESSION")) {
    EXPECT_EQ(OpenXrdpChannel(*api), nullptr);
  }
  EXPECT_EQ(LoadXrdpApi("/nicht/da/libxrdpapi.so.0", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kesp::ts
