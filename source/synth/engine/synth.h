// The granular engine: renders grains from the current sound on the audio thread.
//
// Real-time rule: everything reachable from generate, midi_event and midi_value is noexcept and
// does not allocate, lock, wait, log, touch files or throw. Memory is fixed before audio runs
// (the 1000-record grain pool, the delay line sized by set_framerate); sounds arrive through
// the sound cache's lock-free hand-over and are installed by the audio thread itself at the
// start of a block; the cache keeps every sound alive, so the audio thread never frees one.
//
//   Synth synth;
//   synth.set_framerate(44100);
//   synth.load_soundfile("/sounds/loop.wav", nullptr);   // UI thread
//   synth.wait_for_loads(5000);                           // tools and tests only
//   synth.start();
//   synth.generate(inputs, outputs, 512);                 // audio thread
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "synth/dsp/delay_buffer.h"
#include "synth/engine/grain.h"
#include "synth/engine/grain_clock.h"
#include "synth/engine/grain_render.h"
#include "synth/engine/host_time.h"
#include "synth/engine/sound_cache.h"
#include "synth/modulation/midi_event.h"
#include "synth/modulation/midi_status.h"
#include "synth/params/relaxed.h"
#include "synth/params/synth_params.h"

namespace audio {
class SoundPack;
}

namespace korvel::vimble {

// The sound the stream plays, readable from any thread: it points at a shared pointer owned by
// the sound cache, which never changes once its sound is installed and lives as long as the
// engine. Only the audio thread changes which one it points at.
class InstalledSound {
 public:
  using Pointer = std::shared_ptr<audio::SoundPack>;
  operator Pointer() const { return get_shared(); }
  Pointer get_shared() const {
    const Pointer* ref = ref_.load(std::memory_order_acquire);
    return ref ? *ref : Pointer();
  }
  audio::SoundPack* get() const noexcept {
    const Pointer* ref = ref_.load(std::memory_order_acquire);
    return ref ? ref->get() : nullptr;
  }
  audio::SoundPack* operator->() const noexcept { return get(); }
  explicit operator bool() const noexcept { return get() != nullptr; }
  // The shared pointer itself (audio thread, for grains to copy); null without a sound.
  const Pointer* ref() const noexcept { return ref_.load(std::memory_order_acquire); }
  // Audio thread.
  void set(const Pointer* ref) noexcept { ref_.store(ref, std::memory_order_release); }

 private:
  std::atomic<const Pointer*> ref_{nullptr};
};

class Synth {
 public:
  using Grain = vimble::Grain;
  using DeferredPatch = SoundCache::DeferredPatch;
  static constexpr int POOL_SIZE = 1000;
  static constexpr int CONTROL_FRAMES = 64;  // frames between control updates
  // MIDI channel-mode controllers, obeyed on every channel.
  static constexpr int ALL_SOUND_OFF = 120;
  static constexpr int ALL_NOTES_OFF = 123;
  // Length of the fade that silences the grains at All Sound Off (a whole number of steps).
  static constexpr int SOUND_OFF_FRAMES = 64;
  // Patch group bits used here (see ParamInfo::ParamGroup).
  static constexpr int PG_SOUND = 1;
  static constexpr int PG_VALUES_CHANGED = 512;
  // The group of a sound loaded from the editor.
  static constexpr int EDITOR_LOAD_GROUP = 0x20F;
  // The editor's working patch (the patch slot the editor shows and a state plays).
  static constexpr int WORKING_SLOT = 1;

  Synth();
  virtual ~Synth();
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  // The frame rates the engine runs at; anything else (not a number, 0, a made-up 1e9) is
  // refused, so that nothing is ever sized by it.
  static constexpr double MIN_FRAMERATE = 8000.0;
  static constexpr double MAX_FRAMERATE = 768000.0;
  static bool usable_framerate(double fr) noexcept {
    return fr >= MIN_FRAMERATE && fr <= MAX_FRAMERATE;
  }

