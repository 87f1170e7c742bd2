/*
 * Maps page-unit coordinates of components to pixels of the viewer panel that shows their page.
 * The job's view gives the panel's rectangle. A throwaway 1x1 canvas is drawn stretched to the
 * panel's size, so its logical-to-device mapping matches the one used on screen. GetVisualRect,
 * VisRect and yPix each build that mapping afresh on every call. The text position list is rebuilt
 * by drawing the page once.
 */
#include "render/page/visualrect.h"

#include <QImage>
#include <algorithm>

#include "common/errors.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "printjob/page.h"
#include "printjob/view.h"
#include "render/canvas/backends.h"
#include "render/page/pagedata.h"
#include "render/page/pagedraw.h"
#include "render/page/pageexport.h"
#include "render/text/textout.h"

namespace kesp {

namespace {

struct TPanelRect {
  int left = 0, top = 0, width = 0, height = 0;
};

// Gives false when the page has no job, the job has no view, the view reports no panel, the panel
// has no area, or the view throws. The exception is swallowed, so callers only see that no panel
// exists.
bool PanelOf(const TPage& page, TPanelRect& r) {
  TDruckJob* job = page.DruckJob();
  TDruckJobView* view = job ? job->View() : nullptr;
  if (!view) return false;
  try {
    return view->PagePanelRect(page, r.left, r.top, r.width, r.height) && r.width > 0 && r.height > 0;
  } catch (...) {
    return false;
  }
}

// Maps page units to the panel's pixels the way the page is drawn there.
class TPanelMapping {
 public:
  // The page is drawn only to set up the canvas's mapping; the 1x1 image keeps no useful pixels.
  // The job's grid flag is switched off during the drawing and restored on both the normal path
  // and the exception path.
  TPanelMapping(TPage& page, const TPanelRect& panel) : fImage(1, 1, QImage::Format_RGB32), fCanvas(&fImage, 96) {
    TDruckJob* job = page.DruckJob();
    const bool grid = job && job->DrawGitter();
    if (grid) job->SetDrawGitter(false);
    try {
      DrawStretchCanvas(page, fCanvas, panel.width, panel.height, 0, 0);
    } catch (...) {
      if (grid) job->SetDrawGitter(true);
      throw;
    }
    if (grid) job->SetDrawGitter(true);
  }
  QPoint Map(QPoint p) const { return fCanvas.LPtoDP(p); }
  // Both corners are mapped and then reordered, so a mapping that flips an axis still gives left
  // <= right and top <= bottom.
  TKRect Map(const TKRect& r) const {
    const QPoint a = Map(QPoint(r.left, r.top)), b = Map(QPoint(r.right, r.bottom));
    return TKRect{std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y())};
  }

 private:
  QImage fImage;
  TKImageCanvas fCanvas;
};

}  // namespace

TKRect GetVisualRect(const TPageComponent& component, const TKRect& value, bool relativeOnPage) {
  TPage* page = component.Page();
  TPanelRect panel;
  if (!page || !PanelOf(*page, panel)) return TKRect{};
  TKRect r = TPanelMapping(*page, panel).Map(value);
  if (!relativeOnPage) {
    r.left += panel.left;
    r.right += panel.left;
    r.top += panel.top;
    r.bottom += panel.top;
  }
  return r;
}

TKRect VisRect(const TTextOutComponent& component) {
  TPage* page = component.Page();
  TPanelRect panel;
  if (!page || !PanelOf(*page, panel)) throw EKespError("TTextOutComponent.GetVisRect - MovePanel not assigned");
  return TPanelMapping(*page, panel).Map(MMRect(component));
}

int yPix(const TTextOutComponent& component) {
  TPage* page = component.Page();
  TPanelRect panel;
  if (!page || !PanelOf(*page, panel)) throw EKespError("TTextOutComponent.GetVisRect - MovePanel not assigned");
  return TPanelMapping(*page, panel).Map(QPoint(component.X(), component.Y())).y();
}

bool TextPosListAvail(const TPage& page) {
  const TPageRenderData* data = FindPageRenderData(page);
  return data && data->textPositions;
}

// Turning the keep flag off and then on drops any old list before the drawing records a new one.
// Without a panel the page is drawn at 210 x 297 pixels.
void ReCreateTextPosList(TPage& page) {
  SetKeepTextPositions(page, false);
  SetKeepTextPositions(page, true);
  TPanelRect panel;
  const bool shown = PanelOf(page, panel);
  // the positions are taken while the page is drawn
  GetAsBitmap(page, shown ? panel.width : 210, shown ? panel.height : 297);
  if (TDruckJob* job = page.DruckJob()) job->Invalidate();
}

void DestroyTextPosList(TPage& page) { SetKeepTextPositions(page, false); }

}  // namespace kesp
