// A pad with any number of round handles, each dragged on its own; a custom drawing goes under
// them.
//
//   auto* pad = new CMultiPointXYPad(rect, &listener, 16);
//   pad->setHandles({{16, 17, {0.5, 0.5}, {6, 6}, color}, {21, 22, {0.5, 0.5}, {6, 6}, {}}});
//   // a drag calls listener.valueChanged(pad, index of the dragged handle)
//
// A handle's point is (0..1, 0..1), y growing downwards; with s its size, it covers the
// rectangle from (left + x (width - s.x), top + y (height - s.y)), s wide. The pad's own value
// is the dragged handle's point packed as the toolkit's pad packs it; a cancel restores the point from the
// value at the press. Shift moves a handle zoom factor (CControl's, 10) times slower. Editor thread only.
#pragma once

#include <functional>
#include <vector>

#include "gui/color.h"
#include "gui/interfaces.h"
#include "ui/xy_pad.h"

namespace korvel::gui {

class CMultiPointXYPad : public ui::CXYPad, public ui::IControlListener {
 public:
  struct Handle {
    int xId = 0;
    int yId = 0;
    ui::CPoint point;
    ui::CPoint size;
    CColor color = kVimbleTransparent;  // transparent: the colour of handle 0
  };
  static constexpr size_t NO_SELECTION = static_cast<size_t>(-1);
  // Draws under the handles; the handles are drawn when it returns non-zero.
  using DrawFunction = std::function<int(CMultiPointXYPad*, ui::CDrawContext*)>;

  CMultiPointXYPad(const ui::CRect& size, IComplexControlListener* listener, int tag);

  virtual void setHandles(const std::vector<Handle>& handles);
  virtual void setPoint(size_t i, ui::CPoint p);
  virtual size_t getSelection() const { return selection; }
  virtual ui::CPoint getPoint(size_t i) const;
  virtual Handle getHandle(size_t i) const;
  virtual void setHandleColor(size_t i, CColor color);
  virtual CColor getHandleColor(size_t i) const;
  size_t handleCount() const { return handles.size(); }

  // Its own listener: a change of the pad's value reports the dragged handle.
  void valueChanged(ui::CControl*) override;

  void draw(ui::CDrawContext* context) override;
  ui::CMouseEventResult onMouseDown(ui::CPoint& where, const ui::CButtonState& buttons) override;
  ui::CMouseEventResult onMouseMoved(ui::CPoint& where, const ui::CButtonState& buttons) override;
  ui::CMouseEventResult onMouseUp(ui::CPoint& where, const ui::CButtonState& buttons) override;
  ui::CMouseEventResult onMouseCancel() override;

  DrawFunction drawFunction;
  IComplexControlListener* complexListener;

 protected:
  // The range a handle of size s travels over: the view's size less s.
  ui::CPoint range(const ui::CPoint& s) const;

  std::vector<Handle> handles;
  size_t selection = NO_SELECTION;
  ui::CPoint lastPoint;
  float pressValue = 0;
};

}  // namespace korvel::gui
