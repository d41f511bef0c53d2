// An LV2 host for tests and command-line tools: finds the plug-in of a bundle through lilv,
// instantiates it with the features it asks for (URID map, options with the block length and
// rate) and drives it through its ports, its state interface and its offline extension.
//
//   std::string error;
//   auto plugin = lv2host::Plugin::load("build/vimble.lv2", &error);
//   plugin->set_sample_rate(44100); plugin->set_block_size(512); plugin->resume();
//   plugin->send_midi({{0, 0x90, 60, 100}});
//   plugin->process(left, right, 512);
//
// A parameter is the plug-in's control input port of that rank (the first control port is
// parameter 0). set_parameter takes the normalised value a VST 2.4 host passes, puts it in the
// port's range (a whole number for an integer port), writes the port and runs a block of no
// frames, so that the plug-in takes it at once and always, as a VST 2.4 effect takes
// setParameter.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_instance.h"

namespace lv2host {

class Plugin final : public host::Instance {
 public:
  // Loads the bundle at path and instantiates its first plug-in at 44100 Hz with blocks of up
  // to 1024 frames. Null with *error set when anything fails.
  static std::unique_ptr<Plugin> load(const std::string& path, std::string* error);
  ~Plugin() override;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const char* format() const override { return "LV2"; }
  std::string name() override;
  void suspend() override;
  int num_params() override { return static_cast<int>(control_ports_.size()); }
  int num_programs() override;
  // Before resume: a new rate or block length makes a new instance (LV2 fixes both at
  // instantiation); afterwards they are ignored.
  void set_sample_rate(float rate) override;
  void set_block_size(int frames) override;
  void resume() override;
  void start_process() override {}
  intptr_t load_status() override;
  bool set_seed(double seed) override;
  void set_state_folder(const std::string& folder) override;
  void send_midi(const std::vector<host::MidiMessage>& messages) override;
  void process(float* left, float* right, int frames) override;
  std::string get_chunk() override;
  intptr_t set_chunk(const std::string& bytes) override;
  std::string param_name(int id) override;
  std::string param_display(int id) override;
  std::string param_label(int id) override;
  void set_parameter(int id, float value) override;
  float get_parameter(int id) override;
  bool can_be_automated(int id) override;
  bool has_editor() override;
  bool editor_size(int&, int&) override { return false; }  // the UI asks for its size once open
  bool editor_open(unsigned long window) override;
  void editor_idle() override;
  void editor_close() override;
  bool write_snapshot(const std::string& path, double scale) override;
  void on_size_window(std::function<void(int, int)> resize) override { resize_ = std::move(resize); }

  // Writes parameter id's port only, value in the port's own terms: the plug-in takes it with
  // the next block.
  void set_port(int id, float value);
  // The plug-in's URI, the symbol of parameter id's port, and the value the host holds in it.
  std::string uri() const;
  std::string port_symbol(int id) const;
  float port_value(int id) const;
  // Sends a time position (transport, tempo, bar and beat) with the next block.
  void send_position(bool playing, double bpm, double bar, double bar_beat, int beats_per_bar, int beat_unit);
  // The state through the state interface, with the host's map-path feature mapping paths
  // between abstract (as saved) and absolute when folder is not empty: an abstract path is one
  // relative to folder. The state's text, as saved; restore_state gives it back.
  std::string save_state(const std::string& folder);
  bool restore_state(const std::string& text, const std::string& folder);

  struct World;
  struct Ui;

 private:
  Plugin() = default;
  bool instantiate(std::string* error);
  void close_instance();
  void run_empty();
  float port_value_of(int id, float normal) const;
  void append_event(int64_t frame, uint32_t type, const void* body, uint32_t size);

  std::unique_ptr<World> world_;
  std::unique_ptr<Ui> ui_;
  std::function<void(int, int)> resize_;
  void* instance_ = nullptr;  // LilvInstance
  double rate_ = 44100;
  int block_ = 1024;
  bool active_ = false;
  std::vector<uint32_t> control_ports_;  // port index of each parameter
  struct Range {
    float minimum, maximum;
    bool integer;
  };
  std::vector<Range> ranges_;  // of each parameter's port
  uint32_t outputs_[2] = {0, 1};
  uint32_t events_port_ = 0;
  std::vector<float> controls_;  // one value per port, read by the plug-in
  std::vector<uint64_t> events_;  // the atom sequence of the next block
  std::vector<uint64_t> empty_events_;
  std::vector<float> scratch_left_, scratch_right_;
};

}  // namespace lv2host
