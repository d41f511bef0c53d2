// A view holding child views: draws its background, then the children in order; routes mouse
// events to the topmost child under the pointer and keeps routing to it until the button is up.
// Children's rectangles are relative to the container's top-left corner.
#pragma once

#include <vector>

#include "ui/color.h"
#include "ui/view.h"

namespace ui {

enum CBackgroundColorDrawStyle { kDrawFilledBackground = 0, kDrawStrokedBackground,
                                 kDrawFilledAndStrokedBackground };

class CViewContainer : public CView {
 public:
  explicit CViewContainer(const CRect& size);
  ~CViewContainer() override;

  // Takes over the caller's reference to view. before: insert in front of that child.
  virtual bool addView(CView* view, CView* before = nullptr);
  // Removes view; with forget the container drops its reference (deleting a view nobody else
  // holds).
  virtual bool removeView(CView* view, bool with_forget = true);
  virtual bool removeAll(bool with_forget = true);
  bool isChild(const CView* view, bool deep = false) const;
  uint32_t getNbViews() const { return static_cast<uint32_t>(children_.size()); }
  CView* getView(uint32_t index) const { return index < children_.size() ? children_[index] : nullptr; }
  const std::vector<CView*>& getChildren() const { return children_; }
  // The topmost visible child under where (parent coordinates of this container); with deep, the
  // innermost view.
  CView* getViewAt(const CPoint& where, bool deep = false, bool mouse_enabled_only = false) const;
  // The topmost view under where that takes drops, and where in that view's parent coordinates.
  CView* getDropTargetAt(const CPoint& where, CPoint& local) const;

  void setBackgroundColor(const CColor& color);
  const CColor& getBackgroundColor() const { return background_color_; }
  void setBackgroundColorDrawStyle(CBackgroundColorDrawStyle style);
  CBackgroundColorDrawStyle getBackgroundColorDrawStyle() const { return background_style_; }

  // Draws the background behind the children; rect is in the container's own coordinates.
  virtual void drawBackgroundRect(CDrawContext* context, const CRect& rect);
  void draw(CDrawContext* context) override;
  void drawRect(CDrawContext* context, const CRect& update) override;
  void invalidRect(const CRect& rect) override;
  // Invalidates every visible view of the tree that reports itself dirty.
  void invalidateDirtyViews();
  bool isDirty() const override;

  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  using CView::onWheel;
  bool hitTest(const CPoint& where, const CButtonState& buttons = CButtonState()) const override;

  bool attached(CViewContainer* parent) override;
  bool removed(CViewContainer* parent) override;

  // Views of the tree that take focus, in drawing order (depth first).
  void collectFocusViews(std::vector<CView*>& views) const;

 protected:
  CView* mouse_down_view_ = nullptr;

 private:
  // Sets the frame of view and its subtree, telling a frame left behind.
  static void propagate_frame(CView* view, CFrame* frame);

  std::vector<CView*> children_;
  CColor background_color_ = kBlackCColor;
  CBackgroundColorDrawStyle background_style_ = kDrawFilledBackground;
};

}  // namespace ui
