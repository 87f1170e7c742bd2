/*
 * Wraps a print job for the viewer: loading from streams and files with type detection, saving,
 * clipboard exchange, printing, sending to a workstation bridge and PDF display. A KESP job lives
 * in fDruckJob; a PDF is written to a temporary file and loaded into a QPdfDocument. fDruckJobType
 * says which of the two is shown, and most operations check it first. fJobBusy counts running
 * operations, and CheckJobFree refuses to start a change while it is positive. Content changes run
 * inside TContentChange so listeners always hear contentChanged, and job notes are shown through
 * TShownNotes for each call.
 */
#include "viewer/document/druckdocument.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QUrl>
#include <algorithm>

#include "common/cp1252.h"
#include "common/safefile.h"
#include "common/tempfile.h"
#include "common/userio.h"
#include "printjob/components_text.h"
#include "printjob/streams.h"
#include "viewer/document/clipboardformat.h"
#include "viewer/document/rendergate.h"

namespace kesp {

namespace {

// The first bytes of a stream from its current position; the position is restored.
std::string PeekBytes(TStream& s, int64_t n) {
  // Reads up to n bytes; a shorter read at the end of the stream shrinks the result, and a
  // negative count gives an empty string.
  const int64_t pos = s.Position();
  std::string bytes(static_cast<size_t>(n), '\0');
  const int64_t got = s.Read(bytes.data(), n);
  s.SetPosition(pos);
  bytes.resize(static_cast<size_t>(std::max<int64_t>(0, got)));
  return bytes;
}

// A change of the job's content: busy meanwhile (nothing may free the job
// from a nested event loop), the render worker kept off, and the listeners
// told at the end, also after an error (a failed read is rolled back).
class TContentChange {
 public:
  explicit TContentChange(TDruckDocument& doc) : fDoc(doc) { fDoc.BeginJobBusy(); }
  ~TContentChange() {
    fDoc.EndJobBusy();
    // Signal handlers may throw, and a destructor must not, so the exception is dropped here.
    try {
      emit fDoc.contentChanged();
    } catch (...) {
    }
  }
  TContentChange(const TContentChange&) = delete;
  TContentChange& operator=(const TContentChange&) = delete;

