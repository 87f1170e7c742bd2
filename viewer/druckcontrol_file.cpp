// The viewer control: loading and saving, the PDF view, the clipboard,
// page breaks and the workstation hand-over.
#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPdfDocument>
#include <QPdfView>
#include <QUrl>
#include <QVBoxLayout>

#include "common/cp1252.h"
#include "common/safefile.h"
#include "common/tempfile.h"
#include "common/userio.h"
#include "printjob/components_text.h"
#include "viewer/clipboardformat.h"
#include "viewer/druckcontrol.h"
#include "viewer/prndata.h"
#include "viewer/rendergate.h"

namespace kesp {

namespace {

// The first bytes of a stream from its current position; the position is restored.
std::string PeekBytes(TStream& s, int64_t n) {
  const int64_t pos = s.Position();
  std::string bytes(static_cast<size_t>(n), '\0');
  const int64_t got = s.Read(bytes.data(), n);
  s.SetPosition(pos);
  bytes.resize(static_cast<size_t>(std::max<int64_t>(0, got)));
  return bytes;
}

// Brings the lists and actions up to date when the scope ends, also by an error.
struct TRefreshAfter {
  TCustomDruckControl* control;
  ~TRefreshAfter() {
    try {
      control->RefreshState();
    } catch (...) {
    }
  }
};

}  // namespace

void TCustomDruckControl::LoadFromStream(std::unique_ptr<TStream> s, int forceFormatType) {
  if (!s) return;
  CheckJobFree();
  int type = forceFormatType;
  if (type < 0) {
    const std::string head = PeekBytes(*s, 20);
    type = DetectDruckJobType(head.data(), static_cast<int64_t>(head.size()));
  }
  if (type == djtPDF) {
    LoadPdf(*s);
    s.reset();
    SetDruckJobType(djtPDF);
    return;
  }
  TKeepGate keep;
  SetDruckJobType(type);
  if (type != djtKesp) {
    fDruckJob->Clear();
    RefreshState();
    return;
  }
  fDruckJob->LoadFromStream(std::move(s), false);
  RefreshState();
}

bool TCustomDruckControl::LoadFromFile(const QString& fileName) {
  if (fileName.isEmpty()) {
    if (fPrnData->ActionOpenFile->isVisible() && fPrnData->ActionOpenFile->isEnabled())
      fPrnData->OpenPrintFile();
    return IsDocumentTypKesp() && fDruckJob->Count() > 0;
  }
  CheckJobFree();
  const std::string name = QFile::encodeName(fileName).toStdString();
  if (fDruckJob->Count() > 0 || !IsDocumentTypKesp()) {
    // All or nothing: the file is read into a job of its own first, so that
    // a damaged file leaves the job shown until then as it was.
    try {
      TDruckJob probe;
      probe.SetSilentMode(true);
      CapturingUserIO quiet;  // its messages come again from the real load
      ScopedUI scope(&quiet);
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
  TKeepGate keep;
  SetDruckJobType(djtKesp);
  const bool ok = fDruckJob->LoadFromFile(name);
  RefreshState();
  return ok;
}

bool TCustomDruckControl::OpenFile(const QString& fileName) {
  CheckJobFree();
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) {
    ShowError(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden.").arg(fileName).toStdString());
    return false;
  }
  const QByteArray head = f.read(20);
  if (DetectDruckJobType(head.constData(), head.size()) != djtPDF) {
    f.close();
    return LoadFromFile(fileName);
  }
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

void TCustomDruckControl::SaveToStream(TStream& s) {
  CheckDocumentTypKesp();
  fDruckJob->SaveToStream(s);
}

void TCustomDruckControl::SaveToFile(const QString& fileName) {
  if (IsDocumentTypPDF()) {
    SavePdfCopy(fileName);
    return;
  }
  CheckDocumentTypKesp();
  fDruckJob->SaveToFile(QFile::encodeName(fileName).toStdString());
}

void TCustomDruckControl::AppendToStream(TStream& s) {
  CheckDocumentTypKesp();
  fDruckJob->AppendToStream(s);
}

void TCustomDruckControl::AppendToFile(const QString& fileName) {
  CheckDocumentTypKesp();
  fDruckJob->AppendToFile(QFile::encodeName(fileName).toStdString());
}

void TCustomDruckControl::SaveDocumentToStream(TStream& s, int documentNr) {
  CheckDocumentTypKesp();
  fDruckJob->SaveDocumentToStream(s, documentNr);
}

void TCustomDruckControl::SaveDocumentToFile(const QString& fileName, int documentNr) {
  CheckDocumentTypKesp();
  fDruckJob->SaveDocumentToFile(QFile::encodeName(fileName).toStdString(), documentNr);
}

void TCustomDruckControl::AddDocumentsFromStream(TStream& s) {
  CheckDocumentTypKesp();
  CheckJobFree();
  TKeepGate keep;
  TRefreshAfter refresh{this};  // also after a failed (rolled back) read
  fDruckJob->AddDocumentsFromStream(s);
}

void TCustomDruckControl::CopyToClipBoard() {
  CheckDocumentTypKesp();
  fDruckJob->CopyToClipBoard();
}

void TCustomDruckControl::CopyDocumentToClipBoard(int documentNr) {
  CheckDocumentTypKesp();
  kesp::CopyDocumentToClipBoard(*fDruckJob, documentNr);
}

bool TCustomDruckControl::CanPasteFromClipBoard() const {
  return IsDocumentTypKesp() && kesp::CanPasteFromClipBoard();
}

void TCustomDruckControl::PasteFromClipBoard() {
  CheckDocumentTypKesp();
  CheckJobFree();
  TKeepGate keep;
  TRefreshAfter refresh{this};  // also after a failed (rolled back) paste
  kesp::PasteFromClipBoard(*fDruckJob);
}

void TCustomDruckControl::Clear() {
  CheckJobFree();
  TKeepGate keep;
  SetDruckJobType(djtKesp);
  fDruckJob->Clear();
  RefreshState();
}

void TCustomDruckControl::PageBreak(int& yPosition) {
  TPage* page = fDruckJob->PageList();
  if (!page) return;
  auto name = std::make_unique<TTextFontName>(fDruckJob.get());
  name->SetFontName("Arial");
  page->Add(std::move(name));
  auto height = std::make_unique<TTextFontHeight>();
  height->SetHeight(40);
  page->Add(std::move(height));
  const std::string text =
      FormatDelphi(QString::fromUtf8(msg::PageNumber), {fDruckJob->DokumentSeite()}).toStdString();
  page->Add(std::make_unique<TTextOutComponentFormated>(page, 1750, 60, Utf8ToCp1252(text), 1600, 2));
  page->SetFormularNr(1);
  yPosition = 200;
}

QAction* TCustomDruckControl::AddSpezialAction(QAction* action, const QIcon& icon) {
  if (!action) return nullptr;
  QMenu* menu = fPrnData->QuickListPopupMenu;
  if (menu->actions().contains(action)) return action;
  try {
    if (!icon.isNull() && action->icon().isNull()) action->setIcon(icon);
  } catch (...) {
    // an image that cannot be taken is left out
  }
  menu->addAction(action);
  return action;
}

void TCustomDruckControl::SendToWorkstation(int mode) {
  CheckDocumentTypKesp();
  if (!HasWorkstationBridge()) return;
  BusyCursor busy;
  // A name of our own (created exclusively, mode 0600), written completely
  // before the bridge reads it.
  const std::string temp = MakeTempFile(".bwa");
  struct TRemove {
    std::string name;
    ~TRemove() { QFile::remove(QString::fromStdString(name)); }
  } remove{temp};
  {
    TMemoryStream out;
    fDruckJob->SaveToStream(out);
    SafeWriteFile(temp, out.View(), TSafeFileMode::Private);
  }
  TFileStream in(temp, TFileMode::OpenRead);
  const QString clientName = mode == 3 ? QStringLiteral("%TEMP%.bwa") : QStringLiteral("*.bwa");
  BridgeSlot()(in, clientName, mode);
}

// ============================================================ PDF view

void TCustomDruckControl::LoadPdf(TStream& s) {
  if (!fPDFCreated) {
    try {
      fPdfDocument = new QPdfDocument(this);
      fPdfView = new QPdfView(fBasePDFBox);
      fPdfView->setDocument(fPdfDocument);
      fPdfView->setPageMode(QPdfView::PageMode::MultiPage);
      fPdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
      fBasePDFBox->layout()->addWidget(fPdfView);
      fPDFCreated = true;
    } catch (...) {
      ShowError(msg::PdfViewFailed);
    }
  }
  const std::string temp = MakeTempFile(".PDF");
  {
    TFileStream out(temp, TFileMode::Create);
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
  if (fPdfDocument && fPdfDocument->load(fPDFTempFile) == QPdfDocument::Error::None) {
    if (!old.isEmpty()) QFile::remove(old);
    return;
  }
  if (!old.isEmpty()) QFile::remove(old);
  // the PDF view cannot show it: let the desktop open it
  QDesktopServices::openUrl(QUrl::fromLocalFile(fPDFTempFile));
}

void TCustomDruckControl::SavePdfCopy(const QString& fileName) {
  CheckDocumentTypPDF();
  QFileInfo fi(fileName);
  QString target = fileName;
  if (fi.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
    target = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".pdf");
  if (QFileInfo::exists(target)) {
    const std::string q = FormatDelphi(QString::fromUtf8(msg::OverwriteFile), {target}).toStdString();
    if (Ask(q, MsgButtons::YesNo, MsgResult::No) != MsgResult::Yes) return;
  }
  if (OnBeforeSaveToFile) OnBeforeSaveToFile(*this);
  // The copy replaces the old file only once it is complete.
  QFile source(fPDFTempFile);
  if (!source.open(QIODevice::ReadOnly))
    throw EFOpenError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(fPDFTempFile).toStdString());
  const QByteArray bytes = source.readAll();
  SafeWriteFile(QFile::encodeName(target).toStdString(),
                std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (OnAfterSaveToFile) OnAfterSaveToFile(*this);
}

}  // namespace kesp
