// The envelope editor view.
#include "gui/breakpoints.h"

#include <algorithm>

#include "ui/frame.h"

namespace korvel::gui {

using ui::CPoint;
using ui::CRect;

// A negative count is clamped to 0, which gives an empty line that grab() always refuses.
CBreakpoints::CBreakpoints(const CRect& size, int param_id, CBreakpointsListener* listener, int count)
    : CView(size), BreakpointLine(static_cast<size_t>(std::max(count, 0)), listener), param_id_(param_id) {}

void CBreakpoints::setFrameWidth(double width) {
  // Only a real change calls invalid(), so equal values cause no redraw.
  if (width == frame_width_) return;
  frame_width_ = width;
  invalid();
}

void CBreakpoints::setRoundRectRadius(double radius) {
  if (radius == round_radius_) return;
  round_radius_ = radius;
  invalid();
}

CRect CBreakpoints::inner() const {
  CRect r = getViewSize();
  // Points are mapped inside this rectangle, which is the view inset by the frame width on every
  // side, so handles never sit on the frame.
  return r.inset(frame_width_, frame_width_);
}

NormalPoint CBreakpoints::normalise(const CPoint& where) const {
  const CRect r = inner();
  auto share = [](double v, double from, double to) {
    // This maps v linearly to 0..1 and clamps positions outside the range. A rectangle with no
    // extent yields 0 instead of dividing by zero. For example, inner x from 10 to 110 with v = 60
    // gives 0.5.
    return to > from ? std::clamp((v - from) / (to - from), 0.0, 1.0) : 0.0;
  };
  // y is flipped so that the top edge gives 1.
  return {share(where.x, r.left, r.right), 1 - share(where.y, r.top, r.bottom)};
}

CPoint CBreakpoints::place(const NormalPoint& p) const {
  const CRect r = inner();
  // This is the inverse of normalise() for points already in 0..1.
  return {r.left + p.x * r.getWidth(), r.top + (1 - p.y) * r.getHeight()};
}

void CBreakpoints::begin_edit() {
  // Without a frame, the host edit gesture is skipped; end_edit() does the same, so the begin and
  // end calls stay paired.
  if (auto* frame = getFrame()) frame->beginEdit(param_id_);
}

void CBreakpoints::end_edit() {
  if (auto* frame = getFrame()) frame->endEdit(param_id_);
}

ui::CMouseEventResult CBreakpoints::onMouseDown(CPoint& where, const ui::CButtonState&) {
  // A refused grab starts no drag, so the framework is told that no move or up events are needed.
  if (!grab(normalise(where))) return ui::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  return ui::kMouseEventHandled;
}

ui::CMouseEventResult CBreakpoints::onMouseMoved(CPoint& where, const ui::CButtonState&) {
  // Moves without a grabbed point are left to other views.
  if (!dragging()) return ui::kMouseEventNotHandled;
  drag(normalise(where));
  return ui::kMouseEventHandled;
}

ui::CMouseEventResult CBreakpoints::onMouseUp(CPoint&, const ui::CButtonState&) {
  // release() does nothing when no drag runs, so no end is sent without a begin.
  release();
  return ui::kMouseEventHandled;
}

ui::CMouseEventResult CBreakpoints::onMouseCancel() {
  release();
  return ui::kMouseEventHandled;
}

void CBreakpoints::drawBackground(ui::CDrawContext* context) {
  context->setLineWidth(frame_width_);
  context->setLineStyle(ui::kLineSolid);
  context->setFillColor(colors.background);
  context->setFrameColor(colors.frame);
  context->setDrawMode(ui::kAntiAliasing);
  // With a radius, the frame is a rounded path stroked only when it has a width. Otherwise it is a
  // plain rectangle, stroked only for a nonzero frame width.
  if (round_radius_ != 0) {
    ui::CGraphicsPath path;
    // The frame line lies inside the view: half its width in from every edge.
    CRect r = getViewSize();
    r.inset(frame_width_ / 2, frame_width_ / 2);
    path.addRoundRect(r, round_radius_);
    context->drawGraphicsPath(&path, ui::CDrawContext::kPathFilled);
    if (frame_width_ > 0) context->drawGraphicsPath(&path, ui::CDrawContext::kPathStroked);
  } else {
    context->drawRect(getViewSize(), frame_width_ > 0 ? ui::kDrawFilledAndStroked : ui::kDrawFilled);
  }
}

void CBreakpoints::draw(ui::CDrawContext* context) {
  context->saveGlobalState();
  drawBackground(context);
  if (!points.empty()) {
    context->setDrawMode(ui::kAntiAliasing);
    context->setFrameColor(colors.text);
    context->setLineWidth(1);
    // The line starts at the inner bottom-left corner, (0, 0) in normalised terms, and runs
    // through each point in order.
    std::vector<CPoint> line{inner().getBottomLeft()};
    for (const auto& p : points) line.push_back(place(p));
    context->drawPolygon(line, ui::kDrawStroked);
    context->setLineWidth(2);
    for (size_t k = 0; k < points.size(); ++k) {
      const bool is_selected = static_cast<int>(k) == selected();
      // The dragged handle is drawn 1.5 times larger and in the accent colour; with the default
      // size of 6, its diameter is 9.
      const double d = is_selected ? 1.5 * handle_size : handle_size;
      const CPoint c = place(points[k]);
      context->setFrameColor(is_selected ? colors.accent : colors.text);
      context->drawEllipse(CRect(c.x - d / 2, c.y - d / 2, c.x + d / 2, c.y + d / 2), ui::kDrawStroked);
    }
  }
  context->restoreGlobalState();
  // The state saved before drawing is restored, and the view is marked as drawn.
  setDirty(false);
}

}  // namespace korvel::gui
