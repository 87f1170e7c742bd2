// The viewer control: its file, clipboard and hand-over commands, which the
// document does; the control adds the file dialog and the context menu.
#include <QAction>
#include <QMenu>

#include "common/userio.h"
#include "viewer/druckcontrol.h"
#include "viewer/prndata.h"

namespace kesp {

void TCustomDruckControl::LoadFromStream(std::unique_ptr<TStream> s, int forceFormatType) {
  fDocument->LoadFromStream(std::move(s), forceFormatType);
}

// With an empty name the file dialog runs through the open action only when that action is visible
// and enabled; the result then only says whether a print job with at least one page is shown
// afterwards, which also holds when the dialog was cancelled while such a job was already shown.
bool TCustomDruckControl::LoadFromFile(const QString& fileName) {
  if (fileName.isEmpty()) {
    if (fPrnData->ActionOpenFile->isVisible() && fPrnData->ActionOpenFile->isEnabled())
      fPrnData->OpenPrintFile();
    return IsDocumentTypKesp() && fDruckJob->Count() > 0;
  }
  return fDocument->LoadFromFile(fileName);
}

bool TCustomDruckControl::OpenFile(const QString& fileName) { return fDocument->OpenFile(fileName); }

void TCustomDruckControl::SaveToStream(TStream& s) { fDocument->SaveToStream(s); }

void TCustomDruckControl::SaveToFile(const QString& fileName) { fDocument->SaveToFile(fileName); }

void TCustomDruckControl::AppendToStream(TStream& s) { fDocument->AppendToStream(s); }

void TCustomDruckControl::AppendToFile(const QString& fileName) { fDocument->AppendToFile(fileName); }

void TCustomDruckControl::SaveDocumentToStream(TStream& s, int documentNr) {
  fDocument->SaveDocumentToStream(s, documentNr);
}

void TCustomDruckControl::SaveDocumentToFile(const QString& fileName, int documentNr) {
  fDocument->SaveDocumentToFile(fileName, documentNr);
}

void TCustomDruckControl::AddDocumentsFromStream(TStream& s) { fDocument->AddDocumentsFromStream(s); }

void TCustomDruckControl::CopyToClipBoard() { fDocument->CopyToClipBoard(); }

void TCustomDruckControl::CopyDocumentToClipBoard(int documentNr) { fDocument->CopyDocumentToClipBoard(documentNr); }

bool TCustomDruckControl::CanPasteFromClipBoard() const { return fDocument->CanPasteFromClipBoard(); }

void TCustomDruckControl::PasteFromClipBoard() { fDocument->PasteFromClipBoard(); }

void TCustomDruckControl::Clear() { fDocument->Clear(); }

void TCustomDruckControl::PageBreak(int& yPosition) { fDocument->PageBreak(yPosition); }

// Returns null for a null action, and the action itself when the quick-list popup menu already
// holds it, so a second call adds no duplicate entry; the given icon is used only when the action
// has none of its own.
QAction* TCustomDruckControl::AddSpezialAction(QAction* action, const QIcon& icon) {
  if (!action) return nullptr;
  QMenu* menu = fPrnData->QuickListPopupMenu;
  if (menu->actions().contains(action)) return action;
  try {
    if (!icon.isNull() && action->icon().isNull()) action->setIcon(icon);
  } catch (...) {
    // an image that cannot be taken is left out
  }
  // New entries go after the menu's existing items, in call order.
  menu->addAction(action);
  return action;
}

void TCustomDruckControl::SendToWorkstation(int mode) { fDocument->SendToWorkstation(mode); }

}  // namespace kesp
