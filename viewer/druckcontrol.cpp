/*
 * Shows a print job in a frame whose stacked layout switches between a page band (toolbar, scroll
 * box of page panels, and a side panel with a document list and a page thumbnail list) and a PDF
 * band whose viewer is built on first use. Job and document callbacks set in the constructor feed
 * DruckJobChanged, RefreshState and DocumentTypeChanged, and the destructor detaches them again.
 * Page and thumbnail images come from a shared render service. ScheduleWanted folds every trigger
 * into one deferred UpdateWanted pass, which sends prioritised requests on two channels, and
 * RenderDone stores the results in fImages and repaints. BeginUpdate/EndUpdate nesting,
 * ProcessMessages and the job's update level hold rendering back through RenderAllowed.
 */
#include "viewer/druckcontrol.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPdfView>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedLayout>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "common/cp1252.h"
#include "common/userio.h"
#include "printjob/components_picture.h"
#include "viewer/icons.h"
#include "viewer/joblists.h"
#include "viewer/optionsdialog.h"
#include "viewer/printsettings.h"
#include "viewer/prndata.h"
#include "viewer/document/rendergate.h"
#include "viewer/scrollthreads.h"
#include "viewer/zoomer.h"

namespace kesp {

namespace {

// A function-local static shared by every control; RealDruck and HasPrintRunner fall back to it
// when a control has no runner of its own.
TCustomDruckControl::TPrintRunner& DefaultPrintRunner() {
  static TCustomDruckControl::TPrintRunner runner;
  return runner;
}


// Channels of render requests.
constexpr int kChannelPages = 0;
// Channel 0 carries page-area requests and channel 1 thumbnail-list requests; RenderDone picks the
// store by this number.
constexpr int kChannelThumbnails = 1;

// Builds a bold header label with a background slightly darker than the palette's window colour
// (darker(106)); the label is owned by parent.
QLabel* Caption(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  l->setContentsMargins(6, 3, 6, 3);
  l->setAutoFillBackground(true);
  QPalette pal = l->palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Window).darker(106));
  l->setPalette(pal);
  return l;
}

}  // namespace

// Every slot in this file runs through here. A TRenderCancelled thrown by fn is swallowed inside,
// so RunGuarded never sees it, while any other exception still reaches RunGuarded.
void TCustomDruckControl::Guarded(const std::function<void()>& fn) {
  RunGuarded([&fn] {
    try {
      fn();
    } catch (const TRenderCancelled&) {
      // a drawing stopped on purpose: nothing to report
    }
  });
}

// ============================================================ construction

TCustomDruckControl::TCustomDruckControl(QWidget* parent)
    : QFrame(parent),
      fDocument(std::make_unique<TDruckDocument>()),
      fDruckJob(&fDocument->DruckJob()),
      fBackgroundColor(0xAB, 0xAB, 0xAB),
      fRandColorSelected(Qt::red),
      fRandColor(0x80, 0x80, 0x80) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
  resize(250, 250);
  // Tprn_Data must exist before BuildLayout, because BuildToolBar takes the toolbar's actions from
  // it.
  fPrnData = new Tprn_Data(this, fDruckJob);
  fDruckJob->SetView(this);
  // Job changes reach DruckJobChanged through this hook; the destructor sets both hooks back to
  // nullptr before the job goes away.
  fDruckJob->OnChange = [this](TDruckJob&, TPage* first, TPage* page) { DruckJobChanged(first, page); };
  fDruckJob->OnEditModeChange = [this](TDruckJob&) { InternalEditModeChange(); };
  // The document's print hooks are forwarded only when the control's own hook is set, so an empty
  // std::function is never called.
  fDocument->OnBeforePrint = [this](TDruckJob& job) {
    if (OnBeforePrint) OnBeforePrint(job);
  };
  fDocument->OnAfterPrint = [this](TDruckJob& job, bool closeMessage) {
    if (OnAfterPrint) OnAfterPrint(job, closeMessage);
  };
  // The save hooks hand on this control rather than the document they were called with.
  fDocument->OnBeforeSaveToFile = [this](TDruckDocument&) {
    if (OnBeforeSaveToFile) OnBeforeSaveToFile(*this);
  };
  fDocument->OnAfterSaveToFile = [this](TDruckDocument&) {
    if (OnAfterSaveToFile) OnAfterSaveToFile(*this);
  };
  connect(fDocument.get(), &TDruckDocument::typeChanged, this, [this](int type) { DocumentTypeChanged(type); });
  connect(fDocument.get(), &TDruckDocument::contentChanged, this, [this] { RefreshState(); });
  // A change in the document's busy state only re-checks which actions are enabled.
  connect(fDocument.get(), &TDruckDocument::busyChanged, this, [this] {
    if (fPrnData) fPrnData->CheckEnabled();
  });
  BuildLayout();
  // The page list needs fScrollBox from BuildLayout. It gets the current RandBreite now, and
  // ReadSettings replaces it with the stored value.
  fViewPageList = std::make_unique<TDocumentViewPageList>(fScrollBox, fDruckJob);
  fViewPageList->SetRandBreite(fRandBreite);
  fViewPageList->ZoomChanged = [this] { OnJobZoomChanged(); };
  fScrollBox->SetColor(fBackgroundColor);
  fScrollBox->viewport()->setCursor(Qt::PointingHandCursor);
  // The control is registered with the shared render service here and unregistered in the
  // destructor.
  fRenderService = TRenderService::Acquire();
  fRenderService->Register(this);
  ReadSettings();
  // This runs after ReadSettings: when the options hold dvo_canNoPreview, ActionShowReview is
  // forced on whatever value was stored.
  SetDruckViewerOptions(TDruckViewerOptions::Default());
  RefreshState();
}

// Teardown order matters. Signals are blocked, LeaveVollBild and WriteSettings are each wrapped so
// the destructor cannot throw, and the render service and job hooks are cut off before the objects
// they use are released.
TCustomDruckControl::~TCustomDruckControl() {
  // children report nothing more (a focus change while they go would)
  for (QObject* o : findChildren<QObject*>()) o->blockSignals(true);
  try {
    LeaveVollBild();
  } catch (...) {
  }
  try {
    WriteSettings();
  } catch (...) {
  }
  // Unregistering comes before fDruckJob and fViewPageList are cleared below, since RenderAllowed
  // and RenderDone read them.
  fRenderService->Unregister(this);
  fDruckJob->SetView(nullptr);
  fDruckJob->OnChange = nullptr;
  fDruckJob->OnEditModeChange = nullptr;
  fViewPageList.reset();
  fImages.Clear();
  // The PDF view is detached first because its document came from fDocument->EnsurePdfDocument().
  if (fPdfView) fPdfView->setDocument(nullptr);
  fArrowScroller.reset();
  fBeschleunigung.reset();
  fDocument->disconnect(this);
  fDocument->OnBeforePrint = nullptr;
  fDocument->OnAfterPrint = nullptr;
  fDocument->OnBeforeSaveToFile = nullptr;
  fDocument->OnAfterSaveToFile = nullptr;
  // fDruckJob points into fDocument (it was set from fDocument->DruckJob()), so it is cleared
  // before the document is released.
  fDruckJob = nullptr;
  fDocument.reset();
}

