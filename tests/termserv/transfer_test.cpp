// The bridge against the real kesp-workstation program over the socket
// transport: files both ways, queries, delete, run, version exchange, scan,
// cancel, and the names the add-on refuses.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QImage>
#include <QPushButton>
#include <random>

#include "common/tempfile.h"
#include "printjob/streams.h"
#include "termserv/bridge.h"
#include "termserv/proto/tsheader.h"
#include "tests/termserv/workstation_process.h"

namespace kesp {
namespace {

using test::BridgeScope;
using test::WaitFor;
using test::WorkstationProcess;

std::string RandomBytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(rng() & 0xFF);
  return s;
}

QByteArray Sha(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256); }

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Files that are being received (the add-on's temporary files) in the folder.
int PartialFiles(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral(".kesp-empfang-*")}, QDir::Files | QDir::Hidden).size();
}

class TransferTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_TRUE(ws.Ready()) << "kesp-workstation did not start";
  }
  WorkstationProcess ws;
  BridgeScope scope{ws.socket};
};

TEST_F(TransferTest, VersionExchangeFindsTheAddOnAndItsScanner) {
  EXPECT_TRUE(BridgeAvailable());
  EXPECT_EQ(ClientVersionRecord().Version(), 3);
  EXPECT_TRUE(ClientVersionRecord().ScanInstalled());
  EXPECT_TRUE(TTerminalServer_Extention::CheckMinimalVersion(3));
  EXPECT_FALSE(TTerminalServer_Extention::CheckMinimalVersion(4));
  EXPECT_NO_THROW(TTerminalServer_Extention::CheckTwainInstalled());
}

TEST_F(TransferTest, FilesOfEverySizeGoThereAndBackUnchanged) {
  // The four sizes are 1 byte, exactly 262144 bytes (256 KiB), one byte more, and 50 MiB (52428800
  // bytes); the two middle ones probe either side of the 256 KiB mark.
  SetRemoteSession(false);  // no breathing pauses after the reads: keeps the 50 MB case short
  for (const int64_t size : {int64_t{1}, int64_t{262144}, int64_t{262145}, int64_t{50} << 20}) {
    SCOPED_TRACE(size);
    // Seeding with the size gives each case its own bytes, and the same bytes on every run, so a
    // failure can be repeated.
    const std::string bytes = RandomBytes(static_cast<size_t>(size), static_cast<unsigned>(size));
    const QString name = QStringLiteral("datei_%1.bin").arg(size);
    TMemoryStream src(bytes);
    TTerminalServer_Extention bridge;
    std::vector<int64_t> progress;
    QStringList captions;
    // The callback checks that every report carries the full size as total and records the done
    // count and the status caption at that moment; it captures the locals by reference, so it must
    // not outlive this iteration.
    bridge.TerminalServer_Progress = [&](int64_t total, int64_t done) {
      EXPECT_EQ(total, size);
      progress.push_back(done);
      captions << bridge.StatusText();
    };
    ASSERT_TRUE(bridge.WriteStreamToClient(src, name, 0));
    // The caption shown while sending differs from the one shown while fetching, and it is cleared
    // once the call returns.
    EXPECT_EQ(captions.front(), QStringLiteral("Datei zum Client"));
    EXPECT_TRUE(bridge.StatusText().isEmpty());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), size);
    EXPECT_EQ(bridge.ProgressPercent(), 100);
    EXPECT_TRUE(bridge.ProgressLine1().endsWith(QStringLiteral("% geschrieben"))) << bridge.ProgressLine1().toStdString();
    // The add-on writes asynchronously, so the test waits until the file has its full size and no
    // hidden receive file is left; checking only the size could pass while the temporary file
    // still exists.
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(ws.Download(name)).size() == size && PartialFiles(ws.download) == 0; }));
    EXPECT_EQ(Sha(ReadAll(ws.Download(name))), Sha(QByteArray::fromStdString(bytes)));

    TMemoryStream back;
    captions.clear();
    ASSERT_TRUE(bridge.ReadStreamFromClient(back, name, 5000, ts::kLoadClientFile));
    EXPECT_EQ(captions.front(), QStringLiteral("Datei vom Client"));
    // ReadedFile records the name of the file that was last fetched successfully.
    EXPECT_EQ(bridge.ReadedFile, name);
    ASSERT_EQ(back.Size(), size);
    EXPECT_TRUE(std::memcmp(back.Memory(), bytes.data(), bytes.size()) == 0);
    // After a complete fetch both halves of the "done von total" line show the same formatted
    // size.
    EXPECT_EQ(bridge.ProgressLine2(), TTerminalServer_Extention::FormatTransferSize(size) + QStringLiteral(" von ") +
                                          TTerminalServer_Extention::FormatTransferSize(size));
    EXPECT_TRUE(bridge.ProgressLine1().endsWith(QStringLiteral("% gelesen")));
    // The callback is cleared so the size query below runs without recording progress.
    bridge.TerminalServer_Progress = nullptr;
    EXPECT_EQ(bridge.FileFromClientSize(name), size);
  }
}

