// The program's side against peers that misbehave (a peer that stops
// answering, replies with lying sizes, headers cut short), and the
// workstation program against requests of that kind.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "printjob/streams.h"
#include "termserv/bridge.h"
#include "termserv/proto/socketchannel.h"
#include "termserv/proto/tsheader.h"
#include "tests/termserv/workstation_process.h"

namespace kesp {
namespace {

using namespace std::chrono_literals;

// A peer in this process that answers every connection with a script.
class ScriptedPeer {
 public:
  using Script = std::function<void(ts::TSocketChannel&)>;
  // fDir is declared before fPath and fListener, so the temporary folder exists when the socket
  // path is built and the listener opened. Reordering the members would break this.
  explicit ScriptedPeer(Script script)
      : fPath((fDir.path() + QStringLiteral("/peer.sock")).toStdString()), fListener(fPath), fScript(std::move(script)) {
    fThread = std::thread([this] {
      // Accept(-1) waits without limit and returns nothing once Stop is called, which ends the
      // loop. Each connection runs the script once on this thread.
      while (auto ch = fListener.Accept(-1)) {
        fScript(*ch);
        ++served;
      }
    });
    // These process-wide settings point the bridge at this socket, so only one peer can be live at
    // a time.
    SetRemoteSession(false);
    SetWorkstationSocket(fPath);
  }
  ~ScriptedPeer() {
    // Stop must come before join, or the thread would stay in Accept. The join finishes before the
    // members are destroyed, and the socket setting is cleared for later tests.
    fListener.Stop();
    fThread.join();
    SetWorkstationSocket({});
  }
  // Atomic because the peer thread counts while the test thread may read.
  std::atomic<int> served{0};

 private:
  QTemporaryDir fDir;
  std::string fPath;
  ts::TSocketListener fListener;
  Script fScript;
  std::thread fThread;
};

class PeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
};

TEST_F(PeerTest, PeerThatNeverAnswersTimesOut) {
  ScriptedPeer peer([](ts::TSocketChannel& ch) {
    ts::TTSInfoRecord req;
    ts::ReadHeader(ch, req, 5000);
    char c;
    ch.Read(&c, 1, 5000);  // stays silent until the program gives up
  });
  TTerminalServer_Extention bridge;
  TMemoryStream dest;
  const auto t0 = std::chrono::steady_clock::now();
  // The peer would keep waiting for 5 s, so the bridge must give up on its own. It returns false
  // rather than throwing, and writes nothing.
  EXPECT_FALSE(bridge.ReadStreamFromClient(dest, QStringLiteral("x"), 100, ts::kLoadClientFile));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 4s);
  EXPECT_EQ(dest.Size(), 0);
}

TEST_F(PeerTest, PeerThatStopsInTheMiddleOfABlockTimesOut) {
  ScriptedPeer peer([](ts::TSocketChannel& ch) {
    ts::TTSInfoRecord req;
    ts::ReadHeader(ch, req, 5000);
    ts::TTSInfoRecord rep = req;
    // Announces 1000000 bytes in two blocks but sends only 1000, then falls silent.
    rep.FullSize = 1000000;
    rep.BlockSize = ts::kBlockFromClient;
    rep.Blocks = 2;
    ts::WriteHeader(ch, rep);
    std::string half(1000, 'a');
    ch.Write(half.data(), static_cast<int64_t>(half.size()));
    char c;
    ch.Read(&c, 1, 5000);
  });
  TTerminalServer_Extention bridge;
  TMemoryStream dest;
  const auto t0 = std::chrono::steady_clock::now();
  // A stall inside a block throws, unlike the silent peer above, which gives false.
  EXPECT_THROW(bridge.ReadStreamFromClient(dest, QStringLiteral("x"), 200, ts::kLoadClientFile), ETerminalServerError);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 4s);
}

TEST_F(PeerTest, PeerThatStopsReadingTimesOutTheSend) {
  std::atomic<bool> done{false};
  ScriptedPeer peer([&](ts::TSocketChannel&) {
    while (!done.load()) std::this_thread::sleep_for(10ms);  // takes nothing
  });
  // The write timeout is process-wide: 300 ms here, restored to 30000 at the end.
  ts::SetSocketWriteTimeout(300);
  TTerminalServer_Extention bridge;
  // With the peer taking nothing, this 8 MiB send can only end through the write timeout.
  TMemoryStream src(std::string(size_t{8} << 20, 's'));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_THROW(bridge.WriteStreamToClient(src, QStringLiteral("x"), 0), ETerminalServerError);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  // Must be set before the peer goes out of scope. Its script ends only when done is true, and the
  // destructor joins that thread.
  done = true;
  ts::SetSocketWriteTimeout(30000);
}

