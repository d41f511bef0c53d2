// The LV2 plug-in's port symbols and defaults, from the parameter table.
#include "plugin/lv2/lv2_ports.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvel::lv2 {

std::string port_symbol(int id) {
  const vimble::ParamInfo& info = vimble::ParamInfo::getParamInfo(id);
  // The name array may be filled without a terminator, so strnlen stops at its size. A table entry
  // whose id is not the one asked for, or an empty name, gets the "param_<id>" fallback.
  const size_t length = strnlen(info.name, sizeof info.name);
  if (info.id != id || length == 0) return "param_" + std::to_string(id);
  std::string symbol(info.name, length);
  for (char& c : symbol) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!keep) c = '_';
  }
  // The symbol is never empty here, because an empty name already returned above. A leading digit
  // gets a '_' in front, so "8va" becomes "_8va".
  if (symbol[0] >= '0' && symbol[0] <= '9') symbol.insert(0, "_");
  return symbol;
}

// Requiring max > min keeps hi - lo above zero. That is the divisor that to_normal uses.
bool in_units(int id) {
  const vimble::ParamInfo& info = vimble::ParamInfo::getParamInfo(id);
  // The frame positions of the sound ("sound.start", "sound.end") have no fixed range.
  return info.id == id && info.defaults.scaling_type == vimble::ParamInfo::ST_Integer &&
         info.defaults.max > info.defaults.min;
}

float port_minimum(int id) {
  return in_units(id) ? static_cast<float>(vimble::ParamInfo::getParamInfo(id).defaults.min) : 0.f;
}

float port_maximum(int id) {
  return in_units(id) ? static_cast<float>(vimble::ParamInfo::getParamInfo(id).defaults.max) : 1.f;
}

float port_default(int id) {
  const vimble::ParamInfo& info = vimble::ParamInfo::getParamInfo(id);
  if (in_units(id)) return static_cast<float>(info.defaults.value);
  // Other ports hold the default as the table scales it, mapped to 0..1 here. A non-finite result
  // gives 0, and anything else is clamped into the port's range.
  const double n = info.scaled_to_normal(info.defaults.value);
  if (!std::isfinite(n)) return 0.f;
  return static_cast<float>(std::clamp(n, 0.0, 1.0));
}

float to_port(int id, double normal) noexcept {
  if (!in_units(id)) return static_cast<float>(normal);
  const double lo = port_minimum(id), hi = port_maximum(id);
  // With a range of 1..16 and normal 0.5, the result is 1 + 15 * 0.5 = 8.5, which std::round takes
  // to 9.
  return static_cast<float>(std::round(lo + (hi - lo) * normal));
}

double to_normal(int id, float port) noexcept {
  if (!in_units(id) || std::isnan(port)) return port;
  const double lo = port_minimum(id), hi = port_maximum(id);
  // With a range of 1..16, a port value of 20 is clamped to 16 and gives (16 - 1) / 15 = 1.0.
  return (std::clamp(static_cast<double>(port), lo, hi) - lo) / (hi - lo);
}

}  // namespace korvel::lv2
