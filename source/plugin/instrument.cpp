// The instrument every plug-in format's shell drives: engine, store, state, programs, play state.
#include "plugin/instrument.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "plugin/value_text.h"
#include "synth/params/voice_settings.h"

namespace korvel {

namespace {

// Patch group bits meaning "the store's current apply mask".
constexpr int PG_APPLY_MASK = vimble::ParamInfo::PG_ApplyMask;
// Slots of the store: the 96 programs, the working slot and those the editor keeps.
constexpr size_t PATCH_SLOTS = 130;

}  // namespace

Instrument::Instrument() {
  set_sample_rate(sample_rate_);
  auto& params = synth_.params;
  params.resize_patches(PATCH_SLOTS);
  params.load_default_patch_file();
  suspend();
}

bool Instrument::set_sample_rate(double rate) {
  if (!vimble::Synth::usable_framerate(rate)) return false;
  sample_rate_ = rate;
  synth_.set_framerate(rate);
  return true;
}

void Instrument::suspend() {
  int state = play_state_.load();
  while (state == STARTING || state == PLAYING) {
    // The engine keeps rendering until the fade-out block has run, so that the fade shapes the
    // sound itself; process stops it afterwards.
    if (play_state_.compare_exchange_weak(state, STOPPING)) return;
  }
  synth_.stop();
}

void Instrument::resume() {
  int state = play_state_.load();
  for (;;) {
    if (state == STOPPING) {
      // The fade-out has not been rendered yet (a suspend and a resume with no block between,
      // as hosts do before a bounce): playing simply goes on, without a dip or a new start.
      if (play_state_.compare_exchange_weak(state, PLAYING)) return;
    } else if (state == STOPPED) {
      if (play_state_.compare_exchange_weak(state, STARTING)) break;
    } else if (state == PLAYING) {
      return;  // already playing: a repeated resume changes nothing
    } else {
      break;
    }
  }
  synth_.start();
}

void Instrument::playstate(int state) {
  int current = play_state_.load();
  while (current >= 0 && !play_state_.compare_exchange_weak(current, state)) {
  }
}

void Instrument::process(float** inputs, float** outputs, int32_t frames) noexcept {
  if (frames <= 0) return;
  // A host must never hear its own stale buffer: whatever is not rendered is silence.
  std::fill_n(outputs[0], frames, 0.f);
  std::fill_n(outputs[1], frames, 0.f);
  const int state = play_state_;
  if (state < STARTING) return;
  synth_.generate(inputs, outputs, frames);
  if (!synth_.sound_ready()) return;
  // A state changed by the UI thread during this block wins over the end of the fade.
  if (state == STARTING) {
    fade(outputs, frames, true);
    int expected = STARTING;
    play_state_.compare_exchange_strong(expected, PLAYING);
  } else if (state == STOPPING) {
    fade(outputs, frames, false);
    int expected = STOPPING;
    if (play_state_.compare_exchange_strong(expected, STOPPED)) {
      synth_.stop();
    } else if (expected == PLAYING) {
      // A resume came while this block faded out: fade in again rather than jump back.
      play_state_.compare_exchange_strong(expected, STARTING);
    }
  }
}

// Raised-cosine fade over the first (fade-in) or last (fade-out) min(frames, 64) frames.
void Instrument::fade(float** outputs, int32_t frames, bool fade_in) noexcept {
  const int d = std::min<int32_t>(frames, FADE_FRAMES);
  const double step = std::numbers::pi / d;
  double angle = fade_in ? step - std::numbers::pi : step;
  const int first = fade_in ? 0 : frames - d;
  for (int i = first; i < first + d; ++i) {
    const double gain = 0.5 * std::cos(angle) + 0.5;
    outputs[0][i] = static_cast<float>(outputs[0][i] * gain);
    outputs[1][i] = static_cast<float>(outputs[1][i] * gain);
    angle -= step;
  }
}

void Instrument::midi_message(uint8_t status, uint8_t data1, uint8_t data2, int32_t delta) noexcept {
  const int d1 = data1 & 0x7F;
  const int d2 = data2 & 0x7F;
  switch (status & 0xF0) {
    case 0x80:
    case 0x90: {
      Midi::Event e;
      e.note = static_cast<uint8_t>(d1);
      e.channel = static_cast<uint8_t>(status & 0x0F);
      e.type = static_cast<uint8_t>(d2 == 0 ? 0x80 : status & 0xF0);
      e.velocity = static_cast<uint8_t>(d2);
      // Offsets lie within the block; a host's wild value must not reach the envelope clock.
      e.delta = std::clamp(delta, 0, std::max(block_size(), 1) - 1);
      synth_.midi_event(e);
      break;
    }
    case 0xA0: synth_.midi_value(0xA0, d1, d2, status & 0x0F); break;
    case 0xB0: synth_.midi_value(d1, d2, 0, status & 0x0F); break;
    case 0xC0: select_program(d1); break;
    case 0xD0: synth_.midi_value(0xD0, d1, 0, status & 0x0F); break;
    case 0xE0: synth_.midi_value(0xE0, d2 * 128 + d1, 0, status & 0x0F); break;
    default: break;  // system messages
  }
}

void Instrument::select_program(int program) noexcept {
  if (program < 0 || program > 127) return;  // a MIDI program number
  synth_.params.applyPatch(static_cast<size_t>(program), -1.0, PG_APPLY_MASK);
}

void Instrument::set_parameter(int index, float normal) {
  if (index < 0 || index >= NUM_PARAMS) return;
  if (!(normal >= 0.f && normal <= 1.f)) return;  // NaN included
  synth_.params.setNormalValue(index, normal);
}

float Instrument::parameter(int index) const {
  if (index < 0 || index >= NUM_PARAMS) return 0.f;
  return static_cast<float>(synth_.params.getNormalValue(index));
}

double Instrument::parameter_value(int index) const {
  return (index >= 0 && index < NUM_PARAMS) ? synth_.params.get(index).second : 0.0;
}

void Instrument::parameter_display(int index, char* text, int32_t max_length) const {
  const double target = parameter_value(index);
  if (vimble::print_voice_setting(text, static_cast<size_t>(max_length) + 1, index, target)) return;
  format_value(static_cast<float>(target), text, max_length);
}

bool Instrument::automatable(int index) { return vimble::ParamInfo::getParamInfo(index).is_automatable(); }

std::string Instrument::save_state() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return synth_.params.dumps(true);
}

void Instrument::load_state(const std::string& text) {
  std::lock_guard<std::mutex> lock(state_mutex_);
  synth_.params.loads(text, state_folder_);
}

void Instrument::set_state_folder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(state_mutex_);
  state_folder_ = folder;
}

bool Instrument::set_random_seed(double seed) {
  if (!(seed >= 0.0 && seed < 4294967296.0)) return false;  // a whole number a seed can hold
  synth_.params.set_random_seed(static_cast<uint32_t>(seed));
  return true;
}

}  // namespace korvel