// The stacked layout holds two bands: fBaseDruckBox with the pages and fBasePDFBox for PDF
// documents. Below the toolbar, the page band holds a horizontal splitter (page area left, side
// panel right) and a hidden strip.
void TCustomDruckControl::BuildLayout() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  fBands = new QStackedLayout;
  outer->addLayout(fBands);
  fBaseDruckBox = new QWidget(this);
  fBasePDFBox = new QWidget(this);
  fBands->addWidget(fBaseDruckBox);
  fBands->addWidget(fBasePDFBox);
  fBands->setCurrentWidget(fBaseDruckBox);
  // The PDF band gets its layout now so DocumentTypeChanged can add the QPdfView later through
  // fBasePDFBox->layout().
  new QVBoxLayout(fBasePDFBox);
  fBasePDFBox->layout()->setContentsMargins(0, 0, 0, 0);

  auto* band = new QVBoxLayout(fBaseDruckBox);
  band->setContentsMargins(0, 0, 0, 0);
  band->setSpacing(0);
  fControlBar2 = new QWidget(fBaseDruckBox);
  fControlBar2->setObjectName(QStringLiteral("ControlBar2"));
  band->addWidget(fControlBar2);
  BuildToolBar();

  fSplitter2 = new QSplitter(Qt::Horizontal, fBaseDruckBox);
  fSplitter2->setHandleWidth(3);
  fSplitter2->setChildrenCollapsible(false);
  band->addWidget(fSplitter2, 1);
  // fSplitter2 holds fPanel3 with the scroll box at index 0 and fOptPanel at index 1. With stretch
  // factors 1 and 0, any growth of the window goes to the page area.
  fPanel3 = new QWidget(fSplitter2);
  auto* p3 = new QVBoxLayout(fPanel3);
  p3->setContentsMargins(0, 0, 0, 0);
  fScrollBox = new TVirtScrollBox(this, fPanel3);
  fScrollBox->setFrameStyle(QFrame::NoFrame);
  p3->addWidget(fScrollBox);
  fOptPanel = new QWidget(fSplitter2);
  fOptPanel->setMinimumWidth(60);
  auto* op = new QVBoxLayout(fOptPanel);
  op->setContentsMargins(2, 0, 0, 0);
  // The vertical splitter puts the document list above the page thumbnail list, starting at 187
  // and 400 pixels.
  fSplitter1 = new QSplitter(Qt::Vertical, fOptPanel);
  fSplitter1->setHandleWidth(3);
  fSplitter1->setChildrenCollapsible(false);
  op->addWidget(fSplitter1);
  fDocOverviewPanel = new QWidget(fSplitter1);
  auto* dv = new QVBoxLayout(fDocOverviewPanel);
  dv->setContentsMargins(0, 0, 0, 0);
  dv->setSpacing(0);
  dv->addWidget(Caption(QStringLiteral("Dokumente"), fDocOverviewPanel));
  fDocList = new TDocList(this, fDruckJob, fDocOverviewPanel);
  fDocList->setFrameStyle(QFrame::NoFrame);
  dv->addWidget(fDocList);
  fDocOverPanel1 = new QWidget(fSplitter1);
  auto* pv = new QVBoxLayout(fDocOverPanel1);
  pv->setContentsMargins(0, 0, 0, 0);
  pv->setSpacing(0);
  pv->addWidget(Caption(QStringLiteral("Seiten"), fDocOverPanel1));
  fDruckJobList = new TDruckJobList(this, fDruckJob, fDocOverPanel1);
  fDruckJobList->setFrameStyle(QFrame::NoFrame);
  pv->addWidget(fDruckJobList);
  fSplitter1->setSizes({187, 400});
  fSplitter2->setStretchFactor(0, 1);
  fSplitter2->setStretchFactor(1, 0);
  fSplitter2->setSizes({400, 100});
  // Stores the upper panel's height as "Splitter", which ReadSettings reads back. It is skipped
  // until fSettingsRead so that splitter moves during construction do not overwrite the stored
  // value.
  connect(fSplitter1, &QSplitter::splitterMoved, this, [this] {
    Guarded([this] {
      if (!fSettingsRead) return;
      auto reg = OpenPrintSettings();
      reg->WriteInteger(QString::fromLatin1(kSectionDruck), QStringLiteral("Splitter"), fDocOverviewPanel->height());
    });
  });
  // Scrolling the thumbnail list changes which rows are in sight, so the thumbnail requests are
  // rebuilt.
  connect(fDruckJobList->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { Guarded([this] { ScheduleWanted(); }); });

  // This strip starts hidden; SetRandBreite keeps its height at half of RandBreite.
  fPaintBox1 = new QWidget(fBaseDruckBox);
  fPaintBox1->setFixedHeight(15);
  fPaintBox1->hide();
  band->addWidget(fPaintBox1);

  fScrollBox->setContextMenuPolicy(Qt::NoContextMenu);
}

