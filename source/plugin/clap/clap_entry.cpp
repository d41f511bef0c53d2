// The CLAP library's entry: clap_entry, the factory with its one plug-in, the plug-in's C
// trampolines and the tables of its extensions.
//
// Each trampoline recovers the Plugin from the record and forwards; nothing that may throw
// crosses back into the host (a failure becomes the call's "false").
#include <cstdio>
#include <cstring>
#include <new>

#include "plugin/clap/clap_abi.h"
#include "plugin/clap/clap_offline.h"
#include "plugin/clap/clap_params.h"
#include "plugin/clap/clap_plugin.h"

namespace korvel::clap_shell {

namespace {

// Every trampoline goes through this to turn the host's record back into its Plugin object.
Plugin* self(const ::clap::Plugin* plugin) { return Plugin::of(plugin); }

// Any exception inside f becomes false, and noexcept stops anything from unwinding into the C
// host.
template <typename F>
bool guarded(F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    return false;
  }
}

// The host reads the feature list up to its terminating nullptr.
const char* const FEATURES[] = {"instrument", "synthesizer", "sampler", "granular", "stereo", nullptr};

// The factory's descriptor listing and the plug-in record both point at this one descriptor.
const ::clap::PluginDescriptor DESCRIPTOR = {
    ::clap::VERSION, PLUGIN_ID, "Quintera", "Helmrick", "", "", "", "1.0.0",
    "A granular synthesiser: a stream of short grains from a sound", FEATURES};

// ---- audio ports: one stereo output, the VST 2.4 record's channels ----

uint32_t audio_port_count(const ::clap::Plugin*, bool is_input) { return is_input ? 0 : 1; }

bool audio_port_get(const ::clap::Plugin*, uint32_t index, bool is_input, ::clap::AudioPortInfo* info) {
  // Only output index 0 exists: the count reports no inputs and a single output.
  if (is_input || index != 0 || !info) return false;
  *info = {};
  info->id = 0;
  std::snprintf(info->name, sizeof info->name, "%s", "Output");
  info->flags = ::clap::AUDIO_PORT_IS_MAIN;
  info->channel_count = 2;
  info->port_type = ::clap::PORT_STEREO;
  // With no input port, the output has no partner for in-place processing.
  info->in_place_pair = ::clap::INVALID_ID;
  return true;
}

const ::clap::PluginAudioPorts AUDIO_PORTS = {audio_port_count, audio_port_get};

// ---- note ports: one input taking CLAP notes and MIDI ----

uint32_t note_port_count(const ::clap::Plugin*, bool is_input) { return is_input ? 1 : 0; }

bool note_port_get(const ::clap::Plugin*, uint32_t index, bool is_input, ::clap::NotePortInfo* info) {
  // Only input index 0 exists, matching the count of one input and no outputs.
  if (!is_input || index != 0 || !info) return false;
  *info = {};
  info->id = 0;
  // The port takes both CLAP note events and MIDI, and asks for CLAP.
  info->supported_dialects = ::clap::NOTE_DIALECT_CLAP | ::clap::NOTE_DIALECT_MIDI;
  info->preferred_dialect = ::clap::NOTE_DIALECT_CLAP;
  std::snprintf(info->name, sizeof info->name, "%s", "Notes");
  return true;
}

const ::clap::PluginNotePorts NOTE_PORTS = {note_port_count, note_port_get};

// ---- parameters ----

const ::clap::PluginParams PARAMS = {
    [](const ::clap::Plugin*) -> uint32_t { return NUM_PARAMS; },
    [](const ::clap::Plugin*, uint32_t index, ::clap::ParamInfo* info) {
      // Indices are the ids, so a checked index goes straight to param_info as the id.
      if (index >= NUM_PARAMS || !info) return false;
      param_info(static_cast<int>(index), *info);
      return true;
    },
    [](const ::clap::Plugin* p, ::clap::Id id, double* value) { return self(p)->param_value(id, value); },
    [](const ::clap::Plugin* p, ::clap::Id id, double value, char* text, uint32_t capacity) {
      // The id is checked before the cast, so an id such as 4294967295 is refused rather than
      // turned into -1.
      return id < NUM_PARAMS &&
             value_text(self(p)->instrument().synth().params, static_cast<int>(id), value, text, capacity);
    },
    [](const ::clap::Plugin* p, ::clap::Id id, const char* text, double* value) {
      return id < NUM_PARAMS && text_value(self(p)->instrument().synth().params, static_cast<int>(id), text, value);
    },
    [](const ::clap::Plugin* p, const ::clap::InputEvents* in, const ::clap::OutputEvents* out) {
      // Parameter events that arrive while the plug-in is not processing go through the plug-in's
      // flush.
      self(p)->flush(in, out);
    },
};

// ---- state: the state text, as the VST 2.4 chunk holds it ----

const ::clap::PluginState STATE = {
    [](const ::clap::Plugin* p, const ::clap::OutputStream* stream) {
      // A failed or throwing save is reported to the host as false.
      return guarded([&] { return self(p)->save_state(stream); });
    },
    [](const ::clap::Plugin* p, const ::clap::InputStream* stream) {
      return guarded([&] { return self(p)->load_state(stream); });
    },
};

// The plug-in reports no latency, so hosts add no delay compensation.
const ::clap::PluginLatency LATENCY = {[](const ::clap::Plugin*) -> uint32_t { return 0; }};

// Offline and real-time renders sound the same: the mode changes nothing.
const ::clap::PluginRender RENDER = {
    [](const ::clap::Plugin*) { return false; },
    [](const ::clap::Plugin*, int32_t mode) { return mode == ::clap::RENDER_REALTIME || mode == ::clap::RENDER_OFFLINE; },
};

// ---- the editor: X11 embedding only, fixed size at each scale ----

bool gui_api_supported(const ::clap::Plugin*, const char* api, bool floating) {
  // Floating windows and any API other than X11 are refused.
  return !floating && api && std::strcmp(api, ::clap::WINDOW_API_X11) == 0;
}

const ::clap::PluginGui GUI = {
    gui_api_supported,
    [](const ::clap::Plugin*, const char** api, bool* floating) {
      // The preferred API is the only one supported: embedded X11.
      if (!api || !floating) return false;
      *api = ::clap::WINDOW_API_X11;
      *floating = false;
      return true;
    },
    [](const ::clap::Plugin* p, const char* api, bool floating) {
      // A throwing gui_create is reported as false instead of reaching the host.
      return guarded([&] { return self(p)->gui_create(api, floating); });
    },
    [](const ::clap::Plugin* p) { self(p)->gui_destroy(); },
    [](const ::clap::Plugin* p, double scale) { return self(p)->gui_set_scale(scale); },
    [](const ::clap::Plugin* p, uint32_t* width, uint32_t* height) { return self(p)->gui_size(width, height); },
    [](const ::clap::Plugin*) { return false; },
    [](const ::clap::Plugin*, ::clap::GuiResizeHints*) { return false; },
    // Only the size it has: the window is not resizable.
    [](const ::clap::Plugin* p, uint32_t* width, uint32_t* height) { return self(p)->gui_size(width, height); },
    [](const ::clap::Plugin* p, uint32_t width, uint32_t height) {
      // A requested size is accepted only when it equals the current one: with the editor at 800
      // by 600, a request for 800 by 600 gives true and 810 by 600 gives false.
      uint32_t w = 0;
      uint32_t h = 0;
      return self(p)->gui_size(&w, &h) && w == width && h == height;
    },
    [](const ::clap::Plugin* p, const ::clap::Window* window) {
      // A throw while embedding into the host's window becomes false.
      return guarded([&] { return self(p)->gui_set_parent(window); });
    },
    [](const ::clap::Plugin*, const ::clap::Window*) { return false; },
    [](const ::clap::Plugin*, const char*) {},
    [](const ::clap::Plugin*) { return true; },
    [](const ::clap::Plugin*) { return true; },
};

// Host timers are passed to the plug-in with their id, so it can tell its own timers apart.
const ::clap::PluginTimerSupport TIMER_SUPPORT = {[](const ::clap::Plugin* p, ::clap::Id timer) { self(p)->on_timer(timer); }};

const OfflineExtension OFFLINE = {
    [](const ::clap::Plugin* p) -> int32_t { return self(p)->instrument().load_status(); },
    [](const ::clap::Plugin* p, double seed) { return self(p)->instrument().set_random_seed(seed); },
    [](const ::clap::Plugin* p, const char* folder) {
      // The function returns nothing, so guarded's result is dropped; a null folder is passed on
      // as an empty string, which stands for no folder.
      guarded([&] {
        self(p)->instrument().set_state_folder(folder ? folder : "");
        return true;
      });
    },
    [](const ::clap::Plugin*) -> int32_t { return Instrument::NUM_PROGRAMS; },
    [](const ::clap::Plugin* p, ::clap::Id id) { return self(p)->instrument().parameter(static_cast<int>(id)); },
    [](const ::clap::Plugin* p, ::clap::Id id, double normal) {
      // An id outside the parameter range gives 0.0 instead of reaching the parameter tables.
      return id < NUM_PARAMS ? normal_to_value(self(p)->instrument().synth().params, static_cast<int>(id), normal) : 0.0;
    },
    [](const ::clap::Plugin* p, const char* path, double scale) {
      // A null path gives false without touching the plug-in.
      return path && guarded([&] { return self(p)->write_snapshot(path, scale); });
    },
};

const void* get_extension(const ::clap::Plugin*, const char* id) {
  // A null id is answered before strcmp, which must not see a null pointer.
  if (!id) return nullptr;
  struct Entry {
    const char* id;
    const void* table;
  };
  // The table is built once; lookup is a linear search by string comparison, and an unknown id
  // gives nullptr.
  static const Entry EXTENSIONS[] = {
      {::clap::EXT_AUDIO_PORTS, &AUDIO_PORTS}, {::clap::EXT_NOTE_PORTS, &NOTE_PORTS},
      {::clap::EXT_PARAMS, &PARAMS},           {::clap::EXT_STATE, &STATE},
      {::clap::EXT_LATENCY, &LATENCY},         {::clap::EXT_RENDER, &RENDER},
      {::clap::EXT_GUI, &GUI},                 {::clap::EXT_TIMER_SUPPORT, &TIMER_SUPPORT},
      {OFFLINE_EXTENSION, &OFFLINE},
  };
  for (const Entry& e : EXTENSIONS)
    if (std::strcmp(e.id, id) == 0) return e.table;
  return nullptr;
}

// ---- the plug-in record ----

const ::clap::Plugin PLUGIN_TABLE = {
    &DESCRIPTOR,
    nullptr,
    // Main thread.
    [](const ::clap::Plugin* p) { return guarded([&] { return self(p)->init(); }); },
    [](const ::clap::Plugin* p) { delete self(p); },
    [](const ::clap::Plugin* p, double rate, uint32_t, uint32_t max_frames) {
      // The host's minimum frame count is ignored; only the rate and the maximum block size reach
      // the plug-in.
      return guarded([&] { return self(p)->activate(rate, max_frames); });
    },
    [](const ::clap::Plugin* p) { self(p)->deactivate(); },
    // Audio thread.
    [](const ::clap::Plugin*) { return true; },
    [](const ::clap::Plugin*) {},
    [](const ::clap::Plugin*) {},
    [](const ::clap::Plugin* p, const ::clap::Process* process) -> int32_t {
      // A null process pointer is reported as a processing error instead of being dereferenced.
      return process ? self(p)->process(*process) : ::clap::PROCESS_ERROR;
    },
    get_extension,
    [](const ::clap::Plugin*) {},
};

// ---- the factory ----

const ::clap::PluginFactory FACTORY = {
    [](const ::clap::PluginFactory*) -> uint32_t { return 1; },
    [](const ::clap::PluginFactory*, uint32_t index) { return index == 0 ? &DESCRIPTOR : nullptr; },
    [](const ::clap::PluginFactory*, const ::clap::Host* host, const char* id) -> const ::clap::Plugin* {
      // A request is refused unless the host is given, the id is this plug-in's and the host's
      // CLAP version is compatible.
      if (!host || !id || std::strcmp(id, PLUGIN_ID) != 0 || !::clap::version_compatible(host->clap_version))
        return nullptr;
      try {
        // The Plugin is heap-allocated and owned by the host through its record; the destroy
        // callback deletes it through self, and a throwing constructor makes creation fail with
        // nullptr.
        return (new Plugin(host))->record();
      } catch (...) {
        return nullptr;
      }
    },
};

}  // namespace

// The record table lives in the unnamed namespace, so this is the way to reach it from outside
// this file.
const ::clap::Plugin& plugin_table() { return PLUGIN_TABLE; }

}  // namespace korvel::clap_shell

// The library's one export.
extern "C" __attribute__((visibility("default"))) const clap::PluginEntry clap_entry = {
    clap::VERSION,
    [](const char*) { return true; },
    [] {},
    [](const char* id) -> const void* {
      // The factory is the only thing the entry hands out; any other id gives nullptr.
      return id && std::strcmp(id, clap::PLUGIN_FACTORY_ID) == 0 ? &korvel::clap_shell::FACTORY : nullptr;
    },
};
