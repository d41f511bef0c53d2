// The view base: geometry, invalidation, attributes and neutral event answers.
#include "ui/view.h"

#include <cstring>

#include "ui/frame.h"
#include "ui/view_container.h"

namespace ui {

// The mouseable area starts equal to the view, so setViewSize lets it follow the view until it is
// set to something else.
CView::CView(const CRect& size) : size_(size), mouseable_area_(size) {}

CView::~CView() = default;

// The default draws nothing and only marks the view clean.
void CView::draw(CDrawContext*) { setDirty(false); }

void CView::drawRect(CDrawContext* context, const CRect&) { draw(context); }

// The request goes to the parent, which converts it to its own parent's coordinates. A view that
// is hidden or has no parent asks for no redraw.
void CView::invalidRect(const CRect& rect) {
  if (parent_ && visible_) parent_->invalidRect(rect);
}

// Only true invalidates; clearing the flag after drawing asks for nothing.
void CView::setDirty(bool state) {
  dirty_ = state;
  if (state) invalid();
}

CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&) {
  return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }

CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&) {
  return kMouseEventNotImplemented;
}

bool CView::onWheel(const CPoint&, const CMouseWheelAxis&, const float&, const CButtonState&) {
  return false;
}

int32_t CView::onKeyDown(VstKeyCode&) { return -1; }

int32_t CView::onKeyUp(VstKeyCode&) { return -1; }

// Outlines the view one unit outside its rectangle on each side.
bool CView::getFocusPath(CGraphicsPath& path) {
  CRect r = size_;
  r.extend(1, 1);
  path.addRect(r);
  return true;
}

// Invalidating before and after the change redraws both the old and the new area. A separate
// mouseable area is moved by the same offset: with the view at (10,10,50,50) moving to
// (30,10,70,50), an area (12,12,20,20) becomes (32,12,40,20).
void CView::setViewSize(const CRect& rect, bool invalidate) {
  if (rect == size_) return;
  if (invalidate) invalid();
  // A mouseable area of its own moves with the view; one equal to the view follows it.
  if (mouseable_area_ == size_)
    mouseable_area_ = rect;
  else
    mouseable_area_.offset(rect.getTopLeft() - size_.getTopLeft());
  size_ = rect;
  if (invalidate) invalid();
}

// Adds the top-left of each ancestor container that itself has a parent. The topmost container's
// offset is left out. frameToLocal subtracts the same offsets.
CPoint& CView::localToFrame(CPoint& point) const {
  for (const CViewContainer* c = parent_; c && c->parent_; c = c->parent_)
    point.offset(c->getViewSize().left, c->getViewSize().top);
  return point;
}

CPoint& CView::frameToLocal(CPoint& point) const {
  for (const CViewContainer* c = parent_; c && c->parent_; c = c->parent_)
    point.offset(-c->getViewSize().left, -c->getViewSize().top);
  return point;
}

CRect& CView::localToFrame(CRect& rect) const {
  CPoint origin;
  localToFrame(origin);
  rect.offset(origin);
  return rect;
}

// Hiding invalidates while still visible, because invalidRect ignores hidden views. Showing
// invalidates after the flag is set. The frame is told when a view is hidden.
void CView::setVisible(bool state) {
  if (visible_ == state) return;
  if (!state) invalid();
  visible_ = state;
  if (state) invalid();
  if (!state && frame_) frame_->onViewRemoved(this);
}

void CView::setAlphaValue(float alpha) {
  if (alpha_ == alpha) return;
  alpha_ = alpha;
  invalid();
}

// Null data with a non-zero size is refused. A size of 0 stores an empty blob. An existing blob
// with the same id is replaced.
bool CView::setAttribute(CViewAttributeID id, uint32_t size, const void* data) {
  if (!data && size) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  attributes_[id].assign(bytes, bytes + size);
  return true;
}

bool CView::getAttributeSize(CViewAttributeID id, uint32_t& size) const {
  const auto it = attributes_.find(id);
  if (it == attributes_.end()) return false;
  size = static_cast<uint32_t>(it->second.size());
  return true;
}

// Fails without touching size or data when the blob is larger than max_size. An empty blob
// succeeds with size 0 and copies nothing.
bool CView::getAttribute(CViewAttributeID id, uint32_t max_size, void* data, uint32_t& size) const {
  const auto it = attributes_.find(id);
  if (it == attributes_.end() || it->second.size() > max_size) return false;
  size = static_cast<uint32_t>(it->second.size());
  if (size) std::memcpy(data, it->second.data(), size);
  return true;
}

bool CView::removeAttribute(CViewAttributeID id) { return attributes_.erase(id) > 0; }

void CView::setTooltipText(UTF8StringPtr text) {
  if (!text || !*text) {
    removeAttribute(kCViewTooltipAttribute);
    return;
  }
  // The stored blob includes the terminating zero (strlen + 1 bytes). Null or empty text removes
  // the attribute instead.
  setAttribute(kCViewTooltipAttribute, static_cast<uint32_t>(std::strlen(text) + 1), text);
}

UTF8String CView::getTooltipText() const {
  const auto it = attributes_.find(kCViewTooltipAttribute);
  if (it == attributes_.end() || it->second.empty()) return {};
  const auto& bytes = it->second;
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  // strnlen keeps the read inside the blob even if it holds no zero byte.
  return UTF8String(std::string(text, strnlen(text, bytes.size())));
}

CView* CView::getParentView() const { return parent_; }

// Refuses a view that already has a parent. The frame is taken from the parent, so it is null
// while the parent is not attached.
bool CView::attached(CViewContainer* parent) {
  if (parent_) return false;
  parent_ = parent;
  frame_ = parent ? parent->getFrame() : nullptr;
  return true;
}

// The frame is told before the links are cleared.
bool CView::removed(CViewContainer*) {
  if (frame_) frame_->onViewRemoved(this);
  parent_ = nullptr;
  frame_ = nullptr;
  return true;
}

}  // namespace ui
