// An LV2 host for tests and command-line tools, over lilv.
#include "host/lv2_host.h"

#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unordered_map>

#include "plugin/lv2/lv2_offline.h"
#include "plugin/lv2/lv2_ports.h"

namespace lv2host {

namespace {

// Size in bytes of the input atom sequence that carries each block's events. load allocates it as
// 8-byte words (65536 / 8 = 8192), so the sequence starts 8-byte aligned as atoms require.
constexpr size_t EVENT_BYTES = 64 * 1024;
// Size of the buffer that the offline interface writes a parameter's name, display or label into.
// It is zero-filled first, so the text comes back empty when that interface is absent.
constexpr int TEXT_BYTES = 64;

// Maps URIs to ids and back; the plug-in maps on the host's main thread only.
class UridMap {
 public:
  // Returns the id already given to uri, or appends it. The new id is the vector size after the
  // append, so ids count up from 1 and 0 is never handed out. Example: the first URI gets 1, the
  // second 2, and mapping the first again returns 1.
  LV2_URID map(const char* uri) {
    auto found = ids_.find(uri);
    if (found != ids_.end()) return found->second;
    uris_.emplace_back(uri);
    const auto id = static_cast<LV2_URID>(uris_.size());
    ids_.emplace(uris_.back(), id);
    return id;
  }
  // Inverts map by indexing id - 1. Id 0 and ids never handed out give nullptr.
  const char* unmap(LV2_URID id) const { return id >= 1 && id <= uris_.size() ? uris_[id - 1].c_str() : nullptr; }

 private:
  // Index id - 1 holds the URI that map gave id.
  std::vector<std::string> uris_;
  std::unordered_map<std::string, LV2_URID> ids_;
};

// C callbacks for the LV2 map and unmap features; the handle is the World's UridMap.
LV2_URID map_uri(LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*>(handle)->map(uri); }
const char* unmap_uri(LV2_URID_Unmap_Handle handle, LV2_URID id) { return static_cast<UridMap*>(handle)->unmap(id); }

// Paths relative to a folder as the abstract form, absolute ones as they are.
struct PathMapper {
  // Base folder for the state path mapping; abstract paths are relative to it.
  std::filesystem::path folder;
};

// Copies text with its terminator into malloc'd memory, because free_path releases every mapped
// path with std::free.
char* duplicate(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Makes a path relative to the folder when it lies inside it, and keeps it absolute otherwise.
// Example: with folder /a/b/, /a/b/x/y.wav gives x/y.wav. /a/c.wav gives ../c.wav, which starts
// with "..", so /a/c.wav is returned unchanged. An empty result, where no relative form exists,
// also keeps the original.
char* abstract_path(LV2_State_Map_Path_Handle handle, const char* absolute) {
  const auto& folder = static_cast<PathMapper*>(handle)->folder;
  const std::filesystem::path path(absolute);
  const std::filesystem::path relative = path.lexically_relative(folder);
  if (!relative.empty() && *relative.begin() != "..") return duplicate(relative.string());
  return duplicate(absolute);
}

// The reverse of abstract_path: an absolute path is kept, and a relative one is joined onto the
// folder. Example: x/y.wav becomes /a/b/x/y.wav.
char* absolute_path(LV2_State_Map_Path_Handle handle, const char* abstract) {
  const std::filesystem::path path(abstract);
  if (path.is_absolute()) return duplicate(abstract);
  return duplicate((static_cast<PathMapper*>(handle)->folder / path).string());
}

// Releases strings from both mappers; the handle goes unused, so save_state and restore_state pass
// null.
void free_path(LV2_State_Free_Path_Handle, char* path) { std::free(path); }

// instance_ is kept as void*; this casts it back to the lilv type.
LilvInstance* as_instance(void* instance) { return static_cast<LilvInstance*>(instance); }

}  // namespace

// Holds the lilv world, the chosen plug-in, the URID map and the features given at instantiation.
// The features point at this struct's own members, so it lives behind world_'s unique_ptr and
// never moves.
struct Plugin::World {
  LilvWorld* world = nullptr;
  const LilvPlugin* plugin = nullptr;
  UridMap urids;
  LV2_URID_Map map{&urids, map_uri};
  LV2_URID_Unmap unmap{&urids, unmap_uri};
  // Storage the block-length and sample-rate options point at; instantiate copies block_ and rate_
  // here before each instantiation.
  int32_t block = 1024;
  float rate = 44100.f;
  std::vector<LV2_Options_Option> options;
  LV2_Feature map_feature{LV2_URID__map, &map};
  LV2_Feature unmap_feature{LV2_URID__unmap, &unmap};
  // Its data is filled by set_options, since it must point into the options vector.
  LV2_Feature options_feature{LV2_OPTIONS__options, nullptr};
  // Given without data; merely listing it is the declaration.
  LV2_Feature bounded_feature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
  // Null-terminated, as lilv_plugin_instantiate expects.
  const LV2_Feature* features[5] = {&map_feature, &unmap_feature, &options_feature, &bounded_feature, nullptr};
  // Extension interfaces of the current instance, looked up again by each instantiate; null when
  // the plug-in lacks them, and every user checks for that.
  const korvel::lv2::OfflineInterface* offline = nullptr;
  const LV2_State_Interface* state = nullptr;
  // Mapped once in load. set_options and the event writers rely on atom_int, atom_float,
  // midi_event and time_position being set before they run.
  LV2_URID atom_sequence = 0, atom_string = 0, atom_int = 0, atom_float = 0, atom_double = 0, atom_object = 0,
           midi_event = 0, state_key = 0, time_position = 0;

