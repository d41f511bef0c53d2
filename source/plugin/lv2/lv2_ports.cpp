// The LV2 plug-in's port symbols and defaults, from the parameter table.
#include "plugin/lv2/lv2_ports.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvel::lv2 {

std::string port_symbol(int id) {
  const vimble::ParamInfo& info = vimble::ParamInfo::getParamInfo(id);
  const size_t length = strnlen(info.name, sizeof info.name);
  if (info.id != id || length == 0) return "param_" + std::to_string(id);
  std::string symbol(info.name, length);
  for (char& c : symbol) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!keep) c = '_';
  }
  if (symbol[0] >= '0' && symbol[0] <= '9') symbol.insert(0, "_");
  return symbol;
}

float port_default(int id) {
  const vimble::ParamInfo& info = vimble::ParamInfo::getParamInfo(id);
  const double n = info.scaled_to_normal(info.defaults.value);
  if (!std::isfinite(n)) return 0.f;
  return static_cast<float>(std::clamp(n, 0.0, 1.0));
}

}  // namespace korvel::lv2
