/*
 * Runs the update work behind the frame. Search downloads the server's packed file list, inflates
 * it and compares each entry with the installed file under BasePath to build Rows; it then reads
 * "$SYSTEM.FILES" to add delete and run rows in the system group. RunUpdate walks the checked rows
 * in order, running system operations or downloading each file into a TInstallTarget, checking its
 * size and committing it. A file that cannot be replaced is parked and recorded in the settings,
 * and an external program started at the end finishes the job. Server paths pass ConfinedPath
 * against BasePath, and the UI is reached only through the On... callbacks.
 */
#include "update/updateengine.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QThread>
#include <QUuid>
#include <cerrno>
#include <map>

#include "common/errors.h"
#include "common/settings.h"
#include "common/userio.h"
#include "update/httpget.h"
#include "update/inflater.h"
#include "update/installtarget.h"
#include "update/pathguard.h"
#include "update/urlencode.h"

namespace kesp {

// Shared with the frame: rows in this group get the system tooltip and footer and always sort
// last.
const QString TUpdateEngine::kSystemGroup = QStringLiteral("Systemverwaltung: Löschen und Ausführen");

namespace {

const QString kSearch = QStringLiteral("SearchUpdates");
const QString kMake = QStringLiteral("MakeUpdates");
const QString kDownload = QStringLiteral("Download");
const QString kProxy = QStringLiteral("PROXY");
// 256 MiB cap, used both for the packed list reply and for its inflated text.
constexpr qint64 kListLimit = 256ll << 20;

std::string U8(const QString& s) { return s.toStdString(); }

}  // namespace

// German grouping and decimal comma, e.g. FmtN(1234.5, 1) gives "1.234,5".
QString FmtN(double v, int decimals) {
  return QLocale(QLocale::German, QLocale::Germany).toString(v, 'f', decimals);
}

// BasePath and AppName come from the running executable when a QCoreApplication exists; otherwise
// the current directory and an empty name are used. The upper-cased AppName forms the server
// folder "UPDATE-" plus AppName.
TUpdateEngine::TUpdateEngine(TRegistrySettings& settings) : fSettings(settings) {
  ProcessId = ::getpid();
  BasePath = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
  AppName = QCoreApplication::instance() ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toUpper()
                                         : QString();
  NewHttpClient();
  ReadConnection();
}

TUpdateEngine::~TUpdateEngine() = default;

void TUpdateEngine::ReadConnection() { Conn.Read(fSettings); }
void TUpdateEngine::WriteConnection() { Conn.Write(fSettings); }

void TUpdateEngine::NewHttpClient() { fHttp = std::make_unique<THttpClient>(); }

bool TUpdateEngine::AddressUsable(QString* why) const {
  const QUrl u(Conn.Url.trimmed(), QUrl::StrictMode);
  const QString scheme = u.scheme().toLower();
  if (!u.isValid() || u.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    if (why) *why = QStringLiteral("Ungültige Serveradresse (nur http:// oder https://): ") + Conn.Url;
    return false;
  }
  return true;
}

bool TUpdateEngine::ConnectionProtected() const {
  return QUrl(Conn.Url.trimmed()).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QUrl TUpdateEngine::ListUrl() const {
  QString a = Conn.Url.trimmed();
  while (a.endsWith(QLatin1Char('/'))) a.chop(1);
  return QUrl(a + QStringLiteral("/queryFile2?FOLDER=%1&USERID=%2")
                      .arg(UrlEncode(QStringLiteral("UPDATE-") + AppName), UrlEncode(UserID)),
              QUrl::StrictMode);
}

QUrl TUpdateEngine::SystemUrl() const {
  QString a = Conn.Url.trimmed();
  while (a.endsWith(QLatin1Char('/'))) a.chop(1);
  // The multi-argument arg() substitutes in one pass, so a '%' inside an encoded value is not
  // replaced again.
  return QUrl(QStringLiteral("%1/fileacces?FOLDER=%2&FILE=%3&USERID=%4")
                  .arg(a, UrlEncode(QStringLiteral("UPDATE-") + AppName), UrlEncode(QStringLiteral("$SYSTEM.FILES")),
                       UrlEncode(UserID)),
              QUrl::StrictMode);
}

// pack asks the server for a compressed transfer (PACK=1), which DownLoadFile inflates.
QUrl TUpdateEngine::FileUrl(const THTMLFileInfoInfoItem& item, bool pack) const {
  QString a = Conn.Url.trimmed();
  while (a.endsWith(QLatin1Char('/'))) a.chop(1);
  // Put together piece by piece: the encoded values hold "%" themselves.
  return QUrl(a + QStringLiteral("/fileacces?FOLDER=") + UrlEncode(QStringLiteral("UPDATE-") + AppName) +
                  QStringLiteral("&FILE=") + UrlEncode(item.ServerPath()) + QStringLiteral("&PACK=") +
                  (pack ? QLatin1Char('1') : QLatin1Char('0')) + QStringLiteral("&USERID=") + UrlEncode(UserID),
              QUrl::StrictMode);
}

// Each call clears the bold and error flags, so an error look lasts only until the next status.
void TUpdateEngine::SetStatus(const QString& s1, const QString& s2) {
  Status1 = s1;
  Status2 = s2;
  Status2Bold = Status2Error = false;
  if (OnStatus) OnStatus();
}

// Pauses through the UI hook so events keep flowing; without a hook the thread simply sleeps.
void TUpdateEngine::Pause(int ms) {
  if (OnPause) OnPause(ms);
  else QThread::msleep(static_cast<unsigned long>(ms));
}

// The row index is not checked; callers pass indices of existing rows.
void TUpdateEngine::SetRowState(int row, const QString& action, TUpdateRow::Icon icon) {
  Rows[size_t(row)]->Action = action;
  Rows[size_t(row)]->State = icon;
  NotifyRow(row);
}

void TUpdateEngine::NotifyRow(int row) {
  if (OnRowChanged) OnRowChanged(row);
}

// Falls back to no proxy first, so an old proxy does not remain when the proxy is off or the new
// settings are invalid. The port is checked before the host, so "0", "70000" or "abc" fails even
// with a host. Errors are logged and shown, and the download continues without a proxy; the
// password is masked in the log.
void TUpdateEngine::ApplyProxy() {
  fHttp->Proxy = QNetworkProxy(QNetworkProxy::NoProxy);
  if (!Conn.UseProxy) return;
  try {
    const QString host = Conn.Proxy.trimmed();
    Log.WriteLog(kProxy, 0, QStringLiteral("ProxyServer=") + host);
    bool ok = false;
    const int port = Conn.ProxyPort.trimmed().toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
      throw std::runtime_error("'" + U8(Conn.ProxyPort.trimmed()) + "' ist kein gültiger Port");
    Log.WriteLog(kProxy, 0, QStringLiteral("ProxyPort=") + QString::number(port));
    if (host.isEmpty()) throw std::runtime_error("Kein Proxy angegeben");
    QNetworkProxy p(QNetworkProxy::HttpProxy, host, quint16(port));
    if (Conn.Authentication) {
      Log.WriteLog(kProxy, 0, QStringLiteral("ProxyUsername=") + Conn.ProxyUser);
      Log.WriteLog(kProxy, 0, QStringLiteral("ProxyPassword=*****"));
      p.setUser(Conn.ProxyUser);
      p.setPassword(Conn.ProxyPassword);
    }
    fHttp->Proxy = p;
  } catch (const std::exception& e) {
    Log.WriteLog(kProxy, 1, QStringLiteral("Proxyeinstellungen fehlerhaft ") + QString::fromUtf8(e.what()));
    ShowError(std::string("Proxyeinstellungen fehlerhaft\r") + e.what());
  }
}

bool TUpdateEngine::Search() {
  NewHttpClient();
  Log.WriteLog(kSearch, 0, QStringLiteral("START UPDATE SUCHEN ************************************"));
  Log.WriteLog(kSearch, 0, QStringLiteral("Alias: ") + AppName);
  Log.WriteLog(kSearch, 0, QStringLiteral("IP: ???????"));
  Log.WriteLog(kSearch, 0, QStringLiteral("Username: ???????"));
  Log.WriteLog(kSearch, 0, QStringLiteral("Basisfolder: ") + BasePath);
  Log.WriteLog(kSearch, 0, QStringLiteral("********************************************************"));
  BusyCursor busy;
  // Rows and refused entries are cleared first, so a failed search leaves an empty list.
  Rows.clear();
  Refused.clear();
  if (OnRowsChanged) OnRowsChanged();
  SetStatus(QStringLiteral("Daten vom Server anfordern"), QStringLiteral("Verbinde"));
  bool success = false;
  QString why;
  if (!AddressUsable(&why)) {
    Log.WriteLog(kSearch, 1, why);
  } else {
    QByteArray reply;
    bool got = false;
    // Up to three attempts with RetryDelayMs between them; each adds a dot to Status2, and the
    // proxy is applied again every time.
    for (int attempt = 1; attempt <= 3 && !got; ++attempt) {
      Status2 += QLatin1Char('.');
      if (OnStatus) OnStatus();
      fHttp->ConnectTimeout = ListConnectTimeout;
      fHttp->ReadTimeout = ListReadTimeout;
      fHttp->OnProgress = nullptr;
      ApplyProxy();
      try {
        reply.clear();
        fHttp->Get(ListUrl(), [&](const char* d, qint64 n) {
          // The sink throws once the reply would exceed the cap, which aborts the GET and counts
          // as a failed attempt.
          if (reply.size() + n > kListLimit) throw EHttpError("Antwort des Servers zu groß");
          reply.append(d, n);
        });
        got = true;
      } catch (const std::exception& e) {
        Log.WriteLog(kSearch, 1, QString::fromUtf8(e.what()));
        if (attempt < 3) {
          Pause(RetryDelayMs);
          Log.WriteLog(kSearch, -1, QStringLiteral("EXCEPTION RETRY..."));
        }
      }
    }
    if (got) {
      Status1 = QStringLiteral("Entpacken....");
      if (OnStatus) OnStatus();
      try {
        // Inflation uses the same cap; an inflate or parse error, or an empty list, clears the
        // rows and leaves success false.
        const std::string plain = InflateAll(reply.constData(), reply.size(), kListLimit);
        ReadServerList(QByteArray::fromStdString(plain));
        success = true;
        // The connection is stored only after a valid list arrived.
        WriteConnection();
      } catch (const std::exception& e) {
        Log.WriteLog(kSearch, 1, QStringLiteral("ENCODE failed ") + QString::fromUtf8(e.what()));
        Rows.clear();
      }
      if (success) {
        try {
          fHttp->ConnectTimeout = ListConnectTimeout;
          fHttp->ReadTimeout = ListReadTimeout;
          QByteArray ops;
          // The system file is read once and only after a good list, capped at 16 MiB. Its failure
          // is only logged and the search still counts as successful; a reply of at most one byte
          // adds no rows.
          fHttp->Get(SystemUrl(), [&](const char* d, qint64 n) {
            if (ops.size() + n > (16 << 20)) throw EHttpError("Antwort des Servers zu groß");
            ops.append(d, n);
          });
          if (ops.size() > 1) AddSystemRows(ops);
        } catch (const std::exception& e) {
          Log.WriteLog(kSearch, -1, QString::fromUtf8(e.what()));
        }
      }
    }
  }
  // Sorting runs even after a failure, so the list order always follows SortRows.
  SortRows();
  if (OnRowsChanged) OnRowsChanged();
  // Three results: failure shown bold and red, a selection summary, or a bold note that everything
  // is current.
  if (!success) {
    Status2 = QStringLiteral("Keine Verbindung zum Server bzw. ungültige Daten erhalten");
    Status2Bold = Status2Error = true;
  } else if (CheckedCount() > 0) {
    Status2 = SelectionSummary();
    Log.WriteLog(kSearch, 0, QStringLiteral("Es sind %1 Aktualisierungen notwendig. %2 MB würden geladen.")
                              .arg(CheckedCount())
                              .arg(FmtN(double(CheckedBytes()) / 1048576.0, 1)));
  } else {
    Status2 = QStringLiteral("Es liegen keine Updates vor. Die Software ist auf dem aktuellen Stand.");
    Status2Bold = true;
  }
  if (OnStatus) OnStatus();
  Log.WriteLog(kSearch, 0, QStringLiteral("END UPDATE SUCHEN ************************************"));
  return success;
}

// First pass: for every server entry the installed counterpart is loaded from BasePath. An entry
// whose path leaves BasePath loses its Lokal, is recorded in Refused and is skipped later; any
// other load error is ignored and the entry keeps its freshly created Lokal.
void TUpdateEngine::ReadServerList(const QByteArray& plain) {
  Status1 = QStringLiteral("Vergleiche mit installierter Version....");
  if (OnStatus) OnStatus();
  THTMLInfoList list;
  list.LoadFromStream(plain);
  if (list.Items.empty()) throw std::runtime_error("Die Dateiliste des Servers ist leer");
  for (auto it = list.Items.rbegin(); it != list.Items.rend(); ++it) {
    auto& item = **it;
    item.Lokal = std::make_unique<THTMLFileInfoInfoItem>();
    try {
      // Only paths inside the program folder are looked at or offered.
      ConfinedPath(BasePath, item.RelativePath());
      item.Lokal->LoadLikeFile(&item, BasePath, item.FolderAlias, item.FileName);
    } catch (const EPathRefused& e) {
      item.Lokal.reset();
      Refused << QString::fromUtf8(e.what());
      Log.WriteLog(kSearch, 1, QString::fromUtf8(e.what()));
    } catch (const std::exception&) {
    }
  }
  // Second pass keeps the server order; with OnlyChanges, entries that need no update are dropped.
  // The "$system.files" entry becomes a system group row, and each row takes ownership of its list
  // entry.
  for (auto& p : list.Items) {
    auto& item = *p;
    if (!item.Lokal) continue;  // refused
    const bool update = item.UpdateThis();
    if (OnlyChanges && !update) continue;
    auto row = std::make_unique<TUpdateRow>();
    Status1 = QStringLiteral("Einlesen ") + item.FileName;
    if (item.FileName.compare(QLatin1String("$system.files"), Qt::CaseInsensitive) == 0) {
      row->Group = kSystemGroup;
      row->Caption = QStringLiteral("Sytemverwaltung");
      row->Action = QStringLiteral("download");
    } else {
      row->Group = item.FolderAlias.isEmpty() ? AppName : item.FolderAlias;
      row->Caption = item.FileName;
    }
    row->Checked = update;
    if (update) {
      row->Action = QStringLiteral("Update");
      row->State = TUpdateRow::Update;
    }
    row->File = std::move(p);
    Rows.push_back(std::move(row));
  }
}

// DEL paths outside BasePath still appear, as unchecked error rows marked "abgelehnt", so the user
// sees what was refused; RUN lines become checked run rows captioned with the program name.
void TUpdateEngine::AddSystemRows(const QByteArray& data) {
  for (const TSystemLine& line : ParseSystemLines(data)) {
    if (line.kind == TSystemLine::Delete) {
      try {
        ConfinedPath(BasePath, line.text);
        AddDeleteRows(line.text);
      } catch (const EPathRefused& e) {
        Refused << QString::fromUtf8(e.what());
        Log.WriteLog(kSearch, 1, QString::fromUtf8(e.what()));
        auto row = std::make_unique<TUpdateRow>();
        row->Group = kSystemGroup;
        row->Caption = line.text;
        row->Action = QStringLiteral("abgelehnt");
        row->State = TUpdateRow::Error;
        Rows.push_back(std::move(row));
      }
    } else {
      auto op = std::make_unique<TUpdateRunObject>(line.text, line.timeOut, this);
      auto row = std::make_unique<TUpdateRow>();
      row->Group = kSystemGroup;
      row->Caption = op->ProgramName();
      row->Action = QStringLiteral("ausführen");
      row->Checked = true;
      row->State = TUpdateRow::Update;
      row->Op = std::move(op);
      Rows.push_back(std::move(row));
    }
  }
}

// Backslashes become slashes and trailing slashes go, so "data\old\" becomes "data/old". Checked
// file rows already built decide whether a row is needed even when nothing exists on disk yet: a
// download landing directly in the folder, or exactly at the path.
void TUpdateEngine::AddDeleteRows(const QString& relative) {
  QString rel = relative;
  rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (rel.endsWith(QLatin1Char('/'))) rel.chop(1);
  const QString full = ConfinedPath(BasePath, rel);
  auto addRow = [&](const QString& r, bool folder) {
    auto row = std::make_unique<TUpdateRow>();
    row->Group = kSystemGroup;
    row->Caption = r;
    row->Action = folder ? QStringLiteral("Ordner Löschen") : QStringLiteral("Datei Löschen");
    row->Checked = true;
    row->State = TUpdateRow::Update;
    row->Op = std::make_unique<TUpdateDeleteObject>(r, this);
    Rows.push_back(std::move(row));
  };
  bool fileRowInFolder = false, fileRowIsPath = false;
  for (const auto& r : Rows) {
    if (!r->File || !r->Checked) continue;
    const QString p = QDir::cleanPath(BasePath + QLatin1Char('/') + r->File->RelativePath());
    if (QFileInfo(p).path() == full) fileRowInFolder = true;
    if (p == full) fileRowIsPath = true;
  }
  const QFileInfo fi(full);
  // A real directory is walked depth-first; each subfolder's contents are added before the
  // subfolder, and the folder itself comes last, so deleting in row order empties every folder
  // before removing it. Names starting with '.' are skipped, and symlinked directories are not
  // entered.
  if ((fi.isDir() && !fi.isSymLink()) || fileRowInFolder) {
    std::function<void(const QString&)> walk = [&](const QString& sub) {
      QDir d(BasePath + QLatin1Char('/') + sub);
      for (const QFileInfo& e : d.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                                QDir::Unsorted)) {
        if (e.fileName().startsWith(QLatin1Char('.'))) continue;
        const QString r = sub + QLatin1Char('/') + e.fileName();
        if (e.isDir() && !e.isSymLink()) {
          walk(r);
          addRow(r, true);
        } else {
          addRow(r, false);
        }
      }
    };
    // The walk happens only when the folder exists on disk; when just a checked download points
    // into it, only the folder row is added.
    if (fi.isDir()) walk(rel);
    addRow(rel, true);
  } else if (fi.isFile() || fi.isSymLink() || fileRowIsPath) {
    addRow(rel, false);
  }
}

// The program folder gets key 0 even without rows, other groups are numbered in order of first
// appearance and the system group comes last. E.g. groups Daten, AppName, system, Bilder sort as
// AppName, Daten, Bilder, system; the stable sort keeps the row order within each group.
void TUpdateEngine::SortRows() {
  // List order: the program folder, the other folders as they first occur,
  // then the system group.
  std::map<QString, int> order;
  order[AppName] = 0;
  int next = 1;
  for (const auto& r : Rows)
    if (r->Group != kSystemGroup && !order.count(r->Group)) order[r->Group] = next++;
  order[kSystemGroup] = next;
  std::stable_sort(Rows.begin(), Rows.end(), [&](const auto& a, const auto& b) {
    return order[a->Group] < order[b->Group];
  });
}

// System rows count too; with onlyChecked false every row is counted.
int TUpdateEngine::GetCounts(bool onlyChecked) const {
  int n = 0;
  for (const auto& r : Rows) n += (r->Checked || !onlyChecked) ? 1 : 0;
  return n;
}

// Only rows with a server file add bytes; system operations add none.
qint64 TUpdateEngine::GetBytes(bool onlyChecked) const {
  qint64 n = 0;
  for (const auto& r : Rows)
    if ((r->Checked || !onlyChecked) && r->File) n += r->File->Size;
  return n;
}

std::vector<int> TUpdateEngine::GetChecked() const {
  std::vector<int> out;
  for (size_t i = 0; i < Rows.size(); ++i)
    if (Rows[i]->Checked) out.push_back(int(i));
  return out;
}

// E.g. two checked rows totalling 3145728 bytes give "3,0 MB in 2 Dateien ausgewählt."; the count
// includes system rows.
QString TUpdateEngine::SelectionSummary() const {
  if (CheckedCount() == 0) return QStringLiteral("Keine Updates ausgewählt.");
  return QStringLiteral("%1 MB in %2 Dateien ausgewählt.")
      .arg(FmtN(double(CheckedBytes()) / 1048576.0, 1))
      .arg(CheckedCount());
}

// Only sets the flag: the running download sees it when its progress callback returns false, and
// RunUpdate stops after that row.
void TUpdateEngine::Cancel() {
  Log.WriteLog(kMake, -1, QStringLiteral("CANCEL WARNUNG - Abbruch durch Anwender"));
  fCancel = true;
}

// E.g. 10 MiB expected, 4 MiB done and 1 MiB of this file: 5 MiB is 50,0 %. After 10 s the rate is
// 512 KByte/s, and the remaining 5 MiB give "0:00:10". With nothing expected the percentage is
// 100, and at least 1 ms elapsed avoids dividing by zero.
void TUpdateEngine::UpdateProgress(qint64 current) {
  ReceivedBytes = current;
  CurrentFileProgress = QStringLiteral("%1 KB von %2 KB geladen.")
                            .arg(FmtN(double(current) / 1024.0, 0), FmtN(double(ErwarteBytes) / 1024.0, 0));
  const double have = double(HabeBytes + current);
  double p = ErwarteBytesAll > 0 ? have / double(ErwarteBytesAll) * 100.0 : 100.0;
  p = std::clamp(p, 0.0, 100.0);
  TotalProgress = QStringLiteral("%1 MB von %2 MB geladen. (%3%)")
                      .arg(FmtN(have / 1048576.0, 1), FmtN(double(ErwarteBytesAll) / 1048576.0, 1), FmtN(p, 1));
  const double secs = std::max(0.001, double(StartTime.msecsTo(QDateTime::currentDateTime())) / 1000.0);
  const double rate = have / secs;
  const qint64 rest = rate > 0 ? qint64(double(std::max<qint64>(0, ErwarteBytesAll - qint64(have))) / rate) : 0;
  RateText = QStringLiteral("%1 KByte/s\rRestzeit %2:%3:%4")
                 .arg(FmtN(rate / 1024.0, 0))
                 .arg(rest / 3600)
                 .arg((rest / 60) % 60, 2, 10, QLatin1Char('0'))
                 .arg(rest % 60, 2, 10, QLatin1Char('0'));
  Percent = int(std::lround(p));
  if (OnProgress) OnProgress();
  UI().ProcessEvents();
}

// Returns true when the file was installed, and also when it was only parked for the external
// program ("Neustart"); otherwise false with the reason in error. A refused path fails at once
// without retry. The target folder is created and must then exist as a directory inside BasePath
// according to IsInsideBase.
bool TUpdateEngine::DownLoadFile(int rowIndex, QString* error) {
  TUpdateRow& row = *Rows[size_t(rowIndex)];
  THTMLFileInfoInfoItem& item = *row.File;
  SetRowState(rowIndex, QStringLiteral("Download..."), TUpdateRow::Downloading);
  CurrentFile = item.ServerPath();
  Log.WriteLog(kDownload, 0, QStringLiteral("START FILE ") + item.FileName);
  QString dest;
  try {
    dest = ConfinedPath(BasePath, item.RelativePath());
  } catch (const EPathRefused& e) {
    *error = QString::fromUtf8(e.what());
    Log.WriteLog(kDownload, 1, *error);
    SetRowState(rowIndex, QStringLiteral("abgelehnt"), TUpdateRow::Error);
    Log.WriteLog(kDownload, 1, QStringLiteral("END FILE FAILED ") + item.FileName);
    return false;
  }
  const QString folder = QFileInfo(dest).path();
  QDir().mkpath(folder);
  if (!QFileInfo(folder).isDir() || !IsInsideBase(BasePath, folder)) {
    *error = QStringLiteral("Verzeichnis ") + folder + QStringLiteral(" kann nicht angelegt werden");
    Log.WriteLog(kDownload, 1, *error);
    SetRowState(rowIndex, QStringLiteral("Fehler"), TUpdateRow::Error);
    return false;
  }
  // Every file gets a fresh client with the file timeouts and the current proxy.
  NewHttpClient();
  fHttp->ConnectTimeout = FileConnectTimeout;
  fHttp->ReadTimeout = FileReadTimeout;
  ApplyProxy();
  ErwarteBytes = item.Size;
  // Up to three attempts; each writes into a new TInstallTarget and decides packing again, so
  // files up to PackLimit come compressed and larger ones raw.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    const bool pack = item.Size <= PackLimit;
    Status2 = QStringLiteral("Lade Datei %1...").arg(item.ServerPath());
    if (OnStatus) OnStatus();
    try {
      TInstallTarget target(dest);
      Log.WriteLog(kDownload, 0, QStringLiteral("Destination (") + (pack ? QStringLiteral("packed") : QStringLiteral("unpacked")) +
                                  QStringLiteral(" -> ") + folder + QStringLiteral(")"));
      const qint64 limit = qint64(item.Size);
      // Caps the written bytes at the announced size: with Size 1000 and 990 written, a 20-byte
      // chunk throws and the attempt fails.
      auto write = [&](const char* d, long long n) {
        if (target.Written() + n > limit)
          throw EHttpError(U8(QStringLiteral("FILESIZE FAILED \r%1 %2\r%3").arg(item.FileName).arg(item.Size).arg(target.Written() + n)));
        target.Write(d, n);
      };
      std::unique_ptr<TInflater> inflater;
      // Inflated output goes through the same capped write, so compressed data cannot exceed the
      // size either.
      if (pack) inflater = std::make_unique<TInflater>(write, limit);
      ReceivedBytes = 0;
      // Progress reports bytes written to the target, that is unpacked bytes; returning false on
      // cancel stops the GET.
      fHttp->OnProgress = [&](qint64) {
        UpdateProgress(target.Written());
        return !fCancel;
      };
      const QUrl url = FileUrl(item, pack);
      Log.WriteLog(kDownload, 0, QStringLiteral("GET ") + url.toString());
      bool unpackFailed = false;
      fHttp->Get(url, [&](const char* d, qint64 n) {
        if (!inflater) {
          write(d, n);
          return;
        }
        // After a zlib error the rest of the body is dropped; the failure surfaces below as a size
        // error, so the attempt is retried.
        if (unpackFailed) return;
        try {
          inflater->Feed(d, n);
        } catch (const EZlibError& e) {
          unpackFailed = true;
          Log.WriteLog(kDownload, 1, QStringLiteral("UNPACK FEHLER ") + QString::fromUtf8(e.what()));
        }
      });
      Log.WriteLog(kDownload, 0, QStringLiteral("GET Okay"));
      if (pack) {
        Log.WriteLog(kDownload, 0, QStringLiteral("UNPACK START"));
        // A stream that ends before the inflater finished counts as an unpack error.
        if (!unpackFailed && !inflater->Finished()) {
          unpackFailed = true;
          Log.WriteLog(kDownload, 1, QStringLiteral("UNPACK FEHLER"));
        }
        if (!unpackFailed) Log.WriteLog(kDownload, 0, QStringLiteral("UNPACK OK"));
      }
      // The written size must match exactly; any difference throws and makes the attempt fail.
      if (unpackFailed || target.Written() != item.Size) {
        Log.WriteLog(kDownload, 1, QStringLiteral("Dateigrößen unterschiedlich %1 %2")
                                    .arg(FmtN(double(item.Size), 0), FmtN(double(target.Written()), 0)));
        throw EHttpError(U8(QStringLiteral("FILESIZE FAILED \r%1 %2\r%3").arg(item.FileName).arg(item.Size).arg(target.Written())));
      }
      UpdateProgress(target.Written());
      Log.WriteLog(kDownload, 0, QStringLiteral("FILESIZE %1 okay").arg(FmtN(double(item.Size), 0)));
      // Unchecked before installing; InstallFile ticks the row again on a hard failure, while a
      // parked row stays unchecked.
      row.Checked = false;
      const bool ok = InstallFile(rowIndex, target);
      if (!ok) {
        *error = row.Action;
        Log.WriteLog(kDownload, 1, QStringLiteral("END FILE FAILED ") + item.FileName);
        // Parked rows ("Neustart" with the error icon) count as success for the caller, so their
        // bytes are added to HabeBytes.
        return row.State == TUpdateRow::Error && row.Action == QStringLiteral("Neustart");
      }
      fHttp->OnProgress = nullptr;
      Log.WriteLog(kDownload, 0, QStringLiteral("END FILE OKAY ") + item.FileName);
      return true;
    } catch (const std::exception& e) {
      *error = QString::fromUtf8(e.what());
      Log.WriteLog(kDownload, 1, *error);
      // A cancel or the third failure marks the row aborted, replaces the client and gives up;
      // otherwise the loop waits RetryDelayMs and tries again.
      if (fCancel || attempt == 3) {
        Log.WriteLog(kDownload, 1, QStringLiteral("Abbruch nach 3 Versuchen"));
        SetRowState(rowIndex, fCancel ? QStringLiteral("Abbruch.") : QStringLiteral("Abbruch der Verbindung"),
                    TUpdateRow::Abort);
        NewHttpClient();
        Log.WriteLog(kDownload, 1, QStringLiteral("END FILE FAILED ") + item.FileName);
        return false;
      }
      Pause(RetryDelayMs);
    }
  }
  return false;
}

