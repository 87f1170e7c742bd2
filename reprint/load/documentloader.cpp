#include "reprint/load/documentloader.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <thread>

#include "common/safefile.h"
#include "common/errors.h"
#include "common/shutdown.h"
#include "common/tempfile.h"
#include "common/userio.h"
#include "common/worklimits.h"
#include "printjob/druckjob.h"
#include "printjob/streams.h"
#include "reprint/documentfetch.h"
#include "reprint/load/fetchthread.h"
#include "reprint/load/inflateahead.h"
#include "reprint/memoryusage.h"
#include "reprint/reprintquery.h"

namespace kesp {

void TLoadTarget::Clear() { Job().Clear(); }

int TLoadTarget::PagesCount() { return Job().Count(); }

void TLoadTarget::SaveToFile(const std::string& fileName) { Job().SaveToFile(fileName); }

void TLoadTarget::AppendToFile(const std::string& fileName) { Job().AppendToFile(fileName); }

void TLoadTarget::LoadFromFile(const std::string& fileName, const std::function<void(double)>& progress) {
  TDruckJob& job = Job();
  auto previous = job.OnProgress;
  job.OnProgress = progress;
  try {
    job.LoadFromStream(std::make_unique<TFileStream>(fileName, TFileMode::OpenRead), false);
  } catch (...) {
    job.OnProgress = previous;
    throw;
  }
  job.OnProgress = previous;
}

QString ErrorListMessage(const QStringList& errors) {
  QString text = QStringLiteral("%1 Fehler aufgetreten!\r").arg(errors.size());
  text += errors.join(QLatin1Char('\r'));
  return text;
}

QString LoadingStatusText(int position, int maximum) { return LoadingStatusText(position, maximum, QLocale()); }

QString LoadingStatusText(int position, int maximum, const QLocale& locale) {
  const double percent = maximum > 0 ? static_cast<double>(position) / maximum * 100.0 : 0.0;
  return QStringLiteral("Lade Dokument %1 von %2   (%3 %)")
      .arg(FormatCount(position, locale), FormatCount(maximum, locale), locale.toString(percent, 'f', 1));
}

namespace {

// Stored bytes handed to the inflater and not read yet, at most.
constexpr int64_t kFetchAheadBytes = 32 << 20;

QString ParkingText(const QString& file) {
  return QStringLiteral("Druckdatei temporär zwischenspeichern... (%1)").arg(file);
}

QString AppendText(const QString& text, const QString& more) {
  return text.isEmpty() ? more : text + QLatin1Char('\r') + more;
}

QString MissingParkedText(const TLoadResult& r) {
  return QStringLiteral("Die Dokumente 1 bis %1 fehlen im Druckjob: sie sind in der temporären Datei \"%2\" "
                        "zwischengespeichert, die erhalten bleibt.")
      .arg(r.parkedDocuments).arg(r.tempFile);
}

class TUpdateGuard {
 public:
  explicit TUpdateGuard(TDruckJob& job) : fJob(job) { fJob.BeginUpdate(); }
  ~TUpdateGuard() {
    try {
      fJob.EndUpdate();
    } catch (...) {
    }
  }

