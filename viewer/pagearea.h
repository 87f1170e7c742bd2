#pragma once
// The page area: a virtual scroll box (TVirtScrollBox) on which the page-view
// list (TDocumentViewPageList) places one light rectangle (TMovePanel) per
// page of the current document, laid out as a grid for the zoom.
//
// The scroll box paints the panels that meet the view: first the shadows,
// then each page through its host (a kept page image, or a placeholder while
// the image is drawn), then the frames. Keys, the wheel and mouse presses go
// to the host (the viewer control).
#include <QAbstractScrollArea>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "viewer/dropshadow.h"
#include "viewer/zoomlayout.h"

namespace kesp {

class TDruckJob;
class TPage;
class TMovePanel;
class TDocumentViewPage;
class TDocumentViewPageList;

// What the scroll box asks of the viewer control.
class TPageAreaHost {
 public:
  virtual ~TPageAreaHost() = default;
  // Paints the page of panel into pageRect (viewport pixels).
  virtual void PaintPanelPage(QPainter& p, TMovePanel& panel, const QRect& pageRect) = 0;
  // The frame colour of a panel's page.
  virtual QColor PanelFrameColor(TMovePanel& panel) = 0;
  // After each paint of the page area.
  virtual void PageAreaPainted() {}
  // Keys: true when handled (otherwise the scroll box's own handling runs).
  virtual bool PageAreaKeyDown(QKeyEvent* e) = 0;
  virtual void PageAreaKeyUp(QKeyEvent*) {}
  virtual void PageAreaWheel(QWheelEvent* e) = 0;
  // A press on a page panel (nullptr: between pages).
  virtual void PageAreaMousePress(TMovePanel* panel, QMouseEvent* e) = 0;
  virtual void PageAreaMouseMove(QMouseEvent*) {}
  virtual void PageAreaMouseRelease(QMouseEvent*) {}
  virtual void PageAreaDoubleClick(QMouseEvent*) {}
  virtual void PageAreaResized() {}
  virtual void PageAreaScrolled() {}
};

class TVirtScrollBox : public QAbstractScrollArea {
 public:
  TVirtScrollBox(TPageAreaHost* host, QWidget* parent = nullptr);
  ~TVirtScrollBox() override;

  // Painting is suspended while the counter is above 0.
  void BeginUpdate();
  void EndUpdate(bool reorgScroller);
  int UpdateCounter() const { return fUpdateCounter; }
  // Scroll ranges: the largest panel bottom and right plus 8 pixels.
  void ReorgScroller();
  // Repaints everything (the next paint draws afresh).
  void ClearDrawCache();
  // The view in content pixels (client rectangle moved by the scroll positions).
  QRect GetViewRect() const;

  // Scroll positions and ranges in content pixels.
  int HPos() const;
  int VPos() const;
  void SetHPos(int v);
  void SetVPos(int v);
  int HRange() const { return fContent.width(); }
  int VRange() const { return fContent.height(); }
  int ClientWidth() const;
  int ClientHeight() const;
  // Largest positions (range - client size, at least 0).
  int HMax() const;
  int VMax() const;
  // The step of one arrow key (32 pixels).
  int Increment() const { return fIncrement; }

  // Panels register themselves.
  void AddPanel(TMovePanel* panel);
  void RemovePanel(TMovePanel* panel);
  const std::vector<TMovePanel*>& MovePanelList() const { return fPanels; }
  // The panel under a point of the viewport, or nullptr.
  TMovePanel* PanelAt(QPoint viewportPos) const;

  // Shadows: absent inside a remote session.
  bool DropShadowOn() const { return fShadow != nullptr; }
  int ShadowRadius() const;
  QColor Color() const { return fColor; }
  void SetColor(const QColor& c);

  // Paint requests of the host; inside a remote session they are gathered
  // and painted every 250 ms.
  void RequestRepaint();
  void RequestRepaint(const QRect& contentRect);

  // Time the last paint of the viewport took (nanoseconds) and how many
  // paints happened (benchmark figures).
  qint64 LastPaintNs() const { return fLastPaintNs; }
  quint64 PaintCount() const { return fPaintCount; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  bool focusNextPrevChild(bool) override { return false; }
  bool event(QEvent* e) override;

 private:
  void UpdateScrollBars();
  std::vector<TMovePanel*> PanelsMeeting(const QRect& contentRect) const;

  TPageAreaHost* fHost;
  std::vector<TMovePanel*> fPanels;
  std::unique_ptr<TDropShadow> fShadow;
  QColor fColor;
  QSize fContent;
  int fMaxPanelHeight = 0;
  int fUpdateCounter = 0;
  int fIncrement = 32;
  QTimer fPaintTimer;  // remote session only
  QRegion fPendingPaint;
  qint64 fLastPaintNs = 0;
  quint64 fPaintCount = 0;
};

// A page's rectangle on the scroll box.
class TMovePanel {
 public:
  TMovePanel(TVirtScrollBox* box, TDocumentViewPage* viewPage, TDocumentViewPageList* list);
  ~TMovePanel();
  TMovePanel(const TMovePanel&) = delete;
  TMovePanel& operator=(const TMovePanel&) = delete;