TEST_F(TransferTest, EmptySourceAndMissingFileGiveFalse) {
  TTerminalServer_Extention bridge;
  TMemoryStream empty;
  // An empty source is refused before anything reaches the workstation, so no file may appear
  // there.
  EXPECT_FALSE(bridge.WriteStreamToClient(empty, QStringLiteral("leer.bin"), 0));
  EXPECT_FALSE(QFileInfo::exists(ws.Download(QStringLiteral("leer.bin"))));
  // an empty file on the workstation is a reply without data: false, destination unchanged
  QFile(ws.Download(QStringLiteral("null.bin"))).open(QIODevice::WriteOnly);
  // The destination starts with the six bytes of "bleibt", so a size of 6 afterwards proves that
  // neither failed fetch touched it.
  TMemoryStream dest(std::string_view("bleibt"));
  EXPECT_FALSE(bridge.ReadStreamFromClient(dest, QStringLiteral("null.bin"), 2000, ts::kLoadClientFile));
  EXPECT_FALSE(bridge.ReadStreamFromClient(dest, QStringLiteral("fehlt.bin"), 2000, ts::kLoadClientFile));
  EXPECT_EQ(dest.Size(), 6);
  // Failed fetches leave ReadedFile unset.
  EXPECT_TRUE(bridge.ReadedFile.isEmpty());
}

TEST_F(TransferTest, QueriesDeleteAndRun) {
  TTerminalServer_Extention bridge;
  TMemoryStream src(std::string_view("Hallo Workstation"));
  // The umlaut and ß in the name check that non-ASCII names reach the workstation intact.
  ASSERT_TRUE(bridge.WriteStreamToClient(src, QStringLiteral("Grüße.txt"), 0));
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(ws.Download(QStringLiteral("Grüße.txt"))); }));
  EXPECT_TRUE(bridge.FileFromClientExists(QStringLiteral("Grüße.txt")));
  EXPECT_FALSE(bridge.FileFromClientExists(QStringLiteral("fehlt.txt")));
  // 17 is the length of "Hallo Workstation": 5 + 1 + 11.
  EXPECT_EQ(bridge.FileFromClientSize(QStringLiteral("Grüße.txt")), 17);
  // A missing file reports size 0 rather than an error.
  EXPECT_EQ(bridge.FileFromClientSize(QStringLiteral("fehlt.txt")), 0);
  // A plain text file carries no version, so the query yields an empty string.
  EXPECT_EQ(bridge.FileFromClientVersion(QStringLiteral("Grüße.txt")), QString());

  ASSERT_TRUE(bridge.FileFromClientRun(QStringLiteral("Grüße.txt"), true));
  ASSERT_TRUE(WaitFor([&] { return !ws.Opened().isEmpty(); }));
  // The opener script appends the full path it was given, so exactly one line naming the
  // downloaded file is expected.
  EXPECT_EQ(ws.Opened(), QStringList{ws.Download(QStringLiteral("Grüße.txt"))});

  ASSERT_TRUE(bridge.FileFromClientDelete(QStringLiteral("Grüße.txt")));
  ASSERT_TRUE(WaitFor([&] { return !QFileInfo::exists(ws.Download(QStringLiteral("Grüße.txt"))); }));
  EXPECT_FALSE(bridge.FileFromClientExists(QStringLiteral("Grüße.txt")));
}

