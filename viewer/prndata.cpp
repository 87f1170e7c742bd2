/*
 * Builds the viewer's QActions and its context menu, wires each action to the job or the owning
 * control, and keeps their enabled and visible states in step with the job. Every command runs
 * through TCustomDruckControl::Guarded. CheckEnabled is the main state pass, and UpdatePopupStates
 * refreshes the menu-only states when the menu opens. Opening and saving print files go through
 * replaceable dialog functions and remember the last directory in the print settings.
 */
#include "viewer/prndata.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include "common/session.h"
#include "common/userio.h"
#include "printjob/druckjob.h"
#include "viewer/druckcontrol.h"
#include "viewer/icons.h"
#include "viewer/printsettings.h"

namespace kesp {

namespace {

// The current directory for a scope, restored also after errors.
class TKeepCurrentDir {
 public:
  // Captures the working directory on construction. The destructor puts it back even when an
  // exception leaves the scope.
  TKeepCurrentDir() : fDir(QDir::currentPath()) {}
  ~TKeepCurrentDir() { QDir::setCurrent(fDir); }

 private:
  QString fDir;
};

// Filter for the open dialog only. The save dialog offers just the print-file pattern.
const char* const kFilter = "KESP Druckdatei (*.bwa *.BWA);;PDF-Dokument (*.pdf *.PDF);;Alle Dateien (*)";

}  // namespace

// The Make calls must come before the setEnabled and connect calls below, which use the returned
// actions.
Tprn_Data::Tprn_Data(TCustomDruckControl* owner, TDruckJob* job)
    : QObject(owner), fOwner(owner), fDruckJob(job) {
  ActionErsteSeite = Make("Erste Seite", "Gehe zur ersten Seite im ersten Dokument", 3);
  ActionNaechsteSeite = Make("Nächste Seite", "Gehe zur nächsten Seite", 6);
  ActionNaechstesDokument = Make("Nächstes Dokument", "Gehe zum nächsten Dokument", 7);
  ActionVorherigesDokument = Make("Vorheriges Dokument", "Gehe zum vorherigen Dokument", 4);
  ActionVorherigeSeite = Make("Vorherige Seite", "Gehe zur vorherigen Seite", 5);
  ActionLetzteSeite = Make("Letzte Seite", "Gehe zur letzten Seite im letzten Dokument", 8);
  ActionDrucke = Make("Drucke...", "Drucken...", 0);
  ActionDruckeAlles = Make("Drucke alles", "Drucke alles", 0);
  ActionDruckeDokument = Make("Drucke Dokument", "Drucke aktives Dokument", 0);
  ActionDruckeSeite = Make("Drucke Seite", "Drucke aktuelle Seite", 0);
  ActionOpenFile = Make("Datei öffnen", "Druckdatei laden...", 2);
  ActionSaveFile = Make("Datei speichern", "Als Druckdatei speichern...", 1);
  ActionOptionen = Make("Optionen", "Optionen bearbeiten", 10);
  ActionShowReview = Make("Vorschau anzeigen", "Thumbnails anzeigen", 11);
  ActionCopy = Make("Kopieren", "In die Zwischenablage kopieren", 13);
  ActionPaste = Make("Einfügen", "Aus der Zwischenablage einfügen", 15);
  ActionCut = Make("Ausschneiden", "In die Zwischenablage ausschneiden", 14);
  ActionEditMode = Make("Editieren", "Ermöglicht das Editieren der Druckdatei", 16);
  ActionTCSaveToFile = Make(
      "Speichern auf Workstation...",
      "Öffnet die Druckdatei im Termnalservermode auf dem Client-PC. Voraussetzung dafür sind die "
      "Installation des KVQ-Tools und Installation des Druckbetrachters auf dem Client-PC",
      21);
  ActionTCOpenClient = Make("Öffne auf Workstation", "", 20);
  // A negative image index gives an action with no icon. The three caption actions get no text or
  // handler here.
  ActionCaption1 = Make("", "", -1);
  ActionCaption2 = Make("", "", -1);
  ActionCaption3 = Make("", "", -1);
  ActionVollBild = Make("Vollbild anzeigen [F9]", "", 22);

  // These start disabled until CheckEnabled has seen a job with pages.
  for (QAction* a : {ActionErsteSeite, ActionNaechsteSeite, ActionNaechstesDokument,
                     ActionVorherigesDokument, ActionVorherigeSeite, ActionLetzteSeite, ActionDrucke,
                     ActionDruckeAlles, ActionDruckeDokument, ActionDruckeSeite, ActionSaveFile, ActionCut})
    a->setEnabled(false);
  ActionShowReview->setCheckable(true);
  ActionShowReview->setChecked(true);
  ActionEditMode->setCheckable(true);
  ActionEditMode->setEnabled(false);
  ActionEditMode->setVisible(false);
  ActionVollBild->setCheckable(true);
  // The terminal actions belong to remote sessions with the workstation bridge.
  ActionTCSaveToFile->setVisible(IsRemoteSession());
  ActionTCOpenClient->setVisible(IsRemoteSession());
  ActionTCSaveToFile->setEnabled(TCustomDruckControl::HasWorkstationBridge());
  ActionTCOpenClient->setEnabled(TCustomDruckControl::HasWorkstationBridge());

  // Every command runs guarded: an error is shown in the error box, the
  // viewer and its job stay.
  TDruckJob* j = fDruckJob;
  // Connects an action's triggered signal to fn, run through Guarded.
  const auto on = [this](QAction* a, std::function<void()> fn) {
    connect(a, &QAction::triggered, this, [fn = std::move(fn)] { TCustomDruckControl::Guarded(fn); });
  };
  on(ActionErsteSeite, [j] { j->SetSeite(1); });
  on(ActionNaechsteSeite, [j] { j->SetSeite(j->Seite() + 1); });
  on(ActionVorherigeSeite, [j] { j->SetSeite(j->Seite() - 1); });
  on(ActionLetzteSeite, [j] { j->SetSeite(j->Count()); });
  on(ActionNaechstesDokument, [j] {
    // Groups run from 1 to AnzahlDokumente. The checks stop the change at either end.
    if (j->Group() < j->AnzahlDokumente()) j->SetGroup(j->Group() + 1);
  });
  on(ActionVorherigesDokument, [j] {
    if (j->Group() > 1) j->SetGroup(j->Group() - 1);
  });
  // The argument tells RealDruck which print command was chosen: 0 for the dialog, 1 for
  // everything, 2 for the active document, 3 for the current page.
  on(ActionDrucke, [owner] { owner->RealDruck(0); });
  on(ActionDruckeAlles, [owner] { owner->RealDruck(1); });
  on(ActionDruckeDokument, [owner] { owner->RealDruck(2); });
  on(ActionDruckeSeite, [owner] { owner->RealDruck(3); });
  on(ActionOpenFile, [this] { OpenPrintFile(); });
  on(ActionSaveFile, [this] { SavePrintFile(); });
  on(ActionOptionen, [owner] {
    owner->EditDruckOpt();
    owner->InvalidateView();
  });
  on(ActionShowReview, [this] { ShowReview(); });
  on(ActionCopy, [this] { Copy(); });
  on(ActionPaste, [owner] { owner->PasteFromClipBoard(); });
  // Connected separately because it needs the triggered signal's checked state.
  connect(ActionEditMode, &QAction::triggered, this,
          [j](bool checked) { TCustomDruckControl::Guarded([j, checked] { j->SetEditMode(checked); }); });
  on(ActionTCOpenClient, [owner] { owner->SendToWorkstation(3); });
  on(ActionTCSaveToFile, [owner] { owner->SendToWorkstation(0); });
  on(ActionVollBild, [owner] { owner->SetVollBild(!owner->VollBild()); });
  // "Einfügen" follows the clipboard: only our own format can be pasted.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app->clipboard(), &QClipboard::dataChanged, this, [this] {
      TCustomDruckControl::Guarded([this] { UpdatePasteState(); });
    });

  QuickListPopupMenu = new QMenu(owner);
  QuickListPopupMenu->addAction(ActionShowReview);
  QuickListPopupMenu->addAction(ActionVollBild);
  QuickListPopupMenu->addSeparator();
  QuickListPopupMenu->addAction(ActionCut);
  QuickListPopupMenu->addAction(ActionCopy);
  QuickListPopupMenu->addAction(ActionPaste);
  QuickListPopupMenu->addSeparator();
  QuickListPopupMenu->addAction(ActionDrucke);
  QuickListPopupMenu->addAction(ActionDruckeAlles);
  QuickListPopupMenu->addAction(ActionDruckeDokument);
  QuickListPopupMenu->addAction(ActionDruckeSeite);
  QuickListPopupMenu->addSeparator();
  QuickListPopupMenu->addAction(ActionTCOpenClient);
  QuickListPopupMenu->addAction(ActionTCSaveToFile);
  QuickListPopupMenu->addAction(ActionSaveFile);
  QuickListPopupMenu->addAction(ActionOptionen);
  // Opening the menu refreshes the states that CheckEnabled does not set.
  connect(QuickListPopupMenu, &QMenu::aboutToShow, this, [this] { UpdatePopupStates(); });

  OpenFileDialog = [owner](const QString& dir) {
    return QFileDialog::getOpenFileName(owner, QStringLiteral("Druckdatei laden"), dir,
                                        QString::fromUtf8(kFilter), nullptr,
                                        QFileDialog::ReadOnly);
  };
  SaveFileDialog = [owner](const QString& dir) {
    QFileDialog dlg(owner, QStringLiteral("Druckdatei speichern"), dir,
                    QStringLiteral("KESP Druckdatei (*.bwa *.BWA)"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QStringLiteral("bwa"));
    dlg.setOption(QFileDialog::DontConfirmOverwrite);  // the job asks itself
    // Returns an empty string when the dialog is cancelled or nothing was selected.
    return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().front()
                                                                              : QString();
  };
}