  int Left() const { return fLeft; }
  int Top() const { return fTop; }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  int Right() const { return fLeft + fWidth; }
  int Bottom() const { return fTop + fHeight; }
  void SetBounds(int left, int top, int width, int height);
  // In content pixels.
  QRect GetBoundsRect() const { return QRect(fLeft, fTop, fWidth, fHeight); }
  QRect GetClientRect() const { return QRect(0, 0, fWidth, fHeight); }
  // A viewport point in the panel's own pixels.
  QPoint ScreenToClient(QPoint viewportPos) const;
  int Shadow() const;

  TPage* Page() const { return fPage; }
  TDocumentViewPage* ViewPage() const { return fViewPage; }
  TDocumentViewPageList* List() const { return fList; }
  TVirtScrollBox* ScrollBox() const { return fBox; }

 private:
  TVirtScrollBox* fBox;
  TDocumentViewPage* fViewPage;
  TDocumentViewPageList* fList;
  TPage* fPage;
  int fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0;
};

class TDocumentViewPage {
 public:
  TDocumentViewPage(TDocumentViewPageList* list, TPage* page, TVirtScrollBox* box);
  ~TDocumentViewPage();
  TPage* Page() const { return fPage; }
  TMovePanel* Panel() const { return fPanel.get(); }
  TDocumentViewPage* LastViewPage() const { return fLast; }
  TDocumentViewPage* NextViewPage() const { return fNext; }
  // Brings the panel to the top of the view (animated with RollSpeed steps).
  void ScrollTo();

 private:
  friend class TDocumentViewPageList;
  TDocumentViewPageList* fList;
  TPage* fPage;
  std::unique_ptr<TMovePanel> fPanel;
  TDocumentViewPage* fLast = nullptr;
  TDocumentViewPage* fNext = nullptr;
};

class TDocumentViewPageList {
 public:
  TDocumentViewPageList(TVirtScrollBox* box, TDruckJob* job);
  ~TDocumentViewPageList();

  TVirtScrollBox* ScrollBox() const { return fScrollBox; }
  TDruckJob* DruckJob() const { return fDruckJob; }

  // Frees all view pages (each frees its panel).
  void Clear();
  void ClearSilent();
  // Shows the document of page (the job's last page when page is not in
  // the job; nothing for an empty job) and makes page the active page.
  void SetActiveDocument(TPage* page);
  // 1 <= n <= number of view pages.
  void SetActiveDocumentPage(int n);
  TPage* ActiveDocument() const { return fActiveDocument; }
  int ActiveDocumentPage() const { return fActiveDocumentPage; }
  // Shows the document again (errors ignored).
  void ReloadDocument();

  int Zoom() const { return fZoomFaktor; }
  void SetZoom(int value);
  // Lays the pages out again at the current zoom (size changes).
  void Relayout(bool keepCentre = true);
  double RealZoomFaktor() const { return fRealZoomFaktor; }
  int MaxZoom() const { return fMaxZoom; }
  void SetMaxZoom(int v) { fMaxZoom = v; }
  int RandBreite() const { return fRandBreite; }
  void SetRandBreite(int v) { fRandBreite = v; }
  // Skip keeping the view centre once.
  bool NoZoomOnOldPosition = false;

  const std::vector<std::unique_ptr<TDocumentViewPage>>& ViewPages() const { return fViewPages; }
  int Count() const { return static_cast<int>(fViewPages.size()); }
  TDocumentViewPage* ViewPageOf(const TPage* page) const;

  void Invalidate();
  void Update();
  void Repaint();

  // Scroll animation (ScrollTo): the distance to go in steps easing out.
  void ScrollBy(int distance, int steps);
  // The same in equal steps, ending exactly at the target (one-shot keys).
  void ScrollByLinear(int distance, int steps);
  bool Animating() const { return fAnimTimer.isActive(); }
  void StopAnimation();

  // The job's zoom events.
  std::function<void(int& newZoom, bool& abort)> ZoomBeforeChange;
  std::function<void()> ZoomChanged;
  // The scroll box metrics the layout uses.
  TScrollBoxMetrics Metrics() const;

 private:
  void Layout();
  void StartScroll(int distance, int steps, bool linear);
  void AnimStep();

  TVirtScrollBox* fScrollBox;
  TDruckJob* fDruckJob;
  std::vector<std::unique_ptr<TDocumentViewPage>> fViewPages;
  TPage* fActiveDocument = nullptr;
  int fActiveDocumentPage = 0;
  double fRealZoomFaktor = 100;
  int fZoomFaktor = -1;
  int fMaxZoom = kDefaultMaxZoom;
  int fRandBreite = 5;
  QTimer fAnimTimer;
  int fAnimStart = 0, fAnimDistance = 0, fAnimSteps = 0, fAnimStep = 0, fAnimOffset = 0;
  bool fAnimLinear = false;
};

}  // namespace kesp