  // UI thread (the host's sample-rate call). A rate that is not usable is ignored. A new rate
  // sizes the delay line for 10 seconds and starts it empty, and ends the sounding grains (made
  // for the old rate); waits for a block being rendered to end, and the audio thread renders
  // silence meanwhile.
  void set_framerate(double fr);
  // Any thread: a grain starts in the first step; running when a sound is installed, else
  // waiting for one.
  void start() noexcept;
  // Any thread (the audio thread at the end of a fade-out): running or waiting becomes stopped.
  void stop() noexcept;
  // Audio thread: renders one block into outputs[0] (left) and outputs[1] (right); inputs are
  // not read. Without a running stream the outputs are left untouched.
  void generate(float** inputs, float** outputs, int frames) noexcept;
  // Any thread: a sound is installed and ready.
  bool sound_ready() const noexcept;
  // Audio thread: note on/off and controller-like MIDI input. All Notes Off releases every held
  // note; All Sound Off releases them too and fades the sounding grains out within
  // SOUND_OFF_FRAMES, after which the envelopes stand at their release level.
  // With more than one voice (the "voices" setting), every note plays a voice of its own (see
  // MidiStatus); a voice taken for another note fades its grains out in SOUND_OFF_FRAMES.
  // midi_value's channel (0..15) matters for key pressure and under MPE.
  void midi_event(Midi::Event e) noexcept;
  void midi_value(int a, int b, int c, int channel = 0) noexcept;
  // Audio thread, before generate: the host's transport for the block about to render.
  void set_host_time(const HostTime& time) noexcept { host_time_ = time; }
  const HostTime& host_time() const noexcept { return host_time_; }

  // Audio thread: the control update (every 64 frames) and the start of one grain.
  void update_synth_params() noexcept;
  void new_grain(int) noexcept;

  // UI thread: loads a sound by its UTF-8 file name, of any length, for the editor (applies no
  // patch). A load that cannot start (a name that is not UTF-8, a full request queue) is shown
  // on receiver as "Error opening file - <reason>" in red; without a receiver a name that is not
  // UTF-8 throws std::invalid_argument. Either way nothing is started and the sound stays.
  void load_soundfile(const std::string& name, ITextReceiver* receiver);
  // Any thread, the audio thread included: asks for the sound of name and applies patch (-1:
  // none) with changetime and group once it is there. Loading and installing happen later
  // (the loader thread, then the audio thread at the start of a block). A request that cannot
  // be taken is reported to receiver (the editor's thread only; the audio thread passes null).
  void load_soundfile(const std::wstring& name, ITextReceiver* receiver, int patch,
                      double changetime, int group) noexcept;
  // UI thread (the editor's): the sound missing at path missing is at path (UTF-8) instead:
  // every patch slot that named it names path from now on (path must be a regular file for
  // that), and the sound at path loads, with the working patch's selection when that patch
  // named the missing sound. Failures show on receiver as load_soundfile's do.
  void locate_sound(const std::wstring& missing, const std::string& path, ITextReceiver* receiver);
  // The thread that writes the patch slots (the editor's idle): the sounds the loader found at
  // another path since the last call are renamed in every patch slot that named them.
  void relink_patches();
  // Any thread but the audio thread: installs pack at the start of the next block.
  void set_sound(std::shared_ptr<audio::SoundPack> pack);
  // UI thread (the editor's idle): the number of loads still pending. Never waits: finished
  // loads are installed by the audio thread.
  int check_new_soundpack() noexcept { return sounds.pending(); }
  // Any thread: the status number (audio::SoundPack::Status) of the sound asked for last;
  // 0 when none was.
  int load_status() const noexcept { return sounds.load_status(); }
  // UI thread, tools and tests: waits until no load is pending; false after timeout_ms.
  bool wait_for_loads(int timeout_ms) const;

  // Any thread.
  std::shared_ptr<audio::SoundPack> soundpack() const { return stream.sound; }
  double play_position() const noexcept { return stream.pos; }
  int active_grain_count() const noexcept { return active_count_.load(std::memory_order_relaxed); }
  // The voices that sounded at the end of the last block, bit v for voice v (the editor's
  // lights); with one voice, bit 0 while a note sounds.
  uint32_t sounding_voices() const noexcept { return sounding_voices_.load(std::memory_order_relaxed); }
  // Tests and benchmarks: the renderer (the fastest the CPU runs unless set). A step function
  // alone renders every grain at every step.
  void set_renderer(Renderer r) noexcept { renderer_ = r; }
  void set_renderer(RenderStepFn fn) noexcept { renderer_ = Renderer{fn, nullptr}; }

