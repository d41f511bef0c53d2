// MIDI state of the engine: held notes with last-note priority, smoothed inputs, two envelopes;
// with more than one voice, every note also gets a voice of its own (see Voice).
//
//   MidiStatus midi;
//   midi.midi_event(e, synth.sound_ready(), params, framerate);  // note on / note off
//   midi.midi_value(0xE0, 16383, 0);                             // pitch bend up
//   midi.update(8, framerate);                                   // once per 8-frame step
//   double a = midi.adsr1.level_at(i);                           // i frames into the step
//
// Everything here runs on the host's audio thread: noexcept, no allocation, no locks. The note
// stack lives in fixed storage (16 channels x 128 notes), so no number of note events, stuck or
// repeated notes included, makes it grow; so do the 16 voices.
//
// The last-note state (note, velocity, adsr1, adsr2) always follows the notes as one voice does.
// With voice_count > 1 the voices follow them as well, and the engine reads a voice's state for
// that voice's grains (current points at it while such a grain starts).
#pragma once

#include <array>
#include <cstdint>

#include "synth/modulation/midi_event.h"
#include "synth/params/base_param.h"
#include "synth/params/relaxed.h"

namespace korvel::vimble {

class SynthParams;

class MidiStatus {
 public:
  // Parameter ids of the envelope breakpoints: point P of envelope 1 has its delta at
  // ADSR1_FIRST_ID + 3 * P and its level one above; envelope 2 starts at ADSR2_FIRST_ID.
  static constexpr int ADSR1_FIRST_ID = 25;
  static constexpr int ADSR2_FIRST_ID = 40;

  // One five-point note envelope, run on a clock at twice the speed of its breakpoint times.
  struct ADSR {
    enum State : int32_t { Idle = 0, Waiting = 1, Attack = 2, Decay = 3, Sustain = 4, Release = 5 };

    int32_t state = Idle;
    double time = 0;           // seconds on the envelope clock; negative while waiting
    double attack_end = 0;     // seconds on the envelope clock
    double decay_end = 0;      // seconds on the envelope clock
    double sustain_level = 0;
    double release_end = 0;    // seconds on the envelope clock
    BaseParam output;          // the envelope's level; glide times in frames

    // Advances the envelope by frames output frames (twice as many envelope frames).
    void update(double frames, double framerate) noexcept;
    // The level frames output frames after the last update, on the same double-speed clock, so
    // that values read between updates join up with the next update; held while waiting.
    double level_at(double frames) const noexcept {
      return state == Waiting ? double(output.current) : output.sample_value(2 * frames);
    }
  };

  // The held notes. A key is note + 256 * channel. The sounding note is the most recently
  // pressed key that is still held; releasing it brings back the one pressed before it.
  class NoteStack {
   public:
    static constexpr int CHANNELS = 16;
    static constexpr int NOTES = 128;
    static constexpr int CAPACITY = CHANNELS * NOTES;

    static bool valid_key(int key) noexcept {
      return key >= 0 && (key & 0xFF) < NOTES && (key >> 8) < CHANNELS;
    }

    // Holds key with velocity (a key already held is moved to the top); returns key, or -1 for
    // a key outside 16 channels x 128 notes, which is ignored.
    int note_on(int key, int velocity) noexcept;
    // Releases key. Returns the key that sounds now when the sounding note changed to another
    // held note; -1 when the sounding note does not change or no note is held any more.
    int note_off(int key) noexcept;
    void clear() noexcept;

    bool empty() const noexcept { return count_ == 0; }
    int size() const noexcept { return count_; }
    bool is_held(int key) const noexcept { return valid_key(key) && held_[slot(key)]; }
    int velocity(int key) const noexcept { return is_held(key) ? velocity_[slot(key)] : 0; }
    // The sounding key, or -1 when no note is held.
    int top() const noexcept { return tail_ < 0 ? -1 : key_of(tail_); }

   private:
    static int slot(int key) noexcept { return (key >> 8) * NOTES + (key & 0xFF); }
    static int key_of(int slot) noexcept { return (slot / NOTES) * 256 + slot % NOTES; }
    void unlink(int slot) noexcept;

    // Held keys as a doubly linked list in the order of their latest press (tail = latest).
    // Keys released out of order simply leave the list: a key no longer held can never be the
    // sounding one, so the press order of the held keys is all that decides the result.
    std::array<int16_t, CAPACITY> prev_{};
    std::array<int16_t, CAPACITY> next_{};
    std::array<uint16_t, CAPACITY> velocity_{};
    std::array<bool, CAPACITY> held_{};
    int16_t head_ = -1;
    int16_t tail_ = -1;
    int count_ = 0;
  };

  static constexpr int MAX_VOICES = 16;
  static constexpr int SUSTAIN_PEDAL = 64;
  static constexpr int TIMBRE = 74;  // the per-note controller of MPE: the voice's wheel input

  // One note of several sounding at once: its own envelopes and note inputs.
  struct Voice {
    ADSR adsr1;
    ADSR adsr2;
    BaseParam velocity;  // 0..1: the note's velocity, then its key pressure (MPE: its channel's)
    BaseParam timbre;    // 0..1: its channel's controller 74 (MPE)
    Relaxed<double> note = 60;  // the editor's sketch may read it through `current`
    int key = -1;            // the key it plays (note + 256 * channel); -1 never played
    bool held = false;       // its key is down
    bool sustained = false;  // its key went up while the sustain pedal was down
    uint64_t started = 0;    // order of its note on
    double taken_gate = 0;   // its gate when it was last taken for another note

