// The container: children, background, drawing order and mouse routing.
#include "ui/view_container.h"

#include <algorithm>

#include "ui/frame.h"

namespace ui {

CViewContainer::CViewContainer(const CRect& size) : CView(size) {}

// Drops the container's reference to every child, deleting those that nobody else holds.
CViewContainer::~CViewContainer() { removeAll(true); }

// Refuses null and views that already have a parent. A before that is not a child, or is null,
// appends the view. Children are drawn in vector order, so later ones lie on top. attached comes
// before invalid so the invalidation can climb through the new parent.
bool CViewContainer::addView(CView* view, CView* before) {
  if (!view || view->parent_) return false;
  auto at = std::find(children_.begin(), children_.end(), before);
  children_.insert(before ? at : children_.end(), view);
  view->attached(this);
  view->invalid();
  return true;
}

// Invalidates while the view is still linked, so the redraw reaches the frame. Clears the captured
// view so later moves and the up never reach a removed view. forget comes last because it may
// delete the view.
bool CViewContainer::removeView(CView* view, bool with_forget) {
  auto it = std::find(children_.begin(), children_.end(), view);
  if (it == children_.end()) return false;
  view->invalid();
  if (mouse_down_view_ == view) mouse_down_view_ = nullptr;
  children_.erase(it);
  view->removed(this);
  if (with_forget) view->forget();
  return true;
}

// Empties from the back, with no invalidation. The captured view is cleared first.
bool CViewContainer::removeAll(bool with_forget) {
  mouse_down_view_ = nullptr;
  while (!children_.empty()) {
    CView* view = children_.back();
    children_.pop_back();
    view->removed(this);
    if (with_forget) view->forget();
  }
  return true;
}

// With deep, also searches inside every child container, depth first.
bool CViewContainer::isChild(const CView* view, bool deep) const {
  for (const CView* child : children_) {
    if (child == view) return true;
    if (deep)
      if (const auto* c = dynamic_cast<const CViewContainer*>(child); c && c->isChild(view, true))
        return true;
  }
  return false;
}

// where is moved into the container's own coordinates: for a container at (100,50), (130,70)
// becomes (30,20). Children are tried from the top one down. With deep, a child container whose
// own children miss is itself returned.
CView* CViewContainer::getViewAt(const CPoint& where, bool deep, bool mouse_enabled_only) const {
  CPoint local = where;
  local.offset(-size_.left, -size_.top);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    CView* child = *it;
    if (!child->isVisible() || !child->getViewSize().pointInside(local)) continue;
    if (mouse_enabled_only && !child->getMouseEnabled()) continue;
    if (deep)
      if (auto* c = dynamic_cast<CViewContainer*>(child))
        if (CView* inner = c->getViewAt(local, true, mouse_enabled_only)) return inner;
    return child;
  }
  return nullptr;
}

// A child container is searched before its own drop target is asked. local_out is where in the
// coordinates of the found view's parent. Hidden and mouse-disabled views are skipped, along with
// their subtrees.
CView* CViewContainer::getDropTargetAt(const CPoint& where, CPoint& local_out) const {
  CPoint local = where;
  local.offset(-size_.left, -size_.top);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    CView* child = *it;
    if (!child->isVisible() || !child->getMouseEnabled() || !child->getViewSize().pointInside(local))
      continue;
    if (auto* c = dynamic_cast<CViewContainer*>(child))
      if (CView* inner = c->getDropTargetAt(local, local_out)) return inner;
    if (child->getDropTarget()) {
      local_out = local;
      return child;
    }
  }
  return nullptr;
}

void CViewContainer::setBackgroundColor(const CColor& color) {
  if (background_color_ == color) return;
  background_color_ = color;
  invalid();
}

void CViewContainer::setBackgroundColorDrawStyle(CBackgroundColorDrawStyle style) {
  if (background_style_ == style) return;
  background_style_ = style;
  invalid();
}

// A fully transparent colour draws nothing. The stroked style outlines the whole container
// whatever rect is. Any other style fills rect, bounded to the container.
void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
  if (background_color_.alpha == 0) return;
  CRect all(0, 0, size_.getWidth(), size_.getHeight());
  context->setDrawMode(kAliasing);
  context->setLineWidth(1);
  context->setFillColor(background_color_);
  context->setFrameColor(background_color_);
  if (background_style_ == kDrawStrokedBackground) {
    context->drawRect(all, kDrawStroked);
  } else {
    CRect r = rect;
    r.bound(all);
    context->drawRect(r, kDrawFilled);
  }
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, size_); }

// update is in the parent's coordinates. It is bounded by the container and the current clip, and
// the call returns at once when nothing is left.
void CViewContainer::drawRect(CDrawContext* context, const CRect& update) {
  CRect old_clip;
  context->getClipRect(old_clip);
  CRect clip = update;
  clip.bound(size_).bound(old_clip);
  if (clip.isEmpty()) return;

  context->saveGlobalState();
  {
    // Moves the origin to the container's top-left, so the children's relative rectangles draw in
    // place. The clip is moved to match.
    CDrawContext::Transform transform(*context, size_.getTopLeft());
    CRect local = clip;
    local.offset(-size_.left, -size_.top);
    context->setClipRect(local);
    const float alpha = context->getGlobalAlpha();
    context->setGlobalAlpha(alpha * getAlphaValue());
    drawBackgroundRect(context, local);
    // Each child draws under its own saved state. Its clip and its alpha (the product of the
    // inherited alpha, the container's and the child's) are undone before the next child.
    for (CView* child : children_) {
      if (!child->isVisible() || !child->checkUpdate(local)) continue;
      CRect child_clip = child->getViewSize();
      child_clip.bound(local);
      context->saveGlobalState();
      context->setClipRect(child_clip);
      context->setGlobalAlpha(alpha * getAlphaValue() * child->getAlphaValue());
      child->drawRect(context, child_clip);
      child->setDirty(false);
      context->restoreGlobalState();
    }
  }
  // The transform ends with its scope, before the outer state is restored.
  context->restoreGlobalState();
  CView::setDirty(false);
}

