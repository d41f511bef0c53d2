// The CLAP shell: a CLAP plug-in instance's calls translated into the instrument's operations.
//
// Threads, as CLAP defines them: init, destroy, activate, deactivate, the extensions' queries,
// state save and load and everything of the editor come from the host's main thread; process,
// start_processing, stop_processing and reset from the audio thread (process never allocates,
// locks, waits or touches files). flush comes from the audio thread while active, else from the
// main thread, never at the same time as process. A state load may come while process runs: it
// goes in through the same hand-over as the VST 2.4 chunk.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "plugin/clap/clap_abi.h"
#include "plugin/clap/clap_params.h"
#include "plugin/instrument.h"

namespace korvel::clap_shell {

class Editor;

class Plugin {
 public:
  // host must outlive the plug-in (the host's promise).
  explicit Plugin(const ::clap::Host* host);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // The record the host calls through; its plugin_data is this.
  const ::clap::Plugin* record() const { return &record_; }
  static Plugin* of(const ::clap::Plugin* plugin) { return static_cast<Plugin*>(plugin->plugin_data); }

  // Main thread.
  bool init();
  bool activate(double rate, uint32_t max_frames);
  void deactivate();
  bool active() const { return active_; }

  // Audio thread; noexcept, no allocation.
  int32_t process(const ::clap::Process& process) noexcept;
  // Audio thread while active, else main thread; noexcept, no allocation.
  void flush(const ::clap::InputEvents* in, const ::clap::OutputEvents* out) noexcept;

  // Parameters (any thread): the target as a CLAP value.
  bool param_value(::clap::Id id, double* value);
  double target_value(int id) noexcept;

  // Main thread, or any thread for load while audio runs; false when the stream fails.
  bool save_state(const ::clap::OutputStream* stream);
  bool load_state(const ::clap::InputStream* stream);

  // The editor (main thread): shown by create, given its window by set_parent, closed by destroy.
  bool gui_create(const char* api, bool floating);
  void gui_destroy();
  bool gui_set_scale(double scale);
  bool gui_size(uint32_t* width, uint32_t* height);
  bool gui_set_parent(const ::clap::Window* window);
  void on_timer(::clap::Id timer);
  // The editor's picture (main thread), off-screen when it is not open.
  bool write_snapshot(const char* path, double scale);

  // The editor's gestures (main thread), sent to the host with the next block or flush.
  void gesture(int id, bool begins);
  // Asks the host for a flush (or a block) soon, for changes the plug-in made itself.
  void request_flush() const;
  bool on_main_thread() const;
  Editor& editor();

  Instrument& instrument() { return instrument_; }
  const ::clap::Host* host() const { return host_; }
  const ::clap::HostGui* host_gui() const { return host_gui_; }

 private:
  // Applies one incoming event at frame delta (its time) of the block.
  void apply_event(const ::clap::EventHeader& event) noexcept;
  void note_event(const ::clap::EventNote& note, bool on) noexcept;
  // A note expression as the per-voice input MPE gives the same thing: tuning as its member
  // channel's bend, pressure as its channel pressure (its key pressure outside MPE), brightness
  // as its channel's controller 74. The note is found by its id, or by key and channel.
  void note_expression(const ::clap::EventNoteExpression& expression) noexcept;
  // After a block: a released note whose voice no longer sounds is reported ended.
  void report_note_ends(const ::clap::OutputEvents* out) noexcept;
  void read_transport(const ::clap::EventTransport& transport) noexcept;
  // Sends the gestures the editor queued and every parameter whose target differs from what
  // the host was told last.
  void report_changes(const ::clap::OutputEvents* out, uint32_t time) noexcept;
  bool push(const ::clap::OutputEvents* out, const ::clap::EventHeader& event) noexcept;

  ::clap::Plugin record_;
  const ::clap::Host* host_;
  const ::clap::HostParams* host_params_ = nullptr;
  const ::clap::HostState* host_state_ = nullptr;
  const ::clap::HostGui* host_gui_ = nullptr;
  const ::clap::HostTimerSupport* host_timer_ = nullptr;
  const ::clap::HostThreadCheck* thread_check_ = nullptr;

  Instrument instrument_;
  bool active_ = false;  // main thread
  vimble::HostTime time_;  // audio thread
  // The normalised value the host was told last for each parameter (the processing context:
  // process and flush, which never run at the same time).
  std::array<float, NUM_PARAMS> told_{};

  // The CLAP notes that have not ended yet (audio thread): their id, key and channel, and
  // whether they were released.
  struct Note {
    int32_t id = -1;
    int16_t key = -1;
    int16_t channel = -1;
    bool released = false;
    uint64_t order = 0;  // of its note on
  };
  static constexpr size_t NOTES = 128;
  std::array<Note, NOTES> notes_{};
  uint64_t note_order_ = 0;
  Note* find_note(int32_t id, int16_t key, int16_t channel) noexcept;

  // The editor's gestures, for the processing context: a single-producer (main thread) /
  // single-consumer (process, flush) ring of small messages. +id begins, -(id + 1) ends.
  static constexpr uint32_t GESTURES = 256;
  std::array<std::atomic<int32_t>, GESTURES> gestures_{};
  std::atomic<uint32_t> gesture_write_{0};
  std::atomic<uint32_t> gesture_read_{0};

  // The editor, made at the first GUI and kept for the plug-in's life (the store notifies it
  // from the audio thread: it must outlive every block); declared after the instrument, so it
  // goes first. Main thread.
  std::unique_ptr<Editor> editor_;
  bool gui_ = false;  // between the host's create and destroy
  ::clap::Id timer_ = ::clap::INVALID_ID;
  double host_scale_ = 0;  // 0: the editor chooses
};

}  // namespace korvel::clap_shell
