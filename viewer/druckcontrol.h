#pragma once
// The print viewer: a control that shows a print job (or a PDF) with a
// toolbar, a scrolling page area, a list of documents and a list of page
// thumbnails, and offers the viewer commands (Tprn_Data).
//
// The job and what is done to it without a window (files, clipboard, PDF,
// print hand-off, busy state) live in the document object (druckdocument.h);
// the control shows it and keeps layout, zoom, scrolling and input.
//
// Embedding (the reprint application, the stand-alone viewer):
//
//   auto* viewer = new kesp::TDBDruckControl(parent);   // or TDruckControl
//   viewer->DruckJob().LoadFromStream(std::move(stream), true);  // build the job
//   viewer->SetZoom(kesp::kZoomPageWidth);
//
// The job belongs to the viewer. Page images are drawn by a worker thread
// while the user interface is idle (renderservice.h, rendergate.h); hosts
// change the job on the user-interface thread as usual.
//
// Printing: the print commands stay disabled until a print runner is set,
// per viewer (SetPrintRunner) or for the whole program (SetDefaultPrintRunner,
// which the print dialog's library does when it is linked in). RealDruck
// calls it with 0 (dialog), 1 (all), 2 (current document) or 3 (current page).
#include <QFrame>
#include <QPointer>
#include <functional>
#include <memory>

#include "printjob/druckjob.h"
#include "printjob/view.h"
#include "viewer/document/druckdocument.h"
#include "viewer/pagearea.h"
#include "viewer/pageimages.h"
#include "viewer/renderservice.h"
#include "viewer/document/viewertypes.h"

class QAction;
class QLabel;
class QComboBox;
class QListView;
class QSplitter;
class QToolBar;
class QToolButton;
class QMenu;
class QPdfDocument;
class QPdfView;
class QStackedLayout;