// The server date is set before committing. A destination that IsFileBusy reports as busy is not
// committed and is treated as ETXTBSY. Success reloads the installed info from disk and marks the
// row done.
bool TUpdateEngine::InstallFile(int rowIndex, TInstallTarget& target) {
  TUpdateRow& row = *Rows[size_t(rowIndex)];
  const QString folder = QFileInfo(target.Dest()).path();
  Log.WriteLog(kDownload, 0, QStringLiteral("COPY nach %1").arg(folder));
  CurrentFileProgress = QStringLiteral("wird nach %1 kopiert...").arg(folder);
  if (OnProgress) OnProgress();
  target.Finish(TDateTimeToMs(row.File->Date));
  Log.WriteLog(kDownload, 0, QStringLiteral("Timestamp setzen"));
  bool installed = false;
  int err = 0;
  if (!IsFileBusy(target.Dest())) {
    installed = target.Commit();
    // errno is read right after Commit, before later calls can overwrite it.
    err = errno;
  } else {
    err = ETXTBSY;
  }
  CurrentFileProgress.clear();
  if (installed) {
    Log.WriteLog(kDownload, 0, QStringLiteral("SaveMemFile -> %1").arg(target.Dest()));
    Log.WriteLog(kDownload, 0, QStringLiteral("COPY okay"));
    row.File->Lokal = std::make_unique<THTMLFileInfoInfoItem>();
    row.File->Lokal->LoadLikeFile(nullptr, BasePath, row.File->FolderAlias, row.File->FileName);
    SetRowState(rowIndex, QString(), TUpdateRow::Done);
    return true;
  }
  Log.WriteLog(kDownload, 1, QStringLiteral("SaveMemFile ") + QString::fromLocal8Bit(std::strerror(err)));
  // Lock-like errors park the new file for the external program; if parking fails, or for any
  // other error, the row is ticked again and shows the error text.
  if (err == ETXTBSY || err == EBUSY || err == EPERM || err == EACCES) {
    Log.WriteLog(kDownload, -1, QStringLiteral("COPY LOCKED WARNUNG - später durch externes Update"));
    try {
      const QString parked = target.Park();
      ParkFile(parked, target.Dest());
      SetRowState(rowIndex, QStringLiteral("Neustart"), TUpdateRow::Error);
      return false;
    } catch (const std::exception& e) {
      Log.WriteLog(kDownload, 1, QString::fromUtf8(e.what()));
    }
  }
  row.Checked = true;
  SetRowState(rowIndex, QStringLiteral("Fehler: ") + QString::fromLocal8Bit(std::strerror(err)), TUpdateRow::Error);
  return false;
}

