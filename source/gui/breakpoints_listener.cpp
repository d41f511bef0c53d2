// The envelope editors' listeners and drag constraints.
#include "gui/breakpoints_listener.h"

#include <cstdio>

namespace korvel::gui {

using vimble::ParamInfo;

namespace {

// The ADSR listener ignores lines with fewer points than this.
constexpr int ADSR_POINTS = 5;
constexpr double ADSR_MAX_MS = 100000;

// Returns given when it is set; otherwise it wraps fallback in the returned pointer.
std::unique_ptr<Scaling> or_default(std::unique_ptr<Scaling> given, Scaling* fallback) {
  return given ? std::move(given) : std::unique_ptr<Scaling>(fallback);
}

void report(BreakpointLine& view, int point) {
  // Only listeners with couple set hear of points moved by a constraint. The ADSR listener keeps
  // couple false and writes the partner levels itself in valueChanged.
  if (view.listener && view.listener->couple) view.listener->valueChanged(view, point);
}

}  // namespace

// This never refuses a grab or drag. The first point is pinned to x = 0 and the last to x = 1, and
// the two ends share one level. A level of 0 leaves the other end unchanged.
bool ADSR_Constraints(BreakpointLine& view, NormalPoint& p, size_t index) {
  auto& points = view.points;
  if (points.empty()) return true;
  const size_t last = points.size() - 1;
  if (index == 0) {
    p.x = points[0].x = 0;
    // The envelope starts and ends at one level.
    if (p.y > 0) points[last].y = points[0].y = p.y;
  } else if (index == last) {
    if (p.x < 1) p.x = points[last].x = 1;
    if (p.y > 0) {
      points[last].y = points[0].y = p.y;
      report(view, 0);
    }
  } else if (index == 3) {
    points[2].y = p.y;  // points 2 and 3 carry the sustain level together
    report(view, 2);
  } else if (index == 2 && points.size() >= 4) {
    points[3].y = p.y;
    report(view, 3);
  }
  return true;
}

bool AD_Constraints(BreakpointLine& view, NormalPoint& p, size_t index) {
  // Grabs of the end points are refused, with p reset to (0, 0). Inner points are pinned to the
  // top, so only their x moves.
  if (index == 0 || index + 1 >= view.points.size()) {
    p = {0, 0};
    return false;
  }
  p.y = view.points[index].y = 1;
  return true;
}

// --- note envelopes ---

ADSR_BreakpointsListener::ADSR_BreakpointsListener(vimble::SynthParams& params, int first_id,
                                                   std::unique_ptr<Scaling> time_scaling,
                                                   std::unique_ptr<Scaling> level_scaling)
    : params_(params),
      first_id_(first_id),
      time_scaling_(or_default(std::move(time_scaling), new CubicScaling(ADSR_MAX_MS, 0))),
      level_scaling_(or_default(std::move(level_scaling), new Scaling(1, 0))) {
  listen_groups = ParamInfo::PG_ADSR;
}

vimble::Param& ADSR_BreakpointsListener::delta(int point) const {
  // Parameters are laid out three per point from first_id: the delta is at +3k and the level at
  // +3k+1. For example, with first_id 25, point 2 uses 31 and 32.
  return params_.params[first_id_ + 3 * point];
}

vimble::Param& ADSR_BreakpointsListener::level(int point) const {
  return params_.params[first_id_ + 3 * point + 1];
}

// The x of point 2 is stored relative to point 1, and the x of point 3 counts back from 1. For
// example, attack 0.2, decay 0.3 and release 0.25 give x values 0.2, 0.5 and 0.75. Point 4 takes
// point 0's level.
void ADSR_BreakpointsListener::update_points() {
  if (!view || view->points.size() < ADSR_POINTS) return;
  auto& points = view->points;
  for (int k = 0; k < ADSR_POINTS; ++k) {
    points[k].x = time_scaling_->scaled_to_normal(delta(k).target);
    points[k].y = level_scaling_->scaled_to_normal(level(k).target);
  }
  points[2].x += points[1].x;     // the decay follows the attack
  points[3].x = 1 - points[3].x;  // the release is measured back from the end
  points[4] = {1, points[0].y};
  view->redraw();
}

void ADSR_BreakpointsListener::valueChanged(BreakpointLine& view, int point) {
  const auto& points = view.points;
  if (point < 0 || point >= ADSR_POINTS || points.size() < ADSR_POINTS) return;
  const auto k = static_cast<size_t>(point);
  if (k > 0) {
    // This inverts update_points. Point 3's span runs to the end and the others run back from the
    // previous point, so point 2 writes the decay alone. Point 0 has no delta.
    const double span = k == 3 ? points[4].x - points[3].x : points[k].x - points[k - 1].x;
    delta(point) = time_scaling_->normal_to_scaled(span);
  }
  level(point) = level_scaling_->normal_to_scaled(points[k].y);
  // Without coupling, the constraint reports no partner, so the partner's level is written here.
  if (!couple) {
    if (k == 2) level(3) = level_scaling_->normal_to_scaled(points[3].y);
    if (k == 3) level(2) = level_scaling_->normal_to_scaled(points[2].y);
    if (k == 4) level(0) = level_scaling_->normal_to_scaled(points[4].y);
  }
}

double ADSR_BreakpointsListener::getTimedelta(int point) const { return delta(point).target; }

double ADSR_BreakpointsListener::getValue(int point) const { return level(point).target; }

std::string ADSR_BreakpointsListener::printParam(size_t point) const {
  static const char* const NAMES[ADSR_POINTS] = {"leak ", "attack ", "decay ", "release ", "leak "};
  if (point >= ADSR_POINTS) return {};
  const int k = static_cast<int>(point);
  const double percent = 100 * getValue(k);
  char buffer[64];
  std::string text = NAMES[point];
  // End points show only their level. Others show a time, " sus" for points 2 and 3, and a level
  // that is always shown for point 2 and otherwise only when it is not 100.
  if (point == 0 || point == 4) {
    std::snprintf(buffer, sizeof buffer, " %.0f", percent);
    return text + buffer;
  }
  print_millis(buffer, getTimedelta(k), 0);
  text += buffer;
  if (point == 2 || point == 3) text += " sus";
  if (point == 2 || percent != 100) {
    std::snprintf(buffer, sizeof buffer, " %.0f", percent);
    text += buffer;
  }
  return text;
}

// --- grain envelope ---

AD_BreakpointsListener::AD_BreakpointsListener(vimble::SynthParams& params,
                                               std::unique_ptr<Scaling> time_scaling,
                                               std::unique_ptr<Scaling> level_scaling)
    : params_(params),
      time_scaling_(or_default(std::move(time_scaling), new Scaling(1, 0))),
      level_scaling_(or_default(std::move(level_scaling), new Scaling(1, 0))) {
  // With couple set, points a constraint reports as moved also reach valueChanged.
  couple = true;
  listen_groups = ParamInfo::PG_Synth | ParamInfo::PG_Effects | ParamInfo::PG_Controls;
}

void AD_BreakpointsListener::update_points() {
  if (!view || view->points.size() < 4) return;
  const double a = time_scaling_->scaled_to_normal(params_.params[ATTACK_ID].target);
  const double d = time_scaling_->scaled_to_normal(params_.params[DECAY_ID].target);
  auto& points = view->points;
  // The shape is fixed: (0,0), (a,1), (1-d,1), (1,0). For example, a = 0.2 and d = 0.3 place the
  // inner points at x 0.2 and 0.7.
  points[0] = {0, 0};
  points[1] = {a, 1};
  points[2] = {1 - d, 1};
  points[3] = {1, 0};
  view->show_text(printParam(0));
  view->redraw();
}

void AD_BreakpointsListener::valueChanged(BreakpointLine& view, int point) {
  const auto& points = view.points;
  if (points.size() < 4) return;
  if (point == 1) {
    // Attack is the distance from point 0 and decay the distance from point 2 to the end. Both go
    // through changeValue at the params' change rate.
    params_.changeValue(ATTACK_ID, time_scaling_->normal_to_scaled(points[1].x - points[0].x),
                        params_.changerate());
  } else if (point == 2) {
    params_.changeValue(DECAY_ID, time_scaling_->normal_to_scaled(points[3].x - points[2].x),
                        params_.changerate());
  }
}

double AD_BreakpointsListener::getTimedelta(int point) const {
  const int id = point == 1 ? ATTACK_ID : DECAY_ID;
  // Any point other than 1 reports the decay. The result is normalised, unlike the ADSR listener,
  // which returns the raw target.
  return time_scaling_->scaled_to_normal(params_.params[id].target);
}

double AD_BreakpointsListener::getValue(int point) const { return point <= 0 ? 0 : 1; }

std::string AD_BreakpointsListener::printParam(size_t) const {
  char buffer[64];
  // One text serves every point: both targets as percentages.
  std::snprintf(buffer, sizeof buffer, "att %.0f dec %.0f", 100 * params_.params[ATTACK_ID].target,
                100 * params_.params[DECAY_ID].target);
  return buffer;
}

}  // namespace korvel::gui