Tprn_Data::~Tprn_Data() = default;

QAction* Tprn_Data::Make(const char* caption, const char* hint, int image) {
  auto* a = new QAction(QString::fromUtf8(caption), this);
  // An empty hint leaves the tool tip and status tip unset.
  if (*hint) {
    a->setToolTip(QString::fromUtf8(hint));
    a->setStatusTip(QString::fromUtf8(hint));
  }
  if (image >= 0) a->setIcon(ViewerIcon(image));
  return a;
}

void Tprn_Data::CheckEnabled() {
  TDruckJob& job = *fDruckJob;
  const bool kesp = fOwner->IsDocumentTypKesp();
  // A non-KESP document counts as having no pages, so page navigation, printing and page-based
  // saving all turn off. For example, at page 1 of 5, first and previous are disabled while next
  // and last are enabled.
  const int count = kesp ? job.Count() : 0;
  const int seite = job.Seite();
  const int docs = job.AnzahlDokumente();
  const int group = job.Group();
  ActionErsteSeite->setEnabled(kesp && seite > 1);
  ActionVorherigeSeite->setEnabled(kesp && seite > 1);
  ActionNaechsteSeite->setEnabled(kesp && seite < count);
  ActionLetzteSeite->setEnabled(kesp && seite < count);
  ActionNaechstesDokument->setVisible(kesp && docs > 1);
  ActionVorherigesDokument->setVisible(kesp && docs > 1);
  ActionNaechstesDokument->setEnabled(kesp && docs > 1 && group < docs);
  ActionVorherigesDokument->setEnabled(kesp && docs > 1 && group > 1);
  // The side panel shows only for a KESP document while the review action is both visible and
  // checked.
  if (fOwner->SidePanel())
    fOwner->SidePanel()->setVisible(kesp && ActionShowReview->isVisible() && ActionShowReview->isChecked());
  const bool hasPages = count > 0;
  // A PDF can be saved even though its page count here is 0.
  ActionSaveFile->setEnabled(hasPages || fOwner->IsDocumentTypPDF());
  ActionEditMode->setEnabled(ActionEditMode->isVisible() && hasPages);
  // While a print run or a load uses the job nothing may free or replace it.
  const bool free = !fOwner->JobBusy();
  const bool canPrint = hasPages && fOwner->HasPrintRunner() && free;
  for (QAction* a : {ActionDrucke, ActionDruckeAlles, ActionDruckeDokument, ActionDruckeSeite})
    a->setEnabled(canPrint);
  ActionOpenFile->setEnabled(free);
  ActionOptionen->setEnabled(free);
  // Applied after the page check above, so edit mode needs a visible action, pages and a free job.
  ActionEditMode->setEnabled(ActionEditMode->isEnabled() && free);
  // Full screen shows the pages of a print job (a PDF has its own view).
  ActionVollBild->setEnabled(hasPages || fOwner->VollBild());
  UpdatePasteState();
  ActionTCSaveToFile->setEnabled(hasPages && TCustomDruckControl::HasWorkstationBridge());
  ActionTCOpenClient->setEnabled(hasPages && TCustomDruckControl::HasWorkstationBridge());
}