namespace kesp {

class Tprn_Data;
class TDruckJobList;
class TDocList;
class TArrowScrollerControl;
class TScrollBeschleunigung;
class Tprn_zoomer;
class TStream;

class TCustomDruckControl : public QFrame,
                            public TDruckJobView,
                            public TPageAreaHost,
                            public TRenderClient {
  Q_OBJECT

 public:
  // The print command: sender and ParamValue (0 dialog, 1 all, 2 current
  // document, 3 current page).
  using TPrintRunner = std::function<void(TCustomDruckControl&, int paramValue)>;
  // The workstation bridge of a terminal session: the job as a stream, the
  // client-side name pattern and the mode (3 open there, 0 save there).
  using TWorkstationBridge = TDruckDocument::TWorkstationBridge;

  explicit TCustomDruckControl(QWidget* parent = nullptr);
  ~TCustomDruckControl() override;

  // ---------------------------------------------------------------- document
  // The shown document; the viewer's file operations below forward to it.
  TDruckDocument& Document() { return *fDocument; }
  TDruckJob& DruckJob() { return *fDruckJob; }
  int DruckJobType() const { return fDocument->DruckJobType(); }
  bool IsDocumentTyp(const std::vector<int>& types) const { return fDocument->IsDocumentTyp(types); }
  void CheckDocumentTyp(const std::vector<int>& types) const { fDocument->CheckDocumentTyp(types); }
  bool IsDocumentTypKesp() const { return fDocument->IsDocumentTypKesp(); }
  void CheckDocumentTypKesp() const { fDocument->CheckDocumentTypKesp(); }
  bool IsDocumentTypPDF() const { return fDocument->IsDocumentTypPDF(); }
  void CheckDocumentTypPDF() const { fDocument->CheckDocumentTypPDF(); }

  // forceFormatType < 0 detects the type from the first bytes; a print job
  // is read by the job, a PDF shown in the PDF view. Takes the stream.
  void LoadFromStream(std::unique_ptr<TStream> s, int forceFormatType = -1);
  // A print file (an empty name opens the file dialog). False on failure
  // (the error was shown).
  bool LoadFromFile(const QString& fileName);
  // Any file the viewer shows: print file or PDF, by its first bytes.
  bool OpenFile(const QString& fileName);
  void SaveToStream(TStream& s);
  // A print job as print file; a PDF as a copy of the shown PDF.
  void SaveToFile(const QString& fileName);
  void AppendToStream(TStream& s);
  void AppendToFile(const QString& fileName);
  void SaveDocumentToStream(TStream& s, int documentNr);
  void SaveDocumentToFile(const QString& fileName, int documentNr);
  void AddDocumentsFromStream(TStream& s);
  void CopyToClipBoard();
  // -1: the current document.
  void CopyDocumentToClipBoard(int documentNr = -1);
  bool CanPasteFromClipBoard() const;
  void PasteFromClipBoard();
  // Empties the job (type print job) and the captions.
  void Clear();
  void RealDruck(int paramValue);
  void EditDruckOpt();
  // Writes "Seite %d" at the top right of a new page of a job being built.
  void PageBreak(int& yPosition);
  // The context-menu item for action (an existing one, or a new one at the end).
  QAction* AddSpezialAction(QAction* action, const QIcon& icon = QIcon());

  // ---------------------------------------------------------------- view
  int Zoom() const;
  void SetZoom(int value);
  double RealZoom() const;
  int MaxZoom() const;
  void SetMaxZoom(int v);
  int RandBreite() const;
  void SetRandBreite(int v);
  bool DrawGitter() const { return fDruckJob->DrawGitter(); }
  void SetDrawGitter(bool v) { fDruckJob->SetDrawGitter(v); }
  bool ExactScale() const { return fDruckJob->ExactScale(); }
  void SetExactScale(bool v) { fDruckJob->SetExactScale(v); }
  TColor ExactScaleBk() const { return fDruckJob->ExactScaleBk(); }
  void SetExactScaleBk(TColor v) { fDruckJob->SetExactScaleBk(v); }
  QColor BackgroundColor() const { return fBackgroundColor; }
  void SetBackgroundColor(const QColor& c);
  QColor RandColorSelected() const { return fRandColorSelected; }
  void SetRandColorSelected(const QColor& c);
  QColor RandColor() const { return fRandColor; }
  void SetRandColor(const QColor& c);
  TDruckViewerOptions DruckViewerOptions() const { return fDruckViewerOptions; }
  void SetDruckViewerOptions(TDruckViewerOptions options);
  TPage* ActivePage() const;
  int PagesCount() const { return fDruckJob->Count(); }
  int FormularsCount() const { return fDruckJob->FormularCount(); }
  bool DropShadow() const;
  TVirtScrollBox* ScrollBox() const { return fScrollBox; }
  TDocumentViewPageList& DocumentViewPageList() { return *fViewPageList; }
  TArrowScrollerControl* ArrowScrollerControl();
  bool HasArrowScroller() const { return fArrowScroller != nullptr; }
  TScrollBeschleunigung& ScrollBeschleunigung();
  bool VollBild() const { return fVollBild; }
  void SetVollBild(bool on);
  // Scroll Lock as the viewer tracks it from the key (the window system
  // does not tell it); tests and hosts may set it.
  bool ScrollLock() const { return fScrollLock; }
  void SetScrollLock(bool on);

  // Parts of the control.
  Tprn_Data& PrnData() { return *fPrnData; }
  TDruckJobList* DruckJobList() const { return fDruckJobList; }
  TDocList* DocList() const { return fDocList; }
  QComboBox* ZoomBox() const { return fComboBox1; }
  QLabel* DokumentLabel() const { return fDokumentLabel; }
  QToolBar* ToolBar() const { return fToolBar1; }
  QWidget* SidePanel() const { return fOptPanel; }
  QPdfView* PdfView() const { return fPdfView; }
  bool PdfBandVisible() const;
  TViewerImageStore& ImageStore() { return fImages; }

  // Print commands: enabled only with a runner.
  void SetPrintRunner(TPrintRunner runner);
  static void SetDefaultPrintRunner(TPrintRunner runner);
  bool HasPrintRunner() const;
  static void SetWorkstationBridge(TWorkstationBridge bridge);
  static bool HasWorkstationBridge();
  void SendToWorkstation(int mode);

  // Events around printing and the PDF copy.
  std::function<void(TDruckJob&)> OnBeforePrint;
  std::function<void(TDruckJob&, bool closeMessage)> OnAfterPrint;
  std::function<void(TCustomDruckControl&)> OnBeforeSaveToFile;
  std::function<void(TCustomDruckControl&)> OnAfterSaveToFile;
  // A press on a page before the viewer's own handling.
  std::function<void(TPage&, Qt::MouseButton, Qt::KeyboardModifiers, bool& handled)> OnMouseDownPage;

  // Keyboard handling of the page area (also called for keys reaching the
  // control itself). True when the key was consumed.
  bool DoKeyDown(QKeyEvent* e);

  // Applies the action enable logic and the captions (after job changes).
  void RefreshState();
  // The captions' texts.
  QString CaptionText1() const;
  QString CaptionText2() const;
  QString CaptionText3() const;

  // Invalidate/Update/Repaint also reach the job's views for a print job.
  void InvalidateView();
  // Every page image becomes a placeholder and is drawn again.
  void RedrawPages();
  // Page images still to be drawn for the page area (benchmarks, tests).
  int MissingVisiblePages() const;
  // Images asked of the render worker and not yet handed over.
  int PendingRenders() const { return fRenderService->PendingCount(); }
  // Lets the edit mode change the page's texts: the text component under
  // a point of the page panel (panel pixels), or nullptr.
  class TTextOutComponent* TextAt(TMovePanel& panel, QPoint panelPos);

  // Side panel width (pixels).
  void SetSidePanelWidth(int w);
  // A thumbnail row needs its image (called while the list paints).
  void ThumbnailWanted(TPage* page, QSize size, int row);
  // Runs fn; an error it raises is shown in an error box (event handlers).
  static void Guarded(const std::function<void()>& fn);
  // A print run or a load uses the job (nested): nothing that frees or
  // replaces it can start meanwhile (the commands are disabled, the methods
  // refuse with CheckJobFree's error).
  void BeginJobBusy() { fDocument->BeginJobBusy(); }
  void EndJobBusy() { fDocument->EndJobBusy(); }
  bool JobBusy() const { return fDocument->JobBusy(); }
  // Throws EKespError while the job is busy.
  void CheckJobFree() const { fDocument->CheckJobFree(); }
  // The standard key-down processing before the viewer's own (sets handled
  // to consume the key).
  std::function<void(QKeyEvent*, bool& handled)> OnKeyDown;

 signals:
  void zoomChanged();
  void pageChanged();
  void editModeChanged();
  void documentTypeChanged();

 protected:
  // ---- TDruckJobView
  bool HasPageList() const override { return true; }
  bool HasPageView() const override { return true; }
  void BeginUpdate() override;
  void EndUpdate() override;
  void PageAdded(TPage& page, bool landscape) override;
  void PageOrientationChanged(int index, bool landscape) override;
  void DocumentAdded(TPage& firstPage) override;
  void ClearLists() override;
  void ClearPageView() override;
  void SelectPage(int index) override;
  void SelectDocument(int index) override;
  void ReloadDocument() override;
  void Invalidate() override;
  void Update() override;
  void Repaint() override;
  void ProcessMessages() override;
  void PageReleased(TPage& page) override;
  bool PagePanelRect(const TPage& page, int& left, int& top, int& width, int& height) const override;

  // ---- TPageAreaHost
  void PaintPanelPage(QPainter& p, TMovePanel& panel, const QRect& pageRect) override;
  QColor PanelFrameColor(TMovePanel& panel) override;
  void PageAreaPainted() override;
  bool PageAreaKeyDown(QKeyEvent* e) override;
  void PageAreaKeyUp(QKeyEvent* e) override;
  void PageAreaWheel(QWheelEvent* e) override;
  void PageAreaMousePress(TMovePanel* panel, QMouseEvent* e) override;
  void PageAreaMouseMove(QMouseEvent* e) override;
  void PageAreaMouseRelease(QMouseEvent* e) override;
  void PageAreaDoubleClick(QMouseEvent* e) override;
  void PageAreaResized() override;
  void PageAreaScrolled() override;

  // ---- TRenderClient
  bool RenderAllowed() const override;
  void RenderDone(const TRenderRequest& request, const QImage& image) override;

  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  friend class Tprn_Data;
  friend class TDruckJobList;
  friend class TDocList;

  void BuildLayout();
  void BuildToolBar();
  void ReadSettings();
  void WriteSettings();
  void DruckJobChanged(TPage* firstPage, TPage* page);
  void OnJobZoomChanged();
  void ZoomBoxActivated(int index);
  void ZoomBoxTyped();
  void WriteZoomSetting(int index, const QString& typed);
  void ShowZoomInBox(int zoom);
  void InternalEditModeChange();
  void ScheduleWanted();
  void UpdateWanted();
  void ResyncLists();
  void PrefetchExternals(TPage& page);
  void DocumentTypeChanged(int type);
  void ArrowStep(TArrowScrollerControl& sender, bool& effectX, bool& effectY);
  void KeepScrollPositions(const std::function<void()>& fn);
  void ShowContextMenu(QPoint globalPos);
  void EditTextAt(TMovePanel& panel, QPoint panelPos, bool& handled);
  bool HandleNavigationKey(QKeyEvent* e, Qt::KeyboardModifiers mods);
  void ApplyOptions();
  void LeaveVollBild();
  QSize PanelImageSize(const TMovePanel& panel) const;
  int PageSmoothFactor() const;

  std::unique_ptr<TDruckDocument> fDocument;
  TDruckJob* fDruckJob = nullptr;  // the document's job
  std::shared_ptr<TRenderService> fRenderService;
  TViewerImageStore fImages;

  // layout
  QStackedLayout* fBands = nullptr;
  QWidget* fBaseDruckBox = nullptr;
  QWidget* fBasePDFBox = nullptr;
  QWidget* fControlBar2 = nullptr;
  QToolBar* fToolBar1 = nullptr;
  QLabel* fDokumentLabel = nullptr;
  QComboBox* fComboBox1 = nullptr;
  QToolButton* fZoomBtn = nullptr;
  QSplitter* fSplitter2 = nullptr;
  QSplitter* fSplitter1 = nullptr;
  QWidget* fOptPanel = nullptr;
  QWidget* fDocOverviewPanel = nullptr;
  QWidget* fDocOverPanel1 = nullptr;
  QWidget* fPanel3 = nullptr;
  QWidget* fPaintBox1 = nullptr;
  TVirtScrollBox* fScrollBox = nullptr;
  TDocList* fDocList = nullptr;
  TDruckJobList* fDruckJobList = nullptr;
  std::unique_ptr<TDocumentViewPageList> fViewPageList;
  Tprn_Data* fPrnData = nullptr;  // a child object
  std::unique_ptr<TArrowScrollerControl> fArrowScroller;
  std::unique_ptr<TScrollBeschleunigung> fBeschleunigung;
  QPointer<Tprn_zoomer> fZoomer;

  // PDF view
  QPdfView* fPdfView = nullptr;
  bool fPDFCreated = false;

  // state
  bool fVollBild = false;
  QPointer<QWidget> fVollBildForm;
  TDruckViewerOptions fDruckViewerOptions;
  QColor fBackgroundColor;
  QColor fRandColorSelected;
  QColor fRandColor;
  int fRandBreite = 11;
  bool fScrollLock = false;
  bool fSettingZoomBox = false;
  bool fSettingsRead = false;
  bool fWantedScheduled = false;
  int fUpdateDepth = 0;
  int fProcessMessagesDepth = 0;
  bool fListsDirty = false;
  bool fPendingChange = false;
  TPrintRunner fPrintRunner;

  // mouse drags
  enum class TDrag { None, Pan, Zoom };
  TDrag fDrag = TDrag::None;
  QPoint fDragStart;
  int fDragH = 0, fDragV = 0;
  double fDragZoom = 0;
  double fDragFx = 0, fDragFy = 0;
  QPoint fDragMouse;
};

// TCustomDruckControl with its properties published.
class TDruckControl : public TCustomDruckControl {
  Q_OBJECT
  Q_PROPERTY(int zoom READ Zoom WRITE SetZoom NOTIFY zoomChanged)
  Q_PROPERTY(bool drawGitter READ DrawGitter WRITE SetDrawGitter)
  Q_PROPERTY(bool exactScale READ ExactScale WRITE SetExactScale)
  Q_PROPERTY(QColor backgroundColor READ BackgroundColor WRITE SetBackgroundColor)
  Q_PROPERTY(QColor randColorSelected READ RandColorSelected WRITE SetRandColorSelected)
  Q_PROPERTY(QColor randColor READ RandColor WRITE SetRandColor)
  Q_PROPERTY(unsigned druckViewerOptions READ OptionBits WRITE SetOptionBits)

 public:
  using TCustomDruckControl::TCustomDruckControl;
  unsigned OptionBits() const { return DruckViewerOptions().Bits(); }
  void SetOptionBits(unsigned bits) { SetDruckViewerOptions(TDruckViewerOptions::FromBits(bits)); }
};

}  // namespace kesp