TEST_F(TransferTest, TargetPatternsOfTheCallers) {
  struct Case {
    const char* target;
    int execute;
    const char* suffix;
    bool opened;
  } cases[] = {{"%TEMP%.bwa", 3, ".bwa", true}, {"*.bwa", 0, ".bwa", false},
               {"*.xls", 3, ".xls", true},      {"%TEMP%.clp", 5, ".clp", true}};
  // The opener's list keeps growing across iterations, so this counts the cases expected to have
  // been opened so far.
  int openedSoFar = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // The folder listing taken before the write lets the loop below pick out the file this case
    // created, whatever name the pattern gave it.
    const QStringList before = QDir(ws.download).entryList(QDir::Files);
    TMemoryStream src(std::string_view("Inhalt"));
    TTerminalServer_Extention bridge;
    ASSERT_TRUE(bridge.WriteStreamToClient(src, QString::fromLatin1(c.target), static_cast<uint8_t>(c.execute)));
    QString made;
    // A candidate must be new and 6 bytes long (the length of "Inhalt"), so a file that is still
    // being written is not mistaken for the result.
    ASSERT_TRUE(WaitFor([&] {
      for (const QString& f : QDir(ws.download).entryList(QDir::Files))
        if (!before.contains(f) && QFileInfo(ws.Download(f)).size() == 6) made = f;
      return !made.isEmpty();
    }));
    EXPECT_TRUE(made.endsWith(QLatin1String(c.suffix)));
    if (c.opened) {
      ++openedSoFar;
      ASSERT_TRUE(WaitFor([&] { return ws.Opened().size() == openedSoFar; }));
      EXPECT_EQ(ws.Opened().back(), ws.Download(made));
    }
  }
  // Three of the four cases open their file; "*.bwa" with execute 0 only stores it.
  EXPECT_EQ(ws.Opened().size(), 3);
}

TEST_F(TransferTest, CopyFilesBetweenServerAndWorkstation) {
  QTemporaryDir local;
  const QString server = local.path() + QStringLiteral("/quelle.bin");
  // 300000 bytes is more than one 256 KiB block, so the copy spans several reads.
  const std::string bytes = RandomBytes(300000, 7);
  {
    QFile f(server);
    f.open(QIODevice::WriteOnly);
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  TTerminalServer_Extention bridge;
  // A missing server-side source fails without sending anything.
  EXPECT_FALSE(bridge.CopyFileFromServerToClient(QStringLiteral("kopie.bin"), local.path() + "/fehlt.bin", true));
  ASSERT_TRUE(bridge.CopyFileFromServerToClient(QStringLiteral("kopie.bin"), server, true));
  ASSERT_TRUE(WaitFor([&] { return QFileInfo(ws.Download(QStringLiteral("kopie.bin"))).size() == 300000; }));
  const QString back = local.path() + QStringLiteral("/neu/zurueck.bin");
  // The target lies in the subfolder "neu", which does not exist yet; the copy is expected to
  // create it.
  ASSERT_TRUE(bridge.CopyFileFromClientToServer(QStringLiteral("kopie.bin"), back));
  EXPECT_EQ(ReadAll(back), QByteArray::fromStdString(bytes));
  // A failed fetch must not create the target file at all.
  EXPECT_FALSE(bridge.CopyFileFromClientToServer(QStringLiteral("fehlt.bin"), back + "2"));
  EXPECT_FALSE(QFileInfo::exists(back + "2"));
  // an existing file is replaced only by a complete copy, and a copy that
  // fails leaves it as it was; no temporary file stays behind
  {
    // "alt" marks the existing target so the test can tell whether a failed copy overwrote it.
    QFile f(back);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("alt");
  }
  {
    QFile empty(ws.Download(QStringLiteral("leer.bin")));  // sends no bytes at all
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  }
  // Both a missing file and an empty file count as failures and must leave "alt" in place.
  for (const char* name : {"fehlt.bin", "leer.bin"}) {
    EXPECT_FALSE(bridge.CopyFileFromClientToServer(QString::fromLatin1(name), back)) << name;
    EXPECT_EQ(ReadAll(back), QByteArray("alt")) << name;
  }
  ASSERT_TRUE(bridge.CopyFileFromClientToServer(QStringLiteral("kopie.bin"), back));
  EXPECT_EQ(ReadAll(back), QByteArray::fromStdString(bytes));
  // The listing includes hidden entries, so any leftover temporary file would show up next to
  // zurueck.bin.
  EXPECT_EQ(QDir(local.path() + QStringLiteral("/neu")).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("zurueck.bin")});
}

