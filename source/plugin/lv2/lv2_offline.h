// Extension data of the LV2 plug-in for offline hosts (the command-line tools): what the VST 2.4
// shell answers through its host extension and its parameter texts.
//
//   auto* offline = static_cast<const OfflineInterface*>(descriptor->extension_data(OFFLINE_URI));
//   offline->set_random_seed(handle, 7);
//
// Every function runs on the host's main thread, never while run() runs.
#pragma once

#include <cstdint>

namespace korvel::lv2 {

struct OfflineInterface {
  // The load status of the sound being loaded or played (0 none asked for, 1-5 loading, 6-9
  // failures, 10 ready); a finished load is installed first, as the editor's idle would do.
  int32_t (*load_status)(void* instance);
  // Seeds the random modulation (a whole number from 0 to 2^32 - 1); 0 for one a seed cannot hold.
  int32_t (*set_random_seed)(void* instance, double seed);
  // The folder of the states restored from then on (UTF-8, null or empty for none): searched
  // first for their sounds that are not at their paths.
  void (*set_state_folder)(void* instance, const char* folder);
  // A parameter's normalised target, as a host's control port would show it.
  float (*parameter)(void* instance, int32_t id);
  // The texts a host shows for a parameter, as the VST 2.4 shell gives them, into a buffer of at
  // least 64 bytes: its value (eight characters), name (at most 39) and unit (at most 8).
  void (*parameter_display)(void* instance, int32_t id, char* text);
  void (*parameter_name)(void* instance, int32_t id, char* text);
  void (*parameter_label)(void* instance, int32_t id, char* text);
  // Whether a host may change the parameter (1) or changing it does nothing (0).
  int32_t (*automatable)(void* instance, int32_t id);
  // The number of patches a MIDI program change selects from.
  int32_t (*num_programs)(void* instance);
  // Writes the editor's picture as a PNG file at scale (1 for 100 %), opening the editor
  // off-screen when no UI shows it; 1 when written.
  int32_t (*write_snapshot)(void* instance, const char* path, double scale);
};

}  // namespace korvel::lv2