TEST_F(PeerTest, RepliesWithSizesBeyondTheRequestAreRefused) {
  struct Case {
    const char* what;
    int64_t fullSize, blockSize, blocks, block;
  } cases[] = {
      {"huge", int64_t{1} << 50, ts::kBlockFromClient, (int64_t{1} << 50) / ts::kBlockFromClient, 0},
      {"block larger than proposed", 2000000, 2000000, 1, 0},
      {"negative block size", 100, -5, 1, 0},
      {"zero block size", 100, 0, 1, 0},
      {"too many blocks", 100, 50, 1000000, 0},
      {"too few blocks", 1000000, 1000, 1, 0},
      {"block number already running", 100, 100, 1, 7},
  };
  // The cases cover several bad replies. One is 2^50 bytes, another a block of 2000000, and others
  // a block size of -5 or 0. One gives 1000000 blocks where 100 bytes in blocks of 50 need 2,
  // another one block where 1000000 bytes in blocks of 1000 need 1000. The last starts at block 7.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new peer per case gives each reply a fresh listener, and the previous thread is joined at
    // the end of the iteration.
    ScriptedPeer peer([&](ts::TSocketChannel& ch) {
      ts::TTSInfoRecord req;
      ts::ReadHeader(ch, req, 5000);
      ts::TTSInfoRecord rep = req;
      rep.FullSize = c.fullSize;
      rep.BlockSize = c.blockSize;
      rep.Blocks = c.blocks;
      rep.Block = c.block;
      ts::WriteHeader(ch, rep);
      // Data follows the lying header. The bridge must refuse from the header alone and keep dest
      // empty.
      std::string data(4096, 'z');
      ch.Write(data.data(), static_cast<int64_t>(data.size()));
    });
    TTerminalServer_Extention bridge;
    TMemoryStream dest;
    try {
      bridge.ReadStreamFromClient(dest, QStringLiteral("x"), 1000, ts::kLoadClientFile);
      ADD_FAILURE() << "accepted";
    } catch (const ETerminalServerError& e) {
      // rfind with position 0 only matches at the start, so this checks that the message begins
      // with the prefix.
      EXPECT_EQ(std::string(e.what()).rfind("Ungültige Antwort der Workstation: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(dest.Size(), 0);
  }
}

TEST_F(PeerTest, QueryRepliesAreSmallOrRefused) {
  ScriptedPeer peer([](ts::TSocketChannel& ch) {
    ts::TTSInfoRecord req;
    ts::ReadHeader(ch, req, 5000);
    ts::TTSInfoRecord rep = req;
    rep.FullSize = 100000;  // a "size" reply of 100 kB
    rep.BlockSize = 100000;
    rep.Blocks = 1;
    ts::WriteHeader(ch, rep);
  });
  TTerminalServer_Extention bridge;
  TMemoryStream dest;
  // The size query passes 1024 as an extra argument. A 100000-byte reply to it is refused with an
  // exception.
  EXPECT_THROW(bridge.ReadStreamFromClient(dest, QStringLiteral("x"), 500, ts::kClientFileSize, 1024),
               ETerminalServerError);
}

TEST_F(PeerTest, HeaderCutShortGivesFalse) {
  ScriptedPeer peer([](ts::TSocketChannel& ch) {
    ts::TTSInfoRecord req;
    ts::ReadHeader(ch, req, 5000);
    const ts::THeaderBytes b = ts::EncodeHeader(req);
    // Only 100 of the 344 header bytes are sent before the connection closes. A cut header gives
    // false, not an exception.
    ch.Write(b.data(), 100);
    ch.Close();
  });
  TTerminalServer_Extention bridge;
  TMemoryStream dest;
  EXPECT_FALSE(bridge.ReadStreamFromClient(dest, QStringLiteral("x"), 2000, ts::kLoadClientFile));
}

TEST_F(PeerTest, OverlongTextsInAHeaderAreCutToTheirFields) {
  ts::THeaderBytes b{};
  b[4] = 255;   // command length beyond its 50 characters
  b[55] = 255;  // file name: exactly its 255
  std::fill(b.begin() + 5, b.begin() + 55, 'A');
  std::fill(b.begin() + 56, b.begin() + 311, 'B');
  // The length bytes sit at 4 and 55, the texts at 5 to 54 and 56 to 310. A length of 255 in the
  // 50-byte field is cut to 50 rather than read on into the name.
  const ts::TTSInfoRecord h = ts::DecodeHeader(b.data());
  EXPECT_EQ(h.ResponseType, std::string(50, 'A'));
  EXPECT_EQ(h.FileName, std::string(255, 'B'));
}

// Raw requests to the real workstation program: it refuses them, keeps no
// file and goes on serving.
TEST_F(PeerTest, WorkstationRefusesLyingRequestsAndStaysAlive) {
  test::WorkstationProcess ws;
  ASSERT_TRUE(ws.Ready());
  struct Case {
    const char* what;
    int64_t fullSize, blockSize, blocks;
    int64_t send;  // bytes actually sent after the header
  } cases[] = {
      {"more blocks than the size", 100, ts::kBlockToClient, 1000, 100},
      {"block size beyond ours", 10000000, 10000000, 1, 1000},
      {"negative size", -1, ts::kBlockToClient, 1, 0},
      {"size far beyond the limit", int64_t{1} << 60, ts::kBlockToClient, (int64_t{1} << 60) / ts::kBlockToClient, 10},
      {"fewer bytes than announced", 500000, ts::kBlockToClient, 2, 300000},
  };
  // Each case connects, sends a header the workstation must refuse and closes. For example, 500000
  // bytes announced in two blocks with only 300000 sent leaves a partial upload behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto ch = ts::ConnectSocketChannel(ws.socket.toStdString());
    ASSERT_TRUE(ch);
    ts::TTSInfoRecord h;
    h.ResponseType = ts::kLoadServerFile;
    h.FileName = "luege.bin";
    h.FullSize = c.fullSize;
    h.BlockSize = c.blockSize;
    h.Blocks = c.blocks;
    ts::WriteHeader(*ch, h);
    std::string data(static_cast<size_t>(c.send), 'q');
    ch->Write(data.data(), c.send);
    ch->Close();
  }
  {  // garbage instead of a header
    auto ch = ts::ConnectSocketChannel(ws.socket.toStdString());
    ASSERT_TRUE(ch);
    // 344 bytes of 0xff fill a whole header with nonsense values.
    std::string junk(ts::kHeaderSize, '\xff');
    ch->Write(junk.data(), static_cast<int64_t>(junk.size()));
    ch->Close();
  }
  // A normal upload afterwards shows the workstation still serves after the bad connections.
  SetRemoteSession(false);
  SetWorkstationSocket(ws.socket.toStdString());
  TTerminalServer_Extention bridge;
  TMemoryStream src(std::string_view("noch da"));
  ASSERT_TRUE(bridge.WriteStreamToClient(src, QStringLiteral("danach.txt"), 0));
  // The workstation stores the upload in its own time, so the test polls for its arrival.
  ASSERT_TRUE(test::WaitFor([&] { return QFileInfo::exists(ws.Download(QStringLiteral("danach.txt"))); }));
  EXPECT_FALSE(QFileInfo::exists(ws.Download(QStringLiteral("luege.bin"))));
  // No temporary .kesp-empfang-* file may be left over from the refused uploads.
  EXPECT_TRUE(QDir(ws.download).entryList({QStringLiteral(".kesp-empfang-*")}, QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_EQ(ws.process.state(), QProcess::Running);
  SetWorkstationSocket({});
}

TEST(WorkstationProgram, AsksForItsSocket) {
  QProcess p;
  p.start(test::WorkstationProgram(), {});
  ASSERT_TRUE(p.waitForFinished(10000));
  // Without --socket the program exits with code 2 and names the missing option.
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_TRUE(p.readAllStandardError().contains("--socket fehlt"));
}

TEST(WorkstationProgram, NeverReplacesAFileWithItsSocket) {
  QTemporaryDir d;
  const QString file = d.filePath(QStringLiteral("datei"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Inhalt");
  }
  QProcess p;
  p.start(test::WorkstationProgram(), {QStringLiteral("--socket"), file, QStringLiteral("--ordner"), d.path()});
  ASSERT_TRUE(p.waitForFinished(10000));
  // With an existing file at the socket path the program exits with 1. The file keeps its content
  // and the folder holds nothing else.
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(p.readAllStandardError().contains("kann nicht ge"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("Inhalt"));
  EXPECT_EQ(QDir(d.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 1);
}

}  // namespace
}  // namespace kesp
