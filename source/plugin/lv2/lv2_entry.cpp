// The LV2 plug-in's entry: the descriptor, its C trampolines and its extension data.
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "plugin/lv2/lv2_offline.h"
#include "plugin/lv2/lv2_plugin.h"

namespace korvel::lv2 {

namespace {

Plugin* plugin_of(LV2_Handle handle) { return static_cast<Plugin*>(handle); }

// Main thread. Null when the host lacks urid:map or anything throws.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
  try {
    auto* plugin = new Plugin(rate, features);
    if (plugin->ready()) return plugin;
    delete plugin;
  } catch (...) {
  }
  return nullptr;
}

// Audio thread (or main thread before the first run): only keeps the pointer.
void connect_port(LV2_Handle handle, uint32_t port, void* data) { plugin_of(handle)->connect_port(port, data); }

// Main thread.
void activate(LV2_Handle handle) { plugin_of(handle)->activate(); }

// Audio thread; noexcept, no allocation.
void run(LV2_Handle handle, uint32_t frames) { plugin_of(handle)->run(frames); }

// Main thread.
void deactivate(LV2_Handle handle) { plugin_of(handle)->deactivate(); }

// Main thread.
void cleanup(LV2_Handle handle) { delete plugin_of(handle); }

// Main thread; restore also while run runs (the state's hand-over takes turns with nothing
// the audio thread waits for).
LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      const LV2_Feature* const* features) {
  try {
    return plugin_of(handle)->save(store, state, features);
  } catch (...) {
    return LV2_STATE_ERR_UNKNOWN;
  }
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                         const LV2_Feature* const* features) {
  try {
    return plugin_of(handle)->restore(retrieve, state, features);
  } catch (...) {
    return LV2_STATE_ERR_UNKNOWN;
  }
}

const LV2_State_Interface STATE_INTERFACE = {save, restore};

bool known(int32_t id) { return id >= 0 && id < NUM_CONTROLS; }

void copy_text(char* text, const char* from, int32_t length) {
  std::strncpy(text, from, static_cast<size_t>(length));
  text[length] = 0;
}

const OfflineInterface OFFLINE_INTERFACE = {
    [](void* h) -> int32_t { return plugin_of(h)->instrument().load_status(); },
    [](void* h, double seed) -> int32_t { return plugin_of(h)->instrument().set_random_seed(seed) ? 1 : 0; },
    [](void* h, const char* folder) { plugin_of(h)->instrument().set_state_folder(folder ? folder : ""); },
    [](void* h, int32_t id) -> float { return plugin_of(h)->instrument().parameter(id); },
    [](void* h, int32_t id, char* text) {
      plugin_of(h)->instrument().parameter_display(id, text, 8);
    },
    [](void*, int32_t id, char* text) {
      // At most 39 characters, as the VST 2.4 shell gives.
      const auto& info = vimble::ParamInfo::getParamInfo(known(id) ? id : -1);
      const size_t n = std::min<size_t>(strnlen(info.name, sizeof info.name), 39);
      std::memcpy(text, info.name, n);
      text[n] = 0;
    },
    [](void*, int32_t id, char* text) {
      // At most eight characters, as the VST 2.4 shell gives.
      copy_text(text, vimble::ParamInfo::getParamInfo(known(id) ? id : -1).unit, 8);
    },
    [](void*, int32_t id) -> int32_t { return known(id) && Instrument::automatable(id) ? 1 : 0; },
    [](void*) -> int32_t { return Instrument::NUM_PROGRAMS; },
    [](void* h, const char* path, double scale) -> int32_t {
      try {
        return plugin_of(h)->write_snapshot(&make_editor, path, scale) ? 1 : 0;
      } catch (...) {
        return 0;
      }
    },
};

const void* extension_data(const char* uri) {
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &STATE_INTERFACE;
  if (std::strcmp(uri, OFFLINE_URI) == 0) return &OFFLINE_INTERFACE;
  return nullptr;
}

const LV2_Descriptor DESCRIPTOR = {PLUGIN_URI, instantiate, connect_port, activate,
                                   run,        deactivate,  cleanup,      extension_data};

}  // namespace

}  // namespace korvel::lv2

// The one plug-in of the library.
extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &korvel::lv2::DESCRIPTOR : nullptr;
}