// Names that lead out of the download folder are refused by the add-on.
TEST_F(TransferTest, AddOnKeepsEveryNameInsideItsFolder) {
  // The secret file lies outside the download folder; the add-on must never read, write, delete or
  // open it.
  QTemporaryDir outside;
  const QString secret = outside.path() + QStringLiteral("/geheim.txt");
  {
    QFile f(secret);
    f.open(QIODevice::WriteOnly);
    f.write("geheim");
  }
  // Both symlinks sit inside the download folder but point outside it, one to the file and one to
  // its folder.
  ASSERT_TRUE(QFile::link(secret, ws.Download(QStringLiteral("link.txt"))));
  ASSERT_TRUE(QFile::link(outside.path(), ws.Download(QStringLiteral("linkdir"))));
  // The names cover a parent step, an absolute path, both symlinks, a Windows absolute path, a
  // backslash parent step, a wildcard with a parent step, and an empty name.
  const QString names[] = {QStringLiteral("../geheim.txt"), secret, QStringLiteral("link.txt"),
                           QStringLiteral("linkdir/geheim.txt"), QStringLiteral("C:\\Windows\\geheim.txt"),
                           QStringLiteral("..\\geheim.txt"), QStringLiteral("*.b/../x"), QStringLiteral("")};
  TTerminalServer_Extention bridge;
  for (const QString& n : names) {
    SCOPED_TRACE(n.toStdString());
    TMemoryStream back;
    EXPECT_FALSE(bridge.ReadStreamFromClient(back, n, 2000, ts::kLoadClientFile));
    EXPECT_FALSE(bridge.FileFromClientExists(n));
    // The results of delete and run are ignored; only their effects are checked after the loop.
    bridge.FileFromClientDelete(n);
    bridge.FileFromClientRun(n, true);
    TMemoryStream src(std::string_view("überschrieben"));
    try {
      bridge.WriteStreamToClient(src, n, 3);
    } catch (const ETerminalServerError&) {
      // the add-on may close the channel before all was written
    }
  }
  // let the add-on finish whatever it was sent
  TMemoryStream probe(std::string_view("x"));
  // This probe must succeed, which also shows the channel still works after all the refused
  // requests.
  ASSERT_TRUE(bridge.WriteStreamToClient(probe, QStringLiteral("probe.txt"), 0));
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(ws.Download(QStringLiteral("probe.txt"))); }));
  EXPECT_EQ(ReadAll(secret), QByteArray("geheim"));
  EXPECT_TRUE(QFileInfo::exists(secret));
  // None of the run requests may have reached the opener.
  EXPECT_TRUE(ws.Opened().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(QDir(ws.download).filePath(QStringLiteral("../geheim.txt"))));
}

