/*
 * Carries files, queries and scans between the program and the workstation add-on over a virtual
 * channel, and keeps the version record that gates the queries. Each transfer opens its own
 * channel, registers it as the target of "Abbrechen", shows progress and writes a TTSInfoRecord
 * header before any data. Reads from the client go block by block, with the header sent back after
 * each block but the last. A scan runs on a TWaitingThread and ends in ScanFinished, which fetches
 * the image set and hands each image to OnTwainFetched. ExchangeClientVersion has to run first,
 * since CheckMinimalVersion reads the version it stores.
 */
#include "termserv/bridge.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "common/appparams.h"
#include "common/cp1252.h"
#include "common/safefile.h"
#include "common/session.h"
#include "common/tempfile.h"
#include "common/userio.h"
#include "printjob/streams.h"
#include "termserv/proto/imageset.h"
#include "termserv/transport.h"
#include "termserv/waitingthread.h"

namespace kesp {

namespace {

// Answers of the queries are tiny; anything larger is a fault.
constexpr int64_t kMaxQueryReply = 1024;
// ReadBlock reports progress only once more than this many bytes have arrived since the last
// report, so a report comes at 65537 bytes and not after every piece.
constexpr int64_t kProgressStep = 65536;


// Bytes from the workstation into a file that appears only once complete
// (TSafeFile): a broken transfer leaves the old file as it was.
class TSafeFileStream : public TStream {
 public:
  explicit TSafeFileStream(TSafeFile& file) : fFile(file) {}
  // Writes only append, so the byte count is also the current position and the size.
  int64_t Write(const void* buffer, int64_t count) override {
    fFile.Write(buffer, static_cast<size_t>(count));
    fSize += count;
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    // The only positions accepted are the current end, asked for as offset 0 from the current
    // position or from the end, or reached from the beginning; any other seek throws, because the
    // file is only written forward.
    if (offset == 0 && origin != TSeekOrigin::Beginning) return fSize;
    if (origin == TSeekOrigin::Beginning && offset == fSize) return fSize;
    throw EWriteError("Die Datei wird nur fortlaufend geschrieben");
  }
  int64_t Size() override { return fSize; }

 private:
  TSafeFile& fFile;
  int64_t fSize = 0;
};

}  // namespace

// The window has no close button in its title bar and stays on top at 10,10; the message list
// stays hidden and is read back through Messages().
TTerminalServer_Extention::TTerminalServer_Extention(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Kesp Terminal Server Extention"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  auto* l = new QVBoxLayout(this);
  fHeading = new QLabel(QStringLiteral("Kesp Terminal Server Add-On"), this);
  QFont f = fHeading->font();
  f.setBold(true);
  fHeading->setFont(f);
  fClientVersion = new QLabel(QStringLiteral("Client Version"), this);
  fStatus = new QLabel(this);
  fLine1 = new QLabel(this);
  fLine2 = new QLabel(this);
  fBar = new QProgressBar(this);
  fBar->setRange(0, 100);
  fCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  fMessages = new QListWidget(this);
  fMessages->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{fHeading, fClientVersion, fStatus, fLine1, fLine2, fBar, fCancel,
                                                    fMessages})
    l->addWidget(w);
  connect(fCancel, &QPushButton::clicked, this, [this] { Abbrechen(); });
  move(10, 10);
  UpdateCancelEnabled();
}

TTerminalServer_Extention::~TTerminalServer_Extention() {
  fScan.reset();  // closes its channel and waits for it
}

// Every channel failure ends here, so a transfer that breaks off shows the same message as a
// missing add-on.
void TTerminalServer_Extention::RaiseNotInstalled() {
  throw ETerminalServerError(
      "Terminal Server Extention Library ist nicht installiert oder Verbindung konnte nicht hergestellt werden.");
}

// A missing channel becomes an exception, so callers always get a usable channel.
std::unique_ptr<ts::TVirtualChannel> TTerminalServer_Extention::OpenChannel() {
  auto ch = OpenWorkstationChannel();
  if (!ch) RaiseNotInstalled();
  return ch;
}

// The pointer is guarded because Abbrechen closes it from the button; the button update is queued
// so the widget is only touched in the dialog's thread, whichever thread sets the channel.
void TTerminalServer_Extention::SetCancelChannel(ts::TVirtualChannel* ch) {
  {
    std::lock_guard lock(fCancelMutex);
    fCancelChannel = ch;
  }
  QMetaObject::invokeMethod(this, [this] { UpdateCancelEnabled(); }, Qt::QueuedConnection);
}

