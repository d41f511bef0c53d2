// The CLAP plug-in's extension for offline hosts (the command-line tools): what the VST 2.4
// shell answers through its host extension.
//
//   auto* offline = static_cast<const OfflineExtension*>(plugin->get_extension(plugin, OFFLINE_EXTENSION));
//   offline->set_random_seed(plugin, 7);
//
// Main thread, while the plug-in does not process (before activation or between blocks of an
// offline host).
#pragma once

#include <cstdint>

#include "plugin/clap/clap_abi.h"

namespace korvel::clap_shell {

// The plug-in's id in the factory, and this extension's id.
inline constexpr const char* PLUGIN_ID = "vimble.vimble";
inline constexpr const char* OFFLINE_EXTENSION = "vimble.offline";

struct OfflineExtension {
  // The load status of the sound being loaded or played (0 none asked for, 1-5 loading, 6-9
  // failures, 10 ready); a finished load is installed first, as the editor's idle would do.
  int32_t (*load_status)(const ::clap::Plugin* plugin);
  // Seeds the random modulation (a whole number from 0 to 2^32 - 1); false for one a seed cannot hold.
  bool (*set_random_seed)(const ::clap::Plugin* plugin, double seed);
  // The folder of the states loaded from then on (UTF-8, null or empty for none): searched first
  // for their sounds that are not at their paths.
  void (*set_state_folder)(const ::clap::Plugin* plugin, const char* folder);
  // The number of patches a MIDI program change selects from.
  int32_t (*num_programs)(const ::clap::Plugin* plugin);
  // A parameter's normalised target (0..1), as the other formats' hosts see it, and the CLAP
  // value of a normalised one: what a host that speaks in normalised values needs.
  float (*parameter)(const ::clap::Plugin* plugin, ::clap::Id id);
  double (*normal_to_value)(const ::clap::Plugin* plugin, ::clap::Id id, double normal);
  // Writes the editor's picture as a PNG file at scale (1 for 100 %), drawing it off-screen when
  // no editor is open; false when nothing was written.
  bool (*write_snapshot)(const ::clap::Plugin* plugin, const char* path, double scale);
};

}  // namespace korvel::clap_shell
