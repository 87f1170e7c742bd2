// The viewer control: keyboard, mouse wheel and mouse on the page area, the
// arrow scroller's step, full screen and the edit mode's text editing.
#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "common/cp1252.h"
#include "common/userio.h"
#include "printjob/components_text.h"
#include "render/page/drawsettings.h"
#include "render/page/visualrect.h"
#include "render/text/textout.h"
#include "viewer/scrolllockstate.h"
#include "viewer/druckcontrol.h"
#include "viewer/printsettings.h"
#include "viewer/prndata.h"
#include "viewer/scrollthreads.h"
#include "viewer/zoomer.h"

namespace kesp {

namespace {

// The borderless full-screen window; closing it hands the page area back.
class TVollBildForm : public QWidget {
 public:
  // A top-level window without a frame that stays on top; as a child of owner it is deleted with
  // it if LeaveVollBild has not removed it first.
  TVollBildForm(QWidget* owner, std::function<void()> onClose)
      : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
        fOnClose(std::move(onClose)) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The close is refused so the window system cannot destroy the form with the page area still
    // inside; onClose takes the page area back and disposes of the form itself.
    e->ignore();
    if (fOnClose) fOnClose();
  }

 private:
  std::function<void()> fOnClose;
};

bool IsOneOf(int key, std::initializer_list<int> keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

// ============================================================ threads on demand

TArrowScrollerControl* TCustomDruckControl::ArrowScrollerControl() {
  // Created on the first key or call and kept for the control's life; both callbacks capture this,
  // which holds as long as the unique_ptr member owns the scroller.
  if (!fArrowScroller) {
    fArrowScroller = std::make_unique<TArrowScrollerControl>();
    fArrowScroller->ScrollLockOn = [this] { return fScrollLock; };
    fArrowScroller->ArrowScrollerEvent = [this](TArrowScrollerControl& s, bool& ex, bool& ey) {
      ArrowStep(s, ex, ey);
    };
    fArrowScroller->ResumeAuto();
  }
  return fArrowScroller.get();
}

TScrollBeschleunigung& TCustomDruckControl::ScrollBeschleunigung() {
  // Created and started on first use, so a viewer that never scrolls with the wheel never starts
  // it.
  if (!fBeschleunigung) {
    fBeschleunigung = std::make_unique<TScrollBeschleunigung>();
    fBeschleunigung->Start();
  }
  return *fBeschleunigung;
}

void TCustomDruckControl::SetScrollLock(bool on) {
  fScrollLock = on;
  // Does not create the arrow scroller; one that exists is told about the new state.
  if (fArrowScroller) fArrowScroller->ResumeAuto();
}

// ============================================================ keyboard

void TCustomDruckControl::keyPressEvent(QKeyEvent* e) {
  bool consumed = false;
  // An error thrown by the key handling is shown and leaves consumed false, so the key then goes
  // on to QFrame's handler as an unhandled one.
  Guarded([&] { consumed = DoKeyDown(e); });
  if (consumed)
    e->accept();
  else
    QFrame::keyPressEvent(e);
}

bool TCustomDruckControl::PageAreaKeyDown(QKeyEvent* e) {
  bool consumed = false;
  Guarded([&] { consumed = DoKeyDown(e); });
  return consumed;
}

void TCustomDruckControl::PageAreaKeyUp(QKeyEvent*) {}

// The positions are read before fn, and the page list's animation is stopped before they are
// written back, so the view keeps its scroll offsets across the change fn makes.
void TCustomDruckControl::KeepScrollPositions(const std::function<void()>& fn) {
  const int h = fScrollBox->HPos(), v = fScrollBox->VPos();
  fn();
  fViewPageList->StopAnimation();
  fScrollBox->SetHPos(h);
  fScrollBox->SetVPos(v);
}

// Order of handling: the host's OnKeyDown, the Scroll Lock state, then for print jobs only the
// arrow scroller, full screen, switches, commands and finally navigation; the first step that
// consumes the key ends the chain.
bool TCustomDruckControl::DoKeyDown(QKeyEvent* e) {
  if (OnKeyDown) {
    bool handled = false;
    OnKeyDown(e, handled);
    if (handled) return true;
  }
  const int key = e->key();
  // The window system knows the real state (the key may have been pressed
  // while another window had the focus); without it the presses are counted.
  const std::optional<bool> platformLock = PlatformScrollLock();
  if (platformLock && *platformLock != fScrollLock) SetScrollLock(*platformLock);
  if (key == Qt::Key_ScrollLock) {
    // Without a platform answer each Scroll Lock press flips the tracked state; the key itself is
    // always consumed.
    if (!platformLock) SetScrollLock(!fScrollLock);
    return true;
  }
  // For a PDF or another type only Scroll Lock is handled here; all other keys are left to the
  // caller.
  if (!IsDocumentTypKesp()) return false;
  // Keypad and other modifiers are masked out, so noMods and the exact comparisons below still
  // hold for keys from the number pad.
  const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const bool keypad = e->modifiers() & Qt::KeypadModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  const bool noMods = mods == Qt::NoModifier;
  Tprn_Data& d = *fPrnData;
  TDruckJob& job = *fDruckJob;

  // 1. the arrow scroller
  TArrowScrollerControl* as = ArrowScrollerControl();
  // With Scroll Lock the scroller gets every key: a page key or Escape stops a running scroll, and
  // only when nothing moves does Escape leave full screen; Escape, Space and the arrows end here,
  // while the page keys go on to switch documents in HandleNavigationKey.
  if (fScrollLock) {
    as->Resume();
    if (IsOneOf(key, {Qt::Key_Escape, Qt::Key_Space, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home})) {
      if (as->DirX() != 0 || as->DirY() != 0)
        as->Stopp();
      else if (key == Qt::Key_Escape && fVollBild)
        SetVollBild(false);
    }
    as->InKey(key);
    if (IsOneOf(key, {Qt::Key_Escape, Qt::Key_Space, Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}))
      return true;
  } else {
    as->Suspend();
  }

  // 2. Esc leaves full screen
  if (key == Qt::Key_Escape && fVollBild) {
    SetVollBild(false);
    return true;
  }

  // 3. switches
  if (key == Qt::Key_I && ctrl) {
    DrawSettings().DiagnosticOverlay = !DrawSettings().DiagnosticOverlay;
    RedrawPages();
    return true;
  }
  if (key == Qt::Key_K && ctrl) {
    DrawSettings().PrinterOffsetView = !DrawSettings().PrinterOffsetView;
    RedrawPages();
    return true;
  }
  if (key == Qt::Key_I) {
    job.SetDrawPageNummerInternal(!job.DrawPageNummerInternal());
    return true;
  }
  // T toggles the toolbar option whatever modifiers are held.
  if (key == Qt::Key_T) {
    TDruckViewerOptions o = fDruckViewerOptions;
    if (o.Has(dvo_ShowToolBar))
      o.Exclude(dvo_ShowToolBar);
    else
      o.Include(dvo_ShowToolBar);
    SetDruckViewerOptions(o);
    return true;
  }
  // O without Ctrl turns on all viewer options; Ctrl+O is the open command further down.
  if (key == Qt::Key_O && !ctrl) {
    SetDruckViewerOptions(TDruckViewerOptions::All());
    return true;
  }

  // 4. commands
  bool consumed = false;
  // S, keypad 0, or keypad Insert (keypad 0 without NumLock), each without modifiers, choose page
  // width.
  if (((key == Qt::Key_S && !keypad) || (key == Qt::Key_0 && keypad) || (key == Qt::Key_Insert && keypad)) &&
      noMods) {
    SetZoom(kZoomPageWidth);
    consumed = true;
  }
  if (key == Qt::Key_O && ctrl) {
    if (d.ActionOpenFile->isVisible() && d.ActionOpenFile->isEnabled()) d.ActionOpenFile->trigger();
    consumed = true;
  }
  if (key == Qt::Key_S && ctrl) {
    if (d.ActionSaveFile->isVisible() && d.ActionSaveFile->isEnabled()) d.ActionSaveFile->trigger();
    consumed = true;
  }
  if (key == Qt::Key_G && ctrl) {
    job.SetDrawGitter(!job.DrawGitter());
    consumed = true;
  }
  if (key == Qt::Key_D && ctrl) {
    // Ctrl+D opens the print dialog (runner value 0) only while the print action is enabled, which
    // needs a print runner; the key is consumed either way.
    if (d.ActionDrucke->isEnabled()) RealDruck(0);
    consumed = true;
  }
  if (key == Qt::Key_D && noMods) {
    SetZoom(kZoomTwoPages);
    consumed = true;
  }
  if ((keypad && (key == Qt::Key_Asterisk || key == Qt::Key_Slash)) || key == Qt::Key_F9 ||
      (!keypad && (key == Qt::Key_Plus || key == Qt::Key_NumberSign))) {
    SetVollBild(!fVollBild);
    return true;
  }
  if (key == Qt::Key_Backspace && fVollBild) {
    SetVollBild(false);
    return true;
  }
  // Keypad digits set the zoom to the digit times 100, capped by MaxZoom; the digit key codes are
  // consecutive, so keypad 3 gives 300, or 250 when MaxZoom is 250.
  if (keypad && key >= Qt::Key_1 && key <= Qt::Key_9) {
    SetZoom(std::min((key - Qt::Key_0) * 100, MaxZoom()));
    consumed = true;
  }
  if (key == Qt::Key_Insert && !keypad && mods == Qt::ControlModifier) {
    // Ctrl+Insert is consumed even when nothing is copied: with no documents or with dvo_NoCopy.
    if (!IsDocumentTypKesp() || job.AnzahlDokumente() == 0 || fDruckViewerOptions.Has(dvo_NoCopy)) return true;
    CopyDocumentToClipBoard(-1);
    ShowInfo(msg::DocumentCopied);
    return true;
  }
  if (key == Qt::Key_E && mods == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) {
    // Ctrl+Alt+Shift+E shows or hides the edit-mode action unless dvo_CanEdit is set; in both
    // cases the action is enabled exactly when it is visible.
    if (!fDruckViewerOptions.Has(dvo_CanEdit)) d.ActionEditMode->setVisible(!d.ActionEditMode->isVisible());
    d.ActionEditMode->setEnabled(d.ActionEditMode->isVisible());
    consumed = true;
  }
  if (key == Qt::Key_Insert && !keypad && mods == Qt::ShiftModifier) {
    if (fDruckViewerOptions.Has(dvo_NoPaste) || JobBusy() || !CanPasteFromClipBoard()) return true;
    if (Ask(msg::PasteQuestion, MsgButtons::YesCancel, MsgResult::Cancel) == MsgResult::Yes) {
      PasteFromClipBoard();
      // After pasting, the last document is made the current one; groups count from 1, so
      // AnzahlDokumente is the last.
      if (job.AnzahlDokumente() > 0) job.SetGroup(job.AnzahlDokumente());
    }
    return true;
  }
  if (key == Qt::Key_V && noMods) {
    if (d.ActionShowReview->isVisible()) d.ActionShowReview->trigger();
    consumed = true;
  }
  if (keypad && key == Qt::Key_Plus) {
    SetZoom(ZoomStepIn(RealZoom()));
    consumed = true;
  }
  if (keypad && key == Qt::Key_Minus) {
    SetZoom(ZoomStepOut(RealZoom()));
    consumed = true;
  }
  if (consumed) return true;

  // Keys no command took are tried as navigation.
  return HandleNavigationKey(e, mods);
}

bool TCustomDruckControl::HandleNavigationKey(QKeyEvent* e, Qt::KeyboardModifiers mods) {
  int key = e->key();
  // keypad keys without NumLock arrive as navigation keys already
  TDruckJob& job = *fDruckJob;
  const bool ctrl = mods & Qt::ControlModifier;
  const bool pageKey = IsOneOf(key, {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home});

  // 5. switching documents
  if (pageKey && (fScrollLock || ctrl)) {
    const int g = job.Group(), docs = job.AnzahlDokumente();
    int target = 0;
    if ((key == Qt::Key_PageDown || key == Qt::Key_End) && g < docs) target = key == Qt::Key_End ? docs : g + 1;
    if ((key == Qt::Key_PageUp || key == Qt::Key_Home) && g > 1) target = key == Qt::Key_Home ? 1 : g - 1;
    if (target > 0) {
      // Suspended so a running scroll does not carry on in the new document.
      if (fArrowScroller) fArrowScroller->Suspend();
      // The group change is bracketed by BeginUpdate/EndUpdate; EndUpdate also runs when SetGroup
      // throws, and the error is passed on.
      KeepScrollPositions([&] {
        job.BeginUpdate();
        try {
          job.SetGroup(target);
        } catch (...) {
          job.EndUpdate();
          throw;
        }
        job.EndUpdate();
      });
      return true;
    }
    if (ctrl || key == Qt::Key_PageUp || key == Qt::Key_PageDown) return true;
  }

  TArrowScrollerControl* as = fArrowScroller.get();
  TVirtScrollBox& box = *fScrollBox;
  // 6. at the ends a page key becomes an arrow key
  if (!fScrollLock) {
    // Without Scroll Lock the scroller's vertical direction is cleared before the new distance is
    // set.
    if (as) as->SetDirY(0);
    // At the top a page key becomes Up, and at the bottom becomes Down when a next document
    // exists, so the step through the scroller runs past the end in ArrowStep and switches to the
    // neighbouring document.
    if ((key == Qt::Key_PageUp || key == Qt::Key_Home) && box.VPos() <= 0) key = Qt::Key_Up;
    if ((key == Qt::Key_PageDown || key == Qt::Key_End) && box.VPos() >= box.VMax() &&
        job.Group() < job.AnzahlDokumente())
      key = Qt::Key_Down;
  }

  const int client = box.ClientHeight();
  int distance = 0;
  bool vertical = true;
  switch (key) {
    // A page key moves one client height less 50 pixels, keeping an overlap: with a client height
    // of 800 PageDown moves 750.
    case Qt::Key_PageUp: distance = 50 - client; break;
    case Qt::Key_PageDown: distance = client - 50; break;
    case Qt::Key_End: distance = box.VRange() - box.VPos() - client; break;
    case Qt::Key_Home: distance = -box.VPos(); break;
    case Qt::Key_Up: distance = -box.Increment(); break;
    case Qt::Key_Down: distance = box.Increment(); break;
    default: vertical = false; break;
  }
  // 7. one smooth step through the arrow scroller
  if (vertical && as) {
    as->SetDirY(distance);
    as->Step(true);
    box.viewport()->update();
    return true;
  }
  // 8. sideways, and the direct moves without an arrow scroller
  if (key == Qt::Key_Left || key == Qt::Key_Right) {
    box.SetHPos(box.HPos() + (key == Qt::Key_Left ? -box.Increment() : box.Increment()));
    return true;
  }
  // Only reached without a scroller: End and Home jump to the limits instead of moving by the
  // distance.
  if (vertical) {
    if (key == Qt::Key_End)
      box.SetVPos(box.VMax());
    else if (key == Qt::Key_Home)
      box.SetVPos(0);
    else
      box.SetVPos(box.VPos() + distance);
    return true;
  }
  return false;
}

// ============================================================ the arrow scroller's step

void TCustomDruckControl::ArrowStep(TArrowScrollerControl& sender, bool& effectX, bool& effectY) {
  // Moves the scroll box by the scroller's effective directions and reports in effectX and effectY
  // whether anything changed, which the scroller uses; for anything but a print job nothing
  // happens.
  if (!IsDocumentTypKesp()) return;
  TVirtScrollBox& box = *fScrollBox;
  TDruckJob& job = *fDruckJob;
  const int dy = sender.DirYEff();
  const int dx = sender.DirXEff();
  const int v = box.VPos();
  const int g = job.Group(), docs = job.AnzahlDokumente();
  if (dy != 0) {
    // A document taller than the view scrolls; a step past the bottom opens the next document at
    // its top and a step past the top opens the previous one at its bottom, with a short pause. At
    // the first or last document the position is clamped and effectY tells whether it moved.
    if (box.VRange() > box.ClientHeight()) {
      if (dy > 0 && v + dy > box.VMax()) {
        if (g < docs) {
          job.SetGroup(g + 1);
          fViewPageList->StopAnimation();
          box.SetVPos(0);
          effectY = true;
          sender.PauseFor(50);  // the new document shows a moment before it moves
        } else {
          box.SetVPos(box.VMax());
          effectY = box.VPos() != v;
        }
      } else if (dy < 0 && v + dy < 0) {
        if (g > 1) {
          job.SetGroup(g - 1);
          fViewPageList->StopAnimation();
          box.SetVPos(box.VMax());
          effectY = true;
          sender.PauseFor(50);
        } else {
          box.SetVPos(0);
          effectY = box.VPos() != v;
        }
      } else {
        // A one-shot step with RollSpeed above 1 is split into n linear sub-steps, n =
        // |dy·RollSpeed|/600 capped at 20: dy 750 with RollSpeed 4 gives 5 sub-steps of 150.
        // Sub-steps under 10 pixels cancel it (dy 40, RollSpeed 200 gives 13 steps of 3, so 0),
        // and n of 0 or 1 moves directly.
        const int roll = PrintModuleValues().RollSpeed;
        int n = 0;
        if (sender.OneShot() && roll > 1) {
          const long long steps = std::llabs(static_cast<long long>(dy) * roll) / 600;
          n = steps > 20 ? 20 : static_cast<int>(steps);
          if (n > 0 && std::abs(dy / n) < 10) n = 0;
        }
        if (n > 1)
          fViewPageList->ScrollByLinear(dy, n);
        else
          box.SetVPos(v + dy);
        // An animated step counts as an effect although the position has not changed yet.
        effectY = n > 1 || box.VPos() != v;
      }
    } else if (dy > 0 && g < docs) {
      job.SetGroup(g + 1);
      effectY = true;
      sender.PauseFor(100);  // whole documents in sight: a longer look at each
    } else if (dy < 0 && g > 1) {
      job.SetGroup(g - 1);
      effectY = true;
      sender.PauseFor(100);
    }
  }
  if (dx != 0) {
    const int h = box.HPos();
    box.SetHPos(h + dx);
    effectX = box.HPos() != h;
  }
}

// ============================================================ mouse wheel

void TCustomDruckControl::PageAreaWheel(QWheelEvent* e) {
  Guarded([&] {
    // Only print jobs react to the wheel here.
    if (!IsDocumentTypKesp()) return;
    QPoint delta = e->angleDelta();
    // Alt turns the wheel sideways on some systems
    const int raw = delta.y() != 0 ? delta.y() : delta.x();
    if (raw == 0) return;
    const Qt::KeyboardModifiers mods = e->modifiers();
    TVirtScrollBox& box = *fScrollBox;
    if (!(mods & Qt::ControlModifier)) {
      // A purely sideways wheel without Alt scrolls horizontally by 90 pixels per 120-unit notch:
      // raw -120 gives HPos +90.
      if (delta.y() == 0 && delta.x() != 0 && !(mods & Qt::AltModifier)) {
        box.SetHPos(box.HPos() - raw * 90 / 120);
        return;
      }
      // Vertical scrolling moves 90 pixels per notch times the acceleration factor: with factor 1,
      // raw 120 gives VPos -90. Tick records the event after the move so the next event can speed
      // up.
      const double speedness = ScrollBeschleunigung().Speedness();
      const double steps = raw / 120.0;
      box.SetVPos(box.VPos() - RoundEven(speedness * 1.5 * 60 * steps));
      ScrollBeschleunigung().Tick();
      return;
    }
    // zoom around the mouse: a step down zooms in
    const int dir = raw < 0 ? 1 : -1;
    const int zoom = WheelZoom(RealZoom(), dir, mods & Qt::ShiftModifier, mods & Qt::AltModifier, MaxZoom());
    const QPoint m = e->position().toPoint();
    const double fx = box.HRange() > 0 ? (box.HPos() + m.x()) / double(box.HRange()) : 0.5;
    const double fy = box.VRange() > 0 ? (box.VPos() + m.y()) / double(box.VRange()) : 0.5;
    fViewPageList->NoZoomOnOldPosition = true;
    SetZoom(zoom);
    fViewPageList->NoZoomOnOldPosition = false;
    box.SetHPos(RoundEven(box.HRange() * fx) - m.x());
    box.SetVPos(RoundEven(box.VRange() * fy) - m.y());
    ShowZoomInBox(Zoom());
  });
}

// ============================================================ mouse on pages

void TCustomDruckControl::PageAreaMousePress(TMovePanel* panel, QMouseEvent* e) {
  // Order: the host's OnMouseDownPage, then in edit mode a text under the press, and only if
  // neither handled it the zoom drag, context menu or pan.
  Guarded([&] {
    if (!panel || !panel->Page() || !IsDocumentTypKesp()) return;
    TPage& page = *panel->Page();
    bool handled = false;
    if (OnMouseDownPage) OnMouseDownPage(page, e->button(), e->modifiers(), handled);
    if (!handled && fDruckJob->EditMode())
      EditTextAt(*panel, panel->ScreenToClient(e->position().toPoint()), handled);
    if (handled) return;
    TVirtScrollBox& box = *fScrollBox;
    const QPoint pos = e->position().toPoint();
    // Ctrl with the left button starts a zoom drag anchored at the pressed content point; the
    // zoomer popup is created once and shows the range 10 to MaxZoom.
    if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier)) {
      fDrag = TDrag::Zoom;
      fDragStart = pos;
      fDragZoom = RealZoom();
      fDragFx = box.HRange() > 0 ? (box.HPos() + pos.x()) / double(box.HRange()) : 0.5;
      fDragFy = box.VRange() > 0 ? (box.VPos() + pos.y()) / double(box.VRange()) : 0.5;
      if (!fZoomer) fZoomer = new Tprn_zoomer(this);
      fZoomer->ShowAt(e->globalPosition().toPoint(), 10, MaxZoom(), RoundEven(RealZoom()));
      return;
    }
    // A right click on the active page opens the context menu; on another page it only makes that
    // page current, so a second click opens the menu.
    if (e->button() == Qt::RightButton) {
      if (&page == fDruckJob->ActivePage())
        ShowContextMenu(e->globalPosition().toPoint());
      else
        fDruckJob->SetSeite(page.Seite());
      return;
    }
    // A pan drag keeps the global press position and the scroll positions it started from.
    if (e->button() == Qt::LeftButton) {
      fDrag = TDrag::Pan;
      fDragStart = e->globalPosition().toPoint();
      fDragH = box.HPos();
      fDragV = box.VPos();
      box.viewport()->setCursor(Qt::ClosedHandCursor);
    }
  });
}