// rect is in the container's coordinates. It is moved to the parent's and bounded by the
// container. With the container at (100,50,300,250), a child's (10,10,20,20) becomes
// (110,60,120,70). Hidden containers ask for nothing.
void CViewContainer::invalidRect(const CRect& rect) {
  if (!isVisible()) return;
  CRect r = rect;
  r.offset(size_.left, size_.top).bound(size_);
  if (!r.isEmpty()) CView::invalidRect(r);
}

// A dirty container invalidates itself whole and does not look into its children.
void CViewContainer::invalidateDirtyViews() {
  if (!isVisible()) return;
  if (CView::isDirty()) {
    invalid();
    return;
  }
  for (CView* child : children_) {
    if (!child->isVisible()) continue;
    if (auto* c = dynamic_cast<CViewContainer*>(child))
      c->invalidateDirtyViews();
    else if (child->isDirty())
      child->invalid();
  }
}

// Dirty when the container itself is dirty or any visible direct child reports dirty. A child
// container's answer covers its own subtree.
bool CViewContainer::isDirty() const {
  if (CView::isDirty()) return true;
  return std::any_of(children_.begin(), children_.end(),
                     [](const CView* v) { return v->isVisible() && v->isDirty(); });
}

// The topmost visible, mouse-enabled child that passes hitTest gets the press. A focus-taking
// child is focused before it sees the press. A child container that does not handle it lets the
// children below try. A plain view's refusal ends the search.
CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons) {
  CPoint local = where;
  local.offset(-size_.left, -size_.top);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    CView* child = *it;
    if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons))
      continue;
    if (child->wantsFocus() && getFrame()) getFrame()->setFocusView(child);
    CPoint p = local;
    const CMouseEventResult result = child->onMouseDown(p, buttons);
    if (result == kMouseEventNotImplemented || result == kMouseEventNotHandled) {
      if (dynamic_cast<CViewContainer*>(child)) continue;  // let views below have it
      return result;
    }
    // Only a full handling captures the child for moves and the up.
    // kMouseDownEventHandledButDontNeedMovedOrUpEvents captures nothing.
    if (result == kMouseEventHandled) mouse_down_view_ = child;
    return result;
  }
  return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons) {
  CView* view = mouse_down_view_;
  if (!view) return kMouseEventNotHandled;
  // The extra reference keeps the view alive if its onMouseUp removes it from the tree.
  view->remember();
  CPoint local = where;
  local.offset(-size_.left, -size_.top);
  const CMouseEventResult result = view->onMouseUp(local, buttons);
  mouse_down_view_ = nullptr;
  view->forget();
  return result;
}

// Moves go only to the captured view. The capture is dropped when the view wants no more moves,
// unless the call already changed it.
CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  CView* view = mouse_down_view_;
  if (!view) return kMouseEventNotHandled;
  CPoint local = where;
  local.offset(-size_.left, -size_.top);
  const CMouseEventResult result = view->onMouseMoved(local, buttons);
  if (result == kMouseMoveEventHandledButDontNeedMoreEvents && mouse_down_view_ == view)
    mouse_down_view_ = nullptr;
  return result;
}

// The capture is cleared before the view is told, so a cancel never reaches the view twice.
CMouseEventResult CViewContainer::onMouseCancel() {
  CView* view = mouse_down_view_;
  mouse_down_view_ = nullptr;
  return view ? view->onMouseCancel() : kMouseEventNotHandled;
}

// Only the topmost hit child gets the wheel. Its false is returned as is, and no child below is
// tried.
bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                             const CButtonState& buttons) {
  CPoint local = where;
  local.offset(-size_.left, -size_.top);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    CView* child = *it;
    if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons))
      continue;
    return child->onWheel(local, axis, distance, buttons);
  }
  return false;
}

bool CViewContainer::hitTest(const CPoint& where, const CButtonState& buttons) const {
  return CView::hitTest(where, buttons);
}

// A frame the view leaves is told before the link changes. The whole subtree is walked.
void CViewContainer::propagate_frame(CView* view, CFrame* frame) {
  if (view->frame_ && view->frame_ != frame) view->frame_->onViewRemoved(view);
  view->frame_ = frame;
  if (auto* c = dynamic_cast<CViewContainer*>(view))
    for (CView* child : c->children_) propagate_frame(child, frame);
}

// When the base refuses (the view already has a parent), nothing is propagated.
bool CViewContainer::attached(CViewContainer* parent) {
  if (!CView::attached(parent)) return false;
  for (CView* child : children_) propagate_frame(child, getFrame());
  return true;
}

// The subtree loses its frame before this container does, and any capture is dropped.
bool CViewContainer::removed(CViewContainer* parent) {
  for (CView* child : children_) propagate_frame(child, nullptr);
  mouse_down_view_ = nullptr;
  return CView::removed(parent);
}

// Pre-order: a focus-taking container comes before its own children. Hidden subtrees are skipped.
void CViewContainer::collectFocusViews(std::vector<CView*>& views) const {
  for (CView* child : children_) {
    if (!child->isVisible()) continue;
    if (child->wantsFocus()) views.push_back(child);
    if (auto* c = dynamic_cast<const CViewContainer*>(child)) c->collectFocusViews(views);
  }
}

}  // namespace ui
