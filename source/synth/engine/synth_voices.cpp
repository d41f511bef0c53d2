// The engine's voices: their settings, their grain clocks and play positions, and the step that
// renders the grains voice by voice, each voice's grains under its own gate.
//
// With one voice (the default) none of this runs: render_step plays the single stream. With
// more, every note plays a voice of its own (MidiStatus picks it); its grains carry its number,
// and the grains a voice had when it was taken for another note (or when the voices changed)
// fade out over SOUND_OFF_FRAMES from the gate they had, then end.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "synth/engine/synth.h"
#include "synth/params/voice_settings.h"

namespace korvel::vimble {

namespace {

constexpr int MAX_VOICES = MidiStatus::MAX_VOICES;

// Grains per second from "grain.rate" and its modulation, as the control update reads it.
double grains_per_second(double v, double m) noexcept {
  return std::clamp(v + 10.0 * m + 0.5 * v * m, 1.0 / 60.0, 2000.0);
}

}  // namespace

// Audio thread: the settings, at control updates and before note events. A new voice count
// fades out what sounds and frees the voices.
void Synth::apply_voice_settings() noexcept {
  const double wanted = params.setting(VOICES_ID);
  const int count = wanted >= 2 ? static_cast<int>(std::min<double>(wanted, MAX_VOICES)) : 1;
  if (count != midi.voice_count) {
    // The voices' grains fade from their gates; so do the single stream's when the voices take
    // over from it (without notes driving the engine, it plays on as it was).
    double level[MAX_VOICES] = {};
    if (voices_played_) {
      for (int v = 0; v < MAX_VOICES; ++v) level[v] = midi.voices[static_cast<size_t>(v)].gate_at(0);
      fade_tags((1u << MAX_VOICES) - 1, level);
    } else if (midi.enabled && count > 1) {
      const double a = midi.adsr1.level_at(0);
      level[0] = a * a;
      fade_tags(1u, level);
    }
    midi.free_voices(params);
    midi.reassigned = 0;
    midi.voice_count = count;
  }
  note_position_ = params.setting(VOICE_POSITION_ID) >= 0.5;
  midi.mpe_setting = params.setting(MPE_ID) >= 0.5;
  const double range = params.setting(MPE_BEND_RANGE_ID);
  midi.mpe_bend_range = range >= 1.0 ? std::min(range, 96.0) : 48.0;
}

// Audio thread: a voice took a note: a grain starts in the next step, and with its own position
// it plays from the selection's start.
void Synth::note_started(Midi::Event) noexcept {
  const int v = midi.last_voice;
  if (v < 0 || v >= MAX_VOICES) return;
  VoiceStream& s = voice_streams_[static_cast<size_t>(v)];
  s.clock.restart();
  s.pos = stream.sel_start.load();
}

// Audio thread, after note events: the grains of voices taken for another note fade out from the
// gate they had.
void Synth::fade_reassigned_voices() noexcept {
  const uint32_t taken = midi.reassigned;
  midi.reassigned = 0;
  if (!taken || !voices_played_) return;
  double level[MAX_VOICES] = {};
  for (int v = 0; v < MAX_VOICES; ++v) level[v] = midi.voices[static_cast<size_t>(v)].taken_gate;
  fade_tags(taken, level);
}

// The grains of the voices in tags (bit v) fade out from level[v].
void Synth::fade_tags(uint32_t tags, const double* level) noexcept {
  uint32_t found = 0;
  for (int k = 0; k < active_grains; ++k) {
    const int voice = voice_of_[k];
    if (voice < FADING && (tags >> voice & 1u)) {
      found |= 1u << voice;
      voice_of_[k] = static_cast<uint8_t>(voice + FADING);
    }
  }
  for (int v = 0; v < MAX_VOICES; ++v) {
    if (!(found >> v & 1u)) continue;
    // Grains still fading from an earlier take join the new fade (never louder than they were
    // at its start).
    fade_level_[v] = fade_frames_[v] > 0 ? std::max(fade_level_[v], level[v]) : level[v];
    fade_frames_[v] = SOUND_OFF_FRAMES;
    fading_ |= 1u << v;
  }
}

void Synth::update_voice_rates() noexcept {
  for (int v = 0; v < midi.voice_count; ++v) {
    const MidiStatus::Voice& voice = midi.voices[static_cast<size_t>(v)];
    if (!voice.sounding()) continue;
    midi.current = &voice;
    const auto [value, m] = params.get_modulated_value(4, -1);
    midi.current = nullptr;
    const double r = grains_per_second(value, m);
    voice_streams_[static_cast<size_t>(v)].clock.set_step(std::isfinite(r) ? r / framerate : 0.0);
  }
}

// Each voice's own play position moves at the play rate within the selection.
void Synth::advance_voice_positions() noexcept {
  const double lo = stream.sel_start.load(), hi = stream.sel_end.load();
  for (int v = 0; v < midi.voice_count; ++v) {
    if (!midi.voices[static_cast<size_t>(v)].sounding()) continue;
    VoiceStream& s = voice_streams_[static_cast<size_t>(v)];
    const double pos = s.pos + STEP_FRAMES * stream.speed;
    double p = pos < 0.0 ? pos + hi : pos;
    if (p < lo || p > hi) {
      p = std::fmod(p - lo, hi - lo);
      p += p < 0.0 ? hi : lo;
    }
    s.pos = std::isnan(p) ? lo : p;
  }
}

// One step with voices (or while the grains of voices fade out): grain starts per voice, then the
// grains rendered in runs of one voice, each under its gate.
void Synth::render_voices(float* left, float* right) noexcept {
  const bool voices = plays_voices();
  if (voices != voices_played_) {
    // Notes begin to play voices (the single stream's grains fade out, ungated until now) or
    // stop doing so (the voices' grains fade out from their gates).
    double level[MAX_VOICES] = {};
    if (voices) {
      level[0] = 1.0;
      fade_tags(1u, level);
    } else {
      for (int v = 0; v < MAX_VOICES; ++v) level[v] = midi.voices[static_cast<size_t>(v)].gate_at(0);
      fade_tags((1u << MAX_VOICES) - 1, level);
    }
    voices_played_ = voices;
  }

  const bool running = stream.state.load(std::memory_order_relaxed) >= 4;
  if (voices) {
    if (note_position_) advance_voice_positions();
    for (int v = 0; v < midi.voice_count; ++v) {
      if (!midi.voices[static_cast<size_t>(v)].sounding()) continue;
      GrainClock& clock = voice_streams_[static_cast<size_t>(v)].clock;
      clock.advance(STEP_FRAMES);
      if (clock.due() && running) {
        new_grain(v);
        clock.took();
      }
    }
  } else {
    stream.clock.advance(STEP_FRAMES);
    if (stream.clock.due() && running) {
      new_grain(0);
      stream.clock.took();
    }
  }

  // The active grains by voice, in list order within each voice.
  int start[GATES + 1] = {};
  for (int k = 0; k < active_grains; ++k) ++start[voice_of_[k] + 1];
  for (int t = 0; t < GATES; ++t) start[t + 1] += start[t];
  int fill[GATES];
  std::copy_n(start, GATES, fill);
  for (int k = 0; k < active_grains; ++k) by_voice_[fill[voice_of_[k]]++] = order_[k];

  for (int t = 0; t < GATES; ++t) {
    const int n = start[t + 1] - start[t];
    if (n == 0) continue;
    double* gate = voice_gates_[t];
    if (t >= FADING) {
      const int f = t - FADING;
      const int faded = SOUND_OFF_FRAMES - fade_frames_[f];
      for (int i = 0; i < STEP_FRAMES; ++i)
        gate[i] = fade_level_[f] *
                  (0.5 + 0.5 * std::cos(std::numbers::pi * (faded + i + 1) / double(SOUND_OFF_FRAMES)));
    } else if (voices) {
      const MidiStatus::Voice& voice = midi.voices[static_cast<size_t>(t)];
      for (int i = 0; i < STEP_FRAMES; ++i) gate[i] = voice.gate_at(i);
    } else if (midi.enabled) {
      for (int i = 0; i < STEP_FRAMES; ++i) {
        const double a = midi.adsr1.level_at(i);
        gate[i] = a * a;
      }
    } else {
      gate = nullptr;
    }
    render_grains(by_voice_ + start[t], n, gate, left, right);
  }

  // Fades that ended end their grains.
  for (int f = 0; f < MAX_VOICES; ++f) {
    if (!(fading_ >> f & 1u)) continue;
    fade_frames_[f] -= STEP_FRAMES;
    if (fade_frames_[f] > 0) continue;
    fade_frames_[f] = 0;
    fading_ &= ~(1u << f);
    for (int k = start[FADING + f]; k < start[FADING + f + 1]; ++k)
      by_voice_[k]->count = by_voice_[k]->length;
  }
}

}  // namespace korvel::vimble