// Cancel is possible while a transfer has registered its channel, or at any time when UserCanClose
// is set.
void TTerminalServer_Extention::UpdateCancelEnabled() {
  std::lock_guard lock(fCancelMutex);
  fCancel->setEnabled(UserCanClose || fCancelChannel);
}

// Closing the registered channel makes the running transfer's next read or write fail with
// ETerminalServerError; the pointer is cleared so a second click closes nothing twice.
void TTerminalServer_Extention::Abbrechen() {
  {
    std::lock_guard lock(fCancelMutex);
    if (fCancelChannel) fCancelChannel->Close();
    fCancelChannel = nullptr;
  }
  AddMessage(QStringLiteral("A B B R U C H !"));
  if (OnAbortEvent) OnAbortEvent();
  hide();
}

// Closing only hides the window, because the caller owns the object and frees it itself.
void TTerminalServer_Extention::closeEvent(QCloseEvent* e) {
  e->ignore();
  hide();
}

void TTerminalServer_Extention::AddMessage(const QString& text) { fMessages->addItem(text); }

QStringList TTerminalServer_Extention::Messages() const {
  QStringList out;
  for (int i = 0; i < fMessages->count(); ++i) out << fMessages->item(i)->text();
  return out;
}
QString TTerminalServer_Extention::StatusText() const { return fStatus->text(); }
QString TTerminalServer_Extention::ProgressLine1() const { return fLine1->text(); }
QString TTerminalServer_Extention::ProgressLine2() const { return fLine2->text(); }
int TTerminalServer_Extention::ProgressPercent() const { return fBar->value(); }
bool TTerminalServer_Extention::ScanRunning() const { return fScan && !fScan->Finished(); }

// ------------------------------------------------------------ progress

QString TTerminalServer_Extention::FormatTransferSize(int64_t s) {
  struct TRelRec {
    int64_t upTo;
    double DivW;
    int NK;
    const char* Einheit;
  };
  static constexpr TRelRec kRows[] = {{50000, 1, 0, "Byte"},
                                      {500000, 1000, 1, "KB"},
                                      {50000000, 1000, 0, "KB"},
                                      {500000000, 1000000, 1, "MB"},
                                      {INT64_MAX, 1000000, 0, "MB"}};
  const TRelRec* row = &kRows[0];
  for (const TRelRec& r : kRows) {
    row = &r;
    if (s <= r.upTo) break;
  }
  return QLocale().toString(static_cast<double>(s) / row->DivW, 'f', row->NK) + QLatin1Char(' ') +
         QLatin1String(row->Einheit);
}

// The window is shown only in a widget application, so console runs and tests stay without a
// window.
void TTerminalServer_Extention::ProgressOn(const QString& caption, const QString& unit) {
  fStatus->setText(caption);
  fUnit = unit;
  fBar->setValue(0);
  fLine1->clear();
  fLine2->clear();
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) show();
}

void TTerminalServer_Extention::ProgressOff() {
  fStatus->clear();
  hide();
}

// Percent is done/total clamped to 0..100, and 0 when total is 0; e.g. 50 of 200 gives 25.0 %.
// Events are processed only on the dialog's thread so a click on "Abbrechen" is handled during a
// transfer there; an exception from the caller's callback is swallowed.
void TTerminalServer_Extention::ReportProgress(int64_t total, int64_t done) {
  double pct = total > 0 ? static_cast<double>(done) * 100.0 / static_cast<double>(total) : 0.0;
  pct = std::clamp(pct, 0.0, 100.0);
  if (QThread::currentThread() == thread()) QCoreApplication::processEvents();
  if (TerminalServer_Progress) {
    try {
      TerminalServer_Progress(total, done);
    } catch (...) {
      // the caller's progress display does not stop the transfer
    }
  }
  fBar->setValue(static_cast<int>(std::lround(pct)));
  fLine1->setText(QLocale().toString(pct, 'f', 1) + QStringLiteral(" % ") + fUnit);
  fLine2->setText(FormatTransferSize(done) + QStringLiteral(" von ") + FormatTransferSize(total));
  if (isVisible()) repaint();
}

// ------------------------------------------------------------ transfers

