// A slider with a value bar.
#include "ui/slider.h"

#include <algorithm>

namespace ui {

CSlider::CSlider(const CRect& size, IControlListener* listener, int32_t tag, CCoord min_pos,
                 CCoord max_pos, int32_t style)
    : CControl(size, listener, tag), style_(style), min_pos_(min_pos), max_pos_(max_pos) {
  setWantsFocus(true);
}

void CSlider::setStyle(int32_t style) {
  style_ = style;
  setDirty();
}

void CSlider::setDrawStyle(int32_t style) {
  draw_style_ = style;
  setDirty();
}

void CSlider::setBackColor(const CColor& color) {
  back_color_ = color;
  setDirty();
}

void CSlider::setFrameColor(const CColor& color) {
  frame_color_ = color;
  setDirty();
}

void CSlider::setValueColor(const CColor& color) {
  value_color_ = color;
  setDirty();
}

void CSlider::setFrameWidth(CCoord width) {
  frame_width_ = width;
  setDirty();
}

// The travel only changes how positionValue maps the pointer, not what draw shows, so no redraw is
// asked for.
void CSlider::setTravel(CCoord min_pos, CCoord max_pos) {
  min_pos_ = min_pos;
  max_pos_ = max_pos;
}

// Exclusive-or of the style's end and kDrawInverted, so kDrawInverted flips whichever end the
// value starts from. Example: a vertical slider without kTop starts at the bottom (true); adding
// kDrawInverted makes it false.
bool CSlider::invertedTravel() const {
  const bool from_far_end = isHorizontal() ? (style_ & kRight) != 0 : (style_ & kTop) == 0;
  return from_far_end != ((draw_style_ & kDrawInverted) != 0);
}

CRect CSlider::valueRect() const {
  CRect r = getViewSize();
  // Insetting by the whole frame width keeps the bar off the frame line that draw strokes.
  if ((draw_style_ & kDrawFrame) && frame_width_ > 0) r.inset(frame_width_, frame_width_);
  float v = getValueNormalized();
  const bool inverted = invertedTravel();
  if (inverted) v = 1 - v;
  const bool horizontal = isHorizontal();
  const CCoord lo = horizontal ? r.left : r.top;
  const CCoord length = horizontal ? r.getWidth() : r.getHeight();
  const CCoord at = lo + v * length;
  CCoord from = inverted ? lo + length : lo;
  if (draw_style_ & kDrawValueFromCenter) from = lo + length / 2;
  // Ordering the ends lets a centred bar reach to either side of the middle.
  const CCoord a = std::min(from, at), b = std::max(from, at);
  if (horizontal) {
    r.left = a;
    r.right = b;
  } else {
    r.top = a;
    r.bottom = b;
  }
  return r;
}

// Back, bar and frame are drawn in that order, so the frame lies on top. The saved state keeps
// these colours and line settings from reaching later drawing.
void CSlider::draw(CDrawContext* context) {
  context->saveGlobalState();
  context->setDrawMode(kAliasing);
  const CRect r = getViewSize();
  if (draw_style_ & kDrawBack) {
    context->setFillColor(back_color_);
    context->drawRect(r, kDrawFilled);
  }
  if (draw_style_ & kDrawValue) {
    const CRect bar = valueRect();
    if (!bar.isEmpty()) {
      context->setFillColor(value_color_);
      context->drawRect(bar, kDrawFilled);
    }
  }
  if ((draw_style_ & kDrawFrame) && frame_width_ > 0) {
    CRect frame = r;
    // A stroke is centred on its path, so a half-width inset keeps the whole line inside the view.
    frame.inset(frame_width_ / 2, frame_width_ / 2);
    context->setLineStyle(kLineSolid);
    context->setLineWidth(frame_width_);
    context->setFrameColor(frame_color_);
    context->drawRect(frame, kDrawStroked);
  }
  context->restoreGlobalState();
  setDirty(false);
}

float CSlider::positionValue(const CPoint& where) const {
  const CCoord span = max_pos_ - min_pos_;
  // A zero travel would divide by zero, so the value stays as it is.
  if (span == 0) return getValueNormalized();
  const CCoord p = isHorizontal() ? where.x : where.y;
  // Example: travel -2..102 and x 50 give 52 / 104 = 0.5.
  float v = static_cast<float>((p - min_pos_) / span);
  // Vertical sliders grow upwards from the bottom unless anchored at the top.
  if (!isHorizontal() && !(style_ & kTop)) v = 1 - v;
  if (isHorizontal() && (style_ & kRight)) v = 1 - v;
  // A pointer beyond the travel pins the value to 0 or 1.
  return std::clamp(v, 0.f, 1.f);
}

CMouseEventResult CSlider::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  beginTracking(where);
  // With Shift the value does not jump to the pointer, so the drag that follows moves it relative
  // to where it was.
  if (!(buttons & kShift)) moveTo(positionValue(where));
  return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!tracking_ || !buttons.isLeftButton()) return kMouseEventNotHandled;
  if (buttons & kShift) {
    const float zoom = getZoomFactor() > 0 ? getZoomFactor() : 1.f;
    // The change in pointer position is divided by the zoom. With zoom 10, a move over a tenth of
    // the travel moves the value by 0.01. A zoom of zero or less counts as 1.
    moveTo(getValueNormalized() + (positionValue(where) - positionValue(last_point_)) / zoom);
  } else {
    moveTo(positionValue(where));
  }
  // Each move is measured from the previous pointer position, so Shift drags add up step by step.
  last_point_ = where;
  return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseUp(CPoint&, const CButtonState&) { return endTracking(); }

CMouseEventResult CSlider::onMouseCancel() { return cancelTracking(); }

bool CSlider::onWheel(const CPoint&, const CMouseWheelAxis&, const float& distance,
                      const CButtonState& buttons) {
  return wheelStep(distance, buttons);
}

int32_t CSlider::onKeyDown(VstKeyCode& key) { return arrowKeyStep(key); }

}  // namespace ui