// Fills the toolbar with Tprn_Data's actions. The 300-pixel page label filled by RefreshState sits
// between the backward and forward navigation actions, followed by the zoom combo box and the
// page-width button.
void TCustomDruckControl::BuildToolBar() {
  fToolBar1 = new QToolBar(QStringLiteral("Werkzeugleiste Drucken"), fControlBar2);
  fToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  fToolBar1->setIconSize(QSize(20, 20));
  fToolBar1->setMovable(false);
  fToolBar1->setFloatable(false);
  fToolBar1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(fToolBar1, &QWidget::customContextMenuRequested, this,
          [this](QPoint pos) { Guarded([&] { ShowContextMenu(fToolBar1->mapToGlobal(pos)); }); });
  Tprn_Data& d = *fPrnData;
  fToolBar1->addAction(d.ActionDrucke);
  fToolBar1->addAction(d.ActionSaveFile);
  fToolBar1->addAction(d.ActionOpenFile);
  fToolBar1->addAction(d.ActionEditMode);
  fToolBar1->addSeparator();
  fToolBar1->addAction(d.ActionErsteSeite);
  fToolBar1->addAction(d.ActionVorherigesDokument);
  fToolBar1->addAction(d.ActionVorherigeSeite);
  fDokumentLabel = new QLabel(fToolBar1);
  fDokumentLabel->setAlignment(Qt::AlignCenter);
  fDokumentLabel->setFixedWidth(300);
  fDokumentLabel->setMinimumHeight(26);
  fDokumentLabel->setTextFormat(Qt::PlainText);
  QFont lf = fDokumentLabel->font();
  // The label's font is 92% of its default size.
  lf.setPointSizeF(lf.pointSizeF() * 0.92);
  fDokumentLabel->setFont(lf);
  fToolBar1->addWidget(fDokumentLabel);
  fToolBar1->addAction(d.ActionNaechsteSeite);
  fToolBar1->addAction(d.ActionNaechstesDokument);
  fToolBar1->addAction(d.ActionLetzteSeite);
  fToolBar1->addSeparator();
  auto* panel2 = new QWidget(fToolBar1);
  auto* pl = new QHBoxLayout(panel2);
  pl->setContentsMargins(2, 0, 2, 0);
  fComboBox1 = new QComboBox(panel2);
  fComboBox1->setEditable(true);
  fComboBox1->setInsertPolicy(QComboBox::NoInsert);
  fComboBox1->setToolTip(QStringLiteral("Zoomfaktor einstellen"));
  fComboBox1->setMaxVisibleItems(13);
  fComboBox1->setFixedWidth(112);
  // Entries are listed in order, so a combo index maps to a zoom through ZoomOfEntry and back
  // through EntryOfZoom.
  for (const QString& e : ZoomEntries()) fComboBox1->addItem(e);
  pl->addWidget(fComboBox1);
  fToolBar1->addWidget(panel2);
  fZoomBtn = new QToolButton(fToolBar1);
  fZoomBtn->setText(QStringLiteral("Zoom"));
  fZoomBtn->setToolTip(QStringLiteral("Auf Seitenbreite zoomen"));
  fZoomBtn->setIcon(ViewerIcon(9));
  fZoomBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  fZoomBtn->setAutoRaise(true);
  fToolBar1->addWidget(fZoomBtn);
  // The button sets kZoomPageWidth, picking an entry goes through ZoomBoxActivated, and Return in
  // the edit field goes through ZoomBoxTyped.
  connect(fZoomBtn, &QToolButton::clicked, this, [this] { Guarded([this] { SetZoom(kZoomPageWidth); }); });
  connect(fComboBox1, &QComboBox::activated, this, [this](int i) { Guarded([&] { ZoomBoxActivated(i); }); });
  connect(fComboBox1->lineEdit(), &QLineEdit::returnPressed, this, [this] { Guarded([this] { ZoomBoxTyped(); }); });

  // The control bar's layout keeps the toolbar left-aligned; its margins carry the stored toolbar
  // offset (see ReadSettings).
  auto* bar = new QHBoxLayout(fControlBar2);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->addWidget(fToolBar1);
  bar->addStretch();
}

// ============================================================ settings

void TCustomDruckControl::ReadSettings() {
  const TThumbnailListSettings th = ReadPrintModuleSettings(true);
  fDruckJobList->SetDruckAlign(th.DruckAlign);
  // DruckSize: the first width of the thumbnails' side panel (the splitter
  // and the panel's own resizing take over from there)
  SetSidePanelWidth(std::clamp(th.DruckSize, 60, 1000));
  // The control-code choice stored by the print dialog is the job's inserter mode.
  fDruckJob->FormularDoPrintSteuerCodes = std::clamp(PrintModuleValues().Steuercodes, 0, 6);
  auto reg = OpenPrintSettings();
  const QString sec = QString::fromLatin1(kSectionDruck);
  // DruRand defaults to 11; SetRandBreite clamps it to 0..200.
  SetRandBreite(reg->ReadInteger(sec, QStringLiteral("DruRand"), 11));
  // The saved zoom choice: an entry index, or the typed text when no entry was chosen.
  const int preview = reg->ReadInteger(sec, QStringLiteral("Preview"), 0);
  // A zoom of 0 means the stored index names no entry. The text from PreviewL is then parsed, and
  // if that fails too, page width is used.
  int zoom = ZoomOfEntry(preview);
  if (zoom == 0) {
    const auto typed = ParseTypedZoom(reg->ReadString(sec, QStringLiteral("PreviewL"), QString()));
    zoom = typed ? *typed : kZoomPageWidth;
  }
  // While fSettingZoomBox is set, ZoomBoxActivated and ZoomBoxTyped return at once, so filling the
  // box here is not taken as a user choice and written back.
  fSettingZoomBox = true;
  SetZoom(zoom);
  ShowZoomInBox(zoom);
  fSettingZoomBox = false;
  // The stored DruckShow is applied only while the preview toggle can be switched; its default
  // comes from the module settings.
  if (!fDruckViewerOptions.Has(dvo_canNoPreview))
    fPrnData->ActionShowReview->setChecked(reg->ReadBool(sec, QStringLiteral("DruckShow"), th.DruckShow));
  const int split = reg->ReadInteger(sec, QStringLiteral("Splitter"), -1);
  // The upper panel gets the stored height and the lower one keeps at least 100 pixels. With a
  // 300-pixel splitter, 187 gives {187, 113} and 250 gives {250, 100}.
  if (split > 0) fSplitter1->setSizes({split, std::max(100, fSplitter1->height() - split)});
  const QString tb = QString::fromLatin1(kSectionToolbars);
  const QString parentName = reg->ReadString(tb, QStringLiteral("PrintToolBarParent"), QStringLiteral("ControlBar2"));
  // Only a window control of this viewer can hold the toolbar; the control bar is the one.
  if (parentName == fControlBar2->objectName()) {
    const int left = reg->ReadInteger(tb, QStringLiteral("PrintToolBarLeft"), 0);
    const int top = reg->ReadInteger(tb, QStringLiteral("PrintToolBarTop"), 0);
    // Offsets are clamped (left 0..2000, top 0..4) and kept as dynamic properties so WriteSettings
    // writes the same values back; they are applied as the control bar's margins.
    fToolBar1->setProperty("kespLeft", std::clamp(left, 0, 2000));
    fToolBar1->setProperty("kespTop", std::clamp(top, 0, 4));
    if (auto* l = qobject_cast<QHBoxLayout*>(fControlBar2->layout()))
      l->setContentsMargins(std::clamp(left, 0, 2000), std::clamp(top, 0, 4), 0, 0);
  }
  // From here on, splitter moves are stored and WriteSettings does its work.
  fSettingsRead = true;
}

