// The view: a rectangle of the window that draws itself and answers the mouse and keyboard.
//
// A view's rectangle is in its parent's coordinates. Views are reference counted: a container
// takes over the reference of a view added to it and drops it when the view is removed.
// After a change, a view calls invalid() (or setDirty()) and the frame redraws it at the next
// idle. Everything here runs on the editor's thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ui/drag.h"
#include "ui/draw_context.h"
#include "ui/geometry.h"
#include "ui/key_code.h"
#include "ui/reference_counted.h"
#include "ui/utf8_string.h"

namespace ui {

class CFrame;
class CViewContainer;

enum CButton : int32_t {
  kLButton = 1 << 1,
  kMButton = 1 << 2,
  kRButton = 1 << 3,
  kShift = 1 << 4,
  kControl = 1 << 5,
  kAlt = 1 << 6,
  kApple = 1 << 7,
  kDoubleClick = 1 << 8,
  kButton4 = 1 << 9,
  kButton5 = 1 << 10,
};

class CButtonState {
 public:
  constexpr CButtonState(int32_t state = 0) : state_(state) {}  // NOLINT: built from the bits
  constexpr int32_t getButtonState() const {
    return state_ & (kLButton | kMButton | kRButton | kButton4 | kButton5);
  }
  constexpr int32_t getModifierState() const { return state_ & (kShift | kControl | kAlt | kApple); }
  constexpr bool isLeftButton() const { return state_ & kLButton; }
  constexpr bool isRightButton() const { return state_ & kRButton; }
  constexpr bool isDoubleClick() const { return state_ & kDoubleClick; }
  constexpr int32_t operator&(int32_t bits) const { return state_ & bits; }
  constexpr CButtonState& operator|=(int32_t bits) {
    state_ |= bits;
    return *this;
  }
  constexpr operator int32_t() const { return state_; }  // NOLINT

 private:
  int32_t state_;
};

enum CMouseEventResult {
  kMouseEventNotImplemented = 0,
  kMouseEventHandled,
  kMouseEventNotHandled,
  kMouseDownEventHandledButDontNeedMovedOrUpEvents,
  kMouseMoveEventHandledButDontNeedMoreEvents,
};

enum CMouseWheelAxis { kMouseWheelAxisX = 0, kMouseWheelAxisY };

enum CCursorType {
  kCursorDefault = 0,
  kCursorWait,
  kCursorHSize,
  kCursorVSize,
  kCursorSizeAll,
  kCursorNESWSize,
  kCursorNWSESize,
  kCursorCopy,
  kCursorNotAllowed,
  kCursorHand,
};

using CViewAttributeID = uint32_t;
// Tooltip text of a view: UTF-8 bytes with a terminating zero.
inline constexpr CViewAttributeID kCViewTooltipAttribute = 0x74747470;  // 'tttp'

class CView : public ReferenceCounted {
 public:
  explicit CView(const CRect& size);
  ~CView() override;

  // Drawing. drawRect draws the part of the view in update (the context clips to it); the
  // default calls draw. Both leave the view clean.
  virtual void draw(CDrawContext* context);
  virtual void drawRect(CDrawContext* context, const CRect& update);
  virtual bool checkUpdate(const CRect& update) const { return update.rectOverlap(size_); }

  // Asks for a redraw of the whole view, or of rect (parent coordinates), at the next idle.
  virtual void invalid() { invalidRect(size_); }
  virtual void invalidRect(const CRect& rect);
  // Dirty views are redrawn at the next idle; setDirty(true) also invalidates.
  virtual void setDirty(bool state = true);
  virtual bool isDirty() const { return dirty_; }