bool TTerminalServer_Extention::WriteStreamToClient(TStream& source, const QString& target, uint8_t execute) {
  // Empty or unsized sources return false before any channel is opened.
  const int64_t size = source.Size();
  if (size <= 0) return false;
  auto ch = OpenChannel();
  SetCancelChannel(ch.get());
  // On return or exception the cancel target is removed and the window hidden.
  struct TEnd {
    TTerminalServer_Extention* b;
    ~TEnd() {
      b->SetCancelChannel(nullptr);
      b->ProgressOff();
    }
  } end{this};
  ProgressOn(QStringLiteral("Datei zum Client"), QStringLiteral("geschrieben"));
  // The header announces the full size, block size and block count; the blocks then follow back to
  // back with no reply read.
  ts::TTSInfoRecord h;
  h.ResponseType = ts::kLoadServerFile;
  h.FileName = QStringToCp1252(target);
  h.Execute = execute;
  h.FullSize = size;
  h.BlockSize = ts::kBlockToClient;
  h.Blocks = ts::BlockCount(size, h.BlockSize);
  h.Block = 0;
  if (!ts::WriteHeader(*ch, h)) RaiseNotInstalled();
  // Rewinds the source so the whole stream is sent whatever position it had.
  source.SetPosition(0);
  std::vector<uint8_t> buf(static_cast<size_t>(h.BlockSize));
  for (int64_t i = 1; i <= h.Blocks; ++i) {
    const int64_t len = ts::BlockLength(size, h.BlockSize, i);
    source.ReadBuffer(buf.data(), len);
    // The Closed check catches a channel closed by "Abbrechen" between blocks.
    if (ch->Closed() || ch->Write(buf.data(), len) != len) RaiseNotInstalled();
    ReportProgress(size, source.Position());
  }
  ReportProgress(size, size);
  ch->Close();
  return true;
}

// Fills exactly length bytes in pieces of at most kReadPiece; a read returning nothing, because of
// the timeout or a closed channel, throws.
void TTerminalServer_Extention::ReadBlock(ts::TVirtualChannel& ch, uint8_t* buffer, int64_t length, int timeoutMs,
                                          int64_t total, int64_t before, int64_t& lastReport) {
  const bool remote = IsRemoteSession();
  // inside a remote session the channel is given time to breathe: as long
  // as the reads took, paid in pauses of at least 2 ms (shorter sleeps cost
  // more than they wait)
  std::chrono::steady_clock::duration owed{};
  int64_t got = 0;
  while (got < length) {
    const int64_t want = std::min<int64_t>(length - got, ts::kReadPiece);
    const auto t0 = std::chrono::steady_clock::now();
    const int64_t n = ch.Read(buffer + got, want, timeoutMs);
    if (n <= 0) RaiseNotInstalled();
    if (remote) {
      owed += std::chrono::steady_clock::now() - t0;
      // Example: pieces taking 0.5 ms each pile up until 2 ms are owed and then sleep 2 ms; the
      // last piece of a block always pays what is still owed.
      if (owed >= std::chrono::milliseconds(2) || got + n >= length) {
        std::this_thread::sleep_for(owed);
        owed = {};
      }
    }
    got += n;
    // before + got counts bytes of the whole file, and lastReport is shared across blocks through
    // the reference.
    if (total > 0 && before + got - lastReport > kProgressStep) {
      lastReport = before + got;
      ReportProgress(total, lastReport);
    }
  }
}