  // Frees the world, which also owns plugin, so plugin must not be used after this.
  ~World() {
    if (world) lilv_world_free(world);
  }

  // Builds the max and nominal block-length options (both reading block) and the sample-rate
  // option, closed by an all-zero terminator entry. Repeated mapping of the same URIs returns the
  // same ids.
  void set_options() {
    options = {
        {LV2_OPTIONS_INSTANCE, 0, map.map(map.handle, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atom_int, &block},
        {LV2_OPTIONS_INSTANCE, 0, map.map(map.handle, LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), atom_int,
         &block},
        {LV2_OPTIONS_INSTANCE, 0, map.map(map.handle, LV2_PARAMETERS__sampleRate), sizeof(float), atom_float, &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    // Reassigning the vector can move its storage, so the feature is re-pointed on every call.
    options_feature.data = options.data();
  }
};

using korvel::lv2::OfflineInterface;

// Takes a bundle folder, not a library. It loads only that bundle into a fresh world and picks its
// plug-in. It then maps the URIDs and sorts the ports, requiring two audio outputs and an atom
// input. Last it sizes the event buffers and instantiates. Each failure returns null with *error
// set when error is given.
std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& message) -> std::unique_ptr<Plugin> {
    if (error) *error = message;
    return nullptr;
  };
  std::error_code ec;
  // Normalised so the file URI built from it compares equal to the bundle URI lilv reports.
  std::string folder = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (!std::filesystem::is_regular_file(std::filesystem::path(folder) / "manifest.ttl", ec))
    return fail("cannot load " + path + ": no LV2 bundle (manifest.ttl) there");
  // The trailing slash makes the file URI name the folder as a directory, matching the form of
  // lilv's bundle URIs.
  if (folder.back() != '/') folder += '/';

  std::unique_ptr<Plugin> plugin(new Plugin);
  plugin->world_ = std::make_unique<World>();
  World& w = *plugin->world_;
  w.world = lilv_world_new();
  LilvNode* bundle = lilv_new_file_uri(w.world, nullptr, folder.c_str());
  lilv_world_load_bundle(w.world, bundle);
  const LilvPlugins* all = lilv_world_get_all_plugins(w.world);
  // The first plug-in whose bundle is this folder is taken; any others in the bundle are ignored.
  LILV_FOREACH(plugins, i, all) {
    const LilvPlugin* candidate = lilv_plugins_get(all, i);
    if (lilv_node_equals(lilv_plugin_get_bundle_uri(candidate), bundle)) {
      w.plugin = candidate;
      break;
    }
  }
  // Only the node is freed; w.plugin stays owned by the world.
  lilv_node_free(bundle);
  if (!w.plugin) return fail("cannot load " + path + ": the bundle holds no plug-in");

  const auto map = [&w](const char* uri) { return w.map.map(w.map.handle, uri); };
  w.atom_sequence = map(LV2_ATOM__Sequence);
  w.atom_string = map(LV2_ATOM__String);
  w.atom_int = map(LV2_ATOM__Int);
  w.atom_float = map(LV2_ATOM__Float);
  w.atom_double = map(LV2_ATOM__Double);
  w.atom_object = map(LV2_ATOM__Object);
  w.midi_event = map(LV2_MIDI__MidiEvent);
  // The single key under which the plug-in's state travels as a string (see SavedState).
  w.state_key = map(korvel::lv2::STATE_KEY_URI);
  w.time_position = map(LV2_TIME__Position);

  // The ports: audio outputs, the atom input and the control inputs, in index order.
  LilvNode* input = lilv_new_uri(w.world, LV2_CORE__InputPort);
  LilvNode* output = lilv_new_uri(w.world, LV2_CORE__OutputPort);
  LilvNode* audio = lilv_new_uri(w.world, LV2_CORE__AudioPort);
  LilvNode* control = lilv_new_uri(w.world, LV2_CORE__ControlPort);
  LilvNode* atom = lilv_new_uri(w.world, LV2_ATOM__AtomPort);
  LilvNode* integer = lilv_new_uri(w.world, LV2_CORE__integer);
  // Missing bounds or defaults come back as NaN, which the loop below replaces (minimum 0, maximum
  // 1, default 0).
  const uint32_t ports = lilv_plugin_get_num_ports(w.plugin);
  std::vector<float> minimum(ports, 0.f), maximum(ports, 1.f), defaults(ports, 0.f);
  lilv_plugin_get_port_ranges_float(w.plugin, minimum.data(), maximum.data(), defaults.data());
  // Indexed by port index over all ports, not by parameter id; control_ports_ maps a parameter id
  // to its port.
  plugin->controls_.assign(ports, 0.f);
  int audio_outputs = 0;
  bool has_events = false;
  // The first two audio outputs become left and right, and further ones are ignored. The last atom
  // input becomes events_port_. Each control input becomes the next parameter id in index order.
  // Example: atom in at 0, outputs at 1 and 2, gain at 3 give events_port_ 0, outputs_ {1, 2} and
  // parameter 0 at port 3.
  for (uint32_t p = 0; p < ports; ++p) {
    const LilvPort* port = lilv_plugin_get_port_by_index(w.plugin, p);
    if (lilv_port_is_a(w.plugin, port, output) && lilv_port_is_a(w.plugin, port, audio) && audio_outputs < 2) {
      plugin->outputs_[audio_outputs++] = p;
    } else if (lilv_port_is_a(w.plugin, port, input) && lilv_port_is_a(w.plugin, port, atom)) {
      plugin->events_port_ = p;
      has_events = true;
    } else if (lilv_port_is_a(w.plugin, port, input) && lilv_port_is_a(w.plugin, port, control)) {
      plugin->control_ports_.push_back(p);
      plugin->controls_[p] = std::isnan(defaults[p]) ? 0.f : defaults[p];
      plugin->ranges_.push_back({std::isnan(minimum[p]) ? 0.f : minimum[p], std::isnan(maximum[p]) ? 1.f : maximum[p],
                                 lilv_port_has_property(w.plugin, port, integer)});
    }
  }
  for (LilvNode* node : {input, output, audio, control, atom, integer}) lilv_node_free(node);
  // A plug-in with one audio output or no atom input is refused.
  if (audio_outputs != 2 || !has_events) return fail("cannot load " + path + ": not a stereo instrument");

  // The empty sequence needs only its 16-byte header (atom plus body), well within 8 words.
  plugin->events_.assign(EVENT_BYTES / sizeof(uint64_t), 0);
  plugin->empty_events_.assign(8, 0);
  // instantiate sets *error itself; on failure the unique_ptr destroys the half-built Plugin.
  if (!plugin->instantiate(error)) return nullptr;
  return plugin;
}

// The plug-in's X11 UI in the host's window: its library, descriptor and instance.
struct Plugin::Ui {
  void* library = nullptr;
  const LV2UI_Descriptor* descriptor = nullptr;
  LV2UI_Handle handle = nullptr;
  const LV2UI_Idle_Interface* idle = nullptr;
  LV2UI_Resize resize{};
  LV2_Feature access{LV2_INSTANCE_ACCESS_URI, nullptr};
  LV2_Feature parent{LV2_UI__parent, nullptr};
  LV2_Feature resize_feature{LV2_UI__resize, &resize};
  LV2_Feature idle_feature{LV2_UI__idleInterface, nullptr};