void TCustomDruckControl::WriteSettings() {
  // Without a completed ReadSettings nothing is written, so stored values are never replaced by
  // values that were not loaded.
  if (!fSettingsRead) return;
  auto reg = OpenPrintSettings();
  if (!fDruckViewerOptions.Has(dvo_canNoPreview))
    reg->WriteBool(QString::fromLatin1(kSectionDruck), QStringLiteral("DruckShow"),
                   fPrnData->ActionShowReview->isChecked());
  const QString tb = QString::fromLatin1(kSectionToolbars);
  reg->WriteInteger(tb, QStringLiteral("PrintToolBarTop"), fToolBar1->property("kespTop").toInt());
  reg->WriteInteger(tb, QStringLiteral("PrintToolBarLeft"), fToolBar1->property("kespLeft").toInt());
  // The parent name is written only while the toolbar still sits in fControlBar2.
  if (fToolBar1->parentWidget() == fControlBar2)
    reg->WriteString(tb, QStringLiteral("PrintToolBarParent"), fControlBar2->objectName());
  reg->Sync();
}

// ============================================================ options and colours

void TCustomDruckControl::SetDruckViewerOptions(TDruckViewerOptions o) {
  // Each option maps to the visibility or enabled state of one or more actions; CheckEnabled runs
  // last so the enabled states take the new options into account.
  fDruckViewerOptions = o;
  Tprn_Data& d = *fPrnData;
  d.ActionSaveFile->setVisible(o.Has(dvo_canSaveFile));
  d.ActionOpenFile->setVisible(o.Has(dvo_canLoadFile));
  for (QAction* a : {d.ActionDrucke, d.ActionDruckeAlles, d.ActionDruckeDokument, d.ActionDruckeSeite})
    a->setVisible(o.Has(dvo_canPrint));
  fControlBar2->setVisible(o.Has(dvo_ShowToolBar));
  const bool review = !o.Has(dvo_canNoPreview);
  d.ActionShowReview->setVisible(review);
  // When dvo_canNoPreview is set, the review toggle is hidden and forced on.
  if (!review) d.ActionShowReview->setChecked(true);
  d.ActionCopy->setEnabled(!o.Has(dvo_NoCopy));
  d.ActionPaste->setEnabled(!o.Has(dvo_NoPaste));
  d.ActionCut->setEnabled(false);  // no command behind it
  d.ActionEditMode->setVisible(o.Has(dvo_CanEdit));
  d.CheckEnabled();
}

void TCustomDruckControl::SetBackgroundColor(const QColor& c) {
  fBackgroundColor = c;
  fScrollBox->SetColor(c);
}

// Frame colours are read at paint time by PanelFrameColor, so a repaint is enough to show a new
// one.
void TCustomDruckControl::SetRandColorSelected(const QColor& c) {
  fRandColorSelected = c;
  fScrollBox->RequestRepaint();
}

void TCustomDruckControl::SetRandColor(const QColor& c) {
  fRandColor = c;
  fScrollBox->RequestRepaint();
}

bool TCustomDruckControl::DropShadow() const { return fScrollBox->DropShadowOn(); }

// Returns false and leaves the out-parameters untouched when the page has no view page or panel,
// for example when it is not part of the shown document.
bool TCustomDruckControl::PagePanelRect(const TPage& page, int& left, int& top, int& width, int& height) const {
  const TDocumentViewPage* vp = fViewPageList ? fViewPageList->ViewPageOf(&page) : nullptr;
  const TMovePanel* panel = vp ? vp->Panel() : nullptr;
  if (!panel) return false;
  left = panel->Left();
  top = panel->Top();
  width = panel->Width();
  height = panel->Height();
  return true;
}

void TCustomDruckControl::SetSidePanelWidth(int w) {
  // before the first layout the splitter has no width yet: the sizes then
  // only set the ratio, and the page area takes what comes on top
  const int total = std::max(fSplitter2->width(), 5 * w);
  fSplitter2->setSizes({std::max(100, total - w), w});
}

// ============================================================ document type

void TCustomDruckControl::DocumentTypeChanged(int type) {
  // The PDF viewer is built on the first switch to a PDF document. fPDFCreated is set only on
  // success, so after an error the next switch tries again.
  if (type == djtPDF && !fPDFCreated) {
    try {
      fPdfView = new QPdfView(fBasePDFBox);
      fPdfView->setDocument(fDocument->EnsurePdfDocument());
      fPdfView->setPageMode(QPdfView::PageMode::MultiPage);
      fPdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
      fBasePDFBox->layout()->addWidget(fPdfView);
      fPDFCreated = true;
    } catch (...) {
      ShowError(msg::PdfViewFailed);
    }
  }
  // The band switches in both cases, so after a failed build the PDF band may be shown empty.
  fBands->setCurrentWidget(type == djtPDF ? fBasePDFBox : fBaseDruckBox);
  RefreshState();
  emit documentTypeChanged();
}

bool TCustomDruckControl::PdfBandVisible() const { return fBands->currentWidget() == fBasePDFBox; }

// ============================================================ zoom

int TCustomDruckControl::Zoom() const { return fViewPageList ? fViewPageList->Zoom() : -1; }

// Without a page list the real zoom reads as 100.
double TCustomDruckControl::RealZoom() const { return fViewPageList ? fViewPageList->RealZoomFaktor() : 100; }

int TCustomDruckControl::MaxZoom() const { return fViewPageList ? fViewPageList->MaxZoom() : kDefaultMaxZoom; }

void TCustomDruckControl::SetMaxZoom(int v) {
  // A maximum below 10 is raised to 10.
  if (fViewPageList) fViewPageList->SetMaxZoom(std::max(10, v));
}

void TCustomDruckControl::SetZoom(int value) {
  if (!fViewPageList) return;
  try {
    // The requested zoom is capped at MaxZoom before it reaches the page list.
    fViewPageList->SetZoom(std::min(value, MaxZoom()));
  } catch (...) {
    // errors inside zoom changes are swallowed
  }
}

// Called through the page list's ZoomChanged. Panel sizes change with the zoom, so the box is
// updated and new render requests are scheduled.
void TCustomDruckControl::OnJobZoomChanged() {
  emit zoomChanged();
  ShowZoomInBox(Zoom());
  ScheduleWanted();
}

// The previous flag is saved and restored, so a call made while ReadSettings already holds the
// flag does not clear it early. A zoom with no matching entry, for example 137, shows as "137 %"
// with no entry selected.
void TCustomDruckControl::ShowZoomInBox(int zoom) {
  const bool was = fSettingZoomBox;
  fSettingZoomBox = true;
  const int entry = EntryOfZoom(zoom);
  if (entry >= 0) {
    fComboBox1->setCurrentIndex(entry);
  } else {
    fComboBox1->setCurrentIndex(-1);
    fComboBox1->setEditText(QStringLiteral("%1 %").arg(zoom));
  }
  fSettingZoomBox = was;
}