TEST_F(TransferTest, ScanDeliversTheImagesOfTheSetAndSkipsEmptyEntries) {
  // A 40 x 30 picture is saved once in blue and once in red, so the two fetched pages can be told
  // apart by colour.
  QImage img(40, 30, QImage::Format_RGB32);
  img.fill(Qt::blue);
  ASSERT_TRUE(img.save(ws.scan + QStringLiteral("/seite1.jpg"), "JPEG"));
  QFile(ws.scan + QStringLiteral("/seite2.jpg")).open(QIODevice::WriteOnly);  // nothing scanned on this one
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(ws.scan + QStringLiteral("/seite3.jpg"), "JPEG"));

  QTemporaryDir temp;  // the bridge's temporary files, apart from other tests'
  // TMPDIR is saved here and restored at the end, so later tests keep the temporary folder they
  // had before.
  const QByteArray oldTemp = qgetenv("TMPDIR");
  qputenv("TMPDIR", temp.path().toLocal8Bit());
  TTerminalServer_Extention bridge;
  std::vector<std::pair<QString, QImage>> fetched;
  bool closed = false;
  // Each fetched stream is decoded into a picture and kept with its name, in the order the pages
  // arrive.
  bridge.OnTwainFetched = [&](TMemoryStream& m, const QString& name) {
    fetched.emplace_back(name, QImage::fromData(m.Memory(), static_cast<int>(m.Size())));
  };
  bridge.OnScanCloseEvent = [&] { closed = true; };
  bridge.TwainAcquire();
  // The wait ends on the close event, not on the page count, and allows up to 20 seconds.
  ASSERT_TRUE(WaitFor([&] { return closed; }, 20000));
  // There are three files but only two pages, because the empty seite2.jpg is skipped.
  ASSERT_EQ(fetched.size(), 2u);
  EXPECT_EQ(fetched[0].first, QStringLiteral("seite1.jpg"));
  EXPECT_EQ(fetched[1].first, QStringLiteral("seite3.jpg"));
  EXPECT_EQ(fetched[0].second.size(), QSize(40, 30));
  // JPEG is lossy, so the colour is checked against a threshold rather than for an exact value.
  EXPECT_GT(qBlue(fetched[0].second.pixel(5, 5)), 200);
  EXPECT_GT(qRed(fetched[1].second.pixel(5, 5)), 200);
  const QStringList m = bridge.Messages();
  EXPECT_TRUE(m.contains(QStringLiteral("Start Scannen...")));
  // The message carries more text after the file name, so it is matched by substring and must
  // occur exactly once.
  EXPECT_TRUE(m.filter(QStringLiteral("SCAN seite1.jpg erhalten ")).size() == 1) << m.join('|').toStdString();
  EXPECT_EQ(m.back(), QStringLiteral("SCAN Closed"));
  // the set was handed out once and the local copy is gone
  EXPECT_TRUE(QDir(ws.download).entryList({QStringLiteral("*.JPGSET")}, QDir::Files).isEmpty());
  EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files).isEmpty());
  qputenv("TMPDIR", oldTemp);
}

TEST_F(TransferTest, ScanWithNothingScannedOnlyCloses) {
  TTerminalServer_Extention bridge;
  int fetched = 0;
  bool closed = false;
  // With an empty scan folder the close event must still arrive and no page may be delivered.
  bridge.OnTwainFetched = [&](TMemoryStream&, const QString&) { ++fetched; };
  bridge.OnScanCloseEvent = [&] { closed = true; };
  bridge.TwainAcquire();
  ASSERT_TRUE(WaitFor([&] { return closed; }, 20000));
  EXPECT_EQ(fetched, 0);
  EXPECT_EQ(bridge.Messages().back(), QStringLiteral("SCAN Closed"));
}

TEST_F(TransferTest, CancelDuringSendStopsAndTheAddOnKeepsNothing) {
  // 20 MiB (20971520 bytes) keeps the send running long enough for the cancel to land in the
  // middle.
  const std::string bytes = RandomBytes(size_t{20} << 20, 3);
  TMemoryStream src(bytes);
  TTerminalServer_Extention bridge;
  bool aborted = false;
  bridge.OnAbortEvent = [&] { aborted = true; };
  int calls = 0;
  bridge.TerminalServer_Progress = [&](int64_t, int64_t) {
    // The cancel button is clicked from inside the second progress report, that is, while the send
    // is still running.
    if (++calls == 2) bridge.CancelButton()->click();
  };
  // A cancelled send is reported by throwing, and the abort handler runs as well.
  EXPECT_THROW(bridge.WriteStreamToClient(src, QStringLiteral("abbruch.bin"), 0), ETerminalServerError);
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(bridge.Messages().contains(QStringLiteral("A B B R U C H !")));
  // The add-on must discard its partial receive file and must not create the target file.
  ASSERT_TRUE(WaitFor([&] { return PartialFiles(ws.download) == 0; }));
  EXPECT_FALSE(QFileInfo::exists(ws.Download(QStringLiteral("abbruch.bin"))));
}

TEST_F(TransferTest, CancelDuringFetchFailsWithTheChannelError) {
  {
    QFile f(ws.Download(QStringLiteral("gross.bin")));
    f.open(QIODevice::WriteOnly);
    // The 8 MiB (8388608 bytes) of 'k' give several progress reports before the whole file has
    // arrived.
    f.write(QByteArray(8 << 20, 'k'));
  }
  TTerminalServer_Extention bridge;
  int calls = 0;
  bridge.TerminalServer_Progress = [&](int64_t, int64_t) {
    // Abbrechen is called on the third progress report, again while the fetch is still running.
    if (++calls == 3) bridge.Abbrechen();
  };
  TMemoryStream dest;
  try {
    bridge.ReadStreamFromClient(dest, QStringLiteral("gross.bin"), 2000, ts::kLoadClientFile);
    // The fetch must throw; if it returns normally, the test fails here.
    FAIL() << "no error";
  } catch (const ETerminalServerError& e) {
    // A cancelled fetch surfaces as the same "nicht installiert" error that a missing workstation
    // gives.
    EXPECT_NE(std::string(e.what()).find("nicht installiert"), std::string::npos);
  }
  // Fewer than the full 8 MiB may have arrived in the destination.
  EXPECT_LT(dest.Size(), 8 << 20);
}