 private:
  TDruckJob& fJob;
};

}  // namespace

TDocumentLoader::TDocumentLoader(QSqlDatabase client, TLoadTarget& target, TLoadHost* host, TLoadOptions options)
    : fDb(client), fTarget(target), fHost(host), fOptions(std::move(options)) {
  if (!fOptions.memoryMB) fOptions.memoryMB = [] { return MemoryUsedMB(); };
}

void TDocumentLoader::Status(const QString& text) {
  if (text == fStatus) return;
  fStatus = text;
  if (fHost) fHost->SetStatusText(text);
}

void TDocumentLoader::Park(TLoadResult& r, int& sinceParking) {
  if (r.parkings == 0) {
    // A name of our own (created exclusively, mode 0600: customer documents),
    // filled completely before it replaces the empty reservation.
    const std::string made = MakeTempFile(".bwa");
    Status(ParkingText(QString::fromStdString(made)));
    r.tempFile = QString::fromStdString(made);
    try {
      TMemoryStream ms;
      fTarget.Job().SaveToStream(ms);
      SafeWriteFile(made, ms.View(), TSafeFileMode::Private);
    } catch (...) {
      std::remove(made.c_str());
      r.tempFile.clear();
      throw;
    }
  } else {
    Status(ParkingText(r.tempFile));
    fTarget.AppendToFile(r.tempFile.toStdString());
  }
  try {
    fTarget.Clear();
  } catch (...) {
    // a failing clear does not stop the run
  }
  ++r.parkings;
  r.parkedDocuments = r.position;
  sinceParking = 0;
}

TLoadResult TDocumentLoader::Load(const std::vector<qint32>& keys) {
  TLoadResult r;
  r.rows = static_cast<int>(keys.size());
  Status(QStringLiteral("Druckdatei vorbereiten"));
  fTarget.Clear();
  if (fHost) {
    fHost->SetProgress(0);
    fHost->SetProgressMax(r.rows);
  }
  int sinceParking = 0;
  const QLocale locale;  // the status text of every document
  const double startMB = std::trunc(fOptions.memoryMB());
  TDruckJob& job = fTarget.Job();
  {
    TUpdateGuard update(job);
    BusyCursor busy;
    try {
      TDocumentFetcher fetcher(fDb);
      // The print files of the next documents are fetched ahead and
      // inflated (by the fetch thread while it has no room to fetch, by
      // workers on further processors, and by this thread when it needs
      // one nobody has started) while the current one is read into the
      // job. A document whose fetching failed ends the run when it is
      // reached, after every document before it was loaded.
      std::unique_ptr<TInflateAhead> inflater;
      if (fOptions.fetchAhead > 0) inflater = std::make_unique<TInflateAhead>(0);
      // A stop request reaches into the document being inflated or read:
      // the check points of the job reader and the inflaters look at this
      // flag, and the document comes out of the job again as a whole.
      std::atomic<bool> cancel{false};
      using Clock = std::chrono::steady_clock;
      Clock::time_point lastLook = Clock::now();
      const auto stopNow = [&] {
        cancel.store(true);
        if (inflater) inflater->Cancel();
      };
      const auto check = [&] {
        if (cancel.load(std::memory_order_relaxed)) return;
        if (ShutdownPending()) return stopNow();
        if (!fHost) return;
        const Clock::time_point now = Clock::now();
        if (now - lastLook < std::chrono::milliseconds(fOptions.insideDocumentMs)) return;
        lastLook = now;
        try {
          fHost->ProcessEvents();
          if (fHost->StopRequested() || ShutdownPending()) stopNow();
        } catch (...) {
          // the check runs inside the reader and must not throw
        }
      };
      const TLoadCancelScope cancelScope(&cancel, check);
      // With the inflater, the documents are fetched on a thread of its own
      // over a second connection; where that cannot be opened, here.
      std::unique_ptr<TFetchThread> fetchThread;
      if (inflater) {
        fetchThread = std::make_unique<TFetchThread>(fDb, keys, inflater.get(), fOptions.fetchAhead,
                                                     kFetchAheadBytes);
        // The fetch thread inflates while it has no room to fetch; workers
        // take the processors beyond the two of it and this thread.
        const int processors = static_cast<int>(std::thread::hardware_concurrency());
        if (fetchThread->WaitForConnection(check)) {
          inflater->AddWorkers(std::clamp(processors - 2, 0, 3));
        } else {
          fetchThread.reset();
          inflater->AddWorkers(std::clamp(processors - 1, 1, 3));
        }
      }
      std::deque<TFetchedDocument> fetched;
      size_t nextFetch = 0;
      const auto fetchAhead = [&] {
        const size_t ahead = static_cast<size_t>(std::max(1, fOptions.fetchAhead));
        while (nextFetch < keys.size() && fetched.size() < ahead &&
               (fetched.empty() || !fetched.back().error) &&
               (!inflater || inflater->PendingBytes() < kFetchAheadBytes)) {
          TFetchedDocument f;
          f.key = keys[nextFetch++];
          try {
            f.data = fetcher.Fetch(f.key);
            if (inflater && f.data.errorCode == 0 && !f.data.blob.isEmpty()) {
              inflater->Put(std::move(f.data.blob));
              f.handedIn = true;
            }
          } catch (...) {
            f.error = std::current_exception();
          }
          fetched.push_back(std::move(f));
        }
      };
      int position = 0;
      while (position < r.rows) {
        if (ShutdownPending()) {
          r.stopped = true;
          break;
        }
        if (fHost && fHost->StopRequested()) throw ELoadCancelled();
        lastLook = Clock::now();
        TFetchedDocument f;
        if (fetchThread) {
          f = fetchThread->Take(check, [&] { return cancel.load(); });
        } else {
          fetchAhead();
          f = std::move(fetched.front());
          fetched.pop_front();
        }
        ++sinceParking;
        ++position;
        r.position = position - 1;
        if (fHost) fHost->SetProgress(position);
        if (fHost) Status(LoadingStatusText(position, r.rows, locale));
        if (f.error) std::rethrow_exception(f.error);
        const bool append = fTarget.PagesCount() > 0;
        if (f.data.errorCode != 0) {
          r.errors << QStringLiteral("Fehler %1 bei Dokument %2").arg(f.data.errorCode).arg(f.key);
        } else if (f.data.blob.isEmpty() && !f.handedIn) {
          // Delivered without a print file: nothing to load, but say so.
          r.errors << QStringLiteral("Dokument %1 enthält keine Druckdatei").arg(f.key);
        } else {
          TInflatedFile file = f.handedIn ? inflater->Take(check) : InflateStoredFile(std::move(f.data.blob));
          if (file.error) std::rethrow_exception(file.error);
          if (file.inflated)
            job.LoadInflatedBody(std::move(file.stream), append, &file.pictureKeys);
          else
            job.LoadFromStream(std::move(file.stream), append);
          ++r.loaded;
        }
        r.position = position;
        if (fHost && fOptions.eventsEvery > 0 && sinceParking % fOptions.eventsEvery == 0) fHost->ProcessEvents();
        if (fOptions.reorgEvery > 0 && sinceParking % fOptions.reorgEvery == 0) job.ReorgConstBitmaps();
        if (sinceParking >= fOptions.parkMinDocuments &&
            std::trunc(fOptions.memoryMB()) - startMB >= fOptions.parkGrowthMB)
          Park(r, sinceParking);
      }
    } catch (const ELoadCancelled& e) {
      if (ShutdownPending())
        r.stopped = true;  // as between documents: no message, parked parts are not reloaded
      else
        r.failure = QString::fromUtf8(e.what());
    } catch (const std::bad_alloc&) {
      r.failure = QStringLiteral("Zu wenig Arbeitsspeicher");
    } catch (const std::exception& e) {
      r.failure = QString::fromUtf8(e.what());
    }
    if (!r.failure.isEmpty() && r.position < r.rows)
      r.failure += QStringLiteral("\rNicht geladen: Dokument %1 bis %2 von %3.")
                       .arg(r.position + 1).arg(r.rows).arg(r.rows);

    // Parked parts are loaded back also after a failure, so that every
    // document loaded until then stays in the job.
    if (r.parkings > 0 && !r.stopped) {
      bool appended = true;
      try {
        Status(ParkingText(r.tempFile));
        if (sinceParking > 0) fTarget.AppendToFile(r.tempFile.toStdString());
      } catch (const std::exception& e) {
        // the documents since the last parking stay in the job; the parked
        // parts cannot be joined to them and stay in their file
        appended = false;
        r.keepTempFile = true;
        r.failure = AppendText(r.failure, QString::fromUtf8(e.what()));
        r.failure = AppendText(r.failure, MissingParkedText(r));
      }
      if (appended) try {
        if (fHost) fHost->SetProgressMax(100);
        Status(QStringLiteral("temporäre Druckdatei laden..."));
        fTarget.LoadFromFile(r.tempFile.toStdString(), [this](double v) {
          if (fHost) fHost->SetProgress(static_cast<int>(v * 100));
        });
      } catch (const std::exception& e) {
        r.keepTempFile = true;
        r.failure = AppendText(r.failure, QString::fromUtf8(e.what()));
        r.failure = AppendText(
            r.failure, QStringLiteral("Die zwischengespeicherten Dokumente 1 bis %1 konnten nicht wieder "
                                      "geladen werden; sie bleiben in der Datei \"%2\" erhalten.")
                           .arg(r.position).arg(r.tempFile));
      }
    }
  }
  if (job.Count() > 0) job.SetSeite(1);
  Status(QStringLiteral("temporäre Druckdatei löschen..."));
  if (!r.tempFile.isEmpty()) {
    if (!r.keepTempFile) QFile::remove(r.tempFile);
    ReleaseTempFile(r.tempFile.toStdString());
  }
  Status(QString());
  return r;
}

}  // namespace kesp
