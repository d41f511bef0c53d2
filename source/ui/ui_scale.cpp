// Drawing scales: the nearest step to a wish or to a screen's resolution.
#include "ui/ui_scale.h"

#include <cmath>

namespace ui {

namespace {

constexpr double DPI_AT_100_PERCENT = 96;

}  // namespace

double nearest_ui_scale(double scale) {
  if (!std::isfinite(scale) || scale <= 0) return 0;
  double best = UI_SCALE_STEPS.front();
  for (const double step : UI_SCALE_STEPS)
    if (std::fabs(step - scale) < std::fabs(best - scale)) best = step;
  return best;
}

double ui_scale_for_dpi(double dpi) {
  if (!std::isfinite(dpi) || dpi <= 0) return 0;
  return nearest_ui_scale(dpi / DPI_AT_100_PERCENT);
}

}  // namespace ui
