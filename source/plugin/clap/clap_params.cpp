// The instrument's host parameters as a CLAP host sees them: ids, ranges, flags and texts.
#include "plugin/clap/clap_params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugin/value_text.h"
#include "synth/params/note_values.h"
#include "synth/params/voice_settings.h"

namespace korvel::clap_shell {

namespace {

using vimble::ParamInfo;

bool known(int id) { return id >= 0 && id < static_cast<int>(NUM_PARAMS); }

void copy_text(char* to, size_t size, const char* from, size_t length) {
  const size_t n = std::min(length, size - 1);
  std::memcpy(to, from, n);
  to[n] = 0;
}

}  // namespace

bool in_own_units(int id) {
  const ParamInfo& info = ParamInfo::getParamInfo(id);
  return known(id) && info.id == id && !info.is_control() && info.defaults.max > info.defaults.min;
}

void param_info(int id, ::clap::ParamInfo& out) {
  const ParamInfo& info = ParamInfo::getParamInfo(known(id) ? id : -1);
  out = {};
  out.id = static_cast<::clap::Id>(id);
  copy_text(out.name, sizeof out.name, info.name, strnlen(info.name, sizeof info.name));
  if (info.id != id || out.name[0] == 0) {
    // An id the table leaves free: kept so that ids stay host ids, but hidden.
    std::snprintf(out.name, sizeof out.name, "param %d", id);
    out.flags |= ::clap::PARAM_IS_HIDDEN;
  }
  if (in_own_units(id)) {
    out.min_value = info.defaults.min;
    out.max_value = info.defaults.max;
    out.default_value = std::clamp(info.defaults.value, info.defaults.min, info.defaults.max);
    const auto type = info.defaults.scaling_type;
    if (type == ParamInfo::ST_Integer || type == ParamInfo::ST_Switch) out.flags |= ::clap::PARAM_IS_STEPPED;
  } else {
    out.min_value = 0.0;
    out.max_value = 1.0;
    const double n = info.scaled_to_normal(info.defaults.value);
    out.default_value = std::isfinite(n) ? std::clamp(n, 0.0, 1.0) : 0.0;
  }
  // Parameters a host cannot change (tooltips, start/stop, record_clip) are shown, not automated.
  out.flags |= info.is_automatable() ? ::clap::PARAM_IS_AUTOMATABLE : ::clap::PARAM_IS_READONLY;
}

double value_to_normal(const vimble::SynthParams& params, int id, double value) {
  if (std::isnan(value)) return value;
  if (!in_own_units(id)) return std::clamp(value, 0.0, 1.0);
  const ParamInfo& info = ParamInfo::getParamInfo(id);
  const double n = params.scaled_to_normal(id, std::clamp(value, info.defaults.min, info.defaults.max));
  return std::clamp(n, 0.0, 1.0);
}

double normal_to_value(const vimble::SynthParams& params, int id, double normal) {
  if (std::isnan(normal)) return normal;
  normal = std::clamp(normal, 0.0, 1.0);
  return in_own_units(id) ? params.normal_to_scaled(id, normal) : normal;
}

bool value_text(const vimble::SynthParams& params, int id, double value, char* text, uint32_t capacity) {
  if (!known(id) || !text || capacity < 2 || std::isnan(value)) return false;
  // The number in the parameter's own units, also where the CLAP value is normalised.
  const double own = in_own_units(id) ? value : params.normal_to_scaled(id, std::clamp(value, 0.0, 1.0));
  // The voices' switches in words ("shared", "on"), as the other formats show them.
  if (vimble::print_voice_setting(text, capacity, id, own)) return true;
  if (vimble::print_sync_setting(text, capacity, id, own)) return true;  // "1/16", "off"
  char number[16];
  format_value(static_cast<float>(own), number, 8);
  const char* unit = ParamInfo::getParamInfo(id).unit;
  std::snprintf(text, capacity, unit[0] ? "%s %s" : "%s", number, unit);
  return true;
}

bool text_value(const vimble::SynthParams& params, int id, const char* text, double* value) {
  if (!known(id) || !text || !value) return false;
  // A switch's word: the value that prints it.
  const ParamInfo& info = ParamInfo::getParamInfo(id);
  if (in_own_units(id) && info.defaults.max - info.defaults.min <= 64) {
    char word[64];
    for (double v = info.defaults.min; v <= info.defaults.max; v += 1.0) {
      const bool printed = vimble::print_voice_setting(word, sizeof word, id, v) ||
                           vimble::print_sync_setting(word, sizeof word, id, v);
      if (printed && std::strcmp(word, text) == 0) {
        *value = v;
        return true;
      }
    }
  }
  char* end = nullptr;
  const double own = std::strtod(text, &end);
  if (end == text || !std::isfinite(own)) return false;
  const double result = in_own_units(id) ? own : std::clamp(params.scaled_to_normal(id, own), 0.0, 1.0);
  if (!std::isfinite(result)) return false;
  *value = result;
  return true;
}

}  // namespace korvel::clap_shell
