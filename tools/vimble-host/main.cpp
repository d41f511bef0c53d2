// vimble-host: drives a plug-in as a host does: a VST 2.4 library through its entry point, an
// LV2 bundle (a folder such as build/vimble.lv2) through lilv, or a CLAP library (vimble.clap)
// through clap_entry.
//   vimble-host probe PLUGIN                        the effect record, the names and the can-do answers
//   vimble-host snapshot PLUGIN OUT.png [--sound FILE] [--state FILE] [--patch FILE] [--scale S]
//                                                   the editor's picture, drawn off-screen
//   vimble-host edit PLUGIN [--sound FILE] [--state FILE] [--patch FILE] [--play]
//                                                   the editor in a window, audio running (played
//                                                   through aplay with --play, when there is one)
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor_commands.h"
#include "host/clap_host.h"
#include "host/lv2_host.h"
#include "host/vst_host.h"

namespace {

std::string fourcc_text(int32_t id) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xFF);
    text += (c >= 32 && c < 127) ? c : '?';
  }
  return text;
}

// An LV2 bundle: what lilv and the plug-in tell of it.
int probe_lv2(const std::string& path) {
  std::string error;
  auto plugin = lv2host::Plugin::load(path, &error);
  if (!plugin) {
    std::fprintf(stderr, "vimble-host: %s\n", error.c_str());
    return 1;
  }
  std::printf("plug-in     %s\n", path.c_str());
  std::printf("format      %s\n", plugin->format());
  std::printf("uri         %s\n", plugin->uri().c_str());
  std::printf("name        %s\n", plugin->name().c_str());
  std::printf("programs    %d\n", plugin->num_programs());
  std::printf("parameters  %d\n", plugin->num_params());
  std::printf("editor      %s\n", plugin->has_editor() ? "X11 UI" : "none");
  for (int id = 0; id < plugin->num_params(); ++id)
    std::printf("port        %-32s %s\n", plugin->port_symbol(id).c_str(), plugin->param_display(id).c_str());
  return 0;
}

// A CLAP library: its descriptor, ports and parameters in their own units.
int probe_clap(const std::string& path) {
  std::string error;
  auto plugin = claphost::Plugin::load(path, &error);
  if (!plugin) {
    std::fprintf(stderr, "vimble-host: %s\n", error.c_str());
    return 1;
  }
  const clap::PluginDescriptor& d = *plugin->plugin()->desc;
  std::printf("plug-in     %s\n", path.c_str());
  std::printf("format      %s\n", plugin->format());
  std::printf("id          %s\n", d.id);
  std::printf("name        %s\n", d.name);
  std::printf("vendor      %s\n", d.vendor);
  std::printf("version     %s\n", d.version);
  std::printf("features   ");
  for (const char* const* f = d.features; f && *f; ++f) std::printf(" %s", *f);
  std::printf("\n");
  for (const char* ext : {clap::EXT_AUDIO_PORTS, clap::EXT_NOTE_PORTS, clap::EXT_PARAMS, clap::EXT_STATE,
                          clap::EXT_LATENCY, clap::EXT_RENDER, clap::EXT_GUI, clap::EXT_TIMER_SUPPORT})
    std::printf("extension   %-20s %s\n", ext, plugin->extension(ext) ? "yes" : "no");
  std::printf("programs    %d\n", plugin->num_programs());
  std::printf("parameters  %d\n", plugin->num_params());
  for (int id = 0; id < plugin->num_params(); ++id) {
    clap::ParamInfo info{};
    if (!plugin->param_info(id, &info) || (info.flags & clap::PARAM_IS_HIDDEN)) continue;
    std::printf("param %-5u %-32s %g .. %g  %s %s\n", info.id, info.name, info.min_value, info.max_value,
                plugin->param_display(id).c_str(), plugin->param_label(id).c_str());
  }
  return 0;
}