void Tprn_Data::UpdatePasteState() {
  const TDruckViewerOptions o = fOwner->DruckViewerOptions();
  // Refreshed from CheckEnabled, when the popup opens, and on every clipboard change.
  ActionPaste->setEnabled(!o.Has(dvo_NoPaste) && !fOwner->JobBusy() && fOwner->CanPasteFromClipBoard());
}

void Tprn_Data::UpdatePopupStates() {
  const TDruckViewerOptions o = fOwner->DruckViewerOptions();
  const bool kesp = fOwner->IsDocumentTypKesp();
  const bool hasDocs = kesp && fDruckJob->AnzahlDokumente() > 0;
  UpdatePasteState();
  // Enabled for a KESP job with pages, or while full screen is on so it can be turned off.
  ActionVollBild->setEnabled((kesp && fDruckJob->Count() > 0) || fOwner->VollBild());
  ActionCopy->setEnabled(!o.Has(dvo_NoCopy) && hasDocs);
  ActionShowReview->setEnabled(!o.Has(dvo_canNoPreview) && hasDocs);
  ActionVollBild->setChecked(fOwner->VollBild());
}

QString Tprn_Data::GetPrintSaveDir() const { return ReadPrintSaveDir(); }

void Tprn_Data::SetPrintSaveDir(const QString& dir) {
  // The setting is written only when the directory differs from the stored one and exists as a
  // directory.
  if (dir == GetPrintSaveDir() || !QFileInfo(dir).isDir()) return;
  WritePrintSaveDir(dir);
}