void TCustomDruckControl::PageAreaMouseMove(QMouseEvent* e) {
  Guarded([&] {
    TVirtScrollBox& box = *fScrollBox;
    // Content follows the hand, scaled by MoveSpeed: dragging up 100 pixels with MoveSpeed 2
    // raises VPos by 200 from the start value.
    if (fDrag == TDrag::Pan) {
      const QPoint cur = e->globalPosition().toPoint();
      const double f = PrintModuleValues().MoveSpeed;
      box.SetVPos(fDragV + RoundEven((fDragStart.y() - cur.y()) * f));
      box.SetHPos(fDragH + RoundEven((fDragStart.x() - cur.x()) * f));
    } else if (fDrag == TDrag::Zoom) {
      // One zoom percent per pixel moved vertically from the press, clamped to 10..MaxZoom: from
      // 100 and 50 pixels down the zoom is 150. An unchanged value does no work, and the press's
      // content fractions are placed under the current mouse position.
      const QPoint pos = e->position().toPoint();
      const int z = std::clamp(RoundEven(fDragZoom + (pos.y() - fDragStart.y())), 10, MaxZoom());
      if (z == Zoom()) return;
      if (fZoomer) fZoomer->SetValue(z);
      fViewPageList->NoZoomOnOldPosition = true;
      SetZoom(z);
      fViewPageList->NoZoomOnOldPosition = false;
      box.SetHPos(RoundEven(box.HRange() * fDragFx) - pos.x());
      box.SetVPos(RoundEven(box.VRange() * fDragFy) - pos.y());
      ShowZoomInBox(Zoom());
    }
  });
}

