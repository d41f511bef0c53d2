// Small numeric helpers of the kernels and the engine: smooth ramps and soft clipping (the
// engine's grain pitch conversions are engine/conversions.h).
//
// Everything here is noexcept, allocation-free and safe on the audio thread.
//
//   double y = clipping(x);                       // soft limit to [-1, 1]
#pragma once

#include <cassert>

namespace korvel::vimble {

// A smooth ramp from low to high (not from 0 to 1): low at x <= low, high at x >= high,
// low + (high - low) * u^2 * (3 - 2u) in between, with u the position of x in [low, high].
inline double smoothstep(double x, double low, double high) noexcept {
  assert(low < high && "low < high");
  if (x >= high) return high;
  if (x <= low) return low;
  const double u = (x - low) / (high - low);
  return low + (high - low) * u * u * (3.0 - 2.0 * u);
}

// Soft clipping: unchanged within [-0.9, 0.9], a smooth knee up to +-1, saturated beyond.
// Continuous at +-0.9 because the ramp from 0.8 to 1 passes 0.9 there.
inline double clipping(double x) noexcept {
  if (x > 0.9) return x >= 1.0 ? 1.0 : smoothstep(x, 0.8, 1.0);
  if (x < -0.9) return x <= -1.0 ? -1.0 : smoothstep(x, -1.0, -0.8);
  return x;
}

}  // namespace korvel::vimble
