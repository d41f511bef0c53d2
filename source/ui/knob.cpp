// A knob with a corona arc.
#include "ui/knob.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/frame.h"

namespace ui {

namespace {

// Converts radians to degrees, the unit CGraphicsPath::addArc takes.
constexpr double degrees(double radians) { return radians * 180 / std::numbers::pi; }

}  // namespace

CKnob::CKnob(const CRect& size, IControlListener* listener, int32_t tag)
    : CControl(size, listener, tag),
      start_angle_(static_cast<float>(3 * std::numbers::pi / 4)),
      range_angle_(static_cast<float>(3 * std::numbers::pi / 2)) {
  // Taking focus lets the arrow keys reach onKeyDown.
  setWantsFocus(true);
}

void CKnob::setStartAngle(float radians) {
  start_angle_ = radians;
  // Each setter marks the view dirty so that the change shows at the next redraw.
  setDirty();
}

void CKnob::setRangeAngle(float radians) {
  range_angle_ = radians;
  setDirty();
}

void CKnob::setDrawStyle(int32_t style) {
  draw_style_ = style;
  setDirty();
}

void CKnob::setCoronaColor(const CColor& color) {
  corona_color_ = color;
  setDirty();
}

void CKnob::setColorShadowHandle(const CColor& color) {
  shadow_color_ = color;
  setDirty();
}

void CKnob::setColorHandle(const CColor& color) {
  handle_color_ = color;
  setDirty();
}

void CKnob::setHandleLineWidth(CCoord width) {
  handle_line_width_ = width;
  setDirty();
}

void CKnob::setCoronaInset(CCoord inset) {
  corona_inset_ = inset;
  setDirty();
}

void CKnob::setCoronaOutlineWidthAdd(CCoord width) {
  outline_width_add_ = width;
  setDirty();
}

void CKnob::drawCorona(CDrawContext* context, CCoord width, const CColor& color, double from,
                       double to) const {
  // Callers may pass the value angle as either end, so the ends are ordered first; a span under a
  // millionth of a radian draws nothing, which leaves the corona invisible at its starting value.
  if (to < from) std::swap(from, to);
  if (to - from < 1e-6) return;
  CRect arc = getViewSize();
  arc.inset(corona_inset_, corona_inset_);
  // An inset as large as half the view empties the rectangle, and then no arc is drawn.
  if (arc.isEmpty()) return;
  CGraphicsPath path;
  path.addArc(arc, degrees(from), degrees(to), true);
  const CLineStyle::LineCap cap =
      draw_style_ & kCoronaLineCapButt ? CLineStyle::kLineCapButt : CLineStyle::kLineCapRound;
  std::vector<CCoord> dashes;
  // The dash pattern is in the context's units, which the line style may scale by the line width.
  if (draw_style_ & kCoronaLineDashDot) dashes = {2, 1, 0.5, 1};
  context->setLineStyle(CLineStyle(cap, CLineStyle::kLineJoinMiter, 0, dashes));
  context->setLineWidth(width);
  context->setFrameColor(color);
  context->drawGraphicsPath(&path, CDrawContext::kPathStroked);
}

void CKnob::drawHandle(CDrawContext* context) const {
  const CRect r = getViewSize();
  const CPoint c = r.getCenter();
  const double angle = valueToAngle(getValueNormalized());
  // The handle reaches the corona's radius, measured on the shorter side so that it stays inside a
  // view that is not square.
  const double radius = std::min(r.getWidth(), r.getHeight()) / 2 - corona_inset_;
  const CPoint tip(c.x + std::cos(angle) * radius, c.y + std::sin(angle) * radius);
  if (draw_style_ & kHandleCircleDrawing) {
    // The dot sits at 70% of the radius and is at least 4 units across (half-size 2) however thin
    // the line width is.
    const CCoord d = std::max<CCoord>(handle_line_width_, 2);
    const CPoint at(c.x + std::cos(angle) * radius * 0.7, c.y + std::sin(angle) * radius * 0.7);
    context->setFillColor(handle_color_);
    context->drawEllipse(CRect(at.x - d, at.y - d, at.x + d, at.y + d), kDrawFilled);
    return;
  }
  // The line runs from 30% of the radius out to the tip, so the centre stays empty.
  const CPoint from(c.x + std::cos(angle) * radius * 0.3, c.y + std::sin(angle) * radius * 0.3);
  context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound));
  context->setLineWidth(handle_line_width_);
  context->setFrameColor(handle_color_);
  context->drawLine(from, tip);
}

