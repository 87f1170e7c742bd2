#pragma once
// The document a viewer shows, without any window: the print job (or a PDF)
// with everything done to it that is not layout, zoom, input or drawing:
// loading, saving, appending, the private clipboard, the PDF copy, the hand-
// off to a print runner and to the workstation bridge, and the state that
// goes with it (what is shown, and whether a print run or a load uses the
// job).
//
//   TDruckDocument doc;
//   doc.LoadFromFile("rechnung.bwa");     // false: the error was shown
//   doc.AppendToFile("archiv.bwa");
//
// The viewer control (druckcontrol.h) owns one and shows it; the data-aware
// viewer and the reprint loading go through it. Errors of the file and
// clipboard operations are raised (EKespError with the German text) unless
// noted. What the job reports while it is read or saved (version warning,
// missing forms, ...) is shown through the message interface at the moment
// it arises; a file that exists is appended to or replaced as the operator
// chooses.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "printjob/druckjob.h"
#include "printjob/jobnotes.h"
#include "viewer/document/viewertypes.h"

class QPdfDocument;

namespace kesp {

class TStream;

// Shows a note of the job model: an error box for errors, else a warning.
void ShowJobNote(const TJobNote& note);
// The operator's choice for a print file that exists: "Die Datei ... existiert
// bereits. Sollen die Daten angehangen werden ?" (Yes appends, Cancel stops),
// then "Soll die Datei überschrieben werden ?" (No: "Operation abgebrochen").
TExistingFile AskForExistingFile(const std::string& fileName);

class TDruckDocument : public QObject {
  Q_OBJECT

 public:
  // Hands the job to the printing: ParamValue 0 dialog, 1 all, 2 current
  // document, 3 current page.
  using TPrintRunner = std::function<void(TDruckJob&, int paramValue)>;
  // The workstation bridge of a terminal session: the job as a stream, the
  // client-side name pattern and the mode (3 open there, 0 save there).
  using TWorkstationBridge = std::function<void(TStream&, const QString& clientName, int mode)>;

  explicit TDruckDocument(QObject* parent = nullptr);
  ~TDruckDocument() override;

  // ---------------------------------------------------------------- state
  TDruckJob& DruckJob() { return *fDruckJob; }
  const TDruckJob& DruckJob() const { return *fDruckJob; }
  int DruckJobType() const { return fDruckJobType; }
  bool IsDocumentTyp(const std::vector<int>& types) const;
  // Raises EInvalidDocumentType when another type is shown.
  void CheckDocumentTyp(const std::vector<int>& types) const;
  bool IsDocumentTypKesp() const { return fDruckJobType == djtKesp; }
  void CheckDocumentTypKesp() const { CheckDocumentTyp({djtKesp}); }
  bool IsDocumentTypPDF() const { return fDruckJobType == djtPDF; }
  void CheckDocumentTypPDF() const { CheckDocumentTyp({djtPDF}); }
  int PagesCount() const { return fDruckJob->Count(); }

  // A print run or a load uses the job (nested): nothing that frees or
  // replaces it can start meanwhile (CheckJobFree's error).
  void BeginJobBusy();
  void EndJobBusy();
  bool JobBusy() const { return fJobBusy > 0; }
  void CheckJobFree() const;

  // ---------------------------------------------------------------- files
  // forceFormatType < 0 detects the type from the first bytes; a print job
  // is read by the job, a PDF kept for the PDF view. Takes the stream.
  void LoadFromStream(std::unique_ptr<TStream> s, int forceFormatType = -1);
  // A print file. All or nothing: while something is shown the file is read
  // into a job of its own first. False on failure (the error was shown).
  bool LoadFromFile(const QString& fileName);
  // Print file or PDF, by the first bytes. False on failure (shown).
  bool OpenFile(const QString& fileName);
  void SaveToStream(TStream& s);
  // A print job as print file (an existing file: the operator chooses
  // appending or replacing); a PDF as a copy of the shown PDF.
  void SaveToFile(const QString& fileName);
  void AppendToStream(TStream& s);
  void AppendToFile(const QString& fileName);
  void SaveDocumentToStream(TStream& s, int documentNr);
  void SaveDocumentToFile(const QString& fileName, int documentNr);
  void AddDocumentsFromStream(TStream& s);
  // Empties the job (type print job).
  void Clear();
  // Writes "Seite %d" at the top right of a new page of a job being built.
  void PageBreak(int& yPosition);

  // ---------------------------------------------------------------- clipboard
  void CopyToClipBoard();
  // -1: the current document.
  void CopyDocumentToClipBoard(int documentNr = -1);
  bool CanPasteFromClipBoard() const;
  void PasteFromClipBoard();

  // ---------------------------------------------------------------- PDF
  // The shown PDF (nullptr before the first one), and its temporary copy.
  QPdfDocument* PdfDocument() const { return fPdfDocument; }
  QString PdfTempFile() const { return fPDFTempFile; }
  // Makes the PDF document object now (the view wants it before a load).
  QPdfDocument* EnsurePdfDocument();

  // ---------------------------------------------------------------- printing
  void SetPrintRunner(TPrintRunner runner) { fPrintRunner = std::move(runner); }
  bool HasPrintRunner() const { return static_cast<bool>(fPrintRunner); }
  // Runs runner (or the document's own) on the job: the job is busy for the
  // run, OnBeforePrint and OnAfterPrint come around it. Nothing happens
  // without pages or without a runner. Raises for a PDF or a busy job.
  void Print(int paramValue, const TPrintRunner& runner = {});

  // ---------------------------------------------------------------- workstation
  static void SetWorkstationBridge(TWorkstationBridge bridge);
  static bool HasWorkstationBridge();
  // Hands the job (complete, as a print file) to the workstation.
  void SendToWorkstation(int mode);

  // Events.
  std::function<void(TDruckJob&)> OnBeforePrint;
  std::function<void(TDruckJob&, bool closeMessage)> OnAfterPrint;
  // Around writing the PDF copy.
  std::function<void(TDruckDocument&)> OnBeforeSaveToFile;
  std::function<void(TDruckDocument&)> OnAfterSaveToFile;

 signals:
  // The shown type changed (print job, PDF, unknown).
  void typeChanged(int type);
  // Loading, appending, pasting or clearing ended (also by an error).
  void contentChanged();
  // The busy count changed.
  void busyChanged();

 private:
  static TWorkstationBridge& BridgeSlot();
  void SetDruckJobType(int type);
  void LoadPdf(TStream& s);
  void SavePdfCopy(const QString& fileName);

  std::unique_ptr<TDruckJob> fDruckJob;
  int fDruckJobType = djtKesp;
  int fJobBusy = 0;
  TPrintRunner fPrintRunner;
  QPdfDocument* fPdfDocument = nullptr;  // a child object
  QString fPDFTempFile;
};

}  // namespace kesp
