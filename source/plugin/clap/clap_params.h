// The instrument's host parameters as a CLAP host sees them: ids, ranges, flags and texts.
//
// Each host parameter keeps its id. Its CLAP value is in the parameter's own units when the
// table gives it a fixed range ("grain.rate" in grains per second, a setting's whole number);
// "sound.start" and "sound.end" (whose range is the current sound's frames) and the controller
// sub-parameters (whose meaning follows the slot's type) are given normalised, 0..1. Texts are
// those the other formats show: the value's eight characters and the unit.
//
// Any thread; no allocation except text_to_value's parsing (main thread).
#pragma once

#include <cstdint>

#include "plugin/clap/clap_abi.h"
#include "synth/params/synth_params.h"

namespace korvel::clap_shell {

inline constexpr uint32_t NUM_PARAMS = vimble::NUM_PARAM_IDS;

// Whether id's CLAP value is in its own units (false: normalised 0..1).
bool in_own_units(int id);
// Fills info for id: name, flags, and min, max and default in the CLAP value's units.
void param_info(int id, ::clap::ParamInfo& info);
// A CLAP value of id and the normalised value the host path takes, both ways, with the store's
// own conversion; values outside the range are moved to its nearest end, NaN gives NaN.
double value_to_normal(const vimble::SynthParams& params, int id, double value);
double normal_to_value(const vimble::SynthParams& params, int id, double normal);
// "12.50000 ms": the value as the other formats show it, then the unit; false when capacity is
// too small for any text.
bool value_text(const vimble::SynthParams& params, int id, double value, char* text, uint32_t capacity);
// The number at the start of text (a unit after it is allowed) read in the parameter's own
// units, as a CLAP value (normalised where the CLAP value is); false for text without a number.
bool text_value(const vimble::SynthParams& params, int id, const char* text, double* value);

}  // namespace korvel::clap_shell
