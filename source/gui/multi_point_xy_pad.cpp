// A pad with several draggable handles.
#include "gui/multi_point_xy_pad.h"

#include <algorithm>
#include <cmath>


namespace korvel::gui {

using ui::CPoint;
using ui::CRect;

// Registering itself as listener sends every CControl::valueChanged of the pad into valueChanged
// below, which passes on the dragged handle's index. With a round-rect radius of 0, the press
// offset in onMouseDown is zero.
CMultiPointXYPad::CMultiPointXYPad(const CRect& size, IComplexControlListener* listener, int tag)
    : CXYPad(size), complexListener(listener) {
  setTag(tag);
  setRoundRectRadius(0);
  setListener(this);
}

// Replaces every handle at once. The selection is left as it is; onMouseMoved and onMouseCancel
// check it against the new count.
void CMultiPointXYPad::setHandles(const std::vector<Handle>& h) {
  handles = h;
  invalid();
}

// An index past the end is ignored, and coordinates are clamped, so (1.3, -0.2) is stored as (1,
// 0).
void CMultiPointXYPad::setPoint(size_t i, CPoint p) {
  if (i >= handles.size()) return;
  handles[i].point = {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)};
  invalid();
}

CPoint CMultiPointXYPad::getPoint(size_t i) const { return i < handles.size() ? handles[i].point : CPoint(); }

CMultiPointXYPad::Handle CMultiPointXYPad::getHandle(size_t i) const {
  return i < handles.size() ? handles[i] : Handle{};
}

void CMultiPointXYPad::setHandleColor(size_t i, CColor color) {
  if (i >= handles.size()) return;
  handles[i].color = color;
  invalid();
}

CColor CMultiPointXYPad::getHandleColor(size_t i) const {
  return i < handles.size() ? handles[i].color : ui::kWhiteCColor;
}

void CMultiPointXYPad::valueChanged(ui::CControl*) {
  if (complexListener) complexListener->valueChanged(this, static_cast<int>(selection));
}

namespace {
// Packs a point into one float, as CXYPad packs x and y; onMouseMoved compares packed values to
// tell whether a handle moved.
float packed(const CPoint& p) { return ui::CXYPad::calculateValue(static_cast<float>(p.x), static_cast<float>(p.y)); }
}  // namespace

// Example: a 100 by 80 view and a 6 by 6 handle give 94 by 74, so x = 0.5 puts the handle's left
// edge at left + 47.
CPoint CMultiPointXYPad::range(const CPoint& s) const { return {getWidth() - s.x, getHeight() - s.y}; }

ui::CMouseEventResult CMultiPointXYPad::onMouseDown(CPoint& where, const ui::CButtonState& buttons) {
  if (buttons.getButtonState() != ui::kLButton) return ui::kMouseEventNotHandled;
  const CRect& v = getViewSize();
  const CPoint p = where - v.getTopLeft() - CPoint(getRoundRectRadius() / 2, getRoundRectRadius() / 2);
  lastPoint = p;
  beginEdit();
  selection = NO_SELECTION;
  if (handles.size() == 1) {
    selection = 0;
  } else if (!handles.empty()) {
    // The press is scaled by handle 0's range for every handle, and the handle nearest by x plus y
    // distance wins. Handles at (0.2, 0.2) and (0.8, 0.5) with a press at (0.6, 0.6) give 0.8 and
    // 0.3, so handle 1 is chosen.
    const CPoint r = range(handles[0].size);
    const CPoint at(r.x > 0 ? p.x / r.x : 0, r.y > 0 ? p.y / r.y : 0);
    double best = INFINITY;
    for (size_t i = 0; i < handles.size(); ++i) {
      const double d = std::fabs(handles[i].point.x - at.x) + std::fabs(handles[i].point.y - at.y);
      if (d < best) {  // on equal distance the lower index stays
        best = d;
        selection = i;
      }
    }
  }
  // The value must hold the chosen handle's point before pressValue is read, or a cancel would
  // restore another handle's position.
  if (selection != NO_SELECTION) setValue(packed(handles[selection].point));
  // Kept for a cancel: the chosen handle's point at the press.
  pressValue = getValue();
  // Without Shift, this puts the chosen handle's centre under the pointer at once.
  onMouseMoved(where, buttons);
  return ui::kMouseEventHandled;
}