void CKnob::draw(CDrawContext* context) {
  context->saveGlobalState();
  // Non-integral mode keeps arc ends and handle positions at fractional coordinates instead of
  // rounding them to whole pixels.
  context->setDrawMode(kAntiAliasing | kNonIntegralMode);
  const double start = start_angle_;
  const double end = start_angle_ + range_angle_;
  // The outline is drawn first and wider, so the corona lies on top of it and the extra width
  // shows as a border.
  if (draw_style_ & kCoronaOutline)
    drawCorona(context, handle_line_width_ + outline_width_add_, shadow_color_, start, end);
  if (draw_style_ & kCoronaDrawing) {
    const double at = valueToAngle(getValueNormalized());
    // From-centre takes precedence over inverted when both bits are set; at a value of 0.5 the
    // from-centre span is empty and nothing is drawn.
    if (draw_style_ & kCoronaFromCenter)
      drawCorona(context, handle_line_width_, corona_color_, start + range_angle_ / 2, at);
    else if (draw_style_ & kCoronaInverted)
      drawCorona(context, handle_line_width_, corona_color_, at, end);
    else
      drawCorona(context, handle_line_width_, corona_color_, start, at);
  }
  if (!(draw_style_ & kSkipHandleDrawing)) drawHandle(context);
  // Restoring the saved state undoes the line style, colours and draw mode set here, so views
  // drawn afterwards keep their own.
  context->restoreGlobalState();
  setDirty(false);
}

int32_t CKnob::knob_mode() const {
  const CFrame* frame = getFrame();
  // Without a frame or an editor the knob behaves as in circular mode.
  return frame && frame->getEditor() ? frame->getEditor()->getKnobMode() : kCircularMode;
}

float CKnob::angle_value(const CPoint& where) const {
  const CPoint c = getViewSize().getCenter();
  // atan2 with y growing downwards gives angles clockwise from three o'clock in -pi .. pi, which
  // is the convention the start angle uses.
  double angle = std::atan2(where.y - c.y, where.x - c.x);  // clockwise from three o'clock
  // Measured from the start, in 0 .. 2 pi; a point in the gap goes to the nearer end.
  double from_start = std::fmod(angle - start_angle_, 2 * std::numbers::pi);
  if (from_start < 0) from_start += 2 * std::numbers::pi;
  if (from_start > range_angle_)
    from_start = from_start - range_angle_ < (2 * std::numbers::pi - from_start) ? range_angle_ : 0;
  // A zero or negative range maps every point to 0.
  return range_angle_ > 0 ? static_cast<float>(from_start / range_angle_) : 0.f;
}

CMouseEventResult CKnob::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  beginTracking(where);
  // Only circular mode jumps to the pointer on the press; other modes change the value only while
  // dragging.
  if (knob_mode() == kCircularMode) moveTo(angle_value(where));
  return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!tracking_ || !buttons.isLeftButton()) return kMouseEventNotHandled;
  const bool fine = buttons & kShift;
  const float zoom = getZoomFactor() > 0 ? getZoomFactor() : 1.f;
  if (knob_mode() == kLinearMode) {
    // Moving up raises the value: 50 pixels upwards add 50 / 200 = 0.25, or 0.025 with Shift at a
    // zoom factor of 10.
    float delta = static_cast<float>((last_point_.y - where.y) / LINEAR_RANGE_PIXELS);
    if (fine) delta /= zoom;
    moveTo(getValueNormalized() + delta);
  } else if (fine) {
    // Fine-tuning by angle: the turn since the last event, divided by the zoom factor.
    const float delta = angle_value(where) - angle_value(last_point_);
    // A turn across the gap makes angle_value jump between 0 and 1 from one event to the next, and
    // that jump is divided by the zoom factor in the same way.
    moveTo(getValueNormalized() + delta / zoom);
  } else {
    moveTo(angle_value(where));
  }
  // The last point is moved after each event so that the next linear or fine delta counts from
  // here.
  last_point_ = where;
  return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp(CPoint&, const CButtonState&) { return endTracking(); }

CMouseEventResult CKnob::onMouseCancel() { return cancelTracking(); }

bool CKnob::onWheel(const CPoint&, const CMouseWheelAxis&, const float& distance,
                    const CButtonState& buttons) {
  return wheelStep(distance, buttons);
}

int32_t CKnob::onKeyDown(VstKeyCode& key) { return arrowKeyStep(key); }

}  // namespace ui
