// The instrument every plug-in format's shell drives: engine, store, state, programs, play state.
//
// A shell (plugin/vst2, plugin/lv2) owns one and translates its host's calls into these
// operations; nothing here knows a format, and nothing here knows the editor (a shell makes
// the editor it shows through the factory of its own, see gui/frame_editor.h).
//
//   Instrument instrument;                 // reads the default patch file
//   instrument.set_sample_rate(48000);     // host's setup thread
//   instrument.resume();
//   instrument.midi_message(0x90, 60, 100, 0);      // audio thread, before process
//   instrument.process(nullptr, outputs, 256);      // audio thread
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "synth/engine/synth.h"

namespace korvel {

class Instrument {
 public:
  static constexpr int NUM_PROGRAMS = 96;
  static constexpr int NUM_PARAMS = vimble::NUM_PARAM_IDS;
  static constexpr int FADE_FRAMES = 64;
  static constexpr int OUTPUTS = 2;

  // Play states: stopped, starting (fade-in due), playing, stopping (fade-out due).
  enum PlayState { STOPPED = 0, STARTING = 1, PLAYING = 2, STOPPING = 3 };

  // Reads the default patch file (the grid of patches) and stops the engine.
  Instrument();
  ~Instrument() = default;
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  // Host's setup thread. A rate no audio device runs at (NaN, 0, negative, 1e9) is refused:
  // false, and the instance keeps the rate it has.
  bool set_sample_rate(double rate);
  double sample_rate() const { return sample_rate_; }
  // The longest block the host renders: MIDI offsets are clamped below it.
  void set_block_size(int32_t frames) { block_size_.store(frames, std::memory_order_relaxed); }
  int32_t block_size() const { return block_size_.load(std::memory_order_relaxed); }

  // Host's setup thread. suspend lets the next block fade out before the engine stops; resume
  // starts the engine (a fade-in), or goes on playing when the fade-out has not run yet.
  void suspend();
  void resume();
  // Editor: sets the play state (1 starts the fade-in); a negative state is never changed.
  void playstate(int state);
  int playstate() const { return play_state_.load(); }

  // Audio thread; noexcept, no allocation. Renders frames into the two outputs (silence while
  // stopped), with the fades of a start and a stop. inputs may be null.
  void process(float** inputs, float** outputs, int32_t frames) noexcept;
  // Audio thread; noexcept, no allocation. One short MIDI message at frame delta of the next
  // process call: notes, polyphonic and controller values, program change (selects a patch),
  // channel pressure, pitch bend, each with its channel; system messages are ignored.
  void midi_message(uint8_t status, uint8_t data1, uint8_t data2, int32_t delta) noexcept;
  // Audio thread or any other: selects patch program (a MIDI program number, 0..127) of the
  // grid, as a MIDI program change does.
  void select_program(int program) noexcept;

  // Host parameter path. index outside 0..NUM_PARAMS-1 and values outside 0..1 (NaN
  // included) are ignored; the store's glides apply.
  void set_parameter(int index, float normal);
  // The normalised target as a host sees it; 0 for an index outside the table.
  float parameter(int index) const;
  // The target in the parameter's own units; 0 for an index outside the table.
  double parameter_value(int index) const;
  // The target as hosts show it, at most max_length characters and terminated: the voices'
  // switches in words ("note", "on"), other values as eight characters (format_value).
  void parameter_display(int index, char* text, int32_t max_length) const;
  static bool automatable(int index);

  // Any thread, one at a time (state save and restore take turns). The state text, with the
  // working patch holding the settings the instrument plays now.
  std::string save_state();
  // Any thread, one at a time. Merges the state text in (what is not a state changes nothing);
  // safe while audio runs. Sounds missing from their paths are looked for in the state folder
  // first (set_state_folder), then the usual places.
  void load_state(const std::string& text);
  // The folder of the states handed over from then on; empty for a host's state.
  void set_state_folder(const std::string& folder);

  // Offline hosts: the load status of the sound being loaded or played (see SoundCache), and
  // the seed of the random modulation (whole numbers; false for one a seed cannot hold).
  int load_status() const { return synth_.load_status(); }
  bool set_random_seed(double seed);

  vimble::Synth& synth() { return synth_; }

 private:
  void fade(float** outputs, int32_t frames, bool fade_in) noexcept;

  vimble::Synth synth_;
  double sample_rate_ = 44100.0;
  std::atomic<int32_t> block_size_{1024};
  std::atomic<int> play_state_{STOPPED};  // written by the UI and audio threads
  // State save and restore may come from several host threads at once; they take turns (the
  // audio thread never takes this lock).
  std::mutex state_mutex_;
  std::string state_folder_;  // under state_mutex_
};

}  // namespace korvel