 private:
  TDruckDocument& fDoc;
  // As a member, the gate is released only after the destructor body has emitted contentChanged.
  TKeepGate fKeep;
};

// QFile::encodeName converts the name to the file system's local 8-bit encoding.
std::string FileName(const QString& name) { return QFile::encodeName(name).toStdString(); }

// The job's notes shown as they arise.
class TShownNotes : public TJobNotes {
 public:
  TShownNotes() : TJobNotes(&ShowJobNote) {}
};

}  // namespace

void ShowJobNote(const TJobNote& note) {
  // Errors appear in the error box, and every other kind of note appears as a warning.
  if (note.kind == TJobNoteKind::Error)
    ShowError(note.text);
  else
    ShowWarning(note.text);
}

TExistingFile AskForExistingFile(const std::string& fileName) {
  const MsgResult r = Ask("Die Datei " + fileName + " existiert bereits. Sollen die Daten angehangen werden ?",
                          MsgButtons::YesNoCancel, MsgResult::Yes);
  // Yes appends and Cancel stops. No leads to a second question, where only Yes replaces the file
  // and No reports the abort.
  if (r == MsgResult::Cancel) return TExistingFile::Cancel;
  if (r == MsgResult::Yes) return TExistingFile::Append;
  if (Ask("Soll die Datei überschrieben werden ?", MsgButtons::YesNo, MsgResult::No) == MsgResult::Yes)
    return TExistingFile::Replace;
  ShowError("Operation abgebrochen");
  return TExistingFile::Cancel;
}

TDruckDocument::TDruckDocument(QObject* parent) : QObject(parent), fDruckJob(std::make_unique<TDruckJob>()) {}

TDruckDocument::~TDruckDocument() {
  delete fPdfDocument;
  fPdfDocument = nullptr;
  if (!fPDFTempFile.isEmpty()) QFile::remove(fPDFTempFile);
  fDruckJob.reset();
}

// ============================================================ state

bool TDruckDocument::IsDocumentTyp(const std::vector<int>& types) const {
  return std::find(types.begin(), types.end(), fDruckJobType) != types.end();
}

void TDruckDocument::CheckDocumentTyp(const std::vector<int>& types) const {
  if (!IsDocumentTyp(types)) throw EInvalidDocumentType(fDruckJobType, types);
}

void TDruckDocument::SetDruckJobType(int type) {
  // typeChanged is emitted only when the type actually changes.
  if (type == fDruckJobType) return;
  fDruckJobType = type;
  emit typeChanged(type);
}

void TDruckDocument::BeginJobBusy() {
  ++fJobBusy;
  emit busyChanged();
}

void TDruckDocument::EndJobBusy() {
  // An unmatched EndJobBusy leaves the count at zero but still signals.
  if (fJobBusy > 0) --fJobBusy;
  emit busyChanged();
}

void TDruckDocument::CheckJobFree() const {
  if (fJobBusy > 0)
    throw EKespError(
        "Der Druckjob wird gerade gedruckt oder geladen. Bitte warten Sie, bis der Vorgang beendet ist.");
}

// ============================================================ files

void TDruckDocument::LoadFromStream(std::unique_ptr<TStream> s, int forceFormatType) {
  // A null stream is ignored, with no check and no signal.
  if (!s) return;
  CheckJobFree();
  int type = forceFormatType;
  // A negative forceFormatType means the type is detected from the first 20 bytes; the peek leaves
  // the stream position as it was.
  if (type < 0) {
    const std::string head = PeekBytes(*s, 20);
    type = DetectDruckJobType(head.data(), static_cast<int64_t>(head.size()));
  }
  // PDF loading bypasses TContentChange and leaves the KESP job as it is; if LoadPdf throws,
  // neither the type nor the listeners are touched.
  if (type == djtPDF) {
    LoadPdf(*s);
    s.reset();
    SetDruckJobType(djtPDF);
    emit contentChanged();
    return;
  }
  TContentChange change(*this);
  SetDruckJobType(type);
  // Any type other than KESP or PDF empties the job but keeps that type, so KESP-only operations
  // refuse the document afterwards.
  if (type != djtKesp) {
    fDruckJob->Clear();
    return;
  }
  TShownNotes notes;
  fDruckJob->LoadFromStream(std::move(s), false);
}

bool TDruckDocument::LoadFromFile(const QString& fileName) {
  CheckJobFree();
  const std::string name = FileName(fileName);
  // The trial read runs only when there is something to lose: a job with documents, or a document
  // of another type.
  if (fDruckJob->Count() > 0 || !IsDocumentTypKesp()) {
    // All or nothing: the file is read into a job of its own first, so that
    // a damaged file leaves the job shown until then as it was.
    try {
      TDruckJob probe;
      probe.SetSilentMode(true);
      TJobNotes quiet;  // its notes come again from the real load
      // For the scope's lifetime, the trial load's messages go into a capturing UserIO, so the
      // user sees them only once, from the real load.
      CapturingUserIO quietIO;
      ScopedUI scope(&quietIO);
      auto ms = std::make_unique<TSmallMemoryStream>();
      ms->LoadFromFile(name);
      probe.LoadFromStream(std::move(ms), false);
    } catch (const std::bad_alloc&) {
      ShowError("Zu wenig Arbeitsspeicher");
      return false;
    } catch (const std::exception& e) {
      ShowError(e.what());
      return false;
    }
  }
  TContentChange change(*this);
  SetDruckJobType(djtKesp);
  TShownNotes notes;
  // The real load runs under TContentChange with notes shown, and its bool result is returned as
  // it is.
  return fDruckJob->LoadFromFile(name);
}

bool TDruckDocument::OpenFile(const QString& fileName) {
  CheckJobFree();
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) {
    ShowError(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden.").arg(fileName).toStdString());
    return false;
  }
  const QByteArray head = f.read(20);
  // Only PDF content is read whole here; any other file is closed and handed to LoadFromFile,
  // which treats it as a KESP job.
  if (DetectDruckJobType(head.constData(), head.size()) != djtPDF) {
    f.close();
    return LoadFromFile(fileName);
  }
  // The detection read consumed the first 20 bytes, so they are put back in front.
  const QByteArray all = head + f.readAll();
  try {
    LoadFromStream(std::make_unique<TMemoryStream>(std::string_view(all.constData(), static_cast<size_t>(all.size()))),
                   djtPDF);
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
  return true;
}

void TDruckDocument::SaveToStream(TStream& s) {
  CheckDocumentTypKesp();
  TShownNotes notes;
  fDruckJob->SaveToStream(s);
}

void TDruckDocument::SaveToFile(const QString& fileName) {
  // A PDF is saved as a copy of its temporary file; KESP content is saved through the job with
  // notes shown.
  if (IsDocumentTypPDF()) {
    SavePdfCopy(fileName);
    return;
  }
  CheckDocumentTypKesp();
  TShownNotes notes;
  TSaveChoice choice(&AskForExistingFile);
  fDruckJob->SaveToFile(FileName(fileName));
}

void TDruckDocument::AppendToStream(TStream& s) {
  CheckDocumentTypKesp();
  TShownNotes notes;
  fDruckJob->AppendToStream(s);
}

void TDruckDocument::AppendToFile(const QString& fileName) {
  CheckDocumentTypKesp();
  TShownNotes notes;
  fDruckJob->AppendToFile(FileName(fileName));
}

void TDruckDocument::SaveDocumentToStream(TStream& s, int documentNr) {
  CheckDocumentTypKesp();
  TShownNotes notes;
  fDruckJob->SaveDocumentToStream(s, documentNr);
}

void TDruckDocument::SaveDocumentToFile(const QString& fileName, int documentNr) {
  CheckDocumentTypKesp();
  TShownNotes notes;
  fDruckJob->SaveDocumentToFile(FileName(fileName), documentNr);
}

void TDruckDocument::AddDocumentsFromStream(TStream& s) {
  CheckDocumentTypKesp();
  // CheckJobFree must come before TContentChange, because TContentChange itself raises fJobBusy.
  CheckJobFree();
  TContentChange change(*this);
  TShownNotes notes;
  fDruckJob->AddDocumentsFromStream(s);
}

void TDruckDocument::Clear() {
  CheckJobFree();
  TContentChange change(*this);
  // Clearing resets the type to KESP, so a PDF document becomes an empty KESP job.
  SetDruckJobType(djtKesp);
  fDruckJob->Clear();
}

void TDruckDocument::PageBreak(int& yPosition) {
  TPage* page = fDruckJob->PageList();
  // Without a page from PageList nothing is written, and yPosition keeps its value.
  if (!page) return;
  auto name = std::make_unique<TTextFontName>(fDruckJob.get());
  name->SetFontName("Arial");
  page->Add(std::move(name));
  auto height = std::make_unique<TTextFontHeight>();
  height->SetHeight(40);
  page->Add(std::move(height));
  const std::string text =
      FormatDelphi(QString::fromUtf8(msg::PageNumber), {fDruckJob->DokumentSeite()}).toStdString();
  // The page number text is built from msg::PageNumber and the job's DokumentSeite, converted to
  // code page 1252 and placed at x 1750, y 60 in Arial of height 40.
  page->Add(std::make_unique<TTextOutComponentFormated>(page, 1750, 60, Utf8ToCp1252(text), 1600, 2));
  page->SetFormularNr(1);
  // The caller continues writing below the header, from 200.
  yPosition = 200;
}

// ============================================================ clipboard

void TDruckDocument::CopyToClipBoard() {
  CheckDocumentTypKesp();
  TShownNotes notes;
  fDruckJob->CopyToClipBoard();
}

void TDruckDocument::CopyDocumentToClipBoard(int documentNr) {
  CheckDocumentTypKesp();
  kesp::CopyDocumentToClipBoard(*fDruckJob, documentNr);
}

bool TDruckDocument::CanPasteFromClipBoard() const { return IsDocumentTypKesp() && kesp::CanPasteFromClipBoard(); }

void TDruckDocument::PasteFromClipBoard() {
  CheckDocumentTypKesp();
  CheckJobFree();
  TContentChange change(*this);
  TShownNotes notes;
  kesp::PasteFromClipBoard(*fDruckJob);
}

// ============================================================ printing

void TDruckDocument::Print(int paramValue, const TPrintRunner& runner) {
  CheckDocumentTypKesp();
  CheckJobFree();
  if (fDruckJob->Count() == 0) return;
  // An empty runner argument falls back to fPrintRunner; with neither, the call returns before any
  // hook runs.
  const TPrintRunner& run = runner ? runner : fPrintRunner;
  if (!run) return;
  // pages are drawn on this thread meanwhile: the worker keeps off the job
  TKeepGate keep;
  // The guard ends the busy state even when the runner or a hook throws; in that case OnAfterPrint
  // is skipped.
  struct TBusy {
    TDruckDocument& doc;
    explicit TBusy(TDruckDocument& d) : doc(d) { doc.BeginJobBusy(); }
    ~TBusy() { doc.EndJobBusy(); }
  } busy(*this);
  if (OnBeforePrint) OnBeforePrint(*fDruckJob);
  run(*fDruckJob, paramValue);
  if (OnAfterPrint) OnAfterPrint(*fDruckJob, false);
}

// ============================================================ workstation

TDruckDocument::TWorkstationBridge& TDruckDocument::BridgeSlot() {
  // One bridge is shared by every document in the process.
  static TWorkstationBridge bridge;
  return bridge;
}

void TDruckDocument::SetWorkstationBridge(TWorkstationBridge bridge) { BridgeSlot() = std::move(bridge); }

bool TDruckDocument::HasWorkstationBridge() { return static_cast<bool>(BridgeSlot()); }

void TDruckDocument::SendToWorkstation(int mode) {
  CheckDocumentTypKesp();
  if (!HasWorkstationBridge()) return;
  BusyCursor busy;
  // A name of our own (created exclusively, mode 0600), written completely
  // before the bridge reads it.
  const std::string temp = MakeTempFile(".bwa");
  // in is declared after this guard and so is destroyed first: the file is closed before it is
  // deleted, also when the bridge throws.
  struct TRemove {
    std::string name;
    ~TRemove() { QFile::remove(QString::fromStdString(name)); }
  } remove{temp};
  {
    TMemoryStream out;
    TShownNotes notes;
    fDruckJob->SaveToStream(out);
    // The inner block ends, closing the stream and the notes, before the file is reopened for
    // reading.
    SafeWriteFile(temp, out.View(), TSafeFileMode::Private);
  }
  TFileStream in(temp, TFileMode::OpenRead);
  // Mode 3 passes the client name "%TEMP%.bwa" and every other mode "*.bwa", together with the
  // opened file stream.
  const QString clientName = mode == 3 ? QStringLiteral("%TEMP%.bwa") : QStringLiteral("*.bwa");
  BridgeSlot()(in, clientName, mode);
}

// ============================================================ PDF

QPdfDocument* TDruckDocument::EnsurePdfDocument() {
  if (!fPdfDocument) fPdfDocument = new QPdfDocument(this);
  return fPdfDocument;
}

void TDruckDocument::LoadPdf(TStream& s) {
  EnsurePdfDocument();
  const std::string temp = MakeTempFile(".PDF");
  {
    TFileStream out(temp, TFileMode::Create);
    // Copies from position 0 in 64 KiB chunks, whatever position the stream had.
    s.SetPosition(0);
    std::vector<char> buf(1 << 16);
    for (;;) {
      const int64_t n = s.Read(buf.data(), static_cast<int64_t>(buf.size()));
      if (n <= 0) break;
      out.Write(buf.data(), n);
    }
  }
  const QString old = fPDFTempFile;
  fPDFTempFile = QString::fromStdString(temp);
  const bool shown = fPdfDocument->load(fPDFTempFile) == QPdfDocument::Error::None;
  // The previous temporary file is removed only after the new one has been handed to the PDF view.
  if (!old.isEmpty()) QFile::remove(old);
  // the PDF view cannot show it: let the desktop open it
  if (!shown) QDesktopServices::openUrl(QUrl::fromLocalFile(fPDFTempFile));
}

void TDruckDocument::SavePdfCopy(const QString& fileName) {
  CheckDocumentTypPDF();
  QFileInfo fi(fileName);
  QString target = fileName;
  // A name without a .pdf suffix gets one in the same folder: "report.txt" becomes "report.pdf",
  // while "report.PDF" stays.
  if (fi.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
    target = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".pdf");
  if (QFileInfo::exists(target)) {
    const std::string q = FormatDelphi(QString::fromUtf8(msg::OverwriteFile), {target}).toStdString();
    // Any answer but Yes returns quietly, before OnBeforeSaveToFile runs.
    if (Ask(q, MsgButtons::YesNo, MsgResult::No) != MsgResult::Yes) return;
  }
  if (OnBeforeSaveToFile) OnBeforeSaveToFile(*this);
  // The copy replaces the old file only once it is complete.
  QFile source(fPDFTempFile);
  if (!source.open(QIODevice::ReadOnly))
    throw EFOpenError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(fPDFTempFile).toStdString());
  const QByteArray bytes = source.readAll();
  SafeWriteFile(FileName(target), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (OnAfterSaveToFile) OnAfterSaveToFile(*this);
}

}  // namespace kesp
