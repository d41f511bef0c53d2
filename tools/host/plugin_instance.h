// One plug-in instance as the command-line tools drive it, whatever its format: VST 2.4 (a
// library, through its entry point and effect record), LV2 (a bundle, through lilv) or CLAP (a
// library, through clap_entry).
//
//   std::string error;
//   auto plugin = host::load_plugin("build/vimble.lv2", &error);   // or build/vimble.so
//   plugin->set_sample_rate(44100); plugin->set_block_size(512);
//   plugin->resume(); plugin->start_process();
//   plugin->send_midi({{0, 0x90, 60, 100}});
//   plugin->process(left, right, 512);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/vst_host.h"

namespace host {

using vsthost::MidiMessage;

class Instance {
 public:
  virtual ~Instance() = default;

  // "VST 2.4", "LV2" or "CLAP", and the plug-in's name.
  virtual const char* format() const = 0;
  virtual std::string name() = 0;
  virtual int num_params() = 0;
  virtual int num_programs() = 0;

  // Before processing starts: the rate and the longest block.
  virtual void set_sample_rate(float rate) = 0;
  virtual void set_block_size(int frames) = 0;
  // Processing on (VST 2.4: mains on; LV2: activate), then the start of processing.
  virtual void resume() = 0;
  virtual void start_process() = 0;
  virtual void suspend() = 0;

  // The plug-in's offline operations: the load status of its sound (0 none asked for, 1-5
  // loading, 6-9 failures, 10 ready), the seed of its random modulation, and the folder of the
  // states handed over from then on.
  virtual intptr_t load_status() = 0;
  virtual bool set_seed(double seed) = 0;
  virtual void set_state_folder(const std::string& folder) = 0;

  // The host's transport for the next process call (VST 2.4: the answer to audioMasterGetTime;
  // LV2: a time position with the block, none for a host that keeps no time).
  virtual void set_transport(const vsthost::Transport& transport) = 0;
  // MIDI messages for the next process call, at their frame offsets.
  virtual void send_midi(const std::vector<MidiMessage>& messages) = 0;
  // One block into two buffers of at least frames floats each.
  virtual void process(float* left, float* right, int frames) = 0;

  // The state text (the VST 2.4 chunk, the LV2 state's text), and a state handed over.
  virtual std::string get_chunk() = 0;
  virtual intptr_t set_chunk(const std::string& bytes) = 0;

  // Parameters as a host sees them: normalised values, and the texts the plug-in gives.
  virtual std::string param_name(int id) = 0;
  virtual std::string param_display(int id) = 0;
  virtual std::string param_label(int id) = 0;
  virtual void set_parameter(int id, float value) = 0;
  virtual float get_parameter(int id) = 0;
  virtual bool can_be_automated(int id) = 0;

  // The editor, on the host's UI thread: whether there is one, its size before it opens (false
  // when the plug-in tells it only once open), opened in an X11 window (its parent), idled
  // 20 to 60 times a second, closed; and its picture as a PNG file, drawn off-screen.
  virtual bool has_editor() = 0;
  virtual bool editor_size(int& width, int& height) = 0;
  virtual bool editor_open(unsigned long window) = 0;
  virtual void editor_idle() = 0;
  virtual void editor_close() = 0;
  virtual bool write_snapshot(const std::string& path, double scale) = 0;
  // Called with each size the editor asks its window for, on the UI thread.
  virtual void on_size_window(std::function<void(int width, int height)> resize) = 0;
};

// Whether path names an LV2 bundle (a folder, or a name ending in ".lv2").
bool is_lv2_bundle(const std::string& path);
// Whether path names a CLAP library (a name ending in ".clap").
bool is_clap_library(const std::string& path);
// Loads the plug-in at path: a CLAP library, an LV2 bundle, else a VST 2.4 library. Null with *error set when
// anything fails.
std::unique_ptr<Instance> load_plugin(const std::string& path, std::string* error);

// The VST 2.4 instance behind the interface.
std::unique_ptr<Instance> wrap(std::unique_ptr<vsthost::Plugin> plugin);

}  // namespace host
