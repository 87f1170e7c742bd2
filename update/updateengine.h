#pragma once
// The update client without widgets: asks the server for the program's file
// list, compares it with the installed files, downloads and installs the
// chosen files, runs the system operations and parks files in use for the
// external updater (nachlader). The frame THttpUpdate2_Frame and the
// headless "nachdruck --update" both drive it.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "update/fileinfo.h"
#include "update/systemops.h"
#include "update/updatelog.h"
#include "update/updatesettings.h"

namespace kesp {

class TRegistrySettings;
class THttpClient;

// One row of the list: a file or a system operation.
struct TUpdateRow {
  enum Icon { NoIcon, Update, Downloading, Done, Error, Abort, Working };
  std::unique_ptr<THTMLFileInfoInfoItem> File;
  std::unique_ptr<TUpdateNativeObject> Op;
  QString Caption;
  QString Action;
  QString Group;  // AppName, a folder alias, or the system group
  bool Checked = false;
  Icon State = NoIcon;
};

class TUpdateEngine {
 public:
  static const QString kSystemGroup;  // "Systemverwaltung: Löschen und Ausführen"

  explicit TUpdateEngine(TRegistrySettings& settings);
  ~TUpdateEngine();

  // Frame properties.
  QString BasePath;  // without trailing "/"
  QString AppName;   // upper case, without extension
  QString UserID;
  TUpdateLog Log;
  bool OnlyChanges = true;  // "Nur Änderungen anzeigen"
  TUpdateConnection Conn;

  // Limits and the hand-over; tests lower or redirect them.
  qint64 PackLimit = 0xFFFFFFF;  // larger files come unpacked
  int RetryDelayMs = 1000;
  int ListConnectTimeout = 10000, ListReadTimeout = 60000;
  int FileConnectTimeout = 60000, FileReadTimeout = 3600000;
  QString RestarterPath;  // empty: BasePath + "/nachlader", else next to this program
  qint64 ProcessId;       // the program the external updater waits for
  QString RunApp;         // restart command line; empty: this program with its arguments
  bool Restart = true;    // off: the external updater restarts nothing
  QString MainClass = QStringLiteral("TForm1");
  QString MainCaption;
  QString FontName;       // "/FONT:" for the external updater when set

  // Rows of the list.
  std::vector<std::unique_ptr<TUpdateRow>> Rows;
  QStringList Refused;  // server entries refused (paths leaving BasePath)

  // Events for the window; all optional.
  std::function<void()> OnStatus;            // Status1/Status2 changed
  std::function<void(int)> OnRowChanged;     // row changed
  std::function<void()> OnRowsChanged;       // list rebuilt
  std::function<void()> OnProgress;          // progress labels changed
  std::function<void(int ms)> OnPause;       // pause with events (default: sleep)
  std::function<void()> BeforeRunRestarter;  // before the external updater starts
  QString Status1, Status2;
  bool Status2Bold = false, Status2Error = false;

  // Progress state.
  qint64 HabeBytes = 0, ReceivedBytes = 0, ErwarteBytesAll = 0, ErwarteBytes = 0;
  QDateTime StartTime;
  QString CurrentFile, CurrentFileProgress, TotalProgress, RateText;
  int Percent = 0;

  // The update run.
  QString UpdateId;
  int ParkedCount = 0;

  // Reads the settings into Conn (ReadConnection) / saves them (WriteConnection).
  void ReadConnection();
  void WriteConnection();

  // The address of the server (Conn.Url); false when it is not http or https.
  bool AddressUsable(QString* why = nullptr) const;
  // True for https addresses; plain http is shown as not protected.
  bool ConnectionProtected() const;

  // Searches for updates. Returns false when the list could not be fetched
  // or read ("Keine Verbindung zum Server bzw. ungültige Daten erhalten").
  bool Search();

  enum class Outcome { Complete, Incomplete, HandedOver, Cancelled, RestarterFailed };
  // Runs the update of every checked row.
  Outcome RunUpdate();
  // Stops the running transfer at its next progress event.
  void Cancel();
  bool Cancelled() const { return fCancel; }

  // One file row; returns success, the failure text in *error.
  bool DownLoadFile(int row, QString* error);

  int CheckedCount() const { return GetCounts(true); }
  qint64 CheckedBytes() const { return GetBytes(true); }
  // Bytes of the file rows / number of rows, only checked ones or all.
  qint64 GetBytes(bool onlyChecked) const;
  int GetCounts(bool onlyChecked) const;
  // Indexes of the checked rows.
  std::vector<int> GetChecked() const;
  // "Keine Updates ausgewählt." / "%.1n MB in %d Dateien ausgewählt."
  QString SelectionSummary() const;

  // Used by the system operations.
  void SetRowState(int row, const QString& action, TUpdateRow::Icon icon);
  void NotifyRow(int row);
  void Pause(int ms);

  // URLs of the three requests.
  QUrl ListUrl() const;
  QUrl SystemUrl() const;
  QUrl FileUrl(const THTMLFileInfoInfoItem& item, bool pack) const;

  // Key of the per-update record below "Software\KESP Software".
  QString RecordSection() const { return QStringLiteral("Update\\") + UpdateId; }
  TRegistrySettings& Settings() { return fSettings; }

 private:
  void NewHttpClient();
  void ApplyProxy();
  void ReadServerList(const QByteArray& plain);
  void AddSystemRows(const QByteArray& data);
  void AddDeleteRows(const QString& relative);
  void SortRows();
  void SetStatus(const QString& s1, const QString& s2);
  void UpdateProgress(qint64 current);
  bool InstallFile(int row, class TInstallTarget& target);
  void ParkFile(const QString& source, const QString& dest);
  bool StartRestarter(QString* commandLine);
  void WriteHandOver();

  TRegistrySettings& fSettings;
  std::unique_ptr<THttpClient> fHttp;
  bool fCancel = false;
};

// German number texts: "%.0n" and "%.1n".
QString FmtN(double v, int decimals);

}  // namespace kesp
