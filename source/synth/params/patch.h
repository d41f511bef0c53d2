// A patch: the stored settings of the instrument (sound file, parameters, controllers, envelopes).
#pragma once

#include <array>
#include <string>

#include "synth/params/base_param.h"
#include "synth/params/param_info.h"

namespace korvel::vimble {

// Known to the store as SynthParams::Patch.
struct Patch {
  static constexpr int NUM_PARAMS = 62;  // ids 0..61
  static constexpr int TIMESTAMP = 55;   // seconds since 1970; 0 marks an empty slot

  void clear();
  bool empty() const { return params[TIMESTAMP].value == 0; }

  // The settings' defaults (ids FIRST_SETTING_ID onwards), as a patch that never stored them
  // holds them.
  static std::array<double, NUM_SETTINGS> default_settings();

  std::wstring soundfile;  // the sound's path; empty when none
  PatchParam params[NUM_PARAMS];
  std::array<double, NUM_SETTINGS> settings = default_settings();  // ids FIRST_SETTING_ID onwards
};

}  // namespace korvel::vimble
