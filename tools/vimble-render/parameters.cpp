// Command-line parameters: through the state where it holds them, else through the host path.
#include "parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <stdexcept>

#include "render_options.h"
#include "state_text.h"
#include "utility/json_reader.h"

namespace render {

namespace {

// "apply.changetime": the glide time of every parameter change, in seconds.
constexpr int CHANGETIME_ID = 56;
// Frame positions in the sound ("samples"): the state keeps any whole number up to this, and
// the plug-in fits them into the sound when it installs it.
constexpr const char* FRAME_UNIT = "samples";
constexpr double MAX_FRAME_POSITION = 2147483647.0;

size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The display text is the parameter's target value in its own unit, eight characters wide.
double display_value(host::Instance& plugin, int id) {
  const std::string text = plugin.param_display(id);
  if (text == "Huge!") return std::numeric_limits<double>::infinity();
  return std::strtod(text.c_str(), nullptr);
}

// One unit of the display's last digit at the value it shows now.
double display_step(host::Instance& plugin, int id) {
  const std::string text = plugin.param_display(id);
  const auto point = text.find('.');
  if (point == std::string::npos) return 1;
  return std::pow(10.0, -static_cast<double>(text.size() - point - 1));
}

struct Range {
  double lo, hi;
  double lo_step, hi_step;  // the display's resolution at either end
};

// The range as the plug-in shows it at the ends of the normalised scale.
Range probe_range(host::Instance& plugin, int id) {
  plugin.set_parameter(id, 0.f);
  const double at_zero = display_value(plugin, id);
  const double zero_step = display_step(plugin, id);
  plugin.set_parameter(id, 1.f);
  const double at_one = display_value(plugin, id);
  const double one_step = display_step(plugin, id);
  if (at_zero <= at_one) return {at_zero, at_one, zero_step, one_step};
  return {at_one, at_zero, one_step, zero_step};
}

void report_moved(const std::string& name, double got, double wanted) {
  std::fprintf(stderr, "vimble-render: %s set to %s (the nearest value of its range to %s)\n", name.c_str(),
               number_text(got).c_str(), number_text(wanted).c_str());
}

// Where the state holds a parameter in one patch: a member of its own, or a field of an
// envelope point ("adsr1.points.3.delta" is field "delta" of point 3 of "adsr1.points").
JSON::Value* patch_member(JSON::Value& patch, const std::string& name) {
  if (patch.kind() != JSON::Value::Object) return nullptr;
  const std::wstring key(name.begin(), name.end());
  JSON::Map& members = patch.get_object();
  if (const auto found = members.find(key); found != members.end())
    return found->second.kind() == JSON::Value::Number ? &found->second : nullptr;
  unsigned envelope = 0, point = 0;
  char field[16] = {};
  int length = 0;
  if (std::sscanf(name.c_str(), "adsr%u.points.%u.%15[a-z]%n", &envelope, &point, field, &length) != 3 ||
      static_cast<size_t>(length) != name.size())
    return nullptr;
  const std::wstring envelope_key = L"adsr" + std::to_wstring(envelope) + L".points";
  const auto found = members.find(envelope_key);
  if (found == members.end() || found->second.kind() != JSON::Value::Array) return nullptr;
  JSON::Deque& points = found->second.get_array();
  if (point >= points.size() || points[point].kind() != JSON::Value::Object) return nullptr;
  JSON::Map& fields = points[point].get_object();
  const auto value = fields.find(std::wstring(field, field + std::char_traits<char>::length(field)));
  return value != fields.end() && value->second.kind() == JSON::Value::Number ? &value->second : nullptr;
}

// Every place of the state that holds the parameter: an apply option at the top, or a member of
// each of the given patch slots.
std::vector<JSON::Value*> state_places(JSON::Value& state, const std::string& name, const std::vector<int>& slots) {
  std::vector<JSON::Value*> places;
  JSON::Map& members = state.get_object();
  const std::wstring key(name.begin(), name.end());
  if (const auto found = members.find(key); found != members.end()) {
    if (found->second.kind() == JSON::Value::Number) places.push_back(&found->second);
    return places;
  }
  for (int slot : slots) {
    const auto patch = members.find(patch_key(slot));
    if (patch == members.end()) continue;
    if (JSON::Value* place = patch_member(patch->second, name)) places.push_back(place);
  }
  return places;
}

JSON::Value read_chunk(host::Instance& plugin) {
  const std::string text = plugin.get_chunk();
  const char* cursor = text.data();
  return JSON::parse(cursor, text.data() + text.size(), false);
}

// The value the plug-in kept for the request, or NaN when the state no longer holds it.
double kept_value(host::Instance& plugin, const std::string& name, const std::vector<int>& slots) {
  JSON::Value chunk = read_chunk(plugin);
  const std::vector<JSON::Value*> places = state_places(chunk, name, slots);
  return places.empty() ? std::numeric_limits<double>::quiet_NaN() : places.front()->get_number();
}

bool same(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); }

// Finds the normalised value whose display is nearest to wanted, by bisection on the plug-in's
// own display: the host learns the scaling from the plug-in, as a DAW's automation lane does.
double set_parameter_in_units(host::Instance& plugin, int id, double wanted) {
  plugin.set_parameter(id, 0.f);
  const double at_zero = display_value(plugin, id);
  plugin.set_parameter(id, 1.f);
  const double at_one = display_value(plugin, id);
  const bool rising = at_one >= at_zero;
  float lo = 0, hi = 1;
  for (int i = 0; i < 40; ++i) {
    const float mid = 0.5f * (lo + hi);
    if (mid == lo || mid == hi) break;  // no float lies between them
    plugin.set_parameter(id, mid);
    const bool below = display_value(plugin, id) < wanted;
    if (below == rising) lo = mid; else hi = mid;
  }
  // The two ends of the last interval lie on either side of wanted: the nearer one wins, so that
  // a whole-numbered parameter gets the number asked for and not the one below it.
  plugin.set_parameter(id, lo);
  const double at_lo = display_value(plugin, id);
  plugin.set_parameter(id, hi);
  const double at_hi = display_value(plugin, id);
  if (std::fabs(at_lo - wanted) < std::fabs(at_hi - wanted)) {
    plugin.set_parameter(id, lo);
    return at_lo;
  }
  return at_hi;
}

}  // namespace