bool TTerminalServer_Extention::ReadStreamFromClient(TStream& dest, const QString& fileName, int timeoutMs,
                                                     const std::string& command, int64_t maxSize) {
  // Cleared first so that a failed or empty reply leaves no earlier name behind.
  ReadedFile.clear();
  auto ch = OpenChannel();
  SetCancelChannel(ch.get());
  bool progress = false;
  struct TEnd {
    TTerminalServer_Extention* b;
    bool& progress;
    ~TEnd() {
      b->SetCancelChannel(nullptr);
      if (progress) b->ProgressOff();
    }
  } end{this, progress};
  ts::TTSInfoRecord h;
  h.Version = 1;
  // At most 50 characters of the command go into the header.
  h.ResponseType = command.substr(0, 50);
  h.FileName = QStringToCp1252(fileName);
  h.BlockSize = ts::kBlockFromClient;
  if (!ts::WriteHeader(*ch, h)) RaiseNotInstalled();
  // The reply header may take twice the per-block timeout, capped to fit an int; 240000 gives
  // 480000 ms.
  const int64_t wait = std::min<int64_t>(int64_t{2} * timeoutMs, INT32_MAX);
  // No reply, or a reply announcing no data, returns false without an error.
  if (!ts::ReadHeader(*ch, h, static_cast<int>(wait)) || h.FullSize <= 0) return false;
  // the reply decides nothing beyond what was asked for
  const std::string why = ts::CheckDataHeader(h, maxSize, ts::kBlockFromClient);
  // An empty reason means the header is accepted.
  if (!why.empty()) throw ETerminalServerError("Ungültige Antwort der Workstation: " + why);
  // Memory streams get room for at most 64 MiB beyond their current position up front; larger
  // files grow as they arrive.
  const int64_t start = dest.Position();
  if (auto* mem = dynamic_cast<TMemoryStream*>(&dest))
    mem->Reserve(start + std::min<int64_t>(h.FullSize, int64_t{64} << 20));
  ReadedFile = Cp1252ToQString(h.FileName);
  ProgressOn(QStringLiteral("Datei vom Client"), QStringLiteral("gelesen"));
  progress = true;
  std::vector<uint8_t> buf(static_cast<size_t>(h.BlockSize));
  int64_t received = 0, lastReport = 0;
  // Block numbers continue from the reply header; each pass takes the next block, reads its length
  // and appends it to dest.
  while (h.Block < h.Blocks) {
    ++h.Block;
    const int64_t len = ts::BlockLength(h.FullSize, h.BlockSize, h.Block);
    ReadBlock(*ch, buf.data(), len, timeoutMs, h.FullSize, received, lastReport);
    dest.WriteBuffer(buf.data(), len);
    received += len;
    // Each block but the last is answered by sending the header with that block's number.
    if (h.Block < h.Blocks && !ts::WriteHeader(*ch, h)) RaiseNotInstalled();
  }
  ReportProgress(h.FullSize, h.FullSize);
  ch->Close();
  return true;
}

// Until ExchangeClientVersion stores a record the version is 1, so every version-3 operation
// returns false without opening a channel.
bool TTerminalServer_Extention::CheckMinimalVersion(int32_t version) {
  return ClientVersionRecord().Version() >= version;
}

bool TTerminalServer_Extention::FileFromClientExists(const QString& fileName) {
  if (!CheckMinimalVersion(3)) return false;
  TMemoryStream m;
  // The reply is a 4-byte int32 in host byte order, nonzero meaning the file exists; a shorter
  // reply counts as absent.
  if (!ReadStreamFromClient(m, fileName, 2000, ts::kClientFileExists, kMaxQueryReply) || m.Size() < 4) return false;
  int32_t v = 0;
  std::memcpy(&v, m.Memory(), 4);
  return v != 0;
}

QString TTerminalServer_Extention::FileFromClientVersion(const QString& fileName) {
  if (!CheckMinimalVersion(3)) return {};
  TMemoryStream m;
  // The first byte is a length, then that many code page 1252 characters, capped at 64 and at the
  // bytes received; a 10-byte reply with length 20 yields 9 characters.
  if (!ReadStreamFromClient(m, fileName, 2000, ts::kClientFileVersion, kMaxQueryReply) || m.Size() < 1) return {};
  const uint8_t* p = m.Memory();
  const int64_t n = std::min<int64_t>({p[0], 64, m.Size() - 1});
  return Cp1252ToQString(std::string_view(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(n)));
}

int64_t TTerminalServer_Extention::FileFromClientSize(const QString& fileName) {
  if (!CheckMinimalVersion(3)) return 0;
  TMemoryStream m;
  // 0 stands both for an empty file and for no answer.
  if (!ReadStreamFromClient(m, fileName, 2000, ts::kClientFileSize, kMaxQueryReply) || m.Size() < 8) return 0;
  int64_t v = 0;
  std::memcpy(&v, m.Memory(), 8);
  return v;
}

// One header and no data: no reply is read, no cancel channel is registered and no progress is
// shown; the result only says whether the header was written.
bool TTerminalServer_Extention::SendSimple(const std::string& command, const QString& fileName, uint8_t execute,
                                           int64_t blockSize) {
  auto ch = OpenChannel();
  ts::TTSInfoRecord h;
  h.ResponseType = command;
  h.FileName = QStringToCp1252(fileName);
  h.Execute = execute;
  h.BlockSize = blockSize;
  const bool ok = ts::WriteHeader(*ch, h);
  ch->Close();
  return ok;
}

