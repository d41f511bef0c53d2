// An XY pad with a custom drawing and one round handle.
#include "gui/custom_draw_xy_pad.h"

#include <algorithm>

#include "gui/xy_packing.h"

namespace korvel::gui {

using ui::CPoint;
using ui::CRect;

CCustomDrawXYPad::CCustomDrawXYPad(const CRect& size, ui::IControlListener* listener, int tag)
    : CControl(size, listener, tag) {}

CPoint CCustomDrawXYPad::to_point(const CPoint& where) const {
  const CRect& v = getViewSize();
  const double h = roundRectRadius;
  const double w = v.getWidth() - h;
  const double t = v.getHeight() - h;
  return {w > 0 ? (where.x - v.left - h / 2) / w : 0, t > 0 ? (where.y - v.top - h / 2) / t : 0};
}

ui::CMouseEventResult CCustomDrawXYPad::onMouseDown(CPoint& where, const ui::CButtonState& buttons) {
  if (!buttons.isLeftButton()) return ui::kMouseEventNotHandled;
  last_where_ = where;
  tracking_ = true;
  beginEdit();
  onMouseMoved(where, buttons);  // the handle jumps to the pointer
  return ui::kMouseEventHandled;
}

ui::CMouseEventResult CCustomDrawXYPad::onMouseMoved(CPoint& where, const ui::CButtonState& buttons) {
  if (!tracking_) return ui::kMouseEventNotHandled;
  if (stopTrackingOnExit && !getViewSize().pointInside(where)) {
    tracking_ = false;
    endEdit();
    return ui::kMouseMoveEventHandledButDontNeedMoreEvents;
  }
  CPoint p;
  if (buttons & ui::kShift) {
    const CRect& v = getViewSize();
    const double h = roundRectRadius;
    const auto [x, y] = unpack_xy(getValue());
    const double zoom = getZoomFactor();
    p = {x + (where.x - last_where_.x) / ((v.getWidth() - h) * zoom),
         y + (where.y - last_where_.y) / ((v.getHeight() - h) * zoom)};
  } else {
    p = to_point(where);
  }
  const float packed = pack_xy(std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0));
  if (packed != getValue()) {
    setValue(packed);
    valueChanged();
    invalid();
  }
  last_where_ = where;
  return ui::kMouseEventHandled;
}

ui::CMouseEventResult CCustomDrawXYPad::onMouseUp(CPoint&, const ui::CButtonState&) {
  if (tracking_) {
    tracking_ = false;
    endEdit();
  }
  return ui::kMouseEventHandled;
}

void CCustomDrawXYPad::draw(ui::CDrawContext* context) {
  context->saveGlobalState();
  const CRect& v = getViewSize();
  context->setFillColor(backColor);
  context->setFrameColor(frameColor);
  context->setLineWidth(frameWidth);
  context->drawRect(v, frameWidth > 0 ? ui::kDrawFilledAndStroked : ui::kDrawFilled);
  const auto [x, y] = unpack_xy(getValue());
  // Everything stays on the pad, the handle too (an internal pad without a choice puts it off).
  CRect clip = v;
  CRect drawn;
  context->setClipRect(clip.bound(context->getClipRect(drawn)));
  if (drawFunction) {
    context->saveGlobalState();
    drawFunction(this, context, x, y);
    context->restoreGlobalState();
  }
  const double h = roundRectRadius;
  if (h > 0 && !(handleColor == kVimbleTransparent)) {
    const CPoint c(v.left + h / 2 + x * (v.getWidth() - h), v.top + h / 2 + y * (v.getHeight() - h));
    context->setDrawMode(ui::kAntiAliasing);
    context->setFillColor(handleColor);
    context->drawEllipse(CRect(c.x - h / 2, c.y - h / 2, c.x + h / 2, c.y + h / 2), ui::kDrawFilled);
  }
  context->restoreGlobalState();
  setDirty(false);
}

}  // namespace korvel::gui