void TCustomDruckControl::ZoomBoxActivated(int index) {
  if (fSettingZoomBox) return;
  const int z = ZoomOfEntry(index);
  // An index that yields no zoom (0) changes nothing and stores nothing.
  if (z == 0) return;
  SetZoom(z);
  WriteZoomSetting(index, QString());
}

void TCustomDruckControl::ZoomBoxTyped() {
  if (fSettingZoomBox) return;
  const QString text = fComboBox1->currentText();
  // the box's own display of the zoom is not a new choice
  if (text == QStringLiteral("%1 %").arg(Zoom())) return;
  // Text that equals an entry is handled as picking that entry. Otherwise the parsed value is
  // applied, stored as index -1 with the text, and the real zoom (possibly capped by MaxZoom) is
  // shown again.
  const int entry = fComboBox1->findText(text);
  if (entry >= 0) {
    ZoomBoxActivated(entry);
    return;
  }
  const auto z = ParseTypedZoom(text);
  if (!z) return;
  SetZoom(*z);
  WriteZoomSetting(-1, text);
  ShowZoomInBox(Zoom());
}

void TCustomDruckControl::WriteZoomSetting(int index, const QString& typed) {
  // Zoom choices are stored only while the combo box is visible.
  if (!fComboBox1->isVisible()) return;
  auto reg = OpenPrintSettings();
  const QString sec = QString::fromLatin1(kSectionDruck);
  reg->WriteInteger(sec, QStringLiteral("Preview"), index);
  if (index < 0) reg->WriteString(sec, QStringLiteral("PreviewL"), typed);
  reg->Sync();
}

int TCustomDruckControl::RandBreite() const { return fRandBreite; }

void TCustomDruckControl::SetRandBreite(int v) {
  // Clamped to 0..200. The strip below the pages is half that height but at least 1 pixel: 11
  // gives 5, while 0 and 1 give 1.
  fRandBreite = std::clamp(v, 0, 200);
  if (fViewPageList) {
    fViewPageList->SetRandBreite(fRandBreite);
    fViewPageList->Relayout();
  }
  fPaintBox1->setFixedHeight(std::max(1, fRandBreite / 2));
  ScheduleWanted();
}

// ============================================================ job changes

TPage* TCustomDruckControl::ActivePage() const {
  // Goes through CheckDocumentTypKesp before the job is read.
  CheckDocumentTypKesp();
  return fDruckJob->ActivePage();
}

void TCustomDruckControl::DruckJobChanged(TPage*, TPage* page) {
  // While the job is in an update, only the flag is set; EndUpdate replays the change with the
  // job's current first and active page once the outermost view update ends.
  Guarded([&] {
    if (page && fDruckJob->UpdateLevel() > 0) {
      // shown when the job's update ends
      fPendingChange = true;
    } else if (page) {
      fViewPageList->SetActiveDocument(page);
      if (TDocumentViewPage* vp = fViewPageList->ViewPageOf(page)) vp->ScrollTo();
    }
    RefreshState();
    fScrollBox->RequestRepaint();
    ScheduleWanted();
  });
  // pageChanged is emitted after the guarded block, outside it.
  emit pageChanged();
}

QString TCustomDruckControl::CaptionText1() const {
  TPage* first = fDruckJob->FirstDocumentPage();
  return first ? Cp1252ToQString(first->PageNameView()) : QString();
}

QString TCustomDruckControl::CaptionText2() const {
  // With Group 2 of 5 documents the text reads like "Dokument 2 von 5".
  return FormatDelphi(QStringLiteral("Dokument %.0n von %.0n"), {fDruckJob->Group(), fDruckJob->AnzahlDokumente()});
}

QString TCustomDruckControl::CaptionText3() const {
  // Example: page 3 of 4 in the document and page 7 of 20 overall give "Seite 3 von 4 (7/20)".
  return FormatDelphi(QStringLiteral("Seite %.0n von %.0n (%.0n/%.0n)"),
                      {fDruckJob->DokumentSeite(), fDruckJob->AnzahlSeitenDokument(), fDruckJob->Seite(),
                       fDruckJob->Count()});
}

// With no kesp document, an empty job or no active page, all captions and the label are cleared.
// Otherwise they are filled, and the second caption shows only when the job holds more than one
// document.
void TCustomDruckControl::RefreshState() {
  fPrnData->CheckEnabled();
  Tprn_Data& d = *fPrnData;
  if (!IsDocumentTypKesp() || fDruckJob->Count() == 0 || !fDruckJob->ActivePage()) {
    d.ActionCaption1->setText(QString());
    d.ActionCaption2->setText(QString());
    d.ActionCaption3->setText(QString());
    fDokumentLabel->setText(QString());
    fDokumentLabel->setToolTip(QString());
    return;
  }
  d.ActionCaption1->setText(CaptionText1());
  d.ActionCaption2->setVisible(fDruckJob->AnzahlDokumente() > 1);
  d.ActionCaption2->setText(CaptionText2());
  d.ActionCaption3->setText(CaptionText3());
  // The arguments fill the placeholders of msg::PageNumberExt and the added " (%.0n/%.0n)" in this
  // order.
  const QVariantList args = {CaptionText1(),
                             fDruckJob->Group(),
                             fDruckJob->AnzahlDokumente(),
                             fDruckJob->DokumentSeite(),
                             fDruckJob->AnzahlSeitenDokument(),
                             fDruckJob->Seite(),
                             fDruckJob->Count()};
  const QString label =
      LineBreaks(FormatDelphi(QString::fromUtf8(msg::PageNumberExt) + QStringLiteral(" (%.0n/%.0n)"), args));
  const QString hint = LineBreaks(
      FormatDelphi(QString::fromUtf8(msg::PageNumberHint) + QStringLiteral("\rGesamtseite %.0n von %.0n"), args));
  // The full text is kept in the "kespText" property, because the shown text may be shortened.
  fDokumentLabel->setProperty("kespText", label);
  // The first line (the document name) is shortened to the label's width.
  const QStringList lines = label.split(QLatin1Char('\n'));
  QStringList shown;
  // Each line is shortened in the middle to the label width less 8 pixels (292 at the fixed 300).
  for (const QString& l : lines)
    shown << fDokumentLabel->fontMetrics().elidedText(l, Qt::ElideMiddle, fDokumentLabel->width() - 8);
  fDokumentLabel->setText(shown.join(QLatin1Char('\n')));
  fDokumentLabel->setToolTip(hint);
}

void TCustomDruckControl::InternalEditModeChange() {
  fPrnData->ActionEditMode->setChecked(fDruckJob->EditMode());
  // In edit mode the page area shows a text cursor; otherwise it shows the pointing hand set in
  // the constructor.
  fScrollBox->viewport()->setCursor(fDruckJob->EditMode() ? Qt::IBeamCursor : Qt::PointingHandCursor);
  emit editModeChanged();
}

