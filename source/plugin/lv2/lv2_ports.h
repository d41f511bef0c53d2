// The LV2 plug-in's identity and port layout, shared by the plug-in, its UI, the Turtle writer and
// the command-line host.
//
// Ports: two audio outputs, one atom sequence input (MIDI, the host's time position), then one
// control input per host parameter, in id order. A parameter of whole numbers (voices, counts,
// note values, a controller's type) has its port in its own units, marked lv2:integer; every
// other port holds the parameter's normalised value (0..1), as the VST 2.4 shell's parameters
// do (switches of 0 and 1 are the same either way, marked lv2:toggled).
#pragma once

#include <cstdint>
#include <string>

#include "synth/params/param_info.h"

namespace korvel::lv2 {

inline constexpr const char* PLUGIN_URI = "urn:vimble:vimble";
inline constexpr const char* UI_URI = "urn:vimble:vimble#ui";
// The state's one property: the state text, as the VST 2.4 chunk holds it (an atom:String).
inline constexpr const char* STATE_KEY_URI = "urn:vimble:vimble#state";
// Extension data for offline hosts (OfflineInterface, lv2_offline.h).
inline constexpr const char* OFFLINE_URI = "urn:vimble:vimble#offline";
// The file names in the bundle.
inline constexpr const char* BINARY = "vimble.so";
inline constexpr const char* PLUGIN_TTL = "vimble.ttl";

enum Port : uint32_t { OUT_LEFT = 0, OUT_RIGHT = 1, EVENTS = 2, FIRST_CONTROL = 3 };
inline constexpr int NUM_CONTROLS = vimble::NUM_PARAM_IDS;
inline constexpr uint32_t NUM_PORTS = FIRST_CONTROL + NUM_CONTROLS;

// The control port of parameter id, and back (-1 for a port that is no control).
constexpr uint32_t control_port(int id) { return FIRST_CONTROL + static_cast<uint32_t>(id); }
constexpr int control_id(uint32_t port) {
  return port >= FIRST_CONTROL && port < NUM_PORTS ? static_cast<int>(port - FIRST_CONTROL) : -1;
}

// The port symbol of parameter id: its name with every character that a symbol cannot hold
// ('.', '-', ...) as '_' ("grain.rate" -> "grain_rate"); "param_<id>" for an id without a name.
std::string port_symbol(int id);
// Whether parameter id's port holds whole numbers in the parameter's own units.
bool in_units(int id);
// The range of parameter id's port: 0..1, or the parameter's own for a port in units.
float port_minimum(int id);
float port_maximum(int id);
// The value a control port starts at: the table's default of the parameter.
float port_default(int id);
// A normalised value as parameter id's port holds it (rounded to a whole number for a port in
// units), and a port's value as the normalised value (a value outside the port's range at its
// nearest end; NaN stays NaN). Any thread; noexcept, no allocation.
float to_port(int id, double normal) noexcept;
double to_normal(int id, float port) noexcept;

}  // namespace korvel::lv2