void TCustomDruckControl::PageAreaMouseRelease(QMouseEvent*) {
  if (fDrag == TDrag::Zoom && fZoomer) fZoomer->hide();
  // After a pan the cursor returns to the I-beam in edit mode, otherwise to the pointing hand.
  if (fDrag == TDrag::Pan)
    fScrollBox->viewport()->setCursor(fDruckJob->EditMode() ? Qt::IBeamCursor : Qt::PointingHandCursor);
  fDrag = TDrag::None;
}

void TCustomDruckControl::PageAreaDoubleClick(QMouseEvent*) {
  Guarded([&] { SetZoom(kZoomPageWidth); });
}

void TCustomDruckControl::ShowContextMenu(QPoint globalPos) {
  if (fVollBild) return;  // no menu in full screen
  fPrnData->QuickListPopupMenu->popup(globalPos);
}

// ============================================================ edit mode

TTextOutComponent* TCustomDruckControl::TextAt(TMovePanel& panel, QPoint panelPos) {
  // The panel must have a page; the press handler checks this before EditTextAt.
  TPage& page = *panel.Page();
  // the page's text position list, built on first use
  if (!TextPosListAvail(page)) ReCreateTextPosList(page);
  auto isText = [](const TPageComponent& c) { return c.Typ() == kTypTextOut || c.Typ() == kTypTextOutFormated; };
  // Returns the first text component in component order whose visual rectangle, widened by 2
  // pixels on each side, holds the point; components with an empty MMRect are skipped.
  for (const auto& c : page.Components()) {
    if (!isText(*c)) continue;
    auto& text = static_cast<TTextOutComponent&>(*c);
    if (MMRect(text).isEmpty()) continue;
    const TKRect r = VisRect(text);
    const QRect px(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
    if (px.adjusted(-2, -2, 2, 2).contains(panelPos)) return &text;
  }
  return nullptr;
}

void TCustomDruckControl::EditTextAt(TMovePanel& panel, QPoint panelPos, bool& handled) {
  TTextOutComponent* text = TextAt(panel, panelPos);
  if (!text) return;
  // Set as soon as a text is hit, also when the dialog is then cancelled, so the press starts no
  // pan.
  handled = true;
  bool ok = false;
  const QString old = Cp1252ToQString(text->Text());
  const QString now = QInputDialog::getText(this, QStringLiteral("Text ändern"), QStringLiteral("Text:"),
                                            QLineEdit::Normal, old, &ok);
  if (!ok || now == old) return;
  text->SetText(QStringToCp1252(now));
  // The page's stored image is dropped and the panel repainted, so the image is drawn again with
  // the new text.
  fImages.ForgetPage(panel.Page());
  fScrollBox->RequestRepaint(panel.GetBoundsRect());
  ScheduleWanted();
}

// ============================================================ full screen

void TCustomDruckControl::SetVollBild(bool on) {
  // Asking for the current state does nothing.
  if (on == fVollBild) return;
  if (!on) {
    LeaveVollBild();
    return;
  }
  // full screen shows the pages of a print job; with a PDF or no pages there is nothing to show
  if (!IsDocumentTypKesp() || fDruckJob->Count() == 0) return;
  // The form belongs to the top-level window and covers the whole screen that window is on, or the
  // primary screen.
  QWidget* owner = window();
  auto* form = new TVollBildForm(owner, [this] { LeaveVollBild(); });
  QScreen* screen = owner->screen() ? owner->screen() : QApplication::primaryScreen();
  if (screen) form->setGeometry(screen->geometry());
  auto* l = new QVBoxLayout(form);
  l->setContentsMargins(0, 0, 0, 0);
  fScrollBox->setFrameStyle(QFrame::NoFrame);
  // Adding the scroll box to the form's layout moves it out of the control into the full-screen
  // window.
  l->addWidget(fScrollBox);
  fVollBildForm = form;
  fVollBild = true;
  form->show();
  form->activateWindow();
  fScrollBox->setFocus();
  // The page area now has the screen's size, so the layout is computed again.
  PageAreaResized();
}

void TCustomDruckControl::LeaveVollBild() {
  // Both Escape and closing the form lead here; the flag makes a second call do nothing.
  if (!fVollBild) return;
  fVollBild = false;
  // The scroll box is moved back before the form is deleted, since deleting the form would delete
  // its children with it.
  fPanel3->layout()->addWidget(fScrollBox);
  fScrollBox->setFrameStyle(QFrame::NoFrame);
  fScrollBox->show();
  if (fVollBildForm) {
    fVollBildForm->hide();
    fVollBildForm->deleteLater();
  }
  fVollBildForm = nullptr;
  fScrollBox->setFocus();
  PageAreaResized();
}

}  // namespace kesp
