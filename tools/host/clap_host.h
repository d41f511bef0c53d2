// A CLAP host for tests and command-line tools: loads a .clap library through clap_entry and
// drives its one plug-in as host::Instance does, plus what only CLAP has (values in their own
// units, flush, the events the plug-in sends back, the editor with timers and a scale).
//
//   std::string error;
//   auto plugin = claphost::Plugin::load("build/vimble.clap", &error);
//   plugin->set_sample_rate(44100); plugin->set_block_size(512);
//   plugin->resume(); plugin->start_process();
//   plugin->send_midi({{0, 0x90, 60, 100}});     // a CLAP note event
//   plugin->process(left, right, 512);
//   for (const auto& e : plugin->output_events()) ...
//
// One thread drives it all (the host's main and audio thread at once, as an offline host is), or
// process and send_midi run on an audio thread of their own and everything else on the thread
// that loaded it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/plugin_instance.h"
#include "plugin/clap/clap_abi.h"

namespace claphost {

// An event the plug-in sent back, in a form tests compare.
struct OutputEvent {
  uint16_t type = 0;  // clap::EventType
  uint32_t time = 0;
  uint32_t param_id = 0;  // parameter events
  double value = 0;       // parameter values
  int32_t note_id = -1;   // note events
  int16_t key = -1;
  int16_t channel = -1;
};

class Plugin final : public host::Instance {
 public:
  // Null with *error set when the library, its entry, its factory or its plug-in fails.
  static std::unique_ptr<Plugin> load(const std::string& path, std::string* error);
  ~Plugin() override;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const char* format() const override { return "CLAP"; }
  std::string name() override;
  int num_params() override;
  int num_programs() override;
  void set_sample_rate(float rate) override { rate_ = rate; }
  void set_block_size(int frames) override { block_ = frames; }
  void resume() override;
  void start_process() override;
  void suspend() override { deactivate(); }
  intptr_t load_status() override;
  bool set_seed(double seed) override;
  void set_state_folder(const std::string& folder) override;
  // Notes on and off go as CLAP note events, everything else as MIDI events.
  void set_transport(const vsthost::Transport& transport) override;
  void send_midi(const std::vector<host::MidiMessage>& messages) override;
  void process(float* left, float* right, int frames) override;
  std::string get_chunk() override;
  intptr_t set_chunk(const std::string& bytes) override;
  std::string param_name(int id) override;
  // The value's text before the unit, and the unit, as value_to_text gives them.
  std::string param_display(int id) override;
  std::string param_label(int id) override;
  // Normalised, as the other formats take it: sent as the CLAP value through a flush.
  void set_parameter(int id, float value) override;
  float get_parameter(int id) override;
  bool can_be_automated(int id) override;
  // The editor through the GUI extension, idled by running its timers.
  bool has_editor() override { return gui_ != nullptr; }
  bool editor_size(int& width, int& height) override;
  bool editor_open(unsigned long window) override { return open_editor(window, 0); }
  void editor_idle() override { run_timers(); }
  void editor_close() override { close_editor(); }
  bool write_snapshot(const std::string& path, double scale) override;
  void on_size_window(std::function<void(int width, int height)> resize) override { resize_ = std::move(resize); }

  // CLAP's own.
  const clap::Plugin* plugin() const { return plugin_; }
  const void* extension(const char* id) const;
  bool param_info(int id, clap::ParamInfo* info);
  double value(int id);
  // A parameter change in the parameter's CLAP units, with the next process or flush.
  void send_value(int id, double value, uint32_t time = 0);
  // A note expression for the next process.
  void send_expression(int32_t expression, int32_t note_id, int16_t key, int16_t channel, double value, uint32_t time);
  // A CLAP note on or off with a note id, for the next process.
  void send_note(bool on, int32_t note_id, int16_t key, int16_t channel, double velocity, uint32_t time);
  // Hands the pending parameter events over without audio, collecting what comes back.
  void flush();
  bool deactivate();
  // Everything the plug-in sent since the last clear.
  const std::vector<OutputEvent>& output_events() const { return output_; }
  void clear_output_events() { output_.clear(); }
  bool flush_requested() const { return flush_requested_; }
  bool dirty() const { return dirty_; }

  // The editor in an X11 window (parent); scale 0 leaves the scale to the editor.
  bool open_editor(unsigned long parent, double scale);
  // Runs the editor's timers once (what the host's event loop would do when they are due).
  void run_timers();
  bool editor_size(uint32_t* width, uint32_t* height);
  void close_editor();
  size_t timers() const { return timers_.size(); }
  // The size the editor asked for last (0 when it never asked).
  uint32_t requested_width() const { return requested_width_; }
  uint32_t requested_height() const { return requested_height_; }

 private:
  Plugin() = default;
  void queue(const void* event, uint32_t size);
  void collect(const clap::EventHeader* event);

  struct Callbacks;
  void* library_ = nullptr;
  const clap::PluginEntry* entry_ = nullptr;
  clap::Host host_{};
  const clap::Plugin* plugin_ = nullptr;
  const clap::PluginParams* params_ = nullptr;
  const clap::PluginState* state_ = nullptr;
  const clap::PluginGui* gui_ = nullptr;
  const clap::PluginTimerSupport* timer_support_ = nullptr;
  const void* offline_ = nullptr;
  float rate_ = 44100.f;
  int block_ = 1024;
  bool active_ = false;
  const std::thread::id main_thread_ = std::this_thread::get_id();
  bool editor_ = false;
  int64_t steady_time_ = 0;
  // The transport each block is given; none while the host keeps no time.
  clap::EventTransport transport_{};
  bool has_transport_ = false;
  // Pending input events, each at an 8-byte aligned offset of the byte buffer, in time order.
  std::vector<uint64_t> events_;
  std::vector<size_t> offsets_;
  std::vector<OutputEvent> output_;
  std::vector<clap::Id> timers_;
  clap::Id next_timer_ = 1;
  bool flush_requested_ = false;
  bool dirty_ = false;
  uint32_t requested_width_ = 0;
  uint32_t requested_height_ = 0;
  std::function<void(int, int)> resize_;
};

// The plug-in behind the format-neutral interface.
std::unique_ptr<host::Instance> load(const std::string& path, std::string* error);

}  // namespace claphost