// ============================================================ TDruckJobView

void TCustomDruckControl::BeginUpdate() {
  // Only the outermost BeginUpdate suspends both list models and the scroll box. While
  // fUpdateDepth > 0, RenderAllowed is false.
  if (fUpdateDepth++ == 0) {
    fDocList->Model()->Suspend();
    fDruckJobList->Model()->Suspend();
    fScrollBox->BeginUpdate();
  }
}

void TCustomDruckControl::EndUpdate() {
  // An extra EndUpdate at depth 0 does nothing. The outermost one resumes the models and then
  // catches up on anything deferred meanwhile: list resync, the pending page change and render
  // requests.
  if (fUpdateDepth > 0 && --fUpdateDepth == 0) {
    fDocList->Model()->Resume();
    fDruckJobList->Model()->Resume();
    fScrollBox->EndUpdate(true);
    if (fListsDirty) ResyncLists();
    if (fPendingChange) {
      fPendingChange = false;
      DruckJobChanged(fDruckJob->FirstDocumentPage(), fDruckJob->ActivePage());
    }
    ScheduleWanted();
  }
}

void TCustomDruckControl::PageAdded(TPage&, bool landscape) {
  // Each added page appends one thumbnail row and notes its orientation.
  fDruckJobList->Model()->Append();
  fDruckJobList->Model()->NoteLandscape(landscape);
}

void TCustomDruckControl::PageOrientationChanged(int index, bool) {
  fDruckJobList->Model()->RowChanged(index);
}

void TCustomDruckControl::DocumentAdded(TPage&) { fDocList->Model()->Append(); }

void TCustomDruckControl::ClearLists() {
  fDocList->Model()->ClearRows();
  fDruckJobList->Model()->ClearRows();
  // The thumbnail channel gets an empty request list, since its rows are gone.
  fRenderService->SetWanted(this, kChannelThumbnails, {});
}

void TCustomDruckControl::ClearPageView() {
  // Clears the view pages, drops everything the render service holds for this control, empties the
  // image cache and re-sizes the scroller.
  fViewPageList->ClearSilent();
  fRenderService->ForgetAll(this);
  fImages.Clear();
  fScrollBox->ReorgScroller();
  fScrollBox->RequestRepaint();
}

void TCustomDruckControl::SelectPage(int index) { fDruckJobList->SelectIndex(index); }

void TCustomDruckControl::SelectDocument(int index) { fDocList->SelectIndex(index); }

void TCustomDruckControl::ReloadDocument() {
  fViewPageList->ReloadDocument();
  ScheduleWanted();
}

void TCustomDruckControl::Invalidate() { RedrawPages(); }

void TCustomDruckControl::Update() { fScrollBox->viewport()->update(); }

void TCustomDruckControl::Repaint() { fScrollBox->RequestRepaint(); }

void TCustomDruckControl::ProcessMessages() {
  // The depth counter keeps RenderAllowed false while events run. The exception is caught so the
  // counter is always decreased again.
  ++fProcessMessagesDepth;
  try {
    UI().ProcessEvents();
  } catch (...) {
  }
  --fProcessMessagesDepth;
}

void TCustomDruckControl::PageReleased(TPage& page) {
  // The released page's pending renders and cached images are dropped first.
  fRenderService->ForgetPage(this, &page);
  fImages.ForgetPage(&page);
  if (fViewPageList && fViewPageList->ViewPageOf(&page)) {
    // a page of the shown document went away: show the document afresh
    fViewPageList->ClearSilent();
    // If the page belongs to the shown document, the view is cleared now and rebuilt on the next
    // event-loop turn.
    QTimer::singleShot(0, this, [this] { ReloadDocument(); });
  }
  // The flag folds many releases into one resync. Outside an update it runs on the next turn;
  // inside one, EndUpdate runs it.
  if (!fListsDirty) {
    fListsDirty = true;
    if (fUpdateDepth == 0) QTimer::singleShot(0, this, [this] { ResyncLists(); });
  }
}

void TCustomDruckControl::ResyncLists() {
  fListsDirty = false;
  TJobRowsModel* pages = fDruckJobList->Model();
  TJobRowsModel* docs = fDocList->Model();
  // While a model is still suspended the flag stays set and EndUpdate retries.
  if (pages->IsSuspended() || docs->IsSuspended()) {
    fListsDirty = true;
    return;
  }
  // Row counts that already match the job mean nothing was lost, and the lists stay as they are.
  if (pages->Rows() == fDruckJob->Count() && docs->Rows() == fDruckJob->AnzahlDokumente()) return;
  pages->ClearRows();
  docs->ClearRows();
  pages->Suspend();
  docs->Suspend();
  for (int i = 0; i < fDruckJob->Count(); ++i) {
    pages->Append();
    pages->NoteLandscape(fDruckJob->Pages(i)->Landscape());
  }
  for (int i = 0; i < fDruckJob->AnzahlDokumente(); ++i) docs->Append();
  pages->Resume();
  docs->Resume();
  // Seite and Group count from 1 and rows from 0. A Seite of 0 means no page, so nothing is
  // selected.
  if (fDruckJob->Seite() > 0) {
    SelectPage(fDruckJob->Seite() - 1);
    SelectDocument(fDruckJob->Group() - 1);
  }
}

void TCustomDruckControl::InvalidateView() {
  fScrollBox->RequestRepaint();
  fDruckJobList->viewport()->update();
  fDocList->viewport()->update();
}

void TCustomDruckControl::RedrawPages() {
  // After fImages.Invalidate, ScheduleWanted asks for fresh images of what is in view.
  fImages.Invalidate();
  InvalidateView();
  ScheduleWanted();
}

// ============================================================ painting and rendering

int TCustomDruckControl::PageSmoothFactor() const { return PrintModuleValues().PageSmooth ? 2 : 1; }

// Sizes are in device pixels, at least 1x1. Example: a 400x566 panel at a ratio of 1.5 gives
// 600x849.
QSize TCustomDruckControl::PanelImageSize(const TMovePanel& panel) const {
  const qreal dpr = fScrollBox->viewport()->devicePixelRatioF();
  return QSize(std::max(1, qRound(panel.Width() * dpr)), std::max(1, qRound(panel.Height() * dpr)));
}

