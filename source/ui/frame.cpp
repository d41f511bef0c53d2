// The frame: dirty region, event routing, focus, tooltips and the window it draws into.
#include "ui/frame.h"

#include <algorithm>
#include <cmath>

#include "ui/file_selector.h"
#include "ui/platform_window.h"
#include "ui/timer.h"

namespace ui {

namespace {

// When dirty_ already holds this many rectangles, invalidRect merges them all and the new one into
// their bounding box, so the list never grows beyond 32 entries and collapses to one on overflow.
constexpr size_t MAX_DIRTY_RECTS = 32;  // beyond this the region becomes one rectangle
const CColor TOOLTIP_BACKGROUND{255, 255, 225};
const CColor TOOLTIP_FRAME{80, 80, 80};

}  // namespace

// The image is made at the frame's pixel size for its current scale; the window keeps a plain
// pointer back to the frame that owns it through window_.
OffscreenWindow::OffscreenWindow(CFrame* frame)
    : frame_(frame), image_(frame->getPixelWidth(), frame->getPixelHeight()) {}

// Does nothing while the image is not valid; otherwise the dirty rectangles are drawn straight
// into the image's surface at the frame's scale, and the returned pixel rectangles are not used.
void OffscreenWindow::redraw() {
  if (!image_.valid()) return;
  CDrawContext context(image_.surface(), frame_->getScale());
  frame_->drawDirtyRects(&context);
}

// The old image is replaced, not scaled, so its contents are lost; setScale marks the whole frame
// dirty right after calling this.
void OffscreenWindow::resize() { image_ = CImage(frame_->getPixelWidth(), frame_->getPixelHeight()); }

CFrame::CFrame(const CRect& size, IEditorInterface* editor) : CViewContainer(size), editor_(editor) {
  // The frame is the root of its own tree, so its inherited frame pointer points at itself.
  frame_ = this;
}

// The loop ends only once each cancel() has taken its selector out of selectors_; the window goes
// next, and modal_view_ is cleared before the children are removed so no pointer to a removed view
// remains.
CFrame::~CFrame() {
  while (!selectors_.empty()) selectors_.back()->cancel();
  close();
  modal_view_ = nullptr;
  removeAll(true);
}

// A null parent falls back to off-screen. Any window already open is closed first, and the whole
// frame is marked dirty only when the X11 window was made.
bool CFrame::open(void* parent) {
  if (!parent) return openOffscreen();
  close();
  // parent carries an X Window id, so the pointer value itself is passed on as the id.
  window_ = create_x11_window(this, reinterpret_cast<unsigned long>(parent));
  if (window_) invalid();
  return window_ != nullptr;
}

bool CFrame::openOffscreen() {
  // Unlike open, this always succeeds and always marks the whole frame dirty.
  close();
  window_ = std::make_unique<OffscreenWindow>(this);
  invalid();
  return true;
}

void CFrame::close() { window_.reset(); }

void CFrame::setScale(double scale) {
  // The negated comparison also rejects NaN, since every comparison with NaN is false; zero,
  // negative and unchanged scales do nothing. From 1 to 1.5, an open window is resized to one and
  // a half times the frame's size and fully redrawn.
  if (!(scale > 0) || scale == scale_) return;
  scale_ = scale;
  if (window_) window_->resize();
  invalid();
}

int CFrame::getPixelWidth() const { return pixel_extent(getWidth(), scale_); }

int CFrame::getPixelHeight() const { return pixel_extent(getHeight(), scale_); }

// The clock value is cut to 32 bits, so the tick count wraps around.
uint32_t CFrame::getTicks() const { return static_cast<uint32_t>(CVSTGUITimer::now()); }

void CFrame::idle() {
  // remember/forget hold the frame alive for the whole pass. Events are pumped first so that what
  // they invalidate is drawn in this same pass.
  remember();  // a callback may release the frame's last other reference
  if (window_) window_->pumpEvents();
  CVSTGUITimer::fireDueTimers(CVSTGUITimer::now());
  // A copy is polled because a poll may add or remove selectors, which would invalidate iteration
  // over selectors_ itself.
  for (CNewFileSelector* selector : std::vector<CNewFileSelector*>(selectors_)) selector->poll();
  update_tooltip();
  invalidateDirtyViews();
  // Runs after update_tooltip and invalidateDirtyViews so a newly shown tooltip and dirty views
  // are drawn now, not on the next idle.
  if (window_ && !dirty_.empty()) window_->redraw();
  forget();
}

// A frame without an editor is allowed; edit gestures are then dropped.
void CFrame::beginEdit(int32_t tag) {
  if (editor_) editor_->beginEdit(tag);
}

void CFrame::endEdit(int32_t tag) {
  if (editor_) editor_->endEdit(tag);
}

void CFrame::invalidRect(const CRect& rect) {
  CRect r = rect;
  // The rectangle is normalized and cut to the frame; one wholly outside collapses to zero size
  // and is dropped as empty.
  r.normalize().bound(CRect(0, 0, getWidth(), getHeight()));
  if (r.isEmpty()) return;
  for (auto it = dirty_.begin(); it != dirty_.end();) {
    // A rectangle already covered adds nothing, and existing ones it covers are removed. With
    // (0,0,10,10) dirty, (2,2,5,5) returns here, while (0,0,20,20) erases it and is pushed.
    // Partial overlaps are kept as separate entries.
    if (it->rectInside(r)) return;
    if (r.rectInside(*it))
      it = dirty_.erase(it);
    else
      ++it;
  }
  if (dirty_.size() >= MAX_DIRTY_RECTS) {
    for (const CRect& d : dirty_) r.unite(d);
    dirty_.clear();
  }
  dirty_.push_back(r);
}

std::vector<CRect> CFrame::drawDirtyRects(CDrawContext* context) {
  std::vector<CRect> rects;
  // Swapping empties dirty_ before drawing, so anything invalidated while drawing lands in a fresh
  // list for the next pass.
  rects.swap(dirty_);
  const double s = scale_;
  for (CRect& r : rects) {
    // Whole pixels of the window, outwards: the window copies exactly these, so the views
    // redraw all they touch (at 150 % a pixel can hold parts of two frame units).
    const CRect pixels(std::floor(r.left * s), std::floor(r.top * s), std::ceil(r.right * s),
                       std::ceil(r.bottom * s));
    // At scale 1.5, the frame rectangle (1,1,3,3) covers pixels (1.5,1.5,4.5,4.5), which widen to
    // (1,1,5,5), and that maps back to about (0.667,0.667,3.333,3.333) in frame units for clipping
    // and drawing.
    r = CRect(pixels.left / s, pixels.top / s, pixels.right / s, pixels.bottom / s);
    context->saveGlobalState();
    context->setClipRect(r);
    drawRect(context, r);
    context->restoreGlobalState();
    r = pixels;
  }
  // Counts rectangles, not passes.
  draw_count_ += rects.size();
  return rects;
}

void CFrame::drawRect(CDrawContext* context, const CRect& update) {
  // A modal view (an open menu) is drawn last, above the focus ring.
  CView* modal = modal_view_ && modal_view_->visible_ ? modal_view_ : nullptr;
  // A visible modal view is hidden only for the container pass, so it is drawn once, after the
  // focus ring; the tooltip is drawn after it, above everything.
  if (modal) modal->visible_ = false;
  CViewContainer::drawRect(context, update);
  if (modal) modal->visible_ = true;
  context->saveGlobalState();
  context->setClipRect(update);
  draw_focus(context);
  if (modal) draw_modal(context, modal, update);
  draw_tooltip(context);
  context->restoreGlobalState();
}

void CFrame::draw_modal(CDrawContext* context, CView* modal, const CRect& update) {
  // A modal view whose checkUpdate rejects this update is skipped. Otherwise it is clipped to its
  // rectangle cut to update, and its alpha multiplies the context's and the frame's.
  if (!modal->checkUpdate(update)) return;
  CRect clip = modal->getViewSize();
  clip.bound(update);
  context->saveGlobalState();
  context->setClipRect(clip);
  context->setGlobalAlpha(context->getGlobalAlpha() * getAlphaValue() * modal->getAlphaValue());
  modal->drawRect(context, clip);
  // Its dirty flag is cleared here because the container pass skipped it.
  modal->setDirty(false);
  context->restoreGlobalState();
}

// A scale of zero or below, and NaN, falls back to the frame's own scale.
CImage CFrame::render(double scale) { return render_view(this, scale > 0 ? scale : scale_); }

void CFrame::draw_focus(CDrawContext* context) {
  // The ring is drawn only when enabled and when a visible focus view yields a path; the path is
  // in the view's coordinates and is moved to its origin in the frame.
  if (!focus_drawing_ || !focus_view_ || !focus_view_->isVisible()) return;
  CGraphicsPath path;
  if (!focus_view_->getFocusPath(path)) return;
  CPoint origin;
  focus_view_->localToFrame(origin);
  CDrawContext::Transform transform(*context, origin);
  context->setDrawMode(kAntiAliasing);
  context->setLineWidth(focus_width_);
  context->setLineStyle(kLineSolid);
  context->setFrameColor(focus_color_);
  context->drawGraphicsPath(&path, CDrawContext::kPathStroked);
}

bool CFrame::setFocusView(CView* view) {
  // Re-focusing the same view does nothing and returns false; a null view clears focus.
  if (view == focus_view_) return false;
  auto invalidate_focus = [this](CView* v) {
    if (!v) return;
    CGraphicsPath path;
    if (!v->getFocusPath(path)) return;
    CRect r = path.getBoundingBox();
    // The path's bounds are widened by the ring width plus one on every side, so a width of 2
    // invalidates 3 extra units around the path.
    r.extend(focus_width_ + 1, focus_width_ + 1);
    v->localToFrame(r);
    invalidRect(r);
  };
  CView* old = focus_view_;
  // focus_view_ changes before looseFocus and takeFocus run, so both callbacks already see the new
  // focus.
  focus_view_ = view;
  if (old) {
    old->looseFocus();
    invalidate_focus(old);
  }
  if (view) {
    view->takeFocus();
    invalidate_focus(view);
  }
  return true;
}

bool CFrame::advanceNextFocusView(CView* from, bool reverse) {
  std::vector<CView*> views;
  collectFocusViews(views);
  if (views.empty()) return false;
  // Focus wraps around. With three views, going back from the first lands on index (0 + 3 - 1) % 3
  // = 2. A view not in the list starts at the first view, or at the last when going back.
  auto it = std::find(views.begin(), views.end(), from);
  size_t index;
  if (it == views.end())
    index = reverse ? views.size() - 1 : 0;
  else if (reverse)
    index = (static_cast<size_t>(it - views.begin()) + views.size() - 1) % views.size();
  else
    index = (static_cast<size_t>(it - views.begin()) + 1) % views.size();
  // False also when the chosen view is already focused, as with a single focusable view.
  return setFocusView(views[index]);
}

void CFrame::enableTooltips(bool state, uint32_t delay_ms) {
  tooltips_enabled_ = state;
  tooltip_delay_ms_ = delay_ms;
  // The delay is stored even when disabling; a shown tooltip is removed.
  if (!state) hide_tooltip();
}

void CFrame::setCursor(CCursorType cursor) {
  // The cursor is remembered even without a window; only an open window is told.
  cursor_ = cursor;
  if (window_) window_->setCursor(cursor);
}

bool CFrame::setModalView(CView* view) {
  // A second modal view, or one that is not a child of the frame, is refused; null is always
  // accepted.
  if (view && (modal_view_ || !isChild(view))) return false;
  // A press in progress in another view is cancelled so that view stops getting the moves now
  // meant for the modal view.
  if (mouse_down_view_ && mouse_down_view_ != view) {
    mouse_down_view_->onMouseCancel();
    mouse_down_view_ = nullptr;
  }
  modal_view_ = view;
  hide_tooltip();
  return true;
}

void CFrame::addFileSelector(CNewFileSelector* selector) { selectors_.push_back(selector); }

void CFrame::removeFileSelector(CNewFileSelector* selector) {
  // Every entry equal to selector is removed; one not in the list is ignored.
  selectors_.erase(std::remove(selectors_.begin(), selectors_.end(), selector), selectors_.end());
}

void CFrame::showMessage(const UTF8String& text) {
  // Without a handler, the message is dropped.
  if (message_handler_) message_handler_(text);
}

void CFrame::onViewRemoved(CView* view) {
  if (focus_view_ == view) {
    // focus_view_ is cleared before looseFocus, so the view sees itself unfocused.
    focus_view_ = nullptr;
    view->looseFocus();
  }
  if (hover_view_ == view) hover_view_ = nullptr;
  if (tooltip_view_ == view) hide_tooltip();
  if (modal_view_ == view) modal_view_ = nullptr;
  if (drag_target_ == view) drag_target_ = nullptr;
}

// ---- tooltips ----

void CFrame::update_tooltip() {
  // Only one tooltip at a time, and none during a press or while a modal view is up.
  if (!tooltips_enabled_ || !tooltip_text_.empty() || !hover_view_ || mouse_down_view_ || modal_view_)
    return;
  // The pointer must rest for the delay: with 1000 ms and a last move at 5000, the tooltip appears
  // on the first idle at 6000 or later.
  if (CVSTGUITimer::now() - last_move_ms_ < tooltip_delay_ms_) return;
  UTF8String text = hover_view_->getTooltipText();
  // Empty text shows nothing; the check repeats on every idle.
  if (text.empty()) return;
  tooltip_text_ = std::move(text);
  tooltip_view_ = hover_view_;
  tooltip_anchor_ = last_mouse_;
  invalidRect(tooltip_rect());
}

void CFrame::hide_tooltip() {
  if (tooltip_text_.empty()) return;
  // Invalidated before the text is cleared, since tooltip_rect sizes itself from that text.
  invalidRect(tooltip_rect());
  tooltip_text_ = UTF8String();
  tooltip_view_ = nullptr;
}

CRect CFrame::tooltip_rect() const {
  // The box is the text width plus 8 and the font size plus 8, each rounded up; at size 11 it is
  // 19 high.
  const CCoord w = std::ceil(kNormalFontSmall->getStringWidth(tooltip_text_)) + 8;
  const CCoord h = std::ceil(kNormalFontSmall->getSize()) + 8;
  CRect r(0, 0, w, h);
  // Below and right of the pointer, moved inside the frame where it would leave it.
  CCoord x = tooltip_anchor_.x + 4, y = tooltip_anchor_.y + 20;
  // In a 400-wide frame with the anchor at x 390 and w 68, x would be 394; 394 + 68 > 400, so it
  // moves to 332. A tooltip overflowing the bottom flips above the pointer.
  if (x + w > getWidth()) x = getWidth() - w;
  if (y + h > getHeight()) y = tooltip_anchor_.y - 4 - h;
  // Rounded to whole units and kept off the left and top edges.
  r.moveTo(std::max(0.0, std::round(x)), std::max(0.0, std::round(y)));
  return r;
}

void CFrame::draw_tooltip(CDrawContext* context) {
  if (tooltip_text_.empty()) return;
  const CRect r = tooltip_rect();
  // An aliased 1-unit frame keeps the box edges sharp.
  context->setDrawMode(kAliasing);
  context->setLineWidth(1);
  context->setLineStyle(kLineSolid);
  context->setFillColor(TOOLTIP_BACKGROUND);
  context->setFrameColor(TOOLTIP_FRAME);
  context->drawRect(r, kDrawFilledAndStroked);
  context->setFont(kNormalFontSmall);
  context->setFontColor(kBlackCColor);
  context->drawString(tooltip_text_, r, kCenterText, true);
}

// ---- events from the window ----

void CFrame::update_hover(const CPoint& where, CButtonState buttons) {
  CView* view = getViewAt(where, true, true);
  // Nothing happens while the pointer stays over the same view; any change hides the tooltip.
  if (view == hover_view_) return;
  hide_tooltip();
  CPoint p = where;
  if (hover_view_) {
    // The old view's exit is sent before the new view's entry, and each gets the point in its own
    // coordinates.
    hover_view_->frameToLocal(p);
    hover_view_->onMouseExited(p, buttons);
  }
  hover_view_ = view;
  if (view) {
    p = where;
    view->frameToLocal(p);
    view->onMouseEntered(p, buttons);
  }
}

CMouseEventResult CFrame::platformMouseDown(CPoint where, CButtonState buttons) {
  hide_tooltip();
  last_mouse_ = where;
  // A press resets the resting time that tooltips wait for.
  last_move_ms_ = CVSTGUITimer::now();
  if (modal_view_) {
    CView* modal = modal_view_;
    CPoint p = where;
    // The modal view gets the point in frame coordinates, unconverted.
    const CMouseEventResult result = modal->onMouseDown(p, buttons);
    // The modal view becomes the pressed view only if it took the press and is still modal, since
    // its handler may clear the modal view.
    if (result == kMouseEventHandled && modal_view_ == modal) mouse_down_view_ = modal;
    return result;
  }
  return CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult CFrame::platformMouseMoved(CPoint where, CButtonState buttons) {
  // A repeated position with no button held is swallowed without routing.
  if (where == last_mouse_ && !buttons.getButtonState()) return kMouseEventHandled;
  last_mouse_ = where;
  last_move_ms_ = CVSTGUITimer::now();
  // While a view is pressed, the container routes the move to it as a drag, and hover is not
  // updated.
  if (mouse_down_view_) return CViewContainer::onMouseMoved(where, buttons);
  if (modal_view_) {
    CPoint p = where;
    return modal_view_->onMouseMoved(p, buttons);
  }
  update_hover(where, buttons);
  // No view under the pointer: the move is not handled.
  if (!hover_view_) return kMouseEventNotHandled;
  CPoint p = where;
  hover_view_->frameToLocal(p);
  return hover_view_->onMouseMoved(p, buttons);
}

CMouseEventResult CFrame::platformMouseUp(CPoint where, CButtonState buttons) {
  last_mouse_ = where;
  const CMouseEventResult result = CViewContainer::onMouseUp(where, buttons);
  // Hover was frozen during the press, so it is refreshed at the release point unless a modal view
  // is up.
  if (!modal_view_) update_hover(where, buttons);
  return result;
}

void CFrame::platformMouseExited() {
  hide_tooltip();
  // During a press the hovered view is kept, so a drag outside the window does not send it an
  // exit.
  if (hover_view_ && !mouse_down_view_) {
    CPoint p = last_mouse_;
    hover_view_->frameToLocal(p);
    hover_view_->onMouseExited(p, CButtonState());
    hover_view_ = nullptr;
  }
}

bool CFrame::platformWheel(CPoint where, CMouseWheelAxis axis, float distance, CButtonState buttons) {
  hide_tooltip();
  // The modal view gets the wheel in frame coordinates.
  if (modal_view_) return modal_view_->onWheel(where, axis, distance, buttons);
  return CViewContainer::onWheel(where, axis, distance, buttons);
}

int32_t CFrame::platformKeyDown(VstKeyCode key) {
  hide_tooltip();
  if (modal_view_) return modal_view_->onKeyDown(key);
  int32_t result = -1;
  // The key goes up from the focus view through its parents until one returns something other than
  // -1; the frame itself is never asked.
  for (CView* view = focus_view_; view && view != this && result == -1; view = view->getParentView())
    result = view->onKeyDown(key);
  // An unhandled Tab with no modifier other than Shift moves focus, backwards when Shift is held.
  if (result == -1 && key.virt == VKEY_TAB && !(key.modifier & ~MODIFIER_SHIFT)) {
    if (advanceNextFocusView(focus_view_, key.modifier & MODIFIER_SHIFT)) result = 1;
  }
  return result;
}

int32_t CFrame::platformKeyUp(VstKeyCode key) {
  if (modal_view_) return modal_view_->onKeyUp(key);
  int32_t result = -1;
  for (CView* view = focus_view_; view && view != this && result == -1; view = view->getParentView())
    result = view->onKeyUp(key);
  return result;
}

CView* CFrame::drop_target_at(const CPoint& where, CPoint& local) const {
  // No view accepts drops while a modal view is up.
  if (modal_view_) return nullptr;
  return getDropTargetAt(where, local);
}

DragOperation CFrame::platformDragEnter(DragEventData data) {
  CPoint local;
  drag_target_ = drop_target_at(data.pos, local);
  if (!drag_target_) return DragOperation::None;
  // The target is remembered, and the position is converted to its coordinates.
  data.pos = local;
  return drag_target_->getDropTarget()->onDragEnter(data);
}

DragOperation CFrame::platformDragMove(DragEventData data) {
  CPoint local;
  CView* target = drop_target_at(data.pos, local);
  // When the target changes, the old one gets a leave with the position still in frame
  // coordinates, and the new one gets an enter instead of a move.
  if (target != drag_target_) {
    DragEventData leave = data;
    if (drag_target_) drag_target_->getDropTarget()->onDragLeave(leave);
    drag_target_ = target;
    if (!target) return DragOperation::None;
    data.pos = local;
    return target->getDropTarget()->onDragEnter(data);
  }
  if (!target) return DragOperation::None;
  data.pos = local;
  return target->getDropTarget()->onDragMove(data);
}

void CFrame::platformDragLeave(DragEventData data) {
  if (drag_target_) drag_target_->getDropTarget()->onDragLeave(data);
  drag_target_ = nullptr;
}

bool CFrame::platformDrop(DragEventData data) {
  CPoint local;
  CView* target = drop_target_at(data.pos, local);
  // If the target changed since the last move, leave and enter are sent first so the target sees
  // an enter before the drop; the remembered target is cleared either way.
  if (target != drag_target_) {
    if (drag_target_) drag_target_->getDropTarget()->onDragLeave(data);
    if (target) {
      DragEventData enter = data;
      enter.pos = local;
      target->getDropTarget()->onDragEnter(enter);
    }
  }
  drag_target_ = nullptr;
  if (!target) return false;
  data.pos = local;
  return target->getDropTarget()->onDrop(data);
}

}  // namespace ui
