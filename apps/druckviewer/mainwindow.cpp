/*
 * Builds the stand-alone viewer window around a TDruckControl. The menus only place the control's
 * own actions from its Tprn_Data, so every command except Quit and About runs inside the control.
 * The window adds a status line that UpdateStatus reads back from the control's caption actions
 * instead of keeping its own copy. The control's page, zoom and document-type signals, and each
 * Open, refresh that line. Open keeps the file name for the title and for the status line of a
 * PDF.
 */
#include "apps/druckviewer/mainwindow.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>

#include "common/cp1252.h"
#include "viewer/druckcontrol.h"
#include "viewer/prndata.h"

namespace kesp {

TDruckViewerWindow::TDruckViewerWindow() {
  setWindowTitle(QStringLiteral("KESP Druckbetrachter"));
  setAcceptDrops(true);
  // The control must exist before BuildMenus, which takes every action from its PrnData().
  fViewer = new TDruckControl(this);
  fViewer->setFrameStyle(QFrame::NoFrame);
  setCentralWidget(fViewer);
  BuildMenus();
  fDocument = new QLabel(this);
  fPage = new QLabel(this);
  fZoom = new QLabel(this);
  fDocument->setMinimumWidth(200);
  statusBar()->addWidget(fDocument, 1);
  statusBar()->addPermanentWidget(fPage);
  statusBar()->addPermanentWidget(fZoom);
  // Each of the three signals ends in UpdateStatus wrapped in TCustomDruckControl::Guarded, the
  // same wrapper Open puts around the control's OpenFile.
  const auto status = [this] { TCustomDruckControl::Guarded([this] { UpdateStatus(); }); };
  connect(fViewer, &TCustomDruckControl::pageChanged, this, status);
  connect(fViewer, &TCustomDruckControl::zoomChanged, this, status);
  connect(fViewer, &TCustomDruckControl::documentTypeChanged, this, status);
  resize(1280, 860);
  // Fills the labels once before any signal has fired, so an empty window already shows the
  // control's initial captions.
  UpdateStatus();
}

void TDruckViewerWindow::BuildMenus() {
  Tprn_Data& d = fViewer->PrnData();
  QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
  file->addAction(d.ActionOpenFile);
  file->addAction(d.ActionSaveFile);
  file->addSeparator();
  file->addAction(d.ActionDrucke);
  file->addAction(d.ActionDruckeAlles);
  file->addAction(d.ActionDruckeDokument);
  file->addAction(d.ActionDruckeSeite);
  file->addSeparator();
  QAction* quit = file->addAction(QStringLiteral("&Beenden"));
  // Quit and About are the only entries the window creates itself; Quit goes through
  // QWidget::close, so the window's normal close handling applies.
  connect(quit, &QAction::triggered, this, &QWidget::close);

  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
  edit->addAction(d.ActionCopy);
  edit->addAction(d.ActionPaste);
  edit->addSeparator();
  edit->addAction(d.ActionEditMode);

  QMenu* go = menuBar()->addMenu(QStringLiteral("&Gehe zu"));
  go->addAction(d.ActionErsteSeite);
  go->addAction(d.ActionVorherigeSeite);
  go->addAction(d.ActionNaechsteSeite);
  go->addAction(d.ActionLetzteSeite);
  go->addSeparator();
  go->addAction(d.ActionVorherigesDokument);
  go->addAction(d.ActionNaechstesDokument);

  QMenu* view = menuBar()->addMenu(QStringLiteral("&Ansicht"));
  view->addAction(d.ActionShowReview);
  view->addAction(d.ActionVollBild);
  view->addSeparator();
  view->addAction(d.ActionOptionen);

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Hilfe"));
  QAction* about = help->addAction(QStringLiteral("Ü&ber den Druckbetrachter"));
  connect(about, &QAction::triggered, this, [this] {
    QMessageBox::about(this, QStringLiteral("KESP Druckbetrachter"),
                       QStringLiteral("KESP Druckbetrachter\n\nZeigt Druckdateien (.bwa) und PDF-Dokumente an."));
  });
}

bool TDruckViewerWindow::Open(const QString& fileName) {
  // Called from the command line and for drops: an error is shown, the
  // window and the job shown until then stay.
  bool ok = false;
  // OpenFile's result alone decides whether the title and fFileName change; on false both keep the
  // values of the job shown before.
  TCustomDruckControl::Guarded([&] { ok = fViewer->OpenFile(fileName); });
  if (ok) {
    fFileName = fileName;
    setWindowTitle(QFileInfo(fileName).fileName() + QStringLiteral(" – KESP Druckbetrachter"));
  }
  // Runs on failure too, so the status line matches whatever the control shows after the attempt.
  UpdateStatus();
  return ok;
}

void TDruckViewerWindow::UpdateStatus() {
  Tprn_Data& d = fViewer->PrnData();
  // For a PDF the print-job captions are not used: the document label shows the stored file name
  // and the zoom label is cleared.
  if (fViewer->IsDocumentTypPDF()) {
    fDocument->setText(QFileInfo(fFileName).fileName());
    fPage->setText(QStringLiteral("PDF-Dokument"));
    fZoom->clear();
    return;
  }
  QString doc = d.ActionCaption1->text();
  // Caption 2 is put in front only when it is visible and not empty, e.g. caption 2 "X" and
  // caption 1 "Y" give "X – Y".
  if (d.ActionCaption2->isVisible() && !d.ActionCaption2->text().isEmpty())
    doc = d.ActionCaption2->text() + QStringLiteral(" – ") + doc;
  fDocument->setText(doc);
  fPage->setText(d.ActionCaption3->text());
  // The zoom is shown only while the print job's Count() is above zero, rounded to whole percent,
  // e.g. 87.6 gives "Zoom 88 %".
  fZoom->setText(fViewer->DruckJob().Count() > 0 ? QStringLiteral("Zoom %1 %").arg(qRound(fViewer->RealZoom()))
                                                  : QString());
}

void TDruckViewerWindow::dragEnterEvent(QDragEnterEvent* e) {
  // The drag is accepted as soon as one URL is a local file; otherwise it stays unaccepted and Qt
  // refuses the drop.
  if (e->mimeData()->hasUrls()) {
    for (const QUrl& u : e->mimeData()->urls())
      if (u.isLocalFile()) {
        e->acceptProposedAction();
        return;
      }
  }
}

void TDruckViewerWindow::dropEvent(QDropEvent* e) {
  // Only the first local file among the dropped URLs is opened; the rest are ignored.
  for (const QUrl& u : e->mimeData()->urls()) {
    if (!u.isLocalFile()) continue;
    e->acceptProposedAction();
    Open(u.toLocalFile());
    return;
  }
}

}  // namespace kesp
