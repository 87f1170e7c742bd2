// Fuzz target: the workstation channel. The first byte picks the side:
// 0 the program reading a reply and its blocks (ReadStreamFromClient),
// 1 the workstation add-on serving one request, anything else an image
// set. Every input is also read as a header and checked.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <string>

#include "common/userio.h"
#include "printjob/streams.h"
#include "termserv/bridge.h"
#include "termserv/proto/imageset.h"
#include "termserv/proto/memorychannel.h"
#include "termserv/transport.h"
#include "termserv/workstation/workstation.h"

namespace {

class SilentIO : public kesp::UserIO {
 public:
  kesp::MsgResult Message(kesp::MsgType, const std::string&, kesp::MsgButtons,
                          kesp::MsgResult defaultAnswer) override {
    return defaultAnswer;
  }
};

QTemporaryDir* gFolder = nullptr;
std::string gInput;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(*argc, *argv);
  static SilentIO io;
  kesp::SetUI(&io);
  gFolder = new QTemporaryDir;
  kesp::SetChannelFactory([] { return std::make_unique<kesp::ts::TMemoryChannel>(gInput); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesp;
  if (size == 0) return 0;
  if (size - 1 >= static_cast<size_t>(ts::kHeaderSize)) {
    const ts::TTSInfoRecord h = ts::DecodeHeader(data + 1);
    (void)ts::CheckDataHeader(h, int64_t{1} << 20, ts::kBlockFromClient);
  }
  gInput.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] == 0) {
    TTerminalServer_Extention bridge;
    TMemoryStream dest;
    try {
      bridge.ReadStreamFromClient(dest, QStringLiteral("x"), 10, ts::kLoadClientFile, int64_t{1} << 20);
    } catch (const ETerminalServerError&) {
    }
    if (dest.Size() > (int64_t{1} << 20)) __builtin_trap();
  } else if (data[0] == 1) {
    ts::TWorkstationOptions opt;
    opt.folder = gFolder->path().toStdString();
    opt.opener = "/nonexistent/kesp-opener";
    opt.maxFileSize = int64_t{1} << 20;
    opt.timeoutMs = 10;
    ts::TWorkstation ws(std::move(opt));
    ts::TMemoryChannel ch(gInput);
    ws.Serve(ch);
    // nothing may land outside the folder; clear it for the next input
    QDir(gFolder->path()).removeRecursively();
    QDir().mkpath(gFolder->path());
  } else {
    std::vector<ts::TScanImage> images;
    std::string error;
    ts::ReadImageSet(data + 1, size - 1, images, error);
  }
  return 0;
}