  // cleanup runs before dlclose, since cleanup is code inside the library being closed.
  ~Ui() {
    if (handle) descriptor->cleanup(handle);
    if (library) dlclose(library);
  }
};

// The UI goes first: it holds the instance's handle through the instance-access feature.
Plugin::~Plugin() {
  editor_close();
  close_instance();
}

// The node is owned by the caller and freed here; a plug-in without a name gives "".
std::string Plugin::name() {
  LilvNode* node = lilv_plugin_get_name(world_->plugin);
  std::string text = node ? lilv_node_as_string(node) : "";
  lilv_node_free(node);
  return text;
}

// Only deactivates; the instance is kept, so resume can activate it again.
void Plugin::suspend() {
  if (!instance_ || !active_) return;
  lilv_instance_deactivate(as_instance(instance_));
  active_ = false;
}

namespace {

// The plug-in's X11 UI: its URI and library path, or empty ones.
std::pair<std::string, std::string> x11_ui(LilvWorld* world, const LilvPlugin* plugin) {
  // Returns the first UI of class X11UI, with its binary's file URI turned into a filesystem path
  // (lilv_free releases that copy). Returns an empty pair when no such UI exists.
  std::pair<std::string, std::string> found;
  LilvNode* x11 = lilv_new_uri(world, LV2_UI__X11UI);
  LilvUIs* uis = lilv_plugin_get_uis(plugin);
  LILV_FOREACH(uis, i, uis) {
    const LilvUI* ui = lilv_uis_get(uis, i);
    if (!lilv_ui_is_a(ui, x11)) continue;
    char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
    found = {lilv_node_as_uri(lilv_ui_get_uri(ui)), path ? path : ""};
    lilv_free(path);
    break;
  }
  lilv_uis_free(uis);
  lilv_node_free(x11);
  return found;
}

}  // namespace

// Looks the UI up in lilv on every call.
bool Plugin::has_editor() { return !x11_ui(world_->world, world_->plugin).first.empty(); }

// Allows one UI at a time and needs a live instance. Each early return drops ui, whose destructor
// closes any library already opened. On success the UI has received every control input's current
// value.
bool Plugin::editor_open(unsigned long window) {
  if (ui_ || !instance_) return false;
  const auto [uri, path] = x11_ui(world_->world, world_->plugin);
  if (uri.empty()) return false;
  auto ui = std::make_unique<Ui>();
  ui->library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!ui->library) return false;
  using Entry = const LV2UI_Descriptor* (*)(uint32_t);
  const auto entry = reinterpret_cast<Entry>(dlsym(ui->library, "lv2ui_descriptor"));
  // Walks the library's descriptor indices until one matches the UI URI, the entry returns null,
  // or there is no entry.
  for (uint32_t i = 0; entry && !ui->descriptor; ++i) {
    const LV2UI_Descriptor* d = entry(i);
    if (!d) break;
    if (uri == d->URI) ui->descriptor = d;
  }
  if (!ui->descriptor) return false;
  // Forwards the UI's size request to the callback set by on_size_window, if any; 0 reports
  // success.
  ui->resize = {this, [](LV2UI_Feature_Handle handle, int width, int height) {
                  auto* plugin = static_cast<Plugin*>(handle);
                  if (plugin->resize_) plugin->resize_(width, height);
                  return 0;
                }};
  ui->access.data = lilv_instance_get_handle(as_instance(instance_));
  ui->parent.data = reinterpret_cast<void*>(window);
  const LV2_Feature* features[] = {&world_->map_feature, &world_->unmap_feature, &ui->access, &ui->parent,
                                   &ui->resize_feature, &ui->idle_feature, nullptr};
  LV2UI_Widget widget = nullptr;
  // Accepts only plain float writes (format 0) to a port index within controls_. The plug-in
  // applies the stored value at its next run; atom writes and other sizes are dropped.
  const auto write = [](LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    auto* plugin = static_cast<Plugin*>(controller);
    if (format == 0 && size == sizeof(float) && port < plugin->controls_.size())
      plugin->controls_[port] = *static_cast<const float*>(buffer);
  };
  // Kept in a string because instantiate receives its c_str.
  const std::string bundle = lilv_node_as_uri(lilv_plugin_get_bundle_uri(world_->plugin));
  ui->handle = ui->descriptor->instantiate(ui->descriptor, lilv_node_as_uri(lilv_plugin_get_uri(world_->plugin)),
                                           bundle.c_str(), write, this, &widget, features);
  if (!ui->handle) return false;
  // May be null, and then editor_idle does nothing.
  ui->idle = static_cast<const LV2UI_Idle_Interface*>(ui->descriptor->extension_data(LV2_UI__idleInterface));
  // What the host's ports hold, as a host tells a new UI.
  for (uint32_t port : control_ports_) ui->descriptor->port_event(ui->handle, port, sizeof(float), 0, &controls_[port]);
  ui_ = std::move(ui);
  return true;
}

void Plugin::editor_idle() {
  if (ui_ && ui_->idle) ui_->idle->idle(ui_->handle);
}

// The Ui destructor runs cleanup and closes the library.
void Plugin::editor_close() { ui_.reset(); }

// False when the instance has no offline interface or the call returns 0.
bool Plugin::write_snapshot(const std::string& path, double scale) {
  return world_->offline && world_->offline->write_snapshot(lilv_instance_get_handle(as_instance(instance_)),
                                                            path.c_str(), scale) != 0;
}

// Frees any current instance, deactivating it first, and creates one at rate_ with block_ in the
// options. Every control input is then connected to its slot in controls_. Port values therefore
// survive a re-instantiation, while the plug-in's internal state does not.
bool Plugin::instantiate(std::string* error) {
  close_instance();
  World& w = *world_;
  w.block = block_;
  w.rate = static_cast<float>(rate_);
  w.set_options();
  LilvInstance* instance = lilv_plugin_instantiate(w.plugin, rate_, w.features);
  if (!instance) {
    if (error) *error = "the LV2 plug-in did not instantiate";
    return false;
  }
  instance_ = instance;
  w.offline = static_cast<const OfflineInterface*>(lilv_instance_get_extension_data(instance, korvel::lv2::OFFLINE_URI));
  w.state = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
  // The outputs always point at these block-sized buffers outside process, so zero-frame runs
  // never write through stale pointers.
  scratch_left_.assign(static_cast<size_t>(block_), 0.f);
  scratch_right_.assign(static_cast<size_t>(block_), 0.f);
  for (uint32_t p : control_ports_) lilv_instance_connect_port(instance, p, &controls_[p]);
  lilv_instance_connect_port(instance, outputs_[0], scratch_left_.data());
  lilv_instance_connect_port(instance, outputs_[1], scratch_right_.data());
  auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(events_.data());
  sequence->atom.type = w.atom_sequence;
  // An atom size equal to the body header means a sequence with no events.
  sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
  auto* empty = reinterpret_cast<LV2_Atom_Sequence*>(empty_events_.data());
  empty->atom.type = w.atom_sequence;
  empty->atom.size = sizeof(LV2_Atom_Sequence_Body);
  lilv_instance_connect_port(instance, events_port_, events_.data());
  return true;
}

void Plugin::close_instance() {
  if (!instance_) return;
  if (active_) lilv_instance_deactivate(as_instance(instance_));
  active_ = false;
  lilv_instance_free(as_instance(instance_));
  instance_ = nullptr;
}

// 0 without the offline interface.
int Plugin::num_programs() { return world_->offline ? world_->offline->num_programs(lilv_instance_get_handle(as_instance(instance_))) : 0; }

// Ignored while active, for a rate that is not positive (the negated test also catches NaN), or
// for an unchanged rate. The rate is fixed at instantiation, hence the new instance. If
// instantiation fails, instance_ stays null and the calls that check it return early.
void Plugin::set_sample_rate(float rate) {
  if (active_ || !(rate > 0) || rate == rate_) return;
  rate_ = rate;
  instantiate(nullptr);
}

// Same rules as the sample rate: the options and the scratch buffers depend on the block size.
void Plugin::set_block_size(int frames) {
  if (active_ || frames <= 0 || frames == block_) return;
  block_ = frames;
  instantiate(nullptr);
}

void Plugin::resume() {
  if (!instance_ || active_) return;
  lilv_instance_activate(as_instance(instance_));
  active_ = true;
}

// 0 without the offline interface.
intptr_t Plugin::load_status() {
  return world_->offline ? world_->offline->load_status(lilv_instance_get_handle(as_instance(instance_))) : 0;
}

bool Plugin::set_seed(double seed) {
  return world_->offline && world_->offline->set_random_seed(lilv_instance_get_handle(as_instance(instance_)), seed) != 0;
}

void Plugin::set_state_folder(const std::string& folder) {
  if (world_->offline) world_->offline->set_state_folder(lilv_instance_get_handle(as_instance(instance_)), folder.c_str());
}

// Builds one atom event on the stack with a body of at most 256 bytes; larger bodies are dropped.
// It is appended to the end of the pending sequence, so callers append in frame order. An event
// that would overflow the 65536-byte buffer is not appended.
void Plugin::append_event(int64_t frame, uint32_t type, const void* body, uint32_t size) {
  alignas(8) unsigned char buffer[sizeof(LV2_Atom_Event) + 256];
  if (size > 256) return;
  auto* event = reinterpret_cast<LV2_Atom_Event*>(buffer);
  event->time.frames = frame;
  event->body.type = type;
  event->body.size = size;
  std::memcpy(event + 1, body, size);
  lv2_atom_sequence_append_event(reinterpret_cast<LV2_Atom_Sequence*>(events_.data()),
                                 static_cast<uint32_t>(events_.size() * sizeof(uint64_t)), event);
}

void Plugin::send_midi(const std::vector<host::MidiMessage>& messages) {
  for (const host::MidiMessage& m : messages) {
    const uint8_t bytes[3] = {m.status, m.data1, m.data2};
    // Program change and channel pressure carry one data byte.
    const uint32_t size = (m.status & 0xF0) == 0xC0 || (m.status & 0xF0) == 0xD0 ? 2 : 3;
    // delta is the frame within the next block.
    append_event(m.delta, world_->midi_event, bytes, size);
  }
}

// Queues one time:Position object at frame 0. Speed is 1 when playing and 0 when stopped. bar is
// truncated to a whole number, and beatsPerBar is sent as a float.
void Plugin::send_position(bool playing, double bpm, double bar, double bar_beat, int beats_per_bar, int beat_unit) {
  World& w = *world_;
  alignas(8) uint8_t buffer[256];
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, &w.map);
  lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
  LV2_Atom_Forge_Frame frame;
  const auto map = [&w](const char* uri) { return w.map.map(w.map.handle, uri); };
  // Id 0 gives a blank object whose type is time:Position.
  lv2_atom_forge_object(&forge, &frame, 0, w.time_position);
  lv2_atom_forge_key(&forge, map(LV2_TIME__speed));
  lv2_atom_forge_float(&forge, playing ? 1.f : 0.f);
  lv2_atom_forge_key(&forge, map(LV2_TIME__beatsPerMinute));
  lv2_atom_forge_float(&forge, static_cast<float>(bpm));
  lv2_atom_forge_key(&forge, map(LV2_TIME__bar));
  lv2_atom_forge_long(&forge, static_cast<int64_t>(bar));
  lv2_atom_forge_key(&forge, map(LV2_TIME__barBeat));
  lv2_atom_forge_float(&forge, static_cast<float>(bar_beat));
  lv2_atom_forge_key(&forge, map(LV2_TIME__beatsPerBar));
  lv2_atom_forge_float(&forge, static_cast<float>(beats_per_bar));
  lv2_atom_forge_key(&forge, map(LV2_TIME__beatUnit));
  lv2_atom_forge_int(&forge, beat_unit);
  lv2_atom_forge_pop(&forge, &frame);
  const auto* object = reinterpret_cast<const LV2_Atom*>(buffer);
  // object + 1 is the body after the atom header, as append_event expects.
  append_event(0, object->type, object + 1, object->size);
}

// The caller's buffers are connected only for this run and then swapped back to scratch, so no
// port keeps caller memory afterwards. Clearing the sequence afterwards means each queued event
// reaches exactly one block.
void Plugin::process(float* left, float* right, int frames) {
  if (!instance_ || frames < 0) return;
  LilvInstance* instance = as_instance(instance_);
  lilv_instance_connect_port(instance, outputs_[0], left);
  lilv_instance_connect_port(instance, outputs_[1], right);
  lilv_instance_run(instance, static_cast<uint32_t>(frames));
  lilv_instance_connect_port(instance, outputs_[0], scratch_left_.data());
  lilv_instance_connect_port(instance, outputs_[1], scratch_right_.data());
  lv2_atom_sequence_clear(reinterpret_cast<LV2_Atom_Sequence*>(events_.data()));
}

// A block of no frames: the plug-in takes its ports now; the events of the next block wait.
void Plugin::run_empty() {
  // Connecting the empty sequence keeps the pending events in events_ for the next process call.
  LilvInstance* instance = as_instance(instance_);
  lilv_instance_connect_port(instance, events_port_, empty_events_.data());
  lilv_instance_run(instance, 0);
  lilv_instance_connect_port(instance, events_port_, events_.data());
}

// Ignores bad ids and a missing instance. Each of the two steps runs a zero-frame block so the
// plug-in takes the port at once. Example: the port holds 0.5 while a restored state set the
// plug-in to 0.2; writing 0.5 alone would be no change, but NaN then 0.5 is.
void Plugin::set_parameter(int id, float value) {
  if (id < 0 || id >= num_params() || !instance_) return;
  // The plug-in applies a port that changed since its last block. The port may already hold
  // value while the plug-in's own differs (a state handed over since): a value no parameter
  // takes (NaN) comes first, so that value is a change, as setParameter always is.
  float& port = controls_[control_ports_[static_cast<size_t>(id)]];
  for (const float step : {std::numeric_limits<float>::quiet_NaN(), port_value_of(id, value)}) {
    port = step;
    run_empty();
  }
}

// A normalised value as the port of parameter id holds it: in the port's range (a whole number
// for an integer port); NaN, which no port takes, for a value outside 0..1.
float Plugin::port_value_of(int id, float normal) const {
  const Range& r = ranges_[static_cast<size_t>(id)];
  if (r.minimum == 0.f && r.maximum == 1.f) return normal;
  if (!(normal >= 0.f && normal <= 1.f)) return std::numeric_limits<float>::quiet_NaN();
  // Computed in double so the span of a wide range loses no precision before the final cast.
  const double value = r.minimum + (static_cast<double>(r.maximum) - r.minimum) * normal;
  return static_cast<float>(r.integer ? std::round(value) : value);
}

// Writes a raw port value without a run; the plug-in applies it at the next process.
void Plugin::set_port(int id, float value) {
  if (id >= 0 && id < num_params()) controls_[control_ports_[static_cast<size_t>(id)]] = value;
}

// Asks the plug-in through the offline interface instead of reading the port; 0 without that
// interface or for a bad id.
float Plugin::get_parameter(int id) {
  if (id < 0 || id >= num_params() || !world_->offline) return 0.f;
  return world_->offline->parameter(lilv_instance_get_handle(as_instance(instance_)), id);
}

// The raw port slot, in the port's own units.
float Plugin::port_value(int id) const {
  return id >= 0 && id < static_cast<int>(control_ports_.size()) ? controls_[control_ports_[static_cast<size_t>(id)]] : 0.f;
}

std::string Plugin::param_name(int id) {
  char text[TEXT_BYTES] = {};
  // The id is passed unchecked; the result is empty without the offline interface.
  if (world_->offline) world_->offline->parameter_name(lilv_instance_get_handle(as_instance(instance_)), id, text);
  return text;
}

std::string Plugin::param_display(int id) {
  char text[TEXT_BYTES] = {};
  if (world_->offline) world_->offline->parameter_display(lilv_instance_get_handle(as_instance(instance_)), id, text);
  return text;
}

std::string Plugin::param_label(int id) {
  char text[TEXT_BYTES] = {};
  if (world_->offline) world_->offline->parameter_label(lilv_instance_get_handle(as_instance(instance_)), id, text);
  return text;
}

bool Plugin::can_be_automated(int id) {
  return world_->offline && world_->offline->automatable(lilv_instance_get_handle(as_instance(instance_)), id) != 0;
}

std::string Plugin::uri() const { return lilv_node_as_uri(lilv_plugin_get_uri(world_->plugin)); }

// The lilv symbol of parameter id's control port; "" for an id out of range.
std::string Plugin::port_symbol(int id) const {
  if (id < 0 || id >= static_cast<int>(control_ports_.size())) return "";
  const LilvPort* port = lilv_plugin_get_port_by_index(world_->plugin, control_ports_[static_cast<size_t>(id)]);
  return lilv_node_as_string(lilv_port_get_symbol(world_->plugin, port));
}

namespace {

// One exchange for the state callbacks: the expected key, the string type, the text, and whether a
// value was stored.
struct SavedState {
  uint32_t key = 0;
  uint32_t string_type = 0;
  std::string text;
  bool found = false;
};

// Takes only the state key with string type and rejects any other key or type. The text is cut at
// the first NUL within size, so the terminator is not kept: size 6 for "hello" and NUL gives
// "hello".
LV2_State_Status store_value(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                             uint32_t) {
  auto* saved = static_cast<SavedState*>(handle);
  if (key != saved->key || type != saved->string_type) return LV2_STATE_ERR_BAD_TYPE;
  const char* chars = static_cast<const char*>(value);
  saved->text.assign(chars, strnlen(chars, size));
  saved->found = true;
  return LV2_STATE_SUCCESS;
}

// Answers only the state key. The size counts the terminator, and the pointer stays valid while
// saved, owned by restore_state, is alive.
const void* retrieve_value(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
  auto* saved = static_cast<SavedState*>(handle);
  if (key != saved->key) return nullptr;
  *size = saved->text.size() + 1;
  *type = saved->string_type;
  *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  return saved->text.c_str();
}

}  // namespace

// Returns "" without the state interface or instance, or when nothing was stored under the key. An
// empty folder passes no features, so the plug-in gets no path mapping.
std::string Plugin::save_state(const std::string& folder) {
  World& w = *world_;
  if (!w.state || !instance_) return "";
  SavedState saved{w.state_key, w.atom_string, {}, false};
  PathMapper mapper{folder};
  LV2_State_Map_Path map_path{&mapper, abstract_path, absolute_path};
  LV2_State_Free_Path free{nullptr, free_path};
  LV2_Feature map_feature{LV2_STATE__mapPath, &map_path};
  LV2_Feature free_feature{LV2_STATE__freePath, &free};
  const LV2_Feature* with_paths[] = {&map_feature, &free_feature, nullptr};
  const LV2_Feature* without[] = {nullptr};
  w.state->save(lilv_instance_get_handle(as_instance(instance_)), store_value, &saved,
                LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, folder.empty() ? without : with_paths);
  return saved.text;
}

// True only when the plug-in reports success; the path features follow the same rule as
// save_state.
bool Plugin::restore_state(const std::string& text, const std::string& folder) {
  World& w = *world_;
  if (!w.state || !instance_) return false;
  SavedState saved{w.state_key, w.atom_string, text, true};
  PathMapper mapper{folder};
  LV2_State_Map_Path map_path{&mapper, abstract_path, absolute_path};
  LV2_State_Free_Path free{nullptr, free_path};
  LV2_Feature map_feature{LV2_STATE__mapPath, &map_path};
  LV2_Feature free_feature{LV2_STATE__freePath, &free};
  const LV2_Feature* with_paths[] = {&map_feature, &free_feature, nullptr};
  const LV2_Feature* without[] = {nullptr};
  return w.state->restore(lilv_instance_get_handle(as_instance(instance_)), retrieve_value, &saved,
                          LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, folder.empty() ? without : with_paths) ==
         LV2_STATE_SUCCESS;
}

// The chunk is the state text saved without a folder.
std::string Plugin::get_chunk() { return save_state(""); }

// Reports the chunk's byte count on success and 0 on failure.
intptr_t Plugin::set_chunk(const std::string& bytes) {
  return restore_state(bytes, "") ? static_cast<intptr_t>(bytes.size()) : 0;
}

}  // namespace lv2host
