// The points of an envelope editor and the drag rules.
#include "gui/breakpoint_line.h"

#include <algorithm>
#include <cmath>

namespace korvel::gui {

BreakpointLine::BreakpointLine(size_t count, CBreakpointsListener* listener)
    : points(count), listener(listener) {}

bool BreakpointLine::grab(NormalPoint p) {
  clear_drag();
  if (points.empty()) return false;
  // The nearest of the two points that enclose x; the last point when none do.
  size_t pick = points.size() - 1;
  for (size_t k = 0; k + 1 < points.size(); ++k) {
    if (points[k].x <= p.x && p.x <= points[k + 1].x) {
      auto distance = [&p](const NormalPoint& q) { return std::fabs(q.x - p.x) + std::fabs(q.y - p.y); };
      pick = distance(points[k + 1]) < distance(points[k]) ? k + 1 : k;
      break;
    }
  }
  NormalPoint asked = p;
  if (constraint && !constraint(*this, asked, pick)) return false;
  selected_ = static_cast<int>(pick);
  origin_ = previous_ = points[pick];
  begin_edit();
  return drag(p);
}

int BreakpointLine::push_neighbour(double& x) {
  const auto s = static_cast<size_t>(selected_);
  const size_t n = points.size();
  const double cur = points[s].x;
  const double prev = previous_.x;
  // The dragged point lands on the pushed neighbour, or stays where it is.
  auto settle = [&x, cur](double neighbour) {
    if (x < neighbour) {
      x = neighbour;
    } else if (x > cur) {
      x = cur;
    }
  };
  if (x <= origin_.x) {
    if (s == 0 || x >= points[s - 1].x) return -1;
    const double a = points[s - 1].x;
    if (s == 1 || x <= points[s - 2].x) {
      x = prev;
    } else {
      const double moved = std::clamp(a - 0.5 * (prev - x), points[s - 2].x, a);
      points[s - 1].x = moved;
      settle(moved);
    }
    return static_cast<int>(s - 1);
  }
  if (s + 1 >= n || x <= points[s + 1].x) return -1;
  const double b = points[s + 1].x;
  const double limit = s + 2 < n ? points[s + 2].x : 1.0;
  const bool blocked = s + 2 < n ? x >= limit : b >= 1;
  if (blocked) {
    x = prev;
  } else {
    const double moved = std::clamp(b + 0.5 * (x - prev), b, limit);
    points[s + 1].x = moved;
    settle(moved);
  }
  return static_cast<int>(s + 1);
}

bool BreakpointLine::drag(NormalPoint p) {
  if (selected_ < 0) return false;
  const auto s = static_cast<size_t>(selected_);
  if (constraint && !constraint(*this, p, s)) {
    release();
    return false;
  }
  const int pushed = push_neighbour(p.x);
  previous_ = points[s];
  points[s] = p;
  if (listener) {
    listener->valueChanged(*this, selected_);
    // A pushed neighbour is written too, so that the next rebuild from the parameters keeps it.
    if (pushed >= 0) listener->valueChanged(*this, pushed);
  }
  redraw();
  if (listener) show_text(listener->printParam(s));
  return true;
}

void BreakpointLine::clear_drag() { selected_ = -1; }

void BreakpointLine::release() {
  if (selected_ < 0) return;  // the host sees one end for each begin
  clear_drag();
  end_edit();
}

}  // namespace korvel::gui