void TCustomDruckControl::PaintPanelPage(QPainter& p, TMovePanel& panel, const QRect& pageRect) {
  TPage* page = panel.Page();
  const QImage* img = fImages.PageImage(page);
  // An image of the right size and state is drawn and touched in the cache. Otherwise the page is
  // filled white first, so a missing image shows as a blank page.
  if (img && fImages.PageImageCurrent(page, PanelImageSize(panel))) {
    p.drawImage(pageRect, *img);
    fImages.TouchPage(page);
    return;
  }
  p.fillRect(pageRect, Qt::white);
  // an image of another size or state stands in until the new one is drawn
  if (img && !img->isNull()) p.drawImage(pageRect, *img);
}

QColor TCustomDruckControl::PanelFrameColor(TMovePanel& panel) {
  // Only the job's active page gets the selected frame colour.
  return panel.Page() == fDruckJob->ActivePage() ? fRandColorSelected : fRandColor;
}

void TCustomDruckControl::PageAreaPainted() { ScheduleWanted(); }

void TCustomDruckControl::PageAreaScrolled() { ScheduleWanted(); }

void TCustomDruckControl::PageAreaResized() {
  if (!fViewPageList) return;
  fViewPageList->Relayout();
  ScheduleWanted();
}

void TCustomDruckControl::ThumbnailWanted(TPage*, QSize, int) { ScheduleWanted(); }

// Coalesces requests. The first call posts one zero-delay single-shot, and later calls do nothing
// until it runs. The flag is cleared before UpdateWanted, so a call made during the pass schedules
// another.
void TCustomDruckControl::ScheduleWanted() {
  if (fWantedScheduled) return;
  fWantedScheduled = true;
  QTimer::singleShot(0, this, [this] {
    fWantedScheduled = false;
    Guarded([this] { UpdateWanted(); });
  });
}

int TCustomDruckControl::MissingVisiblePages() const {
  // Counts the panels that touch the visible rect but lack an image of the current size and state.
  int missing = 0;
  const QRect view = fScrollBox->GetViewRect();
  for (const auto& vp : fViewPageList->ViewPages()) {
    TMovePanel* panel = vp->Panel();
    if (!panel->GetBoundsRect().intersects(view)) continue;
    if (!fImages.PageImageCurrent(panel->Page(), PanelImageSize(*panel))) ++missing;
  }
  return missing;
}

// Runs only when the job has an ExternalGrafikEvent. It calls DatenHolen on the external bitmaps
// of the document's first page (its repeatable list), then of the page itself and, depth-first, of
// its Formular and each formular layer. The seen set stops shared forms from being visited twice,
// and null entries are skipped.
void TCustomDruckControl::PrefetchExternals(TPage& page) {
  if (!fDruckJob->ExternalGrafikEvent) return;
  std::set<TPage*> seen;
  std::vector<TPage*> todo{&page};
  if (TPage* first = page.DokumentPage()) {
    for (TPageComponent* c : first->RepeatableList())
      if (c->Typ() == kTypExternalBitmap) static_cast<TLinkDrawExternalBitmap*>(c)->DatenHolen();
  }
  while (!todo.empty()) {
    TPage* p = todo.back();
    todo.pop_back();
    if (!p || !seen.insert(p).second) continue;
    for (const auto& c : p->Components())
      if (c->Typ() == kTypExternalBitmap) static_cast<TLinkDrawExternalBitmap*>(c.get())->DatenHolen();
    todo.push_back(p->Formular());
    for (int layer : p->FormularLayer()) todo.push_back(fDruckJob->Formular(layer));
  }
}

void TCustomDruckControl::UpdateWanted() {
  // Hidden controls, jobs in an update and non-kesp documents get no requests; showEvent and
  // EndUpdate schedule a pass later.
  if (!IsDocumentTypKesp() || fDruckJob->UpdateLevel() > 0 || !isVisible()) {
    return;
  }
  // Every request carries this generation, so RenderDone can tell results of an older pass.
  const uint64_t gen = fImages.Generation();
  const int smooth = PageSmoothFactor();
  std::vector<TRenderRequest> pages;
  // the page area: visible pages first (nearest the middle), then a screen
  // above and below and the first pages of the neighbouring documents
  const QRect view = fScrollBox->GetViewRect();
  // The view is extended by one view height each way. Example: a view spanning y 1000..1600 gives
  // 400..2200.
  const QRect around = view.adjusted(0, -view.height(), 0, view.height());
  const QPoint mid = view.center();
  std::vector<const TPage*> inSight;
  std::vector<TRenderRequest> ahead;  // pages out of sight, drawn ahead
  long long inSightBytes = 0;
  for (const auto& vp : fViewPageList->ViewPages()) {
    TMovePanel* panel = vp->Panel();
    const QRect r = panel->GetBoundsRect();
    if (!r.intersects(around)) continue;
    const QSize size = PanelImageSize(*panel);
    const bool visible = r.intersects(view);
    if (visible) {
      inSight.push_back(panel->Page());
      // Memory is estimated at 2 bytes per pixel, so 600x849 counts 1,018,800 bytes.
      inSightBytes += static_cast<long long>(size.width()) * size.height() * 2;
    }
    // The priority grows with the distance from the view's middle in steps of 16 pixels. 320
    // pixels off gives 20 for a visible page and 1020 for one out of sight; neighbouring documents
    // get 2000 or 2001 and thumbnails 3000 and up.
    const int dist = std::abs(r.center().y() - mid.y()) / 16;
    TRenderRequest req{panel->Page(), size, smooth, (visible ? 0 : 1000) + dist, kChannelPages, gen};
    if (!visible) {
      ahead.push_back(req);
      continue;
    }
    // A visible page whose image is current is not requested, but it still counts in inSight and
    // in inSightBytes.
    if (fImages.PageImageCurrent(panel->Page(), size)) continue;
    PrefetchExternals(*panel->Page());
    pages.push_back(req);
  }
  // the images in sight stay; the budget trims only the others
  fImages.SetPagesInSight(inSight);
  // the first page of the next and of the previous document, for paging
  if (!fViewPageList->ViewPages().empty() && fViewPageList->ActiveDocument()) {
    // Groups count from 1. The next document comes before the previous one, and numbers outside
    // 1..groups are skipped.
    const auto& groups = fDruckJob->GroupList();
    const int g = fViewPageList->ActiveDocument()->Group();
    const TMovePanel* firstPanel = fViewPageList->ViewPages().front()->Panel();
    for (int other : {g + 1, g - 1}) {
      if (other < 1 || other > static_cast<int>(groups.size())) continue;
      TPage* p = groups[static_cast<size_t>(other - 1)];
      // same width as the pages shown; the height from its own paper
      const qreal dpr = fScrollBox->viewport()->devicePixelRatioF();
      const int w = qRound(firstPanel->Width() * dpr);
      // Example: a width of 600 on 210x297 paper gives 848.57 before RoundEven. A paper width of 0
      // gives a square.
      const int h = p->FullPageWidth() > 0 ? RoundEven(double(w) / p->FullPageWidth() * p->FullPageHeight()) : w;
      if (fViewPageList->Zoom() == kZoomWholePage) continue;  // width depends on the paper there
      ahead.push_back({p, QSize(w, h), smooth, 2000 + (other > g ? 0 : 1), kChannelPages, gen});
    }
  }
  // Pages out of sight are drawn ahead only as far as the budget left by
  // the pages in sight holds them all: otherwise each would trim another
  // and be drawn again, without end.
  std::stable_sort(ahead.begin(), ahead.end(),
                   [](const TRenderRequest& a, const TRenderRequest& b) { return a.priority < b.priority; });
  // Out-of-sight requests are taken in priority order while they fit. One that does not fit is
  // skipped, but a smaller later one may still fit, and current ones use up room too. Example: a
  // 10 MB budget with 3 MB in sight leaves 7 MB, so three 2 MB pages fit and a fourth is skipped.
  long long room = fImages.PageBudgetBytes() - inSightBytes;
  for (TRenderRequest& req : ahead) {
    const long long bytes = static_cast<long long>(req.size.width()) * req.size.height() * 2;
    if (bytes > room) continue;
    room -= bytes;
    if (fImages.PageImageCurrent(req.page, req.size)) continue;
    PrefetchExternals(*req.page);
    pages.push_back(req);
  }
  // The complete page list for channel 0 is handed over on every pass.
  fRenderService->SetWanted(this, kChannelPages, std::move(pages));

  // thumbnails of the rows in sight and a few below
  std::vector<TRenderRequest> thumbs;
  // The top row is probed at y 1 and then at y 4. If no row sits at the bottom edge, eight rows
  // after the top are assumed. Four rows beyond the last in sight are added, capped at the row
  // count.
  if (fOptPanel->isVisible() && fDruckJobList->isVisible()) {
    const QRect vr = fDruckJobList->viewport()->rect();
    QModelIndex top = fDruckJobList->indexAt(QPoint(vr.width() / 2, 1));
    if (!top.isValid()) top = fDruckJobList->indexAt(QPoint(vr.width() / 2, 4));
    if (top.isValid()) {
      const int from = top.row();
      QModelIndex bottom = fDruckJobList->indexAt(QPoint(vr.width() / 2, vr.height() - 2));
      const int to = bottom.isValid() ? bottom.row() : from + 8;
      for (int row = from; row <= to + 4 && row < fDruckJobList->Model()->Rows(); ++row) {
        TPage* p = fDruckJobList->Model()->PageAt(row);
        if (!p) continue;
        const QSize size = fDruckJobList->ThumbnailSize(*p);
        if (fImages.ThumbnailCurrent(p, size)) continue;
        PrefetchExternals(*p);
        // Example: with rows 10..15 in sight, row 12 gets 3002 and row 17 gets 3507. Thumbnails
        // use a smoothing factor of 1.
        thumbs.push_back({p, size, 1, 3000 + (row > to ? 500 : 0) + (row - from), kChannelThumbnails, gen});
      }
    }
  }
  fRenderService->SetWanted(this, kChannelThumbnails, std::move(thumbs));
}

