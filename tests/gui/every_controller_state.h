// A plug-in state whose working patch uses every controller type, for the editor tests and the
// editor's benchmark: a sound, and the nine types spread over the controller slots.
#pragma once

#include <string>

namespace korvel::gui::testing {

inline std::string every_controller_state(const std::string& sound_path) {
  std::string escaped;
  for (char c : sound_path) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return R"({"patch.1": {
    "sound.play_rate": 0.9,
    "sound.play_rate.controller.0": {"type": "lfo", "amount": 0.2, "skew": 0.5, "clip": 0.3, "freq": 0.2},
    "sound.play_position.controller.0": {"type": "random", "amount": 0.25, "walk": 0.5, "spread": 0.5},
    "grain.rate": 30,
    "grain.rate.controller.0": {"type": "amp_noise", "amount": 0.3, "offset": 0.5, "mix": 0.5},
    "grain.rate.controller.1": {"type": "midi", "amount": 0.2, "x": 0.5, "y": 0.5},
    "grain.length": 120,
    "grain.length.controller.0": {"type": "adsr_mix", "amount": 0.3, "mix": 0.5},
    "grain.length.controller.1": {"type": "random", "amount": 0.3, "walk": 0.2, "spread": 0.4},
    "grain.freq.controller.0": {"type": "inner", "amount": 0.1, "param": "grain.length"},
    "grain.gliss.controller.0": {"type": "inner_2", "amount": 0.2, "param": "grain.attack"},
    "grain.gliss.controller.1": {"type": "lfo", "amount": 0.2, "skew": 1, "clip": 0, "freq": 0.3},
    "filter.freq.controller.0": {"type": "inner_3", "amount": 0.3, "param": "delay.time"},
    "grain.pan.controller.0": {"type": "random", "amount": 0.8, "walk": 0.6, "spread": 0.7},
    "grain.amp.controller.0": {"type": "lfo", "amount": 0.3, "skew": 0, "clip": 1, "freq": 0.1},
    "dist.clip.controller.0": {"type": "adsr_mix", "amount": 0.2, "mix": 1},
    "delay.feedback.controller.0": {"type": "midi", "amount": 0.3, "x": 1, "y": 1},
    "filter.low": 0.6, "filter.mid": 0.4, "filter.high": 0.2,
    "filter.freq": 1800, "filter2.freq": 4000, "filter2.width": 0.3,
    "delay.time": 330, "delay.feedback": 0.3,
    "timestamp": 1,
    "soundfile": ")" + escaped + R"("}})";
}

}  // namespace korvel::gui::testing