bool TTerminalServer_Extention::FileFromClientDelete(const QString& fileName) {
  if (!CheckMinimalVersion(3)) return false;
  return SendSimple(ts::kClientFileDelete, fileName, 0, ts::kSmallBlock);
}

bool TTerminalServer_Extention::FileFromClientRun(const QString& fileName, bool wait) {
  if (!CheckMinimalVersion(3)) return false;
  // The add-on gets 1 to run the file and wait, 2 to run it without waiting.
  return SendSimple(ts::kClientFileExecute, fileName, wait ? 1 : 2, ts::kSmallBlock);
}

bool TTerminalServer_Extention::CopyFileFromServerToClient(const QString& clientName, const QString& serverName,
                                                           bool deleteFirst) {
  // Environment names in the server path are expanded; a missing server file returns false without
  // any channel.
  const QString s = TApplicationParamList::ExpandEnvironment(serverName);
  if (!QFileInfo(s).isFile()) return false;
  TFileStream in(s.toStdString(), TFileMode::OpenRead);
  if (deleteFirst) {
    // Failures of the existence check or the delete are ignored.
    try {
      if (FileFromClientExists(clientName)) FileFromClientDelete(clientName);
    } catch (...) {
      // the file is written over anyway
    }
  }
  return WriteStreamToClient(in, clientName, 0);
}

bool TTerminalServer_Extention::CopyFileFromClientToServer(const QString& clientName, const QString& serverName) {
  // The existence query needs version 3, so older add-ons always get false here.
  if (!FileFromClientExists(clientName)) return false;
  const QString s = TApplicationParamList::ExpandEnvironment(serverName);
  const QFileInfo info(s);
  QDir().mkpath(info.absolutePath());
  // fetched into a temporary file beside the target and renamed over it when
  // complete: the file there before stays until then
  TSafeFile file(QFile::encodeName(s).toStdString());
  TSafeFileStream out(file);
  if (!ReadStreamFromClient(out, clientName, 240000, ts::kLoadClientFile)) return false;
  // Commit runs only after every block has arrived; on false or an exception it is skipped.
  file.Commit();
  return true;
}

// ------------------------------------------------------------ remote scan

void TTerminalServer_Extention::CheckTwainInstalled() {
  // The flag comes from the version record stored by ExchangeClientVersion.
  if (!ClientVersionRecord().ScanInstalled())
    throw ETerminalServerError("RemoteScanModul KespTS_Twain.dll nicht installiert");
}

void TTerminalServer_Extention::TwainAcquire() {
  CheckTwainInstalled();
  // Only one scan runs at a time per bridge.
  if (ScanRunning()) throw ETerminalServerError("Es läuft bereits ein Scanvorgang.");
  auto ch = OpenChannel();
  // The channel moves into the waiting thread; if creating or starting it fails, the thread is
  // dropped, the window hidden and the failure reported as a missing add-on.
  try {
    fScan = std::make_unique<TWaitingThread>(this, std::move(ch), ScanTimeoutMs);
    fScan->Start();
  } catch (...) {
    fScan.reset();
    hide();
    RaiseNotInstalled();
  }
}

bool TTerminalServer_Extention::TwainSelectSource(bool threaded) {
  CheckTwainInstalled();
  return SendSimple(threaded ? ts::kClientScanSelectThread : ts::kClientScanSelect, {}, 0, ts::kBlockFromClient);
}

std::string TTerminalServer_Extention::MakeTermTempFile(const std::string& extension) {
  const std::string made = MakeTempFile(extension);
  const size_t slash = made.rfind('/');
  // The prefix goes before the base name: "/tmp/abc.JPGSET" becomes "/tmp/KESP_TERM$abc.JPGSET"; a
  // name without a slash gets the prefix at its start.
  const std::string target = made.substr(0, slash + 1) + "KESP_TERM$" + made.substr(slash + 1);
  if (std::rename(made.c_str(), target.c_str()) != 0) {
    std::remove(made.c_str());
    throw EFOpenError("Temporäre Datei kann nicht angelegt werden: " + target);
  }
  return target;
}