bool TCustomDruckControl::RenderAllowed() const {
  // False while the job, ProcessMessages or a view update is in progress, and once the destructor
  // has cleared fDruckJob.
  return fDruckJob && fDruckJob->UpdateLevel() == 0 && fProcessMessagesDepth == 0 && fUpdateDepth == 0;
}

void TCustomDruckControl::RenderDone(const TRenderRequest& r, const QImage& image) {
  // An empty image is ignored. A page result repaints only its own panel, and only while the page
  // is still shown; a thumbnail result refreshes its row.
  if (image.isNull()) return;
  if (r.channel == kChannelPages) {
    fImages.StorePageImage(r.page, image, r.generation);
    if (TDocumentViewPage* vp = fViewPageList->ViewPageOf(r.page))
      fScrollBox->RequestRepaint(vp->Panel()->GetBoundsRect());
  } else {
    fImages.StoreThumbnail(r.page, image, r.generation);
    const int row = fDruckJob->IndexOf(r.page);
    fDruckJobList->Model()->RowChanged(row);
  }
  // A result from an older generation is kept for now, and another pass is scheduled to ask for a
  // current one.
  if (r.generation != fImages.Generation()) ScheduleWanted();
}

void TCustomDruckControl::showEvent(QShowEvent* e) {
  QFrame::showEvent(e);
  // UpdateWanted skips hidden controls, so showing the control starts a pass.
  ScheduleWanted();
}

// ============================================================ hooks

void TCustomDruckControl::SetPrintRunner(TPrintRunner runner) {
  fPrintRunner = std::move(runner);
  // RefreshState re-runs CheckEnabled after the runner changes.
  RefreshState();
}

void TCustomDruckControl::SetDefaultPrintRunner(TPrintRunner runner) { DefaultPrintRunner() = std::move(runner); }

bool TCustomDruckControl::HasPrintRunner() const {
  return static_cast<bool>(fPrintRunner) || static_cast<bool>(DefaultPrintRunner());
}

void TCustomDruckControl::SetWorkstationBridge(TWorkstationBridge bridge) {
  TDruckDocument::SetWorkstationBridge(std::move(bridge));
}

bool TCustomDruckControl::HasWorkstationBridge() { return TDruckDocument::HasWorkstationBridge(); }

// Returns silently when printing is not allowed, the job is empty or no runner is set; the
// control's own runner wins over the default. The control is disabled for the run, and TEnable
// restores the earlier state when the function is left, also by an exception. Each print call from
// the document reaches the runner with this control and its parameter.
void TCustomDruckControl::RealDruck(int paramValue) {
  CheckDocumentTypKesp();
  CheckJobFree();
  if (!fDruckViewerOptions.Has(dvo_canPrint)) return;
  if (fDruckJob->Count() == 0) return;
  const TPrintRunner runner = fPrintRunner ? fPrintRunner : DefaultPrintRunner();
  if (!runner) return;
  // the control is disabled for the run; the document keeps the job busy
  const bool wasEnabled = isEnabled();
  setEnabled(false);
  struct TEnable {
    QWidget* w;
    bool on;
    ~TEnable() { w->setEnabled(on); }
  } enable{this, wasEnabled};
  fDocument->Print(paramValue, [this, &runner](TDruckJob&, int p) { runner(*this, p); });
}

void TCustomDruckControl::EditDruckOpt() {
  CheckJobFree();
  TDruckOptionen dlg(this);
  dlg.exec();
  // The modal dialog may change what the captions and actions show, so the state is refreshed
  // afterwards.
  RefreshState();
}

}  // namespace kesp
