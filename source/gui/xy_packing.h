// The single value of an XY pad: x and y (each 0..1, three decimals) packed into one number.
//
//   float v = pack_xy(0.25, 0.5);   // 0.25 + 0.00005
//   auto [x, y] = unpack_xy(v);     // 0.25, 0.5
#pragma once

#include <cmath>
#include <utility>

namespace korvel::gui {

inline float pack_xy(double x, double y) {
  return static_cast<float>(std::floor(1000 * x + 0.5) * 0.001 + std::floor(1000 * y + 0.5) * 1e-7);
}

inline std::pair<double, double> unpack_xy(double v) {
  const double x = std::floor(1000 * v + 0.5) * 0.001;
  const double y = std::floor((v - x) * 1e7 + 0.5) * 0.001;
  return {x, y};
}

}  // namespace korvel::gui