std::vector<ParameterRequest> resolve_parameters(host::Instance& plugin,
                                                 const std::vector<std::pair<std::string, std::string>>& params) {
  std::map<std::string, int> ids;
  for (int id = 0; id < plugin.num_params(); ++id) {
    const std::string n = plugin.param_name(id);
    if (!n.empty()) ids.emplace(n, id);
  }
  std::vector<ParameterRequest> requests;
  for (const auto& [name, text] : params) {
    const auto found = ids.find(name);
    if (found == ids.end()) {
      std::vector<std::pair<size_t, std::string>> nearest;
      for (const auto& [known, id] : ids) nearest.emplace_back(edit_distance(name, known), known);
      std::sort(nearest.begin(), nearest.end());
      std::string list;
      for (size_t i = 0; i < std::min<size_t>(3, nearest.size()); ++i)
        list += (i ? ", " : "") + nearest[i].second;
      throw std::runtime_error("unknown parameter '" + name + "'; nearest: " + list);
    }
    double wanted = 0;
    if (!to_finite_double(text, &wanted))
      throw std::runtime_error("parameter " + name + ": '" + text + "' is not a finite number");
    if (!plugin.can_be_automated(found->second))
      throw std::runtime_error("parameter " + name + " cannot be set by a host");
    requests.push_back({name, found->second, wanted, false});
  }
  return requests;
}

