// State-variable filter (Chamberlin form) with low, band and high outputs.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvel::vimble {

// Owned by one grain channel; noexcept, no allocation.
class SVFilter {
 public:
  // The largest pole magnitude the recurrence may have (see init).
  static constexpr double MAX_POLE_RADIUS = 0.999;

  // fc: corner frequency divided by the frame rate; width: damping, limited to [0.01, 0.9].
  // The coefficient is 2 sin(pi fc) wherever that keeps the recurrence stable. Near and past
  // the Nyquist frequency (or for a negative frequency) it would not: a pole leaves the unit
  // circle at -1 and the filter grows into a Nyquist-rate oscillation. There the coefficient
  // is limited to the value that puts that pole at -MAX_POLE_RADIUS (a negative one taken as
  // its magnitude first).
  void init(double fc, double width) noexcept {
    q = std::clamp(width, 0.01, 0.9);
    f = std::fabs(2.0 * std::sin(std::numbers::pi * fc));
    const double limit = max_coefficient(q);
    if (!(f <= limit)) f = limit;
    band = low = 0.0;
    low_out = band_out = high_out = 0.0;
  }

  // The coefficient whose recurrence has a pole at -MAX_POLE_RADIUS for damping q: with r that
  // radius, the root of r f^2 + q (1 + r) f - (1 + r)^2 = 0 (r = 1 is the stability boundary
  // f^2 + 2 q f = 4). Smaller coefficients keep every pole inside that radius at -1.
  static double max_coefficient(double q) noexcept {
    constexpr double r = MAX_POLE_RADIUS;
    return (1.0 + r) * (std::sqrt(q * q + 4.0 * r) - q) / (2.0 * r);
  }

  // The input is scaled by q, so narrower settings are also quieter before level matching.
  void generate(double x) noexcept {
    const double high = q * x - low - q * band;
    band = f * high + band;
    low = f * band + low;
    low_out = low;
    band_out = band;
    high_out = high;
  }

  double f = 0.0;
  double q = 0.01;
  double band = 0.0;
  double low = 0.0;
  double low_out = 0.0;
  double band_out = 0.0;
  double high_out = 0.0;
};

}  // namespace korvel::vimble
