// One plug-in instance as the command-line tools drive it: the VST 2.4 host behind the interface,
// and the choice of format by path.
#include "host/plugin_instance.h"

#include <filesystem>

#include "host/clap_host.h"
#include "host/lv2_host.h"
#include "plugin/vst2/aeff_editor.h"

namespace host {

namespace {

// The plug-in's host extension (effVendorSpecific with index 'Vmbl').
constexpr int32_t VENDOR_INDEX = vst2::fourcc("Vmbl");
// Selectors passed together with VENDOR_INDEX to the plug-in's vendor-specific call.
constexpr intptr_t VENDOR_LOAD_STATUS = 1;
constexpr intptr_t VENDOR_SET_SEED = 2;
constexpr intptr_t VENDOR_STATE_FOLDER = 3;

// Adapts vsthost::Plugin to Instance: most methods forward directly, load status, seed and state
// folder go through the vendor extension, and editor queries go through the dispatcher.
class VstInstance final : public Instance {
 public:
  explicit VstInstance(std::unique_ptr<vsthost::Plugin> plugin) : plugin_(std::move(plugin)) {}

  const char* format() const override { return "VST 2.4"; }
  std::string name() override { return plugin_->effect_name(); }
  void suspend() override { plugin_->suspend(); }
  int num_params() override { return plugin_->effect()->numParams; }
  int num_programs() override { return plugin_->effect()->numPrograms; }
  void set_sample_rate(float rate) override { plugin_->set_sample_rate(rate); }
  void set_block_size(int frames) override { plugin_->set_block_size(frames); }
  void resume() override { plugin_->resume(); }
  void start_process() override { plugin_->start_process(); }
  intptr_t load_status() override { return plugin_->vendor_specific(VENDOR_INDEX, VENDOR_LOAD_STATUS); }
  bool set_seed(double seed) override {
    // The seed is narrowed to float to fit the call's float argument; a nonzero answer means it
    // was taken.
    return plugin_->vendor_specific(VENDOR_INDEX, VENDOR_SET_SEED, nullptr, static_cast<float>(seed)) != 0;
  }
  void set_state_folder(const std::string& folder) override {
    // The copy gives a writable char buffer for the call without casting away const from folder.
    std::string text = folder;
    plugin_->vendor_specific(VENDOR_INDEX, VENDOR_STATE_FOLDER, text.data());
  }
  void set_transport(const vsthost::Transport& transport) override { plugin_->set_transport(transport); }
  void send_midi(const std::vector<MidiMessage>& messages) override { plugin_->send_midi(messages); }
  void process(float* left, float* right, int frames) override { plugin_->process(left, right, frames); }
  std::string get_chunk() override { return plugin_->get_chunk(); }
  intptr_t set_chunk(const std::string& bytes) override { return plugin_->set_chunk(bytes); }
  std::string param_name(int id) override { return plugin_->param_name(id); }
  std::string param_display(int id) override { return plugin_->param_display(id); }
  std::string param_label(int id) override { return plugin_->param_label(id); }
  void set_parameter(int id, float value) override { plugin_->set_parameter(id, value); }
  float get_parameter(int id) override { return plugin_->get_parameter(id); }
  bool can_be_automated(int id) override { return plugin_->can_be_automated(id); }
  bool has_editor() override { return (plugin_->effect()->flags & vst2::effFlagsHasEditor) != 0; }
  bool editor_size(int& width, int& height) override {
    vst2::ERect* rect = nullptr;
    // effEditGetRect fills rect with a pointer to a rectangle of the plug-in's; a zero answer or a
    // null rectangle means no size.
    if (!plugin_->dispatch(vst2::effEditGetRect, 0, 0, &rect) || !rect) return false;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return true;
  }
  bool editor_open(unsigned long window) override {
    return plugin_->editor_open(reinterpret_cast<void*>(window)) != 0;
  }
  void editor_idle() override { plugin_->editor_idle(); }
  void editor_close() override { plugin_->editor_close(); }
  bool write_snapshot(const std::string& path, double scale) override {
    // The snapshot uses kEditorSnapshotSelector as the index, passes the path as the pointer and
    // passes scale in the float argument.
    return plugin_->vendor_specific(kEditorSnapshotSelector, 0, const_cast<char*>(path.c_str()),
                                    static_cast<float>(scale)) != 0;
  }
  void on_size_window(std::function<void(int, int)> resize) override { plugin_->on_size_window(std::move(resize)); }

 private:
  std::unique_ptr<vsthost::Plugin> plugin_;
};

}  // namespace

bool is_lv2_bundle(const std::string& path) {
  std::error_code ec;
  // Any directory counts as a bundle, whatever its name.
  if (std::filesystem::is_directory(path, ec)) return true;
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  // A path that does not exist but ends in ".lv2" also counts.
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".lv2") == 0;
}

std::unique_ptr<Instance> wrap(std::unique_ptr<vsthost::Plugin> plugin) {
  // A failed VST load stays null, so load_plugin returns null with the loader's error.
  if (!plugin) return nullptr;
  return std::make_unique<VstInstance>(std::move(plugin));
}

bool is_clap_library(const std::string& path) {
  // The suffix check is case-sensitive, and ".clap" on its own is refused.
  return path.size() > 5 && path.compare(path.size() - 5, 5, ".clap") == 0;
}

std::unique_ptr<Instance> load_plugin(const std::string& path, std::string* error) {
  // The CLAP suffix is tested first, so a directory named "x.clap" goes to the CLAP host; anything
  // neither CLAP nor LV2 is loaded as VST 2.4.
  if (is_clap_library(path)) return claphost::load(path, error);
  if (is_lv2_bundle(path)) return lv2host::Plugin::load(path, error);
  return wrap(vsthost::Plugin::load(path, error));
}

}  // namespace host
