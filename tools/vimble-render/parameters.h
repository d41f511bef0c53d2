// Parameters of the command line, by name and in their own units.
//
// Values the state holds (the working patch's settings, its envelopes and the apply options) are
// written into the state before the plug-in reads it, so they hold from the first frame, are
// exact (an integer stays that integer, a large frame position keeps every digit) and are kept
// by the plug-in's saved state. The others (controller settings) go through the host's
// parameter path, found by bisection on the plug-in's own display.
//
//   auto requests = render::resolve_parameters(plugin, options.params);      // may throw
//   auto rest = render::set_in_state(plugin, state, requests, {1});         // hands over the state
//   ... pre-roll ...
//   render::set_through_host(plugin, rest);
//   render::check_frame_positions(plugin, requests);
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/plugin_instance.h"
#include "utility/json_value.h"

namespace render {

struct ParameterRequest {
  std::string name;
  int id = -1;
  double wanted = 0;
  bool in_state = false;  // set by set_in_state
};

// Names to ids through the plug-in's names, values to finite numbers. Throws std::runtime_error
// with one line for an unknown name (naming the nearest ones) or a value that is not a number.
std::vector<ParameterRequest> resolve_parameters(host::Instance& plugin,
                                                 const std::vector<std::pair<std::string, std::string>>& params);

// Hands state to the plug-in with the requests it can hold written into the given patch slots
// (those the state has) and the apply options; values outside a parameter's range are moved to
// its nearest end, with a line on standard error. Returns the requests left for the host path.
// Throws std::runtime_error when a value is refused (a fraction of a frame position) or when the
// plug-in does not keep a value it was given.
std::vector<ParameterRequest> set_in_state(host::Instance& plugin, JSON::Value& state,
                                           std::vector<ParameterRequest>& requests,
                                           const std::vector<int>& slots);

// Sets parameters through setParameter with the plug-in's change time at 0 while they are set.
// Throws for a parameter the plug-in does not take from a host.
void set_through_host(host::Instance& plugin, const std::vector<ParameterRequest>& requests);

// Frame positions are fitted into the sound when it is installed: says so on standard error
// where that moved a value given on the command line. Call once the sound is installed.
void check_frame_positions(host::Instance& plugin, const std::vector<ParameterRequest>& requests);

}  // namespace render