std::vector<ParameterRequest> set_in_state(host::Instance& plugin, JSON::Value& state,
                                           std::vector<ParameterRequest>& requests,
                                           const std::vector<int>& slots) {
  // The plug-in's own reading of the state fills in every member the patches can hold.
  plugin.set_chunk(write_state(state));
  if (requests.empty()) return {};
  JSON::Value chunk = read_chunk(plugin);

  struct Placed {
    ParameterRequest* request;
    double value;
    Range range;
  };
  std::vector<Placed> placed;
  std::vector<ParameterRequest> rest;
  for (ParameterRequest& r : requests) {
    const std::vector<JSON::Value*> places = state_places(chunk, r.name, slots);
    if (places.empty()) {
      rest.push_back(r);
      continue;
    }
    r.in_state = true;
    double value = r.wanted;
    Range range{0, MAX_FRAME_POSITION, 1, 1};
    if (plugin.param_label(r.id) == FRAME_UNIT) {
      if (std::floor(value) != value)
        throw std::runtime_error("parameter " + r.name + ": " + number_text(value) +
                                 " is not a whole number of frames");
    } else {
      range = probe_range(plugin, r.id);
    }
    value = std::clamp(value, range.lo, range.hi);
    for (JSON::Value* place : places) *place = value;
    placed.push_back({&r, value, range});
  }
  if (placed.empty()) return rest;
  state = chunk;
  plugin.set_chunk(write_state(state));

  // The ends of a range are read from an eight-character display, which may lie a last digit
  // outside the range itself: a value the plug-in did not keep is moved inwards by that digit.
  bool moved = false;
  for (Placed& p : placed) {
    if (same(kept_value(plugin, p.request->name, slots), p.value)) continue;
    p.value = std::clamp(p.value, p.range.lo + p.range.lo_step, p.range.hi - p.range.hi_step);
    for (JSON::Value* place : state_places(state, p.request->name, slots)) *place = p.value;
    moved = true;
  }
  if (moved) {
    plugin.set_chunk(write_state(state));
    for (const Placed& p : placed) {
      const double kept = kept_value(plugin, p.request->name, slots);
      if (!same(kept, p.value))
        throw std::runtime_error("parameter " + p.request->name + ": the plug-in did not keep " +
                                 number_text(p.value) + " (it holds " + number_text(kept) + ")");
    }
  }
  for (const Placed& p : placed)
    if (p.value != p.request->wanted) report_moved(p.request->name, p.value, p.request->wanted);
  return rest;
}

void set_through_host(host::Instance& plugin, const std::vector<ParameterRequest>& requests) {
  if (requests.empty()) return;
  // Parameters glide over the change time while the instrument plays; the command line's
  // values take effect at once, so the change time is 0 while they are set.
  const float changetime = plugin.get_parameter(CHANGETIME_ID);
  plugin.set_parameter(CHANGETIME_ID, 0.f);
  for (const ParameterRequest& r : requests) {
    // A parameter whose value moves neither to one end nor to the other is not taken from a
    // host at all (the editor's own switches): say so rather than report a value it never had.
    const float before = plugin.get_parameter(r.id);
    plugin.set_parameter(r.id, 0.f);
    const float at_zero = plugin.get_parameter(r.id);
    plugin.set_parameter(r.id, 1.f);
    const float at_one = plugin.get_parameter(r.id);
    if (at_zero == at_one) {
      plugin.set_parameter(r.id, before);
      throw std::runtime_error("parameter " + r.name + ": the plug-in does not take this parameter from a host");
    }
    const double got = set_parameter_in_units(plugin, r.id, r.wanted);
    if (std::fabs(got - r.wanted) > 1e-3 * std::max(1.0, std::fabs(r.wanted))) report_moved(r.name, got, r.wanted);
  }
  if (std::none_of(requests.begin(), requests.end(), [](const ParameterRequest& r) { return r.id == CHANGETIME_ID; }))
    plugin.set_parameter(CHANGETIME_ID, changetime);
}

void check_frame_positions(host::Instance& plugin, const std::vector<ParameterRequest>& requests) {
  // The state's working slot holds the current settings once the sound is installed, to the
  // frame (the display loses digits from 10^7 frames on).
  JSON::Value chunk;
  for (const ParameterRequest& r : requests) {
    if (!r.in_state || plugin.param_label(r.id) != FRAME_UNIT) continue;
    if (chunk.kind() == JSON::Value::Null) chunk = read_chunk(plugin);
    const std::vector<JSON::Value*> places = state_places(chunk, r.name, {1});
    if (places.empty()) continue;
    const double got = places.front()->get_number();
    if (got != r.wanted) report_moved(r.name, got, r.wanted);
  }
}

}  // namespace render
