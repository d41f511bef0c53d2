// An XY pad with a packed value.
#include "ui/xy_pad.h"

#include <algorithm>
#include <cmath>

namespace ui {

// Each coordinate is rounded to thousandths, and y is scaled down by 10^4 so that it sits below
// x's last digit; the sum is formed in double and cast to float once. For example, x = 0.5 and y =
// 0.1234 give 500·0.001 + 123·1e-7 = 0.5000123.
CXYPad::CXYPad(const CRect& size) : CControl(size) { setWantsFocus(true); }

float CXYPad::calculateValue(float x, float y) {
  x = std::clamp(x, 0.f, 1.f);
  y = std::clamp(y, 0.f, 1.f);
  return static_cast<float>(std::floor(1000.0 * x + 0.5) * 0.001 + std::floor(1000.0 * y + 0.5) * 1e-7);
}

void CXYPad::calculateXY(float value, float& x, float& y) {
  const double v = value;
  // y adds at most 1000·1e-7 = 0.0001, which is a tenth of x's step, so rounding 1000·v to the
  // nearest integer removes it. For example, 500.0123 rounds to 500, so px = 0.5.
  const double px = std::floor(1000 * v + 0.5) * 0.001;
  x = static_cast<float>(px);
  // The remainder times 10^7 recovers y in thousandths: 0.0000123 → 123 → 0.123. The clamp keeps
  // float error in the remainder from giving a y outside 0..1.
  y = static_cast<float>(std::clamp(std::floor((v - px) * 1e7 + 0.5) * 0.001, 0.0, 1.0));
}

void CXYPad::setRoundRectRadius(CCoord radius) {
  round_radius_ = radius;
  invalid();
}

void CXYPad::setBackColor(const CColor& color) {
  back_color_ = color;
  invalid();
}

void CXYPad::setFrameColor(const CColor& color) {
  frame_color_ = color;
  invalid();
}

void CXYPad::setFrameWidth(CCoord width) {
  frame_width_ = width;
  invalid();
}

void CXYPad::setHandleColor(const CColor& color) {
  handle_color_ = color;
  invalid();
}

CPoint CXYPad::handleCenter(float x, float y) const {
  const CRect r = getViewSize();
  const CCoord h = round_radius_;
  // The handle travels over the size minus its diameter and is offset by its radius, so it never
  // leaves the view. For example, with width 110 and diameter 10, x = 1 puts the centre at left +
  // 105.
  return {r.left + h / 2 + x * (r.getWidth() - h), r.top + h / 2 + y * (r.getHeight() - h)};
}

void CXYPad::draw(CDrawContext* context) {
  context->saveGlobalState();
  const CRect r = getViewSize();
  context->setDrawMode(kAliasing);
  context->setFillColor(back_color_);
  context->drawRect(r, kDrawFilled);
  if (frame_width_ > 0) {
    CRect frame = r;
    // A stroke is centred on its rectangle's edge, so insetting by half the line width keeps the
    // whole frame inside the view.
    frame.inset(frame_width_ / 2, frame_width_ / 2);
    context->setLineWidth(frame_width_);
    context->setFrameColor(frame_color_);
    context->drawRect(frame, kDrawStroked);
  }
  // A zero diameter or a transparent handle colour draws no handle.
  if (round_radius_ > 0 && handle_color_ != kTransparentCColor) {
    float x, y;
    getXY(x, y);
    const CPoint c = handleCenter(x, y);
    const CCoord h = round_radius_ / 2;
    context->setDrawMode(kAntiAliasing | kNonIntegralMode);
    context->setFillColor(handle_color_);
    context->drawEllipse(CRect(c.x - h, c.y - h, c.x + h, c.y + h), kDrawFilled);
  }
  context->restoreGlobalState();
  setDirty(false);
}

void CXYPad::trackTo(const CPoint& where, bool fine) {
  const CRect r = getViewSize();
  const CCoord h = round_radius_;
  // The travel is at least 1, so a view no larger than the handle never divides by zero.
  const CCoord w = std::max<CCoord>(r.getWidth() - h, 1), ht = std::max<CCoord>(r.getHeight() - h, 1);
  float x, y;
  if (fine) {
    const float zoom = getZoomFactor() > 0 ? getZoomFactor() : 1.f;
    getXY(x, y);
    // In a fine move only the pointer's movement since the last event counts, scaled down by the
    // zoom. For example, travel 100, zoom 10 and a 5-pixel move add 0.005.
    x += static_cast<float>((where.x - last_point_.x) / (w * zoom));
    y += static_cast<float>((where.y - last_point_.y) / (ht * zoom));
  } else {
    // In an absolute move the pointer's offset from the handle's leftmost centre, over the travel,
    // gives the coordinate.
    x = static_cast<float>((where.x - r.left - h / 2) / w);
    y = static_cast<float>((where.y - r.top - h / 2) / ht);
  }
  const float v = calculateValue(std::clamp(x, 0.f, 1.f), std::clamp(y, 0.f, 1.f));
  // This is stored even when the value does not change, so the next fine move measures from here.
  last_point_ = where;
  // Small moves that round to the same thousandth report nothing.
  if (v == getValue()) return;
  setValue(v);
  valueChanged();
  invalid();
}

CMouseEventResult CXYPad::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  beginTracking(where);
  // The press is the first move: without Shift the handle jumps to the pointer; with Shift it is
  // the first fine move, by nothing, so the value stays where it was.
  if (!(buttons & kShift)) trackTo(where, false);
  return kMouseEventHandled;
}

CMouseEventResult CXYPad::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!tracking_ || !buttons.isLeftButton()) return kMouseEventNotHandled;
  // Leaving the view ends the edit and clears tracking, so later moves are refused until the next
  // press.
  if (stop_tracking_on_exit_ && !getViewSize().pointInside(where)) {
    tracking_ = false;
    endEdit();
    return kMouseMoveEventHandledButDontNeedMoreEvents;
  }
  trackTo(where, buttons & kShift);
  return kMouseEventHandled;
}

CMouseEventResult CXYPad::onMouseUp(CPoint&, const CButtonState&) { return endTracking(); }

CMouseEventResult CXYPad::onMouseCancel() { return cancelTracking(); }

}  // namespace ui