ui::CMouseEventResult CMultiPointXYPad::onMouseMoved(CPoint& where, const ui::CButtonState& buttons) {
  if (selection == NO_SELECTION || selection >= handles.size()) return ui::kMouseEventHandled;
  Handle& h = handles[selection];
  const CPoint r = range(h.size);
  const CPoint q = where - getViewSize().getTopLeft() - CPoint(h.size.x / 2, h.size.y / 2);
  CPoint next;
  // Shift adds the pointer's movement divided by the range times the zoom factor: with zoom 10 and
  // a range of 94, 47 pixels move the point by 0.05.
  if (buttons & ui::kShift) {
    next = {h.point.x + (r.x > 0 ? (q.x - lastPoint.x) / (r.x * getZoomFactor()) : 0),
            h.point.y + (r.y > 0 ? (q.y - lastPoint.y) / (r.y * getZoomFactor()) : 0)};
  } else {
    next = {r.x > 0 ? q.x / r.x : 0, r.y > 0 ? q.y / r.y : 0};
  }
  h.point = {std::clamp(next.x, 0.0, 1.0), std::clamp(next.y, 0.0, 1.0)};
  const float value = packed(h.point);
  // Only a changed packed value sets the value and notifies, so dragging along a clamped edge
  // sends nothing.
  if (value != getValue()) {
    setValue(value);
    CControl::valueChanged();
    invalid();
  }
  lastPoint = q;
  return ui::kMouseEventHandled;
}

ui::CMouseEventResult CMultiPointXYPad::onMouseUp(CPoint&, const ui::CButtonState&) {
  selection = NO_SELECTION;
  if (isEditing()) endEdit();
  return ui::kMouseEventHandled;
}

ui::CMouseEventResult CMultiPointXYPad::onMouseCancel() {
  // The chosen handle's point is recovered from the packed press value, and the listener is told
  // of the restored position.
  if (selection != NO_SELECTION && selection < handles.size()) {
    float x, y;
    calculateXY(pressValue, x, y);
    handles[selection].point = {std::clamp<double>(x, 0, 1), std::clamp<double>(y, 0, 1)};
    setValue(pressValue);
    CControl::valueChanged();
  }
  selection = NO_SELECTION;
  invalid();
  if (isEditing()) endEdit();
  return ui::kMouseEventHandled;
}

void CMultiPointXYPad::draw(ui::CDrawContext* context) {
  context->saveGlobalState();
  const CRect& v = getViewSize();
  context->setFillColor(getBackColor());
  context->drawRect(v, ui::kDrawFilled);
  if (getFrameWidth() > 0) {
    CRect frame = v;
    // Inset by half the line width so the stroke stays inside the view.
    frame.inset(getFrameWidth() / 2, getFrameWidth() / 2);
    context->setLineWidth(getFrameWidth());
    context->setFrameColor(getFrameColor());
    context->drawRect(frame, ui::kDrawStroked);
  }
  int with_handles = 1;
  if (drawFunction) {
    context->saveGlobalState();
    CRect clip = v;
    CRect drawn;
    // The custom drawing is clipped to the view within the current clip, and it can hide the
    // handles by returning 0.
    context->setClipRect(clip.bound(context->getClipRect(drawn)));
    with_handles = drawFunction(this, context);
    context->restoreGlobalState();
  }
  if (with_handles) {
    context->setDrawMode(ui::kAntiAliasing);
    for (const auto& h : handles) {
      const CPoint r = range(h.size);
      const CPoint at(v.left + h.point.x * r.x, v.top + h.point.y * r.y);
      const bool own = !(h.color == kVimbleTransparent) || handles.empty();
      context->setFillColor(own ? h.color : handles[0].color);
      context->drawEllipse(CRect(at, h.size), ui::kDrawFilled);
    }
  }
  context->restoreGlobalState();
  setDirty(false);
}

}  // namespace korvel::gui
