/*
 * Implements the page area: a scroll area that draws its content from a list of page rectangles
 * instead of child widgets, and the page-view list that fills and lays it out. Each
 * TDocumentViewPage owns one TMovePanel, which registers itself with the scroll box when it is
 * created and unregisters when it is destroyed. The scroll box's panel vector therefore follows
 * the view-page order, and painting and hit tests rely on it being sorted by panel top. The list
 * also relays out pages on zoom while keeping the view centre, and runs a 20 ms timer that
 * animates vertical scrolling.
 */
#include "viewer/pagearea.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "common/session.h"
#include "printjob/druckjob.h"
#include "viewer/printsettings.h"

namespace kesp {

// ============================================================ TVirtScrollBox

TVirtScrollBox::TVirtScrollBox(TPageAreaHost* host, QWidget* parent)
    : QAbstractScrollArea(parent), fHost(host), fColor(QColor(0xAB, 0xAB, 0xAB)) {
  setFocusPolicy(Qt::StrongFocus);
  // Opaque painting is right here because paintEvent fills the whole clip with the background
  // colour, so Qt need not clear it first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  viewport()->setMouseTracking(false);
  horizontalScrollBar()->setSingleStep(fIncrement);
  verticalScrollBar()->setSingleStep(fIncrement);
  horizontalScrollBar()->setTracking(true);
  verticalScrollBar()->setTracking(true);
  // Outside a remote session pages get soft drop shadows. Inside one there is no shadow object,
  // and repaints are batched by the timer instead.
  if (!IsRemoteSession()) {
    fShadow = std::make_unique<TDropShadow>();
    fShadow->SetRadius(15);
    fShadow->SetCosinusFull(true);
    fShadow->SetGlobalAlpha(128);
    fShadow->SetColor(Qt::black);
  } else {
    fPaintTimer.setInterval(250);
    fPaintTimer.setSingleShot(true);
    // Paints the region collected by RequestRepaint in one go and empties it.
    QObject::connect(&fPaintTimer, &QTimer::timeout, this, [this] {
      viewport()->update(fPendingPaint);
      fPendingPaint = QRegion();
    });
  }
}

TVirtScrollBox::~TVirtScrollBox() {
  // Panels outlive no scroll box: the page list frees them first.
  fPanels.clear();
}

void TVirtScrollBox::BeginUpdate() { ++fUpdateCounter; }

void TVirtScrollBox::EndUpdate(bool reorgScroller) {
  // Only the EndUpdate that brings the counter back to zero reorganises and repaints; an unmatched
  // call at zero does nothing.
  if (fUpdateCounter > 0 && --fUpdateCounter == 0) {
    if (reorgScroller) ReorgScroller();
    viewport()->update();
  }
}

void TVirtScrollBox::ReorgScroller() {
  int right = 0, bottom = 0;
  // Recomputed here because PanelsMeeting uses the tallest panel to decide how far above a
  // rectangle it starts searching.
  fMaxPanelHeight = 0;
  for (const TMovePanel* p : fPanels) {
    right = std::max(right, p->Right());
    bottom = std::max(bottom, p->Bottom());
    fMaxPanelHeight = std::max(fMaxPanelHeight, p->Height());
  }
  // For example, panels reaching x 820 and y 3400 give content 828 x 3408; with no panels the
  // content is 0 x 0.
  fContent = fPanels.empty() ? QSize(0, 0) : QSize(right + 8, bottom + 8);
  UpdateScrollBars();
}

void TVirtScrollBox::UpdateScrollBars() {
  const QSize vp = viewport()->size();
  horizontalScrollBar()->setPageStep(vp.width());
  verticalScrollBar()->setPageStep(vp.height());
  // The range is content minus viewport and never below 0: content 3408 high in a 700 high
  // viewport scrolls 0..2708.
  horizontalScrollBar()->setRange(0, std::max(0, fContent.width() - vp.width()));
  verticalScrollBar()->setRange(0, std::max(0, fContent.height() - vp.height()));
}

// Nothing is cached, so drawing afresh is just a full viewport update.
void TVirtScrollBox::ClearDrawCache() { viewport()->update(); }

QRect TVirtScrollBox::GetViewRect() const {
  return QRect(QPoint(HPos(), VPos()), viewport()->size());
}

int TVirtScrollBox::HPos() const { return horizontalScrollBar()->value(); }
int TVirtScrollBox::VPos() const { return verticalScrollBar()->value(); }
void TVirtScrollBox::SetHPos(int v) { horizontalScrollBar()->setValue(v); }
void TVirtScrollBox::SetVPos(int v) { verticalScrollBar()->setValue(v); }
int TVirtScrollBox::ClientWidth() const { return viewport()->width(); }
int TVirtScrollBox::ClientHeight() const { return viewport()->height(); }
int TVirtScrollBox::HMax() const { return horizontalScrollBar()->maximum(); }
int TVirtScrollBox::VMax() const { return verticalScrollBar()->maximum(); }

void TVirtScrollBox::AddPanel(TMovePanel* panel) { fPanels.push_back(panel); }

void TVirtScrollBox::RemovePanel(TMovePanel* panel) {
  // Panels go away in bulk from the back when a document is left.
  if (!fPanels.empty() && fPanels.back() == panel) {
    fPanels.pop_back();
    return;
  }
  // Otherwise a linear search removes the panel wherever it is.
  fPanels.erase(std::remove(fPanels.begin(), fPanels.end(), panel), fPanels.end());
}

std::vector<TMovePanel*> TVirtScrollBox::PanelsMeeting(const QRect& r) const {
  std::vector<TMovePanel*> out;
  // Panels lie in rows from top to bottom (their tops never decrease): skip
  // the rows above quickly.
  const int from = r.top() - fMaxPanelHeight - 40;
  // The binary search relies on the panels being sorted by Top. Starting at r.top() minus the
  // tallest panel and 40 pixels keeps tall panels that begin above r but reach into it; r.top()
  // 2000 with a tallest panel of 900 starts at tops of 1060 or more.
  auto first = std::lower_bound(fPanels.begin(), fPanels.end(), from,
                                [](const TMovePanel* p, int top) { return p->Top() < top; });
  for (auto it = first; it != fPanels.end(); ++it) {
    const TMovePanel* p = *it;
    // Once tops pass r.bottom() + 40, no later panel can meet r.
    if (p->Top() > r.bottom() + 40) break;
    // Growing by 20 pixels also catches panels whose shadow alone reaches into r.
    if (p->GetBoundsRect().adjusted(-20, -20, 20, 20).intersects(r)) out.push_back(*it);
  }
  return out;
}

TMovePanel* TVirtScrollBox::PanelAt(QPoint viewportPos) const {
  // Converts viewport to content pixels by adding the scroll positions.
  const QPoint c = viewportPos + QPoint(HPos(), VPos());
  for (TMovePanel* p : PanelsMeeting(QRect(c, QSize(1, 1))))
    if (p->GetBoundsRect().contains(c)) return p;
  return nullptr;
}

int TVirtScrollBox::ShadowRadius() const { return fShadow ? fShadow->Radius() : 0; }

void TVirtScrollBox::SetColor(const QColor& c) {
  fColor = c;
  viewport()->update();
}

void TVirtScrollBox::RequestRepaint() {
  // The interval is non-zero only when the constructor took the remote-session branch.
  if (fPaintTimer.interval() > 0 && IsRemoteSession()) {
    // Collects the whole viewport for the 250 ms timer. Starting the timer only when it is idle
    // keeps later requests from pushing the paint further back.
    fPendingPaint += viewport()->rect();
    if (!fPaintTimer.isActive()) fPaintTimer.start();
    return;
  }
  viewport()->update();
}

void TVirtScrollBox::RequestRepaint(const QRect& contentRect) {
  // Converts content to viewport pixels and grows the rectangle by 1 at top and left and 20 at
  // right and bottom to cover the frame and shadow; rectangles wholly outside the view are
  // ignored.
  const QRect r = contentRect.translated(-HPos(), -VPos()).adjusted(-1, -1, 20, 20);
  if (!r.intersects(viewport()->rect())) return;
  if (fPaintTimer.interval() > 0 && IsRemoteSession()) {
    fPendingPaint += r;
    if (!fPaintTimer.isActive()) fPaintTimer.start();
    return;
  }
  viewport()->update(r);
}

void TVirtScrollBox::paintEvent(QPaintEvent* e) {
  QElapsedTimer timer;
  timer.start();
  QPainter p(viewport());
  const QRect clip = e->rect();
  // While updates are suspended only the background is painted, which hides half-built layouts.
  if (fUpdateCounter > 0) {
    p.fillRect(clip, fColor);
    return;
  }
  const QPoint origin(HPos(), VPos());
  // Moves the clip into content pixels to select the panels it meets.
  const QRect view = clip.translated(origin);
  const std::vector<TMovePanel*> panels = PanelsMeeting(view);
  p.fillRect(clip, fColor);
  // From here on the painter works in content pixels.
  p.translate(-origin);
  // shadows first: a page painted later covers its neighbour's shadow
  for (TMovePanel* panel : panels) {
    const QRect r = panel->GetBoundsRect();
    if (fShadow) {
      // The shadow is offset 3 pixels down and to the right.
      fShadow->Draw(p, r.translated(3, 3), false, true);
    } else {
      // Without a shadow object, two 4-pixel grey strips along the right and bottom edges, offset
      // 4 pixels, form a plain shadow.
      p.fillRect(QRect(r.right() + 1, r.top() + 4, 4, r.height()), QColor(0x80, 0x80, 0x80));
      p.fillRect(QRect(r.left() + 4, r.bottom() + 1, r.width(), 4), QColor(0x80, 0x80, 0x80));
    }
  }
  for (TMovePanel* panel : panels) {
    const QRect r = panel->GetBoundsRect();
    // PanelsMeeting also returns panels whose grown rectangle only meets the clip; for these only
    // the shadow was needed, so the page is not painted.
    if (!r.intersects(view)) continue;
    fHost->PaintPanelPage(p, *panel, r);
    p.setPen(fHost->PanelFrameColor(*panel));
    p.setBrush(Qt::NoBrush);
    // Shrunk by one so that the one-pixel frame lies on the page's last row and column rather than
    // one pixel beyond them.
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
  p.end();
  // The timing and count feed LastPaintNs and PaintCount.
  fLastPaintNs = timer.nsecsElapsed();
  ++fPaintCount;
  fHost->PageAreaPainted();
}

void TVirtScrollBox::scrollContentsBy(int dx, int dy) {
  // Pixel scrolling is skipped while updates are suspended and in remote sessions; a batched full
  // repaint is requested instead.
  if (fUpdateCounter > 0 || (fPaintTimer.interval() > 0 && IsRemoteSession())) {
    RequestRepaint();
  } else {
    viewport()->scroll(dx, dy);
  }
  fHost->PageAreaScrolled();
}

void TVirtScrollBox::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // Page steps and ranges depend on the viewport size, so they are recomputed before the host is
  // told.
  UpdateScrollBars();
  fHost->PageAreaResized();
}

void TVirtScrollBox::keyPressEvent(QKeyEvent* e) {
  // Keys the host does not handle fall through to the scroll area's own key scrolling.
  if (fHost->PageAreaKeyDown(e)) {
    e->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(e);
}

void TVirtScrollBox::keyReleaseEvent(QKeyEvent* e) {
  fHost->PageAreaKeyUp(e);
  QAbstractScrollArea::keyReleaseEvent(e);
}

void TVirtScrollBox::wheelEvent(QWheelEvent* e) {
  // The wheel is left wholly to the host: the base class is not called, so it does not scroll, and
  // accepting the event keeps it from reaching parent widgets.
  fHost->PageAreaWheel(e);
  e->accept();
}

void TVirtScrollBox::mousePressEvent(QMouseEvent* e) {
  // A press takes focus so that the following keys arrive here; the host gets the page panel under
  // the cursor, or nullptr between pages.
  setFocus(Qt::MouseFocusReason);
  fHost->PageAreaMousePress(PanelAt(e->position().toPoint()), e);
}

void TVirtScrollBox::mouseMoveEvent(QMouseEvent* e) { fHost->PageAreaMouseMove(e); }

void TVirtScrollBox::mouseReleaseEvent(QMouseEvent* e) { fHost->PageAreaMouseRelease(e); }

void TVirtScrollBox::mouseDoubleClickEvent(QMouseEvent* e) { fHost->PageAreaDoubleClick(e); }

bool TVirtScrollBox::event(QEvent* e) {
  // Tab and the arrow keys belong to the page area, not to focus changes.
  if (e->type() == QEvent::ShortcutOverride) {
    // Accepting ShortcutOverride for these keys keeps application shortcuts from consuming them,
    // so they arrive as key presses.
    auto* k = static_cast<QKeyEvent*>(e);
    switch (k->key()) {
      case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
      case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
        e->accept();
        return true;
      default:
        break;
    }
  }
  return QAbstractScrollArea::event(e);
}

// ============================================================ TMovePanel

TMovePanel::TMovePanel(TVirtScrollBox* box, TDocumentViewPage* viewPage, TDocumentViewPageList* list)
    : fBox(box), fViewPage(viewPage), fList(list), fPage(viewPage->Page()) {
  // Registration order is creation order, which is the view-page order that PanelsMeeting expects
  // to be sorted by top.
  fBox->AddPanel(this);
}

// When panels are freed from the back, this unregistering takes the constant-time path.
TMovePanel::~TMovePanel() { fBox->RemovePanel(this); }

void TMovePanel::SetBounds(int left, int top, int width, int height) {
  fLeft = left;
  fTop = top;
  fWidth = width;
  fHeight = height;
}

QPoint TMovePanel::ScreenToClient(QPoint viewportPos) const {
  // For example, viewport (10, 20) with scroll (100, 500) and the panel at (50, 400) gives (60,
  // 120).
  return viewportPos + QPoint(fBox->HPos(), fBox->VPos()) - QPoint(fLeft, fTop);
}

int TMovePanel::Shadow() const { return fBox->ShadowRadius(); }

// ============================================================ TDocumentViewPage

TDocumentViewPage::TDocumentViewPage(TDocumentViewPageList* list, TPage* page, TVirtScrollBox* box)
    : fList(list), fPage(page) {
  // Creating the panel registers it with the scroll box.
  fPanel = std::make_unique<TMovePanel>(box, this, list);
}

TDocumentViewPage::~TDocumentViewPage() = default;

void TDocumentViewPage::ScrollTo() {
  TVirtScrollBox* box = fList->ScrollBox();
  const auto& pages = fList->ViewPages();
  TDruckJob* job = fList->DruckJob();
  // Does nothing when there are no pages or while the job is being updated.
  if (pages.empty() || (job && job->UpdateLevel() > 0)) return;
  // This is the distance, from the current position, that brings this panel to where the first
  // panel's top sits at scroll position 0.
  const int d = fPanel->Top() - box->VPos() - pages.front()->Panel()->Top();
  // RollSpeed is limited to 0..60 steps here, although the options slider goes up to 120; 0 jumps
  // at once.
  fList->ScrollBy(d, std::clamp(PrintModuleValues().RollSpeed, 0, 60));
}

// ============================================================ TDocumentViewPageList

TDocumentViewPageList::TDocumentViewPageList(TVirtScrollBox* box, TDruckJob* job)
    : fScrollBox(box), fDruckJob(job) {
  fViewPages.reserve(512);
  fAnimTimer.setInterval(20);
  // Each 20 ms tick advances the scroll animation by one visible step.
  QObject::connect(&fAnimTimer, &QTimer::timeout, [this] { AnimStep(); });
}

TDocumentViewPageList::~TDocumentViewPageList() { ClearSilent(); }

void TDocumentViewPageList::ClearSilent() {
  StopAnimation();
  // from the back: the scroll box drops each panel in constant time
  while (!fViewPages.empty()) fViewPages.pop_back();
  // Forgetting the active document makes the next SetActiveDocument rebuild the pages even for the
  // same document, which ReloadDocument relies on.
  fActiveDocument = nullptr;
  fActiveDocumentPage = 0;
}

void TDocumentViewPageList::Clear() {
  ClearSilent();
  // With no panels left, the scroll ranges shrink to zero.
  fScrollBox->ReorgScroller();
  fScrollBox->RequestRepaint();
}

TDocumentViewPage* TDocumentViewPageList::ViewPageOf(const TPage* page) const {
  if (!page || !fActiveDocument) return nullptr;
  // Fast path: a page's view index is usually its Seite minus the first page's, so Seite 17 in a
  // document starting at 12 is index 5. The page check catches a mismatch, and then a linear
  // search follows.
  const int k = page->Seite() - fActiveDocument->Seite();
  if (k >= 0 && k < Count() && fViewPages[static_cast<size_t>(k)]->Page() == page)
    return fViewPages[static_cast<size_t>(k)].get();
  for (const auto& vp : fViewPages)
    if (vp->Page() == page) return vp.get();
  return nullptr;
}

void TDocumentViewPageList::SetActiveDocument(TPage* page) {
  if (!fDruckJob || fDruckJob->Count() == 0) return;
  // A null page, or one not in the job, falls back to the job's last page.
  if (!page || fDruckJob->IndexOf(page) < 0) page = fDruckJob->Pages(fDruckJob->Count() - 1);
  // A document is identified by its first page; a page without one counts as its own first page.
  TPage* first = page->DokumentPage();
  if (!first) first = page;
  if (first != fActiveDocument) {
    fScrollBox->BeginUpdate();
    ClearSilent();
    fActiveDocument = first;
    const int start = fDruckJob->IndexOf(first);
    // At least one page is shown even if the document reports none.
    const int n = std::max(1, first->DocumentGesamtPages());
    TDocumentViewPage* last = nullptr;
    for (int i = start; i >= 0 && i < fDruckJob->Count() && i < start + n; ++i) {
      TPage* p = fDruckJob->Pages(i);
      // A page numbered 1 or lower after the start begins the next document, so the loop ends
      // there even before n pages are reached.
      if (i > start && p->DocumentSeite() <= 1) break;
      auto vp = std::make_unique<TDocumentViewPage>(this, p, fScrollBox);
      // Chains the pages both ways for LastViewPage and NextViewPage.
      vp->fLast = last;
      if (last) last->fNext = vp.get();
      last = vp.get();
      fViewPages.push_back(std::move(vp));
    }
    Layout();
    // A new document starts at the top left; EndUpdate(true) then sets the ranges and repaints.
    fScrollBox->SetVPos(0);
    fScrollBox->SetHPos(0);
    fScrollBox->EndUpdate(true);
  }
  // Runs for the same document as well, where it only changes the active page.
  fActiveDocumentPage = page->DocumentSeite();
}

void TDocumentViewPageList::SetActiveDocumentPage(int n) {
  if (n >= 1 && n <= Count()) fActiveDocumentPage = n;
}

void TDocumentViewPageList::ReloadDocument() {
  try {
    // The job's active page chooses which document to show again.
    TPage* keep = fDruckJob ? fDruckJob->ActivePage() : nullptr;
    ClearSilent();
    fScrollBox->ReorgScroller();
    SetActiveDocument(keep);
  } catch (...) {
    // a document that cannot be shown leaves the area empty
  }
}

TScrollBoxMetrics TDocumentViewPageList::Metrics() const {
  TScrollBoxMetrics m;
  m.width = fScrollBox->width();
  m.height = fScrollBox->height();
  // The scroll bar thickness comes from the current style and is handed to the layout.
  m.scrollBar = fScrollBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, fScrollBox);
  m.margin = fRandBreite;
  return m;
}

void TDocumentViewPageList::Layout() {
  std::vector<TPageSize> sizes;
  sizes.reserve(fViewPages.size());
  for (const auto& vp : fViewPages)
    sizes.push_back({vp->Page()->FullPageWidth(), vp->Page()->FullPageHeight()});
  const TGridLayout g = LayoutPages(fZoomFaktor, Metrics(), sizes);
  // An empty document keeps the previous real zoom.
  if (!fViewPages.empty()) fRealZoomFaktor = g.realZoom;
  for (size_t k = 0; k < fViewPages.size(); ++k) {
    // g.panels is indexed like sizes, and so like fViewPages.
    const QRect& r = g.panels[k];
    fViewPages[k]->Panel()->SetBounds(r.x(), r.y(), r.width(), r.height());
  }
  fScrollBox->ReorgScroller();
}

void TDocumentViewPageList::SetZoom(int value) {
  // The value is clamped first; the hook may then change it through its reference or abort the
  // change.
  value = ClampViewZoom(value, fMaxZoom);
  if (ZoomBeforeChange) {
    bool abort = false;
    ZoomBeforeChange(value, abort);
    if (abort) return;
  }
  // An unchanged zoom neither relays out nor notifies.
  if (value == fZoomFaktor) return;
  fZoomFaktor = value;
  // Values below -5 are stored but cause no relayout and no ZoomChanged.
  if (value < -5) return;
  Relayout(!NoZoomOnOldPosition);
  // One-shot flag, cleared after the layout it affected.
  NoZoomOnOldPosition = false;
  if (ZoomChanged) ZoomChanged();
}

void TDocumentViewPageList::Relayout(bool keepCentre) {
  double fx = 0.5, fy = 0.5;
  if (keepCentre) {
    const int hr = fScrollBox->HRange(), vr = fScrollBox->VRange();
    // The view centre is kept as a fraction of the content size: HPos 300 with width 800 and
    // content 2000 gives (300 + 400) / 2000 = 0.35.
    fx = hr > 0 ? (fScrollBox->HPos() + fScrollBox->width() / 2) / double(hr) : 0.5;
    fy = vr > 0 ? (fScrollBox->VPos() + fScrollBox->height() / 2) / double(vr) : 0.5;
  }
  fScrollBox->BeginUpdate();
  try {
    Layout();
  } catch (...) {
    // a page that cannot be laid out keeps its old place
  }
  if (keepCentre) {
    // After layout the same fraction of the new content is centred again: 0.35 of 4000 is 1400,
    // minus half the client width.
    fScrollBox->SetHPos(RoundEven(fScrollBox->HRange() * fx) - fScrollBox->ClientWidth() / 2);
    fScrollBox->SetVPos(RoundEven(fScrollBox->VRange() * fy) - fScrollBox->ClientHeight() / 2);
  }
  // Passes false because Layout has already reorganised the scroll ranges.
  fScrollBox->EndUpdate(false);
}

void TDocumentViewPageList::Invalidate() { fScrollBox->ClearDrawCache(); }
// Update queues a paint, while Repaint below paints at once.
void TDocumentViewPageList::Update() { fScrollBox->viewport()->update(); }
void TDocumentViewPageList::Repaint() { fScrollBox->viewport()->repaint(); }

void TDocumentViewPageList::StopAnimation() { fAnimTimer.stop(); }

void TDocumentViewPageList::ScrollBy(int distance, int steps) { StartScroll(distance, steps, false); }

void TDocumentViewPageList::ScrollByLinear(int distance, int steps) { StartScroll(distance, steps, true); }

void TDocumentViewPageList::StartScroll(int distance, int steps, bool linear) {
  StopAnimation();
  // A zero distance stops any running animation and does nothing else.
  if (distance == 0) return;
  // a linear scroll of one step is a jump as well
  if (steps <= (linear ? 1 : 0)) {
    fScrollBox->SetVPos(fScrollBox->VPos() + distance);
    return;
  }
  // Holds the state for AnimStep; fAnimOffset is the part of the distance already scrolled.
  fAnimStart = fScrollBox->VPos();
  fAnimDistance = distance;
  fAnimSteps = steps;
  fAnimStep = 0;
  fAnimOffset = 0;
  fAnimLinear = linear;
  // The first step runs at once, and the timer starts only if steps remain.
  AnimStep();
  if (fAnimStep < fAnimSteps) fAnimTimer.start();
}

void TDocumentViewPageList::AnimStep() {
  // ease-out: offset_i = Round(sin(i / (2n) * pi) * d); steps without change are skipped
  while (fAnimStep < fAnimSteps) {
    ++fAnimStep;
    // Linear steps are equal integer parts with the remainder on the last step, so 100 in 3 steps
    // gives 33, 66, 100. Eased steps for 100 in 4 steps give 38, 71, 92, 100.
    const int offset =
        fAnimLinear ? (fAnimStep == fAnimSteps ? fAnimDistance : fAnimDistance / fAnimSteps * fAnimStep)
                    : RoundEven(std::sin(fAnimStep / (2.0 * fAnimSteps) * M_PI) * fAnimDistance);
    // Steps that would not move are skipped within the same call, so each tick moves at least one
    // pixel while steps remain.
    if (offset == fAnimOffset) continue;
    // Moves by the difference from the last offset, relative to the current position, so any
    // scrolling done in between is kept.
    fScrollBox->SetVPos(fScrollBox->VPos() + offset - fAnimOffset);
    fAnimOffset = offset;
    break;
  }
  if (fAnimStep >= fAnimSteps) fAnimTimer.stop();
}

}  // namespace kesp
