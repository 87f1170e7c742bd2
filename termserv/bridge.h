#pragma once
// TTerminalServer_Extention: the program's side of the workstation bridge.
// Callers create it, call one operation and free it; the window shows the
// progress of transfers and offers "Abbrechen".
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/errors.h"
#include "termserv/proto/channel.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace kesp {

class TStream;
class TMemoryStream;
class TWaitingThread;

// Failures of the bridge (German message).
class ETerminalServerError : public EKespError {
 public:
  using EKespError::EKespError;
};

// Largest file the program fetches from the workstation.
inline constexpr int64_t kMaxClientFile = int64_t{4} << 30;

class TTerminalServer_Extention : public QDialog {
  Q_OBJECT

 public:
  explicit TTerminalServer_Extention(QWidget* parent = nullptr);
  ~TTerminalServer_Extention() override;

  bool WriteStreamToClient(TStream& source, const QString& target, uint8_t execute);
  // maxSize: the most the caller accepts; a reply announcing more is refused.
  bool ReadStreamFromClient(TStream& dest, const QString& fileName, int timeoutMs, const std::string& command,
                            int64_t maxSize = kMaxClientFile);
  bool FileFromClientExists(const QString& fileName);
  QString FileFromClientVersion(const QString& fileName);
  int64_t FileFromClientSize(const QString& fileName);
  bool FileFromClientDelete(const QString& fileName);
  bool FileFromClientRun(const QString& fileName, bool wait);
  bool CopyFileFromServerToClient(const QString& clientName, const QString& serverName, bool deleteFirst);
  bool CopyFileFromClientToServer(const QString& clientName, const QString& serverName);
  void TwainAcquire();
  bool TwainSelectSource(bool threaded);
  static void CheckTwainInstalled();
  static bool CheckMinimalVersion(int32_t version);
  static QString FormatTransferSize(int64_t size);
  // A temporary file "KESP_TERM$..." with the extension, created empty.
  static std::string MakeTermTempFile(const std::string& extension);

  // The cancel button's work (also reachable without a click).
  void Abbrechen();

  // Events and state.
  std::function<void(int64_t total, int64_t done)> TerminalServer_Progress;
  std::function<void(TMemoryStream& image, const QString& name)> OnTwainFetched;
  std::function<void()> OnAbortEvent;
  std::function<void()> OnScanCloseEvent;
  bool UserCanClose = true;
  QString ReadedFile;
  int ScanTimeoutMs = 600000;

  // What the window shows.
  QStringList Messages() const;
  QString StatusText() const;
  QString ProgressLine1() const;
  QString ProgressLine2() const;
  int ProgressPercent() const;
  QPushButton* CancelButton() const { return fCancel; }
  bool ScanRunning() const;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  friend class TWaitingThread;
  [[noreturn]] static void RaiseNotInstalled();
  std::unique_ptr<ts::TVirtualChannel> OpenChannel();
  void SetCancelChannel(ts::TVirtualChannel* ch);
  void ProgressOn(const QString& caption, const QString& unit);
  void ProgressOff();
  void ReportProgress(int64_t total, int64_t done);
  void ReadBlock(ts::TVirtualChannel& ch, uint8_t* buffer, int64_t length, int timeoutMs, int64_t total,
                 int64_t before, int64_t& lastReport);
  bool SendSimple(const std::string& command, const QString& fileName, uint8_t execute, int64_t blockSize);
  void AddMessage(const QString& text);
  void UpdateCancelEnabled();
  void ScanFinished(bool arrived, const ts::TTSInfoRecord& reply);

  QLabel* fHeading;
  QLabel* fClientVersion;
  QLabel* fStatus;
  QLabel* fLine1;
  QLabel* fLine2;
  QProgressBar* fBar;
  QPushButton* fCancel;
  QListWidget* fMessages;
  QString fUnit;

  mutable std::mutex fCancelMutex;
  ts::TVirtualChannel* fCancelChannel = nullptr;
  std::unique_ptr<TWaitingThread> fScan;
};

// ------------------------------------------------------------ process-wide

// Run once at start: inside a remote session announces the program to the
// add-on and reads its version record.
void ExchangeClientVersion();
bool BridgeAvailable();
const ts::TClientVersion& ClientVersionRecord();
// Tests: forget what the exchange found.
void ResetClientVersion();

// Sends a stream or a file to the workstation with a fresh bridge, showing
// a failure through the message interface. The target names the add-on
// knows: "%TEMP%.ext" (a new temporary file there), "*.ext" (a new file in
// its download folder); execute 3 or 5 opens the file there.
bool SendStreamToWorkstation(TStream& source, const QString& target, int execute);
bool SendFileToWorkstation(const QString& fileName, const QString& target, int execute);

}  // namespace kesp