// Records numbered pairs ("1_Dest", "1_Source", ...) with the count and creation time in
// RecordSection and syncs at once, so the external program can read them after this process ends;
// RunUpdate resets ParkedCount so numbering starts at 1 each run.
void TUpdateEngine::ParkFile(const QString& source, const QString& dest) {
  Log.WriteLog(kDownload, -1, QStringLiteral("GEPARKT unter ") + source);
  ++ParkedCount;
  const QString sec = RecordSection();
  fSettings.WriteString(sec, QStringLiteral("_TimeCreate"),
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
  fSettings.WriteString(sec, QStringLiteral("%1_Dest").arg(ParkedCount), dest);
  fSettings.WriteString(sec, QStringLiteral("%1_Source").arg(ParkedCount), source);
  fSettings.WriteInteger(sec, QStringLiteral("count"), ParkedCount);
  fSettings.Sync();
}

// With no RunApp and Restart set, the current executable and its arguments, each in double quotes,
// are recorded to be started again, e.g. path plus ` "-x"`. The two handle entries are written as
// "0".
void TUpdateEngine::WriteHandOver() {
  QString runApp = RunApp;
  if (runApp.isEmpty() && Restart && QCoreApplication::instance()) {
    const QStringList args = QCoreApplication::arguments();
    runApp = QCoreApplication::applicationFilePath();
    for (int i = 1; i < args.size(); ++i) runApp += QStringLiteral(" \"") + args[i] + QLatin1Char('"');
  }
  const QString sec = RecordSection();
  fSettings.WriteString(sec, QStringLiteral("runApp"), runApp);
  fSettings.WriteString(sec, QStringLiteral("this_class"), MainClass);
  fSettings.WriteString(sec, QStringLiteral("this_caption"), MainCaption);
  fSettings.WriteString(sec, QStringLiteral("this_processID"), QString::number(ProcessId));
  fSettings.WriteString(sec, QStringLiteral("this_processAPP_Handle"), QStringLiteral("0"));
  fSettings.WriteString(sec, QStringLiteral("this_processAPP_FormHandle"), QStringLiteral("0"));
  fSettings.WriteString(sec, QStringLiteral("this_logfile"), Log.LogFile.trimmed());
  fSettings.Sync();
}

// Uses RestarterPath, or "nachlader" in BasePath, falling back to the application folder when that
// one is not executable. It passes "doit" with the UpdateId, an optional font and, for a settings
// file other than the default, "--ini" with its name. commandLine is used only for logging, and
// the program is started detached in BasePath.
bool TUpdateEngine::StartRestarter(QString* commandLine) {
  QString program = RestarterPath;
  if (program.isEmpty()) {
    program = BasePath + QStringLiteral("/nachlader");
    if (!QFileInfo(program).isExecutable() && QCoreApplication::instance())
      program = QCoreApplication::applicationDirPath() + QStringLiteral("/nachlader");
  }
  QStringList args{QStringLiteral("doit"), UpdateId};
  if (!FontName.isEmpty()) args << QStringLiteral("/FONT:") + FontName;
  // A settings file other than the user's default travels along.
  if (fSettings.FileName() != TRegistrySettings().FileName()) args << QStringLiteral("--ini") << fSettings.FileName();
  *commandLine = program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
  return QProcess::startDetached(program, args, BasePath);
}

TUpdateEngine::Outcome TUpdateEngine::RunUpdate() {
  ParkedCount = 0;
  // A new braced, upper-case id per run; it is passed to the external program.
  UpdateId = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
  fCancel = false;
  StartTime = QDateTime::currentDateTime();
  WriteConnection();
  // The total is fixed at the start from the checked rows; it is the base for the progress
  // percentage.
  ErwarteBytesAll = CheckedBytes();
  HabeBytes = 0;
  Log.WriteLog(kMake, 0, QStringLiteral("GESAMT %1 Bytes erwartet").arg(FmtN(double(ErwarteBytesAll), 0)));
  bool cancelled = false;
  bool receivedAny = false;
  for (size_t i = 0; i < Rows.size(); ++i) {
    TUpdateRow& row = *Rows[i];
    if (!row.Checked) continue;
    // System operations run through DoAction and add no bytes.
    if (row.Op) {
      Status1 = QStringLiteral("Systemoperation....");
      CurrentFile = row.Caption + QStringLiteral(" wird ausgeführt");
      if (OnStatus) OnStatus();
      row.Op->DoAction(int(i));
      continue;
    }
    if (!row.File) continue;
    Status1 = QStringLiteral("Laden....");
    if (OnStatus) OnStatus();
    QString error;
    // Success adds the file's size; a failure after a cancel stops the loop; any other failure
    // shows its message and the loop goes on.
    if (DownLoadFile(int(i), &error)) {
      HabeBytes += row.File->Size;
      receivedAny = true;
    } else if (fCancel) {
      cancelled = true;
      break;
    } else if (!error.isEmpty()) {
      ShowInfo(U8(error));
    }
  }
  Pause(RetryDelayMs);
  // A byte total that differs from the expected one only raises the log level.
  const bool short_ = HabeBytes != ErwarteBytesAll;
  Log.WriteLog(kMake, short_ ? -1 : 0, QStringLiteral("GESAMT %1 Bytes erhalten").arg(FmtN(double(HabeBytes), 0)));
  // MyLastUrl is stored only when at least one file arrived.
  if (receivedAny) {
    Conn.MyLastUrl = Conn.Url;
    WriteConnection();
  }
  NewHttpClient();
  // A cancel with nothing parked ends as Cancelled. Without parked files, any row still checked
  // (failed rows are ticked again) gives Incomplete, otherwise Complete. With parked files the
  // hand-over runs, even after a cancel.
  if (cancelled) {
    Log.WriteLog(kMake, 1, QStringLiteral("Abbruch durch Anwender"));
    if (ParkedCount == 0) return Outcome::Cancelled;
  }
  if (ParkedCount == 0) {
    if (CheckedCount() > 0) {
      Log.WriteLog(kMake, 1, QStringLiteral("UPDATE Unvollständig"));
      return Outcome::Incomplete;
    }
    Log.WriteLog(kMake, 0, QStringLiteral("UPDATE OKAY"));
    return Outcome::Complete;
  }
  Log.WriteLog(kMake, -1, QStringLiteral("Externes Update nötig - Dateien sind gelocked"));
  WriteHandOver();
  // Errors from the hook are swallowed so the external program is still started.
  if (BeforeRunRestarter) {
    try {
      BeforeRunRestarter();
    } catch (...) {
    }
  }
  QString cmd;
  const bool started = StartRestarter(&cmd);
  Log.WriteLog(kMake, 0, QStringLiteral("Externes Update \"") + cmd + QStringLiteral("\" wird gestartet"));
  Log.WriteLog(kMake, 0, QStringLiteral("LOG wird vom externen Programm fortgesetzt..."));
  if (!started) {
    Log.WriteLog(kMake, 1, QStringLiteral("Externes Update fehlgeschlagen!"));
    return Outcome::RestarterFailed;
  }
  return Outcome::HandedOver;
}

}  // namespace kesp