  // The play stream. state is shared by every thread; pos and the selection are written by the
  // audio thread and may be read anywhere; speed and the grain clock belong to the audio thread.
  struct Stream {
    std::atomic<int32_t> state{0};  // 0 never started, 1/2 stopped, 3 waiting, 4 running
    InstalledSound sound;
    Relaxed<int32_t> sel_start = 0;
    Relaxed<int32_t> sel_end = 0;
    Relaxed<double> pos = 0.0;
    double speed = 0.0;
    GrainClock clock;
  };

  MidiStatus midi;
  // Written by set_framerate while the audio thread does not render; read by MIDI events too.
  Relaxed<double> framerate = 0.0;
  int64_t sample_counter = 0;
  int32_t active_grains = 0;
  Grain active_head;
  Grain free_head;
  std::deque<Grain> grains;
  Stream stream;
  DelayBuffer delay_buffer;
  SoundCache sounds;  // `soundpacks` and `deferred_patches` live in the cache's loader thread
  SynthParams params;

 private:
  void render_step(float* left, float* right, int steps_left) noexcept;
  void render_ahead() noexcept;
  bool sends_stay_clear() noexcept;
  void render_grains(Grain* const* list, int count, const double* gate, float* left,
                     float* right) noexcept;
  void advance_play_position() noexcept;
  void take_installs() noexcept;
  void install_sound(const std::shared_ptr<audio::SoundPack>* ref) noexcept;
  void retire_finished() noexcept;
  void release_all_grains() noexcept;
  void fade_out_grains(float* left, float* right) noexcept;
  void end_step(float* left, float* right) noexcept;
  // The voices (synth_voices.cpp).
  void apply_voice_settings() noexcept;
  void note_started(Midi::Event e) noexcept;
  void fade_reassigned_voices() noexcept;
  void fade_tags(uint32_t tags, const double* level) noexcept;
  void render_voices(float* left, float* right) noexcept;
  void update_voice_rates() noexcept;
  void advance_voice_positions() noexcept;
  bool plays_voices() const noexcept { return midi.voice_count > 1 && midi.enabled; }

  // Each voice's grain clock and, with "voice.position" = note, its own play position.
  struct VoiceStream {
    GrainClock clock;
    double pos = 0.0;
  };
  // Grains remember their voice (voice_of_, kept beside order_ so that finding a voice's grains
  // reads no grain): 0..15 the voice, FADING + v the grains voice v had when it was taken for
  // another note, fading out over SOUND_OFF_FRAMES.
  static constexpr int FADING = MidiStatus::MAX_VOICES;
  static constexpr int GATES = 2 * MidiStatus::MAX_VOICES;
  std::array<VoiceStream, MidiStatus::MAX_VOICES> voice_streams_{};
  double voice_gates_[GATES][STEP_FRAMES] = {};
  int fade_frames_[MidiStatus::MAX_VOICES] = {};
  double fade_level_[MidiStatus::MAX_VOICES] = {};
  Grain* by_voice_[POOL_SIZE] = {};
  bool voices_played_ = false;    // the last step rendered voices
  uint32_t fading_ = 0;           // bit v: the grains voice v had are fading out
  bool note_position_ = false;    // "voice.position": every voice plays from its own position
  // Single-writer atomic value: the audio thread writes it at the end of each block.
  std::atomic<uint32_t> sounding_voices_{0};

  Renderer renderer_;
  HostTime host_time_;
  Grain* order_[POOL_SIZE] = {};  // the active list as an array, in list order
  uint8_t voice_of_[POOL_SIZE] = {};  // the voice of each grain of order_ (see FADING)
  Grain* ahead_[POOL_SIZE] = {};  // the grains render_ahead takes
  std::unique_ptr<Grain::AheadSends[]> ahead_sends_;  // one for each record of the pool
  double gate_[STEP_FRAMES] = {};
  // Frames of the last step that did not fit into the host's previous block.
  float carry_left_[STEP_FRAMES] = {};
  float carry_right_[STEP_FRAMES] = {};
  int carry_pos_ = STEP_FRAMES;
  int sound_off_frames_ = 0;  // frames of the All Sound Off fade still to render
  std::atomic<bool> restart_{false};
  // 0 free, 1 the audio thread renders, 2 set_framerate resizes.
  std::atomic<int> owner_{0};
  std::atomic<int> active_count_{0};
};

}  // namespace korvel::vimble