// The workstation program scanning through SANE (its test backend as the
// scanner) and the page arriving as a picture.
TEST(TransferSane, ScanThroughSane) {
  test::EnsureApp();
  QTemporaryDir conf;
  ASSERT_TRUE(test::WriteSaneTestConfig(conf.path()));
  // Passing a SANE configuration folder leaves out --scan-ordner and sets SANE_CONFIG_DIR for the
  // child process instead.
  WorkstationProcess ws({}, conf.path());
  ASSERT_TRUE(ws.Ready());
  BridgeScope scope(ws.socket);
  // With SANE configured, the version exchange still reports a scanner.
  ASSERT_TRUE(ClientVersionRecord().ScanInstalled());
  TTerminalServer_Extention bridge;
  std::vector<QImage> pages;
  bool closed = false;
  bridge.OnTwainFetched = [&](TMemoryStream& m, const QString&) {
    // The format is given as "JPEG" explicitly when decoding the stream.
    pages.push_back(QImage::fromData(m.Memory(), static_cast<int>(m.Size()), "JPEG"));
  };
  bridge.OnScanCloseEvent = [&] { closed = true; };
  bridge.TwainAcquire();
  ASSERT_TRUE(WaitFor([&] { return closed; }, 30000));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_FALSE(pages[0].isNull());
  // 80 / 25.4 × 50 = 157.5 and 100 / 25.4 × 50 = 196.9, and the expected size is both rounded
  // down.
  EXPECT_EQ(pages[0].size(), QSize(157, 196));  // 80 x 100 mm at 50 dpi
}

TEST(TransferNoSession, OutsideARemoteSessionNothingIsAnnounced) {
  test::EnsureApp();
  WorkstationProcess ws;
  ASSERT_TRUE(ws.Ready());
  // The scope is opened with remote set to false, so the bridge is pointed at the socket but not
  // in a remote session.
  BridgeScope scope(ws.socket, false);
  EXPECT_FALSE(BridgeAvailable());
  // Without a remote session the recorded version stays at 1.
  EXPECT_EQ(ClientVersionRecord().Version(), 1);
  TTerminalServer_Extention bridge;
  // the queries need an add-on of version 3
  EXPECT_FALSE(bridge.FileFromClientExists(QStringLiteral("x")));
  EXPECT_EQ(bridge.FileFromClientSize(QStringLiteral("x")), 0);
  EXPECT_THROW(bridge.TwainAcquire(), ETerminalServerError);
}

TEST(TransferNoSession, NoWorkstationGivesTheInstallError) {
  test::EnsureApp();
  QTemporaryDir d;
  SetRemoteSession(true);
  // The socket path lies in a fresh, empty temporary folder, so nothing is listening on it.
  SetWorkstationSocket((d.path() + QStringLiteral("/niemand.sock")).toStdString());
  // The version exchange fails quietly here, which the availability check below confirms.
  ExchangeClientVersion();
  EXPECT_FALSE(BridgeAvailable());
  TTerminalServer_Extention bridge;
  TMemoryStream src(std::string_view("x"));
  try {
    bridge.WriteStreamToClient(src, QStringLiteral("x"), 0);
    FAIL();
  } catch (const ETerminalServerError& e) {
    // The full text of the install error is fixed and checked word for word.
    EXPECT_STREQ(e.what(),
                 "Terminal Server Extention Library ist nicht installiert oder Verbindung konnte nicht hergestellt "
                 "werden.");
  }
  // Socket and session are process-wide settings, so they are reset here for the tests that
  // follow.
  SetWorkstationSocket({});
  SetRemoteSession(false);
}

}  // namespace
}  // namespace kesp