void TTerminalServer_Extention::ScanFinished(bool arrived, const ts::TTSInfoRecord& reply) {
  // Waits for the scan thread before fetching on the same add-on.
  if (fScan) fScan->WaitFor();
  hide();
  if (arrived && reply.FullSize > 0) {
    std::string temp;
    try {
      temp = MakeTermTempFile(".JPGSET");
      bool ok;
      {
        // The file stream is closed at the end of this scope, before the file is loaded again.
        TFileStream out(temp, TFileMode::Create);
        ok = ReadStreamFromClient(out, Cp1252ToQString(reply.FileName), 240000, ts::kLoadClientFile);
      }
      TMemoryStream set;
      if (ok) set.LoadFromFile(temp);
      // Fewer than 5 bytes hold no images.
      if (ok && set.Size() >= 5) {
        std::vector<ts::TScanImage> images;
        std::string error;
        // Images read before a fault are still delivered, each with a message such as "2 KB" for
        // 2048 bytes; the error is shown afterwards.
        const bool complete = ts::ReadImageSet(set.Memory(), static_cast<size_t>(set.Size()), images, error);
        for (const ts::TScanImage& im : images) {
          if (im.data.empty()) continue;
          TMemoryStream m(im.data);
          const QString name = Cp1252ToQString(im.name);
          AddMessage(QStringLiteral("SCAN ") + name + QStringLiteral(" erhalten ") +
                     QLocale().toString(static_cast<double>(im.data.size()) / 1024.0, 'f', 0) +
                     QStringLiteral(" KB"));
          if (OnTwainFetched) OnTwainFetched(m, name);
        }
        if (!complete) {
          AddMessage(QString::fromStdString(error));
          ShowError(error);
        }
      }
    } catch (const std::exception& e) {
      AddMessage(QString::fromUtf8(e.what()));
      ShowError(e.what());
    }
    // The temporary file is removed after every attempt, successful or not.
    if (!temp.empty()) std::remove(temp.c_str());
  }
  // The close message and OnScanCloseEvent come even when nothing arrived.
  AddMessage(QStringLiteral("SCAN Closed"));
  if (OnScanCloseEvent) OnScanCloseEvent();
}

// ------------------------------------------------------------ process-wide

namespace {

// Guards the resets and the copy of the version record.
std::mutex gVersionMutex;
ts::TClientVersion gVersion = ts::TClientVersion::Make(1, false);
bool gAvailable = false;

}  // namespace

// Back to version 1 without the scan module and no bridge.
void ResetClientVersion() {
  std::lock_guard lock(gVersionMutex);
  gVersion = ts::TClientVersion::Make(1, false);
  gAvailable = false;
}

const ts::TClientVersion& ClientVersionRecord() { return gVersion; }

bool BridgeAvailable() { return gAvailable; }

// Outside a remote session nothing is tried. First a version header goes out on its own channel;
// if it was written the bridge counts as available, and the version file is then read with a 1 s
// timeout and at most 64 KB. The record is copied only when the reply is at least a full record
// long; any exception marks the bridge unavailable again.
void ExchangeClientVersion() {
  ResetClientVersion();
  if (!IsRemoteSession()) return;
  try {
    {
      auto ch = OpenWorkstationChannel();
      if (!ch) return;
      ts::TTSInfoRecord h;
      h.ResponseType = ts::kVersion;
      h.BlockSize = ts::kBlockFromClient;
      const bool sent = ts::WriteHeader(*ch, h);
      ch->Close();
      if (!sent) return;
    }
    gAvailable = true;
    TTerminalServer_Extention bridge;
    TMemoryStream m;
    if (bridge.ReadStreamFromClient(m, QString::fromLatin1(ts::kVersionFile), 1000, ts::kLoadClientFile, 65536) &&
        m.Size() >= ts::kVersionRecordSize) {
      std::lock_guard lock(gVersionMutex);
      std::memcpy(gVersion.bytes.data(), m.Memory(), ts::kVersionRecordSize);
    }
  } catch (...) {
    gAvailable = false;
  }
}

// Each call uses a fresh bridge; any exception, including one from opening the file, is shown and
// turns into false.
bool SendStreamToWorkstation(TStream& source, const QString& target, int execute) {
  try {
    TTerminalServer_Extention bridge;
    return bridge.WriteStreamToClient(source, target, static_cast<uint8_t>(execute));
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
}

bool SendFileToWorkstation(const QString& fileName, const QString& target, int execute) {
  try {
    TFileStream in(fileName.toStdString(), TFileMode::OpenRead);
    TTerminalServer_Extention bridge;
    return bridge.WriteStreamToClient(in, target, static_cast<uint8_t>(execute));
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
}

}  // namespace kesp