QString Tprn_Data::DialogStartDir() const {
  const QString dir = GetPrintSaveDir();
  // A stored directory that no longer exists gives an empty start directory, leaving the choice to
  // the dialog.
  return !dir.isEmpty() && QFileInfo(dir).isDir() ? dir : QString();
}

void Tprn_Data::OpenPrintFile() {
  TKeepCurrentDir keep;
  const QString name = OpenFileDialog ? OpenFileDialog(DialogStartDir()) : QString();
  // Directories and names that do not exist are ignored.
  if (name.isEmpty() || !QFileInfo(name).isFile()) return;
  SetPrintSaveDir(QFileInfo(name).absolutePath());
  fOwner->OpenFile(name);
}

void Tprn_Data::SavePrintFile() {
  TKeepCurrentDir keep;
  const QString name = SaveFileDialog ? SaveFileDialog(DialogStartDir()) : QString();
  if (name.isEmpty()) return;
  // The save path need not exist yet. Only its directory is remembered, and SaveToFile receives
  // the full name.
  SetPrintSaveDir(QFileInfo(name).absolutePath());
  fOwner->SaveToFile(name);
}

void Tprn_Data::Copy() {
  // With several documents, Yes copies the active one, All copies the whole job, and cancelling
  // copies nothing. A single document is copied without asking.
  if (!fOwner->IsDocumentTypKesp() || fDruckJob->AnzahlDokumente() == 0) return;
  if (fDruckJob->AnzahlDokumente() > 1) {
    switch (Ask(msg::AllOrActive, MsgButtons::YesAllCancel, MsgResult::Yes)) {
      case MsgResult::Yes: fOwner->CopyDocumentToClipBoard(-1); break;
      case MsgResult::All: fOwner->CopyToClipBoard(); break;
      default: break;
    }
    return;
  }
  fOwner->CopyDocumentToClipBoard(-1);
}

void Tprn_Data::ShowReview() {
  // With previews forbidden, the check just toggled by the trigger is taken back.
  if (fOwner->DruckViewerOptions().Has(dvo_canNoPreview)) {
    ActionShowReview->setChecked(false);
  }
  // (a triggered checkable action has already toggled its check)
  fOwner->InvalidateView();
  // CheckEnabled then shows or hides the side panel to match the check.
  CheckEnabled();
}

}  // namespace kesp