int probe(const std::string& path) {
  if (host::is_clap_library(path)) return probe_clap(path);
  if (host::is_lv2_bundle(path)) return probe_lv2(path);
  std::string error;
  auto plugin = vsthost::Plugin::load(path, &error);
  if (!plugin) {
    std::fprintf(stderr, "vimble-host: %s\n", error.c_str());
    return 1;
  }
  const vst2::AEffect& e = *plugin->effect();
  std::printf("plug-in     %s\n", path.c_str());
  std::printf("magic       %s\n", fourcc_text(e.magic).c_str());
  std::printf("programs    %d\n", e.numPrograms);
  std::printf("parameters  %d\n", e.numParams);
  std::printf("inputs      %d\n", e.numInputs);
  std::printf("outputs     %d\n", e.numOutputs);
  std::printf("flags       0x%x\n", static_cast<unsigned>(e.flags));
  std::printf("unique id   %s\n", fourcc_text(e.uniqueID).c_str());
  std::printf("version     %d\n", e.version);
  std::printf("category    %ld\n", static_cast<long>(plugin->category()));
  std::printf("vst version %ld\n", static_cast<long>(plugin->vst_version()));
  std::printf("effect      %s\n", plugin->effect_name().c_str());
  std::printf("vendor      %s\n", plugin->vendor_string().c_str());
  std::printf("product     %s\n", plugin->product_string().c_str());
  std::printf("vendor ver. %ld\n", static_cast<long>(plugin->vendor_version()));
  std::printf("program     %s\n", plugin->program_name().c_str());
  for (const char* text : {"receiveVstEvents", "receiveVstMidiEvent", "midiProgramNames",
                           "sendVstEvents", "offline"})
    std::printf("can do      %-20s %ld\n", text, static_cast<long>(plugin->can_do(text)));
  return 0;
}

// One of the editor's sizes, as a factor (1.5) or a percentage (150%).
bool parse_scale(const std::string& text, double& scale) {
  static constexpr double STEPS[] = {1, 1.25, 1.5, 1.75, 2};
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return false;
  if (*end == '%') {
    value /= 100;
    ++end;
  }
  if (*end != '\0') return false;
  for (const double step : STEPS) {
    if (std::fabs(value - step) < 1e-9) {
      scale = step;
      return true;
    }
  }
  std::fprintf(stderr, "vimble-host: --scale %s: the editor draws at 1, 1.25, 1.5, 1.75 or 2\n", text.c_str());
  return false;
}

int usage() {
  std::fprintf(stderr,
               "usage: vimble-host probe PLUGIN\n"
               "       vimble-host snapshot PLUGIN OUT.png [--sound FILE] [--state FILE] [--patch FILE]\n"
               "                [--scale S]\n"
               "       vimble-host edit PLUGIN [--sound FILE] [--state FILE] [--patch FILE] [--play]\n"
               "  PLUGIN: a VST 2.4 library (build/vimble.so), an LV2 bundle (build/vimble.lv2) or a\n"
               "          CLAP library (build/vimble.clap)\n"
               "  --state FILE: a saved state handed over as the chunk\n"
               "  --patch FILE: the working patch's settings, a JSON object of a patch's members\n"
               "  --scale S: the picture at 1, 1.25, 1.5, 1.75 or 2 times the editor's size (default 1)\n");
  return 2;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The plug-in's editor draws text through fontconfig, whose process-long caches are linked by
// offsets the leak checker cannot follow; what fontconfig allocates is not reported.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

int main(int argc, char** argv) {
  // A pipe whose reader has gone (aplay without a sound card) is a failed write, reported and
  // survived, not the end of the program.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc < 3) return usage();
  const std::string command = argv[1];
  if (command == "probe" && argc == 3) return probe(argv[2]);

  host_tool::EditorOptions options;
  options.plugin = argv[2];
  int next = 3;
  if (command == "snapshot") {
    if (argc < 4) return usage();
    options.output = argv[3];
    next = 4;
  } else if (command != "edit") {
    return usage();
  }
  for (int i = next; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sound" && i + 1 < argc)
      options.sound = argv[++i];
    else if (arg == "--state" && i + 1 < argc)
      options.state = argv[++i];
    else if (arg == "--patch" && i + 1 < argc)
      options.patch = argv[++i];
    else if (arg == "--play" && command == "edit")
      options.play = true;
    else if (arg == "--scale" && command == "snapshot" && i + 1 < argc) {
      if (!parse_scale(argv[++i], options.scale)) return usage();
    }
    else
      return usage();
  }
  return command == "snapshot" ? host_tool::snapshot(options) : host_tool::edit(options);
}
