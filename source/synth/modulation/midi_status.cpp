// MIDI state: note stack, note events, smoothed inputs, the two note envelopes, the voices, the
// sustain pedal and MPE.
#include "synth/modulation/midi_status.h"

#include <algorithm>

#include "synth/params/synth_params.h"

namespace korvel::vimble {

namespace {

// Breakpoint times are stored in milliseconds; the envelopes use seconds, 1 ms .. 60 s.
double breakpoint_seconds(double millis) noexcept {
  return std::clamp(millis / 1000.0, 0.001, 60.0);
}

double current_value(const SynthParams& params, int id) noexcept { return params.get(id).first; }

// Seconds on the envelope clock until the event's frame; 0 without a usable frame rate.
double event_time(Midi::Event e, double framerate) noexcept {
  return framerate > 0 ? -e.delta / framerate : 0.0;
}

void start_envelope(MidiStatus::ADSR& env, int first_id, double velocity, double time,
                    const SynthParams& params, double framerate) noexcept {
  const double attack = breakpoint_seconds(current_value(params, first_id + 3));
  env.time = time;
  env.state = time != 0 ? MidiStatus::ADSR::Waiting : MidiStatus::ADSR::Attack;
  // The glide starts from the present level, so a new note continues a sounding envelope.
  env.output.set_target(current_value(params, first_id + 4) * velocity, attack * framerate);
  env.attack_end = attack;
  env.sustain_level = current_value(params, first_id + 7);
  env.decay_end = attack + breakpoint_seconds(current_value(params, first_id + 6));
}

void release_envelope(MidiStatus::ADSR& env, int first_id, double time, const SynthParams& params,
                      double framerate) noexcept {
  const double release = breakpoint_seconds(current_value(params, first_id + 9));
  env.time = time;
  env.state = MidiStatus::ADSR::Release;
  env.output.set_target(current_value(params, first_id + 1), release * framerate);
  env.release_end = release;
  env.attack_end = 0;
  env.decay_end = 0;
  env.sustain_level = 0;
}

// A voice's key went up (or All Notes Off released it): both envelopes release from time on.
void release_voice(MidiStatus::Voice& v, double time, bool enabled, const SynthParams& params,
                   double framerate) noexcept {
  if (!enabled) {
    for (MidiStatus::ADSR* env : {&v.adsr1, &v.adsr2}) {
      env->state = MidiStatus::ADSR::Idle;
      env->time = 0;
    }
    return;
  }
  release_envelope(v.adsr1, MidiStatus::ADSR1_FIRST_ID, time, params, framerate);
  release_envelope(v.adsr2, MidiStatus::ADSR2_FIRST_ID, time, params, framerate);
}

// Both envelopes of a voice stand at their release level, at rest.
void rest_voice(MidiStatus::Voice& v, const SynthParams& params) noexcept {
  v.adsr1.output.set_now(current_value(params, MidiStatus::ADSR1_FIRST_ID + 1));
  v.adsr2.output.set_now(current_value(params, MidiStatus::ADSR2_FIRST_ID + 1));
  for (MidiStatus::ADSR* env : {&v.adsr1, &v.adsr2}) {
    env->state = MidiStatus::ADSR::Idle;
    env->time = 0;
    env->release_end = 0;
  }
}

}  // namespace

// ---- NoteStack ----

int MidiStatus::NoteStack::note_on(int key, int velocity) noexcept {
  if (!valid_key(key)) return -1;
  const int s = slot(key);
  if (held_[s]) {
    unlink(s);
  } else {
    held_[s] = true;
    ++count_;
  }
  velocity_[s] = static_cast<uint16_t>(velocity);
  prev_[s] = tail_;
  next_[s] = -1;
  if (tail_ >= 0) {
    next_[tail_] = static_cast<int16_t>(s);
  } else {
    head_ = static_cast<int16_t>(s);
  }
  tail_ = static_cast<int16_t>(s);
  return key;
}

int MidiStatus::NoteStack::note_off(int key) noexcept {
  if (!is_held(key)) return -1;  // the sounding key is always held, so nothing changes
  const int s = slot(key);
  const bool was_sounding = tail_ == s;
  unlink(s);
  held_[s] = false;
  velocity_[s] = 0;
  --count_;
  if (!was_sounding || tail_ < 0) return -1;
  return key_of(tail_);
}

void MidiStatus::NoteStack::clear() noexcept {
  for (int s = head_; s >= 0;) {
    const int after = next_[s];
    held_[s] = false;
    velocity_[s] = 0;
    prev_[s] = -1;
    next_[s] = -1;
    s = after;
  }
  head_ = tail_ = -1;
  count_ = 0;
}

void MidiStatus::NoteStack::unlink(int s) noexcept {
  const int before = prev_[s];
  const int after = next_[s];
  if (before >= 0) {
    next_[before] = static_cast<int16_t>(after);
  } else {
    head_ = static_cast<int16_t>(after);
  }
  if (after >= 0) {
    prev_[after] = static_cast<int16_t>(before);
  } else {
    tail_ = static_cast<int16_t>(before);
  }
  prev_[s] = -1;
  next_[s] = -1;
}

// ---- ADSR ----

void MidiStatus::ADSR::update(double frames, double framerate) noexcept {
  if (state != Waiting) {
    // Two output steps per call: the envelope runs at twice the speed of its breakpoint times.
    output.update(frames);
    output.update(frames);
    if (state == Idle) return;
  }
  if (framerate <= 0) return;
  time += 2 * frames / framerate;
  if (state == Waiting) {
    if (time < 0) return;
    state = Attack;
  }
  switch (state) {
    case Attack:
      if (time > attack_end) {
        state = Decay;
        output.set_target(sustain_level, (decay_end - attack_end) * framerate);
      }
      break;
    case Decay:
      if (time > decay_end) {
        state = Sustain;
        decay_end = 0;
        attack_end = 0;
      }
      break;
    case Release:
      if (time > release_end) {
        state = Idle;
        release_end = 0;
        time = 0;
      }
      break;
    default:
      break;
  }
}

// ---- MidiStatus ----

void MidiStatus::midi_event(Midi::Event e, bool sound_ready, const SynthParams& params,
                            double framerate) noexcept {
  enabled = sound_ready;
  if (e.type == 0x90) {
    start_note(e, params, framerate);
    if (voice_count > 1) start_voice(e, params, framerate);
  } else if (e.type == 0x80) {
    const int key = key_of(e);
    if (sustain && notes.is_held(key)) {
      // The key stays on the stack (and its voice keeps its note) until the pedal lifts.
      sustained_keys_[static_cast<size_t>((key >> 8) * NoteStack::NOTES + (key & 0xFF))] = true;
      any_sustained_ = true;
      for (Voice& v : voices) {
        if (v.held && v.key == key) {
          v.held = false;
          v.sustained = true;
        }
      }
      return;
    }
    end_note(e, params, framerate);
    if (voice_count > 1) end_voice(key, event_time(e, framerate), params, framerate);
  }
}

void MidiStatus::start_note(Midi::Event e, const SynthParams& params, double framerate) noexcept {
  // Keys outside 16 channels x 128 notes cannot come from a MIDI stream; they are ignored.
  if (notes.note_on(key_of(e), e.velocity) < 0) return;
  if (any_sustained_) sustained_keys_[static_cast<size_t>(e.channel * NoteStack::NOTES + e.note)] = false;
  note = e.note;
  velocity.set_target(e.velocity / 128.0, glide_time);

  for (ADSR* env : {&adsr1, &adsr2}) {
    env->time = 0;
    env->release_end = 0;
  }
  if (!enabled) {
    adsr1.state = adsr2.state = ADSR::Idle;
    return;
  }
  const double time = event_time(e, framerate);
  start_envelope(adsr1, ADSR1_FIRST_ID, velocity.target, time, params, framerate);
  start_envelope(adsr2, ADSR2_FIRST_ID, velocity.target, time, params, framerate);
}

void MidiStatus::end_note(Midi::Event e, const SynthParams& params, double framerate) noexcept {
  const int now_sounding = notes.note_off(key_of(e));
  if (!enabled) {
    for (ADSR* env : {&adsr1, &adsr2}) {
      env->state = ADSR::Idle;
      env->time = 0;
    }
    return;
  }
  if (notes.empty()) {
    const double time = event_time(e, framerate);
    release_envelope(adsr1, ADSR1_FIRST_ID, time, params, framerate);
    release_envelope(adsr2, ADSR2_FIRST_ID, time, params, framerate);
  } else if (now_sounding >= 0) {
    note = now_sounding & 0xFF;
  }
}

void MidiStatus::release_all(const SynthParams& params, double framerate) noexcept {
  if (any_sustained_) sustained_keys_.fill(false);
  any_sustained_ = false;
  for (Voice& v : voices) {
    if (!v.held && !v.sustained) continue;
    v.held = v.sustained = false;
    release_voice(v, 0.0, enabled, params, framerate);
  }
  if (notes.empty()) return;
  notes.clear();
  for (ADSR* env : {&adsr1, &adsr2}) {
    env->time = 0;
    env->release_end = 0;
  }
  if (!enabled) {
    adsr1.state = adsr2.state = ADSR::Idle;
    return;
  }
  release_envelope(adsr1, ADSR1_FIRST_ID, 0.0, params, framerate);
  release_envelope(adsr2, ADSR2_FIRST_ID, 0.0, params, framerate);
}

void MidiStatus::end_envelopes(const SynthParams& params) noexcept {
  for (Voice& v : voices) {
    if (v.held || v.sustained) continue;
    rest_voice(v, params);
  }
  if (!notes.empty()) return;  // a note pressed during the fade plays on
  adsr1.output.set_now(current_value(params, ADSR1_FIRST_ID + 1));
  adsr2.output.set_now(current_value(params, ADSR2_FIRST_ID + 1));
  for (ADSR* env : {&adsr1, &adsr2}) {
    env->state = ADSR::Idle;
    env->time = 0;
    env->release_end = 0;
  }
}

void MidiStatus::midi_value(int a, int b, int c, int channel) noexcept {
  const auto on_channel = [channel](const Voice& v) noexcept { return (v.key >> 8) == channel; };
  switch (a) {
    case 1:  // modulation wheel (a member channel's is not the zone's)
      if (!is_member(channel)) modwheel.set_target(b / 128.0, glide_time);
      break;
    case 0xA0:  // key pressure: only for the sounding note, and for the voice of its key
      if (b == static_cast<double>(note)) velocity.set_target(c / 128.0, glide_time);
      if (voice_count > 1) {
        for (Voice& v : voices)
          if (v.key == b + 256 * channel && v.sounding()) v.velocity.set_target(c / 128.0, glide_time);
      }
      break;
    case 0xD0: {  // channel pressure, under MPE only: the notes of its channel (master: all)
      if (!mpe() || !(is_member(channel) || is_master(channel))) break;
      const bool all = is_master(channel);
      const int top = notes.top();
      if (all || (top >= 0 && (top >> 8) == channel)) velocity.set_target(b / 128.0, glide_time);
      for (Voice& v : voices)
        if (all || on_channel(v)) v.velocity.set_target(b / 128.0, glide_time);
      break;
    }
    case 0xE0:  // pitch bend, 14 bits centred on 8192; a member channel's bends its notes
      if (is_member(channel)) {
        channel_bend[static_cast<size_t>(channel)] = (b - 8192) / 8192.0;
      } else {
        bend.set_target((b - 8192) / 8192.0, glide_time);
      }
      break;
    case TIMBRE: {  // a member channel's: the wheel input of its notes
      if (!is_member(channel)) break;
      channel_timbre[static_cast<size_t>(channel)] = b / 128.0;
      const int top = notes.top();
      if (voice_count <= 1 && top >= 0 && (top >> 8) == channel)
        modwheel.set_target(b / 128.0, glide_time);
      for (Voice& v : voices)
        if (on_channel(v)) v.timbre.set_target(b / 128.0, glide_time);
      break;
    }
    case 101:  // registered parameter number, most significant byte
      if (channel >= 0 && channel < 16) rpn_msb_[static_cast<size_t>(channel)] = static_cast<int8_t>(b);
      break;
    case 100:  // and least significant byte
      if (channel >= 0 && channel < 16) rpn_lsb_[static_cast<size_t>(channel)] = static_cast<int8_t>(b);
      break;
    case 6:  // data entry for the selected registered parameter
      registered_parameter(channel, b);
      break;
    default:  // other controllers (volume, ...) are not used
      break;
  }
}

bool MidiStatus::is_member(int channel) const noexcept {
  if (!mpe() || channel < 0 || channel > 15) return false;
  if (zone_members_ == 0) return channel >= 1;  // the switch alone: the lower zone, 15 members
  return zone_upper_ ? channel < 15 && channel >= 15 - zone_members_
                     : channel >= 1 && channel <= zone_members_;
}

// The MPE Configuration Message (parameter 0/6 on channel 1 or 16: the zone's member count, 0
// ends it) and the pitch bend sensitivity (0/0) of the member channels.
void MidiStatus::registered_parameter(int channel, int value) noexcept {
  if (channel < 0 || channel > 15) return;
  const int msb = rpn_msb_[static_cast<size_t>(channel)];
  const int lsb = rpn_lsb_[static_cast<size_t>(channel)];
  if (msb != 0) return;
  if (lsb == 6 && (channel == 0 || channel == 15)) {
    const bool upper = channel == 15;
    if (value == 0) {
      if (zone_members_ > 0 && zone_upper_ == upper) zone_members_ = 0;
      return;
    }
    zone_members_ = std::min(value, 15);
    zone_upper_ = upper;
    rpn_bend_range_ = 0;  // a new zone starts with the patch's range
  } else if (lsb == 0 && is_member(channel)) {
    rpn_bend_range_ = std::clamp(value, 1, 96);
  }
}

void MidiStatus::set_sustain(bool down, const SynthParams& params, double framerate) noexcept {
  sustain = down;
  if (down) return;
  if (any_sustained_) {
    any_sustained_ = false;
    for (int s = 0; s < NoteStack::CAPACITY; ++s) {
      if (!sustained_keys_[static_cast<size_t>(s)]) continue;
      sustained_keys_[static_cast<size_t>(s)] = false;
      Midi::Event e;
      e.note = static_cast<uint8_t>(s % NoteStack::NOTES);
      e.channel = static_cast<uint8_t>(s / NoteStack::NOTES);
      e.type = 0x80;
      end_note(e, params, framerate);
    }
  }
  for (Voice& v : voices) {
    if (!v.sustained) continue;
    v.sustained = false;
    release_voice(v, 0.0, enabled, params, framerate);
  }
}

uint32_t MidiStatus::sounding_voices() const noexcept {
  if (voice_count <= 1) return !notes.empty() || (enabled && adsr1.state != ADSR::Idle) ? 1u : 0u;
  uint32_t mask = 0;
  for (int v = 0; v < voice_count; ++v)
    if (voices[static_cast<size_t>(v)].sounding()) mask |= 1u << v;
  return mask;
}

// ---- Voices ----

void MidiStatus::free_voices(const SynthParams& params) noexcept {
  for (Voice& v : voices) {
    v.key = -1;
    v.held = v.sustained = false;
    rest_voice(v, params);
  }
}

// The voice for a new note: one still sounding the same key (it takes its voice back), else a
// free one, else the voice in release that started longest ago, else the oldest note.
int MidiStatus::pick_voice(int key) const noexcept {
  const int n = std::clamp(voice_count, 1, MAX_VOICES);
  for (int v = 0; v < n; ++v)
    if (voices[static_cast<size_t>(v)].key == key && voices[static_cast<size_t>(v)].sounding()) return v;
  for (int v = 0; v < n; ++v)
    if (!voices[static_cast<size_t>(v)].sounding()) return v;
  int oldest = -1;
  for (int v = 0; v < n; ++v) {
    const Voice& x = voices[static_cast<size_t>(v)];
    if (x.held || x.sustained) continue;
    if (oldest < 0 || x.started < voices[static_cast<size_t>(oldest)].started) oldest = v;
  }
  if (oldest >= 0) return oldest;
  oldest = 0;
  for (int v = 1; v < n; ++v)
    if (voices[static_cast<size_t>(v)].started < voices[static_cast<size_t>(oldest)].started) oldest = v;
  return oldest;
}

void MidiStatus::start_voice(Midi::Event e, const SynthParams& params, double framerate) noexcept {
  const int key = key_of(e);
  if (!NoteStack::valid_key(key)) return;
  const int index = pick_voice(key);
  Voice& v = voices[static_cast<size_t>(index)];
  const bool retake = v.key == key && v.sounding();
  const double vel = e.velocity / 128.0;
  if (retake) {
    v.velocity.set_target(vel, glide_time);
  } else {
    // A voice taken for another note starts afresh; its grains fade out (the engine's part).
    if (v.key >= 0) reassigned |= 1u << index;
    v.taken_gate = v.gate_at(0);
    v.velocity.set_now(vel);
    v.timbre.set_now(is_member(e.channel) ? channel_timbre[e.channel] : 0.0);
    rest_voice(v, params);
  }
  v.key = key;
  v.note = e.note;
  v.held = true;
  v.sustained = false;
  v.started = ++note_order_;
  last_voice = index;
  for (ADSR* env : {&v.adsr1, &v.adsr2}) {
    env->time = 0;
    env->release_end = 0;
  }
  if (!enabled) {
    v.adsr1.state = v.adsr2.state = ADSR::Idle;
    return;
  }
  const double time = event_time(e, framerate);
  start_envelope(v.adsr1, ADSR1_FIRST_ID, v.velocity.target, time, params, framerate);
  start_envelope(v.adsr2, ADSR2_FIRST_ID, v.velocity.target, time, params, framerate);
}

void MidiStatus::end_voice(int key, double time, const SynthParams& params,
                           double framerate) noexcept {
  for (Voice& v : voices) {
    if (!v.held || v.key != key) continue;
    v.held = false;
    release_voice(v, time, enabled, params, framerate);
  }
}

void MidiStatus::update(double frames, double framerate) noexcept {
  adsr1.update(frames, framerate);
  adsr2.update(frames, framerate);
  if (framerate <= 0) return;
  const double dt = frames / framerate;
  modwheel.update(dt);
  bend.update(dt);
  velocity.update(dt);
  if (voice_count <= 1) return;
  for (int i = 0; i < voice_count && i < MAX_VOICES; ++i) {
    Voice& v = voices[static_cast<size_t>(i)];
    if (!v.sounding()) continue;
    v.adsr1.update(frames, framerate);
    v.adsr2.update(frames, framerate);
    v.velocity.update(dt);
    v.timbre.update(dt);
  }
}

}  // namespace korvel::vimble
