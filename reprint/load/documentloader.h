#pragma once
// Loading the documents of the sorted key query into one print job: every
// document's stored print file (DOCUMENT_GETDATA) is appended to the job in
// query order. Every 50 documents the shared pictures are reorganised; when
// the process has grown by 512 MB since the start the job so far is parked in
// a temporary print file and reloaded at the end. Documents the archive
// cannot deliver (ERRORCODE <> 0) are skipped and listed.
//
// The loader works on a TLoadTarget (the job and its file operations: a bare
// TDruckJob, or the viewer control that holds one) and reports to a
// TLoadHost (status line, progress bar, message pump).
#include <QSqlDatabase>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace kesp {

class TDruckJob;

// The job being built and the file operations used for parking.
class TLoadTarget {
 public:
  virtual ~TLoadTarget() = default;
  virtual TDruckJob& Job() = 0;
  // Empties the job (the viewer also resets its lists).
  virtual void Clear();
  virtual int PagesCount();
  virtual void SaveToFile(const std::string& fileName);
  virtual void AppendToFile(const std::string& fileName);
  // Replaces the job by the whole file (every stored job in order); throws
  // on failure. progress gets 0..1.
  virtual void LoadFromFile(const std::string& fileName, const std::function<void(double)>& progress);
};

// A plain job as target.
class TJobLoadTarget : public TLoadTarget {
 public:
  explicit TJobLoadTarget(TDruckJob& job) : fJob(job) {}
  TDruckJob& Job() override { return fJob; }

 private:
  TDruckJob& fJob;
};

// What the window shows while loading; every call is optional.
class TLoadHost {
 public:
  virtual ~TLoadHost() = default;
  virtual void SetStatusText(const QString& /*text*/) {}
  virtual void SetProgressMax(int /*max*/) {}
  virtual void SetProgress(int /*position*/) {}
  // Lets pending window messages through.
  virtual void ProcessEvents() {}
  // The operator asked to stop ("Abbrechen"); asked before every document
  // and, within a long document, after letting window messages through.
  virtual bool StopRequested() { return false; }
};

struct TLoadOptions {
  // Park once the working set has grown by this many megabytes ...
  int parkGrowthMB = 512;
  // ... and at least this many documents were added since the last parking.
  int parkMinDocuments = 50;
  int reorgEvery = 50;
  // Documents fetched ahead of the one being read; their print files are
  // inflated on worker threads meanwhile. 0: one at a time on this thread.
  int fetchAhead = 16;
  int eventsEvery = 20;
  // Inside a document that takes long (a large print file being inflated
  // or read), pending window messages are let through and the stop request
  // is asked at most this often, counted from the start of the document;
  // 0: at every check point (a few pages or components).
  int insideDocumentMs = 250;
  // Working set in megabytes (default: resident memory from /proc).
  std::function<double()> memoryMB;
};

struct TLoadResult {
  int rows = 0;        // keys handed in
  int loaded = 0;      // documents added to the job
  int parkings = 0;    // times the job was parked
  QStringList errors;  // "Fehler %d bei Dokument %d"
  QString failure;     // message of an error that stopped the loop; empty when none
  QString tempFile;    // name of the temporary print file (deleted again); empty without parking
  int position = 0;         // documents handled (loaded or reported), in key order
  int parkedDocuments = 0;  // documents 1..parkedDocuments are in the parking file
  bool keepTempFile = false;  // the parked documents could not be joined: the file stays
  bool stopped = false;  // a shutdown signal stopped the loop (parked parts are not reloaded)
  bool Ok() const { return failure.isEmpty() && errors.isEmpty(); }
};

// "%d Fehler aufgetreten!\r" followed by the lines, one per line.
QString ErrorListMessage(const QStringList& errors);
// "Lade Dokument %.0n von %.0n   (%.1n %)".
QString LoadingStatusText(int position, int maximum);
QString LoadingStatusText(int position, int maximum, const QLocale& locale);

class TDocumentLoader {
 public:
  TDocumentLoader(QSqlDatabase client, TLoadTarget& target, TLoadHost* host = nullptr,
                  TLoadOptions options = {});

  // Loads the documents of keys in their order into the target (which is
  // cleared first). A shutdown signal (ShutdownPending) stops it before the
  // next document, or within the document being read, which is then left
  // out as a whole; the temporary print file is deleted then too. A stop
  // request of the host ends it the same way, reported as a failure. Errors of single documents and a failure that stops the
  // loop are returned, not shown; what was loaded until a failure (including
  // parked parts) stays in the job.
  TLoadResult Load(const std::vector<qint32>& keys);

 private:
  void Park(TLoadResult& r, int& sinceParking);
  void Status(const QString& text);

  QSqlDatabase fDb;
  TLoadTarget& fTarget;
  TLoadHost* fHost;
  TLoadOptions fOptions;
  QString fStatus;
};

}  // namespace kesp