    // Holds a note or sounds out its release; a voice that does not is free.
    bool sounding() const noexcept { return held || sustained || adsr1.state != ADSR::Idle; }
    // The gate of its grains i frames into the step (the first envelope, squared).
    double gate_at(int i) const noexcept {
      const double a = adsr1.level_at(i);
      return a * a;
    }
  };

  // Smoothed inputs, 0..1 (bend -1..1); they glide over glide_time seconds.
  BaseParam velocity;
  BaseParam modwheel;
  BaseParam bend;
  ADSR adsr1;
  ADSR adsr2;
  bool enabled = false;     // notes drive the engine (a sound was ready at the last note event)
  double glide_time = 0.2;  // seconds
  double base_note = 60;
  // The sounding note number. Written by the audio thread; the editor's sketch of the grain
  // stream reads it through the MIDI controllers.
  Relaxed<double> note = 60;
  NoteStack notes;

  // Voices, used while voice_count > 1. The engine sets voice_count (1..MAX_VOICES) before
  // notes and at control updates, and takes `reassigned` after note events.
  std::array<Voice, MAX_VOICES> voices{};
  int voice_count = 1;
  uint32_t reassigned = 0;        // bit v: voice v took another note; its old grains fade out
  int last_voice = -1;            // the voice of the last note on
  // The voice whose grain starts, or null for the last note. Written by the audio thread; the
  // editor's sketch of the grain stream reads the MIDI inputs through it.
  Relaxed<const Voice*> current = nullptr;
  bool sustain = false;           // the pedal is down

  // MPE: the patch's switch (the engine sets it), the bend range of the member channels and
  // each channel's own bend (-1..1).
  bool mpe_setting = false;
  double mpe_bend_range = 48;
  std::array<double, 16> channel_bend{};
  std::array<double, 16> channel_timbre{};  // 0..1: each channel's controller 74
  // MPE is on (the patch's switch, or a zone set up by the MPE Configuration Message).
  bool mpe() const noexcept { return mpe_setting || zone_members_ > 0; }
  // Under MPE: whether channel (0..15) is a member channel of the zone, or its master.
  bool is_member(int channel) const noexcept;
  bool is_master(int channel) const noexcept { return mpe() && channel == master_channel(); }
  // Semitones a note on channel is bent by (0 outside MPE and on the master channel).
  double note_bend(int channel) const noexcept {
    if (!is_member(channel)) return 0.0;
    const double range = rpn_bend_range_ > 0 ? rpn_bend_range_ : mpe_bend_range;
    return channel_bend[static_cast<size_t>(channel)] * range;
  }
  // The voices sounding now, bit v for voice v (the editor's lights read a copy).
  uint32_t sounding_voices() const noexcept;
  // Every voice becomes free, its envelopes at rest at their release level (the voice count
  // changed; the notes held on sound again at their next press).
  void free_voices(const SynthParams& params) noexcept;

  // A note event from the host: enabled = sound_ready, then note on (0x90) or note off (0x80);
  // other types are ignored. Envelope breakpoints are read from params at their current values.
  void midi_event(Midi::Event e, bool sound_ready, const SynthParams& params,
                  double framerate) noexcept;
  void start_note(Midi::Event e, const SynthParams& params, double framerate) noexcept;
  void end_note(Midi::Event e, const SynthParams& params, double framerate) noexcept;
  // All Notes Off: every held note is released, on every channel, as if its key went up.
  void release_all(const SynthParams& params, double framerate) noexcept;
  // All Sound Off, once the grains have faded: the envelopes stand at their release level.
  void end_envelopes(const SynthParams& params) noexcept;
  // Controller-like input on channel (0..15): a = 1 mod wheel (b = value), 0xA0 key pressure
  // (b = note, c = pressure), 0xD0 channel pressure (b), 0xE0 pitch bend (b = 14-bit value),
  // other controller numbers below 0x80 with b their value (74, and the registered parameter
  // numbers 0 and 6 under MPE). Anything else is ignored; so is channel pressure outside MPE.
  void midi_value(int a, int b, int c, int channel = 0) noexcept;
  // The sustain pedal (controller 64): notes released while it is down sound until it lifts.
  void set_sustain(bool down, const SynthParams& params, double framerate) noexcept;
  // Called by the render loop every step (frames = 8): both envelopes, then the three inputs.
  void update(double frames, double framerate) noexcept;

  static int key_of(Midi::Event e) noexcept { return e.note + 256 * e.channel; }

 private:
  void start_voice(Midi::Event e, const SynthParams& params, double framerate) noexcept;
  void end_voice(int key, double time, const SynthParams& params, double framerate) noexcept;
  int pick_voice(int key) const noexcept;
  void registered_parameter(int channel, int value) noexcept;
  int master_channel() const noexcept { return zone_upper_ ? 15 : 0; }

  // Keys released under the sustain pedal, still on the note stack until it lifts.
  std::array<bool, NoteStack::CAPACITY> sustained_keys_{};
  bool any_sustained_ = false;
  uint64_t note_order_ = 0;
  // The zone set up by the MPE Configuration Message: its member channels (0: none) and side.
  int zone_members_ = 0;
  bool zone_upper_ = false;
  int rpn_bend_range_ = 0;  // semitones set by registered parameter 0 on a member channel
  // The registered parameter number selected on each channel (controllers 101 and 100), -1
  // for none.
  static constexpr std::array<int8_t, 16> NO_RPN = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                   -1, -1, -1, -1, -1, -1, -1, -1};
  std::array<int8_t, 16> rpn_msb_ = NO_RPN;
  std::array<int8_t, 16> rpn_lsb_ = NO_RPN;
};

}  // namespace korvel::vimble