  // Mouse, in parent coordinates. Down answers whether moves and the up are wanted.
  virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
  virtual CMouseEventResult onMouseCancel() { return kMouseEventNotImplemented; }
  virtual CMouseEventResult onMouseEntered(CPoint&, const CButtonState&) {
    return kMouseEventNotImplemented;
  }
  virtual CMouseEventResult onMouseExited(CPoint&, const CButtonState&) {
    return kMouseEventNotImplemented;
  }
  // distance in wheel notches (positive up or right); true when handled.
  virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                       const CButtonState& buttons);
  virtual bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) {
    return onWheel(where, kMouseWheelAxisY, distance, buttons);
  }
  virtual bool hitTest(const CPoint& where, const CButtonState& = CButtonState()) const {
    return mouseable_area_.pointInside(where);
  }

  // Keyboard: 1 (or any value >= 0) when handled, -1 when not.
  virtual int32_t onKeyDown(VstKeyCode& key);
  virtual int32_t onKeyUp(VstKeyCode& key);

  // Drag and drop: the view's drop target, or null when it takes no drops.
  virtual IDropTarget* getDropTarget() { return nullptr; }

  // Focus.
  virtual bool wantsFocus() const { return wants_focus_; }
  virtual void setWantsFocus(bool state) { wants_focus_ = state; }
  virtual void takeFocus() {}
  virtual void looseFocus() {}
  // The outline drawn around the focused view, in parent coordinates; false for none.
  virtual bool getFocusPath(CGraphicsPath& path);
  virtual bool drawFocusOnTop() { return true; }

  // Geometry.
  const CRect& getViewSize() const { return size_; }
  virtual void setViewSize(const CRect& rect, bool invalidate = true);
  const CRect& getMouseableArea() const { return mouseable_area_; }
  void setMouseableArea(const CRect& rect) { mouseable_area_ = rect; }
  CCoord getWidth() const { return size_.getWidth(); }
  CCoord getHeight() const { return size_.getHeight(); }
  // Converts between this view's parent coordinates and the frame's.
  CPoint& localToFrame(CPoint& point) const;
  CPoint& frameToLocal(CPoint& point) const;
  CRect& localToFrame(CRect& rect) const;

  // Visibility and state.
  virtual void setVisible(bool state);
  bool isVisible() const { return visible_; }
  void setMouseEnabled(bool state) { mouse_enabled_ = state; }
  bool getMouseEnabled() const { return mouse_enabled_; }
  void setAlphaValue(float alpha);
  float getAlphaValue() const { return alpha_; }
  void setTransparency(bool state) { transparent_ = state; }
  bool getTransparency() const { return transparent_; }

  // Attributes: small byte blobs keyed by id (tooltips and the like).
  bool setAttribute(CViewAttributeID id, uint32_t size, const void* data);
  bool getAttributeSize(CViewAttributeID id, uint32_t& size) const;
  bool getAttribute(CViewAttributeID id, uint32_t max_size, void* data, uint32_t& size) const;
  bool removeAttribute(CViewAttributeID id);
  void setTooltipText(UTF8StringPtr text);
  // The tooltip text, empty when the view has none.
  UTF8String getTooltipText() const;

  // The tree.
  CView* getParentView() const;
  CViewContainer* getParentContainer() const { return parent_; }
  CFrame* getFrame() const { return frame_; }
  bool isAttached() const { return frame_ != nullptr; }
  // Called by a container when the view joins or leaves a tree that may hang off a frame.
  virtual bool attached(CViewContainer* parent);
  virtual bool removed(CViewContainer* parent);
  // A copy of the view for the view's own uses (drag images); null when it cannot be copied.
  virtual CView* newCopy() const { return nullptr; }

 protected:
  CRect size_;
  CRect mouseable_area_;

 private:
  friend class CViewContainer;
  friend class CFrame;
  CViewContainer* parent_ = nullptr;
  CFrame* frame_ = nullptr;
  bool dirty_ = false;
  bool visible_ = true;
  bool mouse_enabled_ = true;
  bool wants_focus_ = false;
  bool transparent_ = false;
  float alpha_ = 1.f;
  std::map<CViewAttributeID, std::vector<uint8_t>> attributes_;
};

}  // namespace ui
