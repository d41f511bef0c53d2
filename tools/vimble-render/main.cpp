// vimble-render: plays the plug-in offline, through its VST 2.4 entry point, into a WAV or AIFF
// file. Whatever it cannot render as asked it refuses, with one line, before writing anything.
//
//   vimble-render                                  the demo: built-in sound, demo patch, a phrase
//   vimble-render --sound loop.wav --notes "60:0-2,67:2-4" -o out.wav
//   vimble-render --state song.json --midi song.mid --seed 7 -o out.wav
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <thread>

#include "demo_material.h"
#include "host/midi_file.h"
#include "host/utf8_text.h"
#include "host/plugin_instance.h"
#include "parameters.h"
#include "render_options.h"
#include "state_text.h"
#include "utility/json_reader.h"

namespace {

// Load status numbers of the sound analysis pack.
constexpr intptr_t STATUS_LAST_IN_PROGRESS = 5;
constexpr intptr_t STATUS_READY = 10;

// Frames rendered and not written before the timeline starts, whatever the block size: the
// plug-in installs a finished load, and applies the patch that asked for it, at the start of a
// block, and fades in over its first 64 frames after mains on. A fixed count keeps the engine's
// 8- and 64-frame steps at the same place of the written timeline for every --block.
constexpr int PREROLL_FRAMES = 64;

// The signal that stopped the render, or 0.
volatile std::sig_atomic_t stop_signal = 0;

void on_stop_signal(int signal) { stop_signal = signal; }

const char* status_name(intptr_t status) {
  static const char* const names[] = {"NoStatus",    "LookingForFile", "LoadingSound",
                                      "ReadingAmps", "ReadingPeaks",   "ReadingNoise",
                                      "FileNotFound", "PathNotFound",  "InvalidFile",
                                      "LoadFailed",  "Ready"};
  return status >= 0 && status <= 10 ? names[status] : "Unknown";
}

struct Fail {
  std::string message;
  int status = 1;
};

// The error of a render stopped by a signal, with the shell's exit status for it.
Fail stopped(const std::string& output) {
  return Fail{std::string("stopped by ") + (stop_signal == SIGINT ? "SIGINT" : "SIGTERM") + "; " + output +
                  " was not written",
              128 + stop_signal};
}

// The output file while it is written: removed on every way out except commit(), so that an
// error or a stop never leaves a partial file behind.
class PartialFile {
 public:
  explicit PartialFile(std::string path) : path_(std::move(path)) {}
  ~PartialFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  const std::string& path() const { return path_; }
  void commit(const std::string& final_path) {
    std::error_code ec;
    std::filesystem::rename(path_, final_path, ec);
    if (ec) throw Fail{"cannot write " + final_path + ": " + ec.message()};
    path_.clear();
  }

 private:
  std::string path_;
};

// The container written for the output's extension: WAV, or AIFF (which the plug-in's own codec
// reads back). Any other extension is refused, so that a name never promises a format the file
// does not have.
int output_container(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".wav") return SF_FORMAT_WAV;
  if (extension == ".aif" || extension == ".aiff") return SF_FORMAT_AIFF;
  throw Fail{"cannot write " + path + ": the output must end in .wav, .aif or .aiff"};
}

// Refuses an output that is one of the render's own inputs, which the render would overwrite.
void refuse_overwriting_input(const std::string& output, const std::string& input, const char* option) {
  std::error_code ec;
  if (input.empty() || !std::filesystem::exists(output, ec)) return;
  if (std::filesystem::equivalent(output, input, ec))
    throw Fail{"refusing to write " + output + ": it is the " + option + " file of this render"};
}

struct ScheduledMidi {
  int64_t frame;
  vsthost::MidiMessage message;
};

struct ChannelStats {
  double peak = 0;
  double sum_squares = 0;
  int64_t nonfinite = 0;
};

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Fail{"cannot read " + path};
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits until the sound asked for by the state or program change has loaded. Asking for the
// status also lets the plug-in install a finished load, as its editor's idle would.
intptr_t wait_for_sound(host::Instance& plugin, double timeout_seconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int64_t>(timeout_seconds * 1000));
  for (;;) {
    const intptr_t status = plugin.load_status();
    if (status == 0 || status > STATUS_LAST_IN_PROGRESS) return status;
    if (stop_signal) throw stopped("the output");
    if (std::chrono::steady_clock::now() > deadline)
      throw Fail{"the sound did not load within " + std::to_string(timeout_seconds) +
                 " s (status " + status_name(status) + ")"};
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string default_plugin_path(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) self = argv0;
  // build/bin/vimble-render -> build/vimble.so
  return (self.parent_path().parent_path() / "vimble.so").string();
}

void progress(double fraction) {
  const int width = 40;
  const int filled = static_cast<int>(fraction * width);
  std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(width - filled), '.').c_str(),
               static_cast<int>(fraction * 100));
  std::fflush(stderr);
}

// A plug-in instance at the render's rate, block size and seed.
std::unique_ptr<host::Instance> new_instance(const std::string& path, const render::Options& options) {
  std::string error;
  auto plugin = host::load_plugin(path, &error);
  if (!plugin) throw Fail{error};
  plugin->set_sample_rate(static_cast<float>(options.rate));
  plugin->set_block_size(options.block);
  if (options.seed)
    plugin->set_seed(static_cast<double>(static_cast<float>(*options.seed)));
  // The state file's folder is where the plug-in looks first for a sound not at its path.
  if (!options.state.empty()) {
    std::error_code ec;
    std::string folder = std::filesystem::absolute(options.state, ec).parent_path().string();
    plugin->set_state_folder(folder);
  }
  return plugin;
}

void preroll(host::Instance& plugin, const render::Options& options) {
  std::vector<float> left(static_cast<size_t>(options.block)), right(left.size());
  for (int at = 0; at < PREROLL_FRAMES; at += options.block)
    plugin.process(left.data(), right.data(), std::min(options.block, PREROLL_FRAMES - at));
}

// Mains on, the program change, the sound loaded and installed: the plug-in ready for the
// first written frame. Returns the load status.
intptr_t start_playing(host::Instance& plugin, const render::Options& options) {
  plugin.resume();
  plugin.start_process();
  if (options.program) plugin.send_midi({{0, 0xC0, static_cast<uint8_t>(*options.program), 0}});
  const intptr_t status = wait_for_sound(plugin, options.load_timeout);
  if (status != 0 && status != STATUS_READY) {
    const std::string what = options.sound.empty() ? std::string("the sound of the patch") : options.sound;
    throw Fail{"cannot load " + what + ": " + status_name(status)};
  }
  preroll(plugin, options);
  return status;
}

// The folders of --sound-path, searched by the plug-in after the state's folder: put in front of
// VIMBLE_SOUND_PATH before the plug-in is loaded.
void add_sound_paths(const std::vector<std::string>& folders) {
  std::string listed;
  for (const std::string& folder : folders) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) throw Fail{"option --sound-path: no folder " + folder, 2};
    if (folder.find(':') != std::string::npos)
      throw Fail{"option --sound-path: " + folder + " holds a colon, which separates the folders", 2};
    listed += std::filesystem::absolute(folder, ec).string() + ":";
  }
  if (listed.empty()) return;
  if (const char* old = std::getenv("VIMBLE_SOUND_PATH")) listed += old;
  setenv("VIMBLE_SOUND_PATH", listed.c_str(), 1);
}

// Says on standard error which sounds of the state the plug-in found at another path: a patch
// whose sound file the plug-in's state names differently from the state handed over. The
// working patch plays the sound of another patch after a program change, so it only counts
// without one.
void report_relinks(const JSON::Value& handed, const std::string& chunk_text, bool program_changed) {
  JSON::Value chunk;
  try {
    const char* cursor = chunk_text.data();
    chunk = JSON::parse(cursor, chunk_text.data() + chunk_text.size(), false);
  } catch (const std::exception&) {
    return;
  }
  if (handed.kind() != JSON::Value::Object || chunk.kind() != JSON::Value::Object) return;
  std::set<std::wstring> told;
  for (const auto& [key, patch] : handed.get_object()) {
    if (patch.kind() != JSON::Value::Object || (program_changed && key == render::patch_key(1))) continue;
    const JSON::Value& before = patch[L"soundfile"];
    const JSON::Value& after = chunk[key][L"soundfile"];
    if (before.kind() != JSON::Value::String || after.kind() != JSON::Value::String) continue;
    if (before.get_string() == after.get_string() || !told.insert(before.get_string()).second) continue;
    std::fprintf(stderr, "vimble-render: relinked %s -> %s\n", vsthost::wide_to_utf8(before.get_string()).c_str(),
                 vsthost::wide_to_utf8(after.get_string()).c_str());
  }
}

// What the plug-in reads as its chunk: the state file, or the demo patch playing the sound;
// with both, the sound replaces the sound of the state's working patch.
JSON::Value state_to_play(const render::Options& options, const std::string& sound) {
  const std::string demo = sound.empty() ? std::string() : render::demo_state(sound);
  if (options.state.empty()) return render::read_state(demo, "of the demo");
  JSON::Value state = render::read_state(read_file(options.state), options.state);
  if (!sound.empty()) {
    JSON::Value demo_patch = render::read_state(demo, "of the demo")[render::patch_key(1)];
    JSON::Value& working = state[render::patch_key(1)];
    if (working.kind() == JSON::Value::Object)
      working[L"soundfile"] = demo_patch[L"soundfile"];
    else
      working = demo_patch;
  }
  if (!render::holds_patch(state))
    throw Fail{"state " + options.state + ": holds no patch to play (give --sound for a sound to play)"};
  return state;
}

int run(const render::Options& options_in, const char* argv0) {
  render::Options options = options_in;
  const bool default_render =
      options.sound.empty() && options.state.empty() && options.notes.empty() &&
      options.midi_file.empty() && !options.program;

  // Everything that can be refused is refused before anything is written.
  const int container = output_container(options.output);
  refuse_overwriting_input(options.output, options.sound, "--sound");
  refuse_overwriting_input(options.output, options.state, "--state");
  refuse_overwriting_input(options.output, options.midi_file, "--midi");
  refuse_overwriting_input(options.save_state, options.sound, "--sound");
  refuse_overwriting_input(options.save_state, options.midi_file, "--midi");
  if (!options.save_state.empty() &&
      std::filesystem::weakly_canonical(options.save_state) == std::filesystem::weakly_canonical(options.output))
    throw Fail{"refusing to write " + options.output + " twice: -o and --save-state name one file"};

  if (default_render) options.notes = render::demo_phrase();
  double music_end = 0;
  for (const render::NoteSpec& n : options.notes) music_end = std::max(music_end, n.end);
  std::string error;
  std::optional<vsthost::MidiSong> song;
  if (!options.midi_file.empty()) {
    song = vsthost::read_midi_file(options.midi_file, &error);
    if (!song) throw Fail{options.midi_file + ": " + error};
    music_end = std::max(music_end, song->length_seconds);
  }
  const double body = options.seconds ? *options.seconds : (music_end > 0 ? music_end : 8.0);
  const double length_seconds = body + options.tail;
  if (!(length_seconds <= options.max_seconds))
    throw Fail{"the render would last " + render::number_text(length_seconds) + " s, longer than --max-seconds " +
               render::number_text(options.max_seconds) + " s (the end of the " +
               (options.seconds ? "--seconds" : options.midi_file.empty() ? "--notes" : "notes or MIDI file") +
               " plus --tail)"};

  add_sound_paths(options.sound_paths);
  const std::string plugin_path = options.plugin.empty() ? default_plugin_path(argv0) : options.plugin;
  auto plugin = new_instance(plugin_path, options);
  if (options.program && *options.program >= plugin->num_programs())
    throw Fail{"option --program: the plug-in has " + std::to_string(plugin->num_programs()) +
               " programs, 0.." + std::to_string(plugin->num_programs() - 1)};

  // What is played: a state, a sound through the demo patch, or the demo.
  std::string sound = options.sound;
  if (!sound.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(sound, ec)) throw Fail{"no sound file " + sound};
    sound = std::filesystem::absolute(sound, ec).string();
  } else if (options.state.empty()) {
    sound = render::builtin_source_sound(&error);
    if (sound.empty()) throw Fail{error};
  }
  JSON::Value state = state_to_play(options, sound);
  const JSON::Value handed = state;
  std::vector<render::ParameterRequest> requests = render::resolve_parameters(*plugin, options.params);
  std::vector<int> slots = {1};
  if (options.program && *options.program != 1) slots.push_back(*options.program);
  const std::vector<render::ParameterRequest> host_requests =
      render::set_in_state(*plugin, state, requests, slots);

  // Events in frames; those after the end are not played.
  const int64_t total = static_cast<int64_t>(std::llround(length_seconds * options.rate));
  std::vector<ScheduledMidi> events;
  auto at_frame = [&](double seconds) { return static_cast<int64_t>(std::llround(seconds * options.rate)); };
  for (const render::NoteSpec& n : options.notes) {
    if (n.start > length_seconds) continue;
    events.push_back({at_frame(n.start), {0, 0x90, static_cast<uint8_t>(n.note), static_cast<uint8_t>(n.velocity)}});
    events.push_back({at_frame(std::min(n.end, length_seconds)), {0, 0x80, static_cast<uint8_t>(n.note), 0}});
  }
  if (song) {
    for (const vsthost::TimedMidi& m : song->messages)
      if (m.seconds <= length_seconds) events.push_back({at_frame(m.seconds), {0, m.status, m.data1, m.data2}});
  }
  // Note-offs first where events share a frame, so a repeated note sounds again.
  std::stable_sort(events.begin(), events.end(), [](const ScheduledMidi& a, const ScheduledMidi& b) {
    if (a.frame != b.frame) return a.frame < b.frame;
    const bool a_off = (a.message.status & 0xF0) == 0x80 || ((a.message.status & 0xF0) == 0x90 && a.message.data2 == 0);
    const bool b_off = (b.message.status & 0xF0) == 0x80 || ((b.message.status & 0xF0) == 0x90 && b.message.data2 == 0);
    return a_off && !b_off;
  });

  intptr_t status = start_playing(*plugin, options);
  report_relinks(handed, plugin->get_chunk(), options.program && *options.program != 1);
  render::check_frame_positions(*plugin, requests);
  if (!host_requests.empty()) {
    // Values set through the host path reach the grains of the pre-roll too late. The plug-in's
    // state holds them once they are current, so the render is made by a fresh instance from
    // that state: every value holds from the first frame, and --save-state renders the same
    // file again.
    render::set_through_host(*plugin, host_requests);
    preroll(*plugin, options);
    const std::string settled = plugin->get_chunk();
    plugin.reset();
    plugin = new_instance(plugin_path, options);
    plugin->set_chunk(settled);
    status = start_playing(*plugin, options);
  }

  SF_INFO info{};
  info.samplerate = static_cast<int>(std::lround(options.rate));
  info.channels = 2;
  info.format = container | (options.float_output ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24);
  PartialFile partial(options.output + ".part");
  SNDFILE* out = sf_open(partial.path().c_str(), SFM_WRITE, &info);
  if (!out) throw Fail{"cannot write " + options.output + ": " + sf_strerror(nullptr)};
  // Samples are written as they are, so that a fault shows in the file; clipping is the host's.
  sf_command(out, SFC_SET_CLIPPING, nullptr, SF_FALSE);

  const bool show_progress = !options.quiet && isatty(STDERR_FILENO);
  std::vector<float> left(static_cast<size_t>(options.block)), right(left.size()),
      interleaved(2 * left.size());
  ChannelStats stats[2];
  size_t next_event = 0;
  double cpu = 0;
  int last_percent = -1;
  // A block ends where the next event falls, so that every event arrives at the start of a
  // block: the plug-in acts on some of a note's effects when it receives it rather than at its
  // frame, and the file would otherwise depend on --block.
  for (int64_t at = 0, n = 0; at < total && !stop_signal; at += n) {
    n = std::min<int64_t>(options.block, total - at);
    if (next_event < events.size() && events[next_event].frame > at)
      n = std::min(n, events[next_event].frame - at);
    std::vector<vsthost::MidiMessage> block_events;
    while (next_event < events.size() && events[next_event].frame <= at) {
      vsthost::MidiMessage m = events[next_event].message;
      m.delta = 0;
      block_events.push_back(m);
      ++next_event;
    }
    const double started = cpu_seconds();
    if (!block_events.empty()) plugin->send_midi(block_events);
    plugin->process(left.data(), right.data(), static_cast<int>(n));
    cpu += cpu_seconds() - started;
    for (int i = 0; i < n; ++i) {
      const float frame[2] = {left[static_cast<size_t>(i)], right[static_cast<size_t>(i)]};
      for (int c = 0; c < 2; ++c) {
        const double v = frame[c];
        float written = 0.f;
        if (std::isfinite(v)) {
          stats[c].peak = std::max(stats[c].peak, std::fabs(v));
          stats[c].sum_squares += v * v;
          written = frame[c];
        } else {
          ++stats[c].nonfinite;
        }
        interleaved[2 * static_cast<size_t>(i) + static_cast<size_t>(c)] = written;
      }
    }
    if (sf_writef_float(out, interleaved.data(), n) != n) {
      const std::string why = sf_strerror(out);
      sf_close(out);
      throw Fail{"cannot write " + options.output + ": " + why};
    }
    if (show_progress) {
      const int percent = static_cast<int>(100 * (at + n) / total);
      if (percent != last_percent) progress(static_cast<double>(at + n) / static_cast<double>(total));
      last_percent = percent;
    }
  }
  sf_close(out);
  if (show_progress) std::fprintf(stderr, "\n");
  if (stop_signal) throw stopped(options.output);
  partial.commit(options.output);

  if (!options.save_state.empty()) {
    std::ofstream saved(options.save_state, std::ios::binary | std::ios::trunc);
    const std::string text = plugin->get_chunk();
    saved.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!saved) throw Fail{"cannot write " + options.save_state};
  }

  const double seconds = static_cast<double>(total) / options.rate;
  const double rms[2] = {std::sqrt(stats[0].sum_squares / std::max<int64_t>(1, total)),
                         std::sqrt(stats[1].sum_squares / std::max<int64_t>(1, total))};
  const double factor = cpu > 0 ? seconds / cpu : 0;
  const char* format_name = options.float_output ? "float32" : "pcm24";
  auto db = [](double v) { return v > 0 ? 20 * std::log10(v) : -std::numeric_limits<double>::infinity(); };
  if (options.json) {
    JSON::Value summary(JSON::Value::Object);
    summary[L"output"] = vsthost::utf8_to_wide(options.output);
    summary[L"container"] = container == SF_FORMAT_AIFF ? L"aiff" : L"wav";
    summary[L"sample_rate"] = info.samplerate;
    summary[L"format"] = vsthost::utf8_to_wide(format_name);
    summary[L"duration_seconds"] = seconds;
    summary[L"peak"] = JSON::Value(JSON::Deque{stats[0].peak, stats[1].peak});
    summary[L"rms"] = JSON::Value(JSON::Deque{rms[0], rms[1]});
    summary[L"nonfinite_samples"] = stats[0].nonfinite + stats[1].nonfinite;
    summary[L"sound_status"] = vsthost::utf8_to_wide(status_name(status));
    summary[L"cpu_seconds"] = cpu;
    summary[L"realtime_factor"] = factor;
    std::printf("%s\n", summary.asciify(2, 2).c_str());
  } else {
    std::printf("rendered    %s (%s, %s, %d Hz, stereo)\n", options.output.c_str(),
                container == SF_FORMAT_AIFF ? "AIFF" : "WAV",
                options.float_output ? "32-bit float" : "24-bit", info.samplerate);
    std::printf("sound       %s\n", status == 0 ? "none asked for" : status_name(status));
    std::printf("duration    %.3f s\n", seconds);
    std::printf("peak        L %.4f (%.1f dBFS)   R %.4f (%.1f dBFS)\n", stats[0].peak, db(stats[0].peak),
                stats[1].peak, db(stats[1].peak));
    std::printf("rms         L %.4f (%.1f dBFS)   R %.4f (%.1f dBFS)\n", rms[0], db(rms[0]), rms[1],
                db(rms[1]));
    if (stats[0].nonfinite + stats[1].nonfinite)
      std::printf("non-finite  %lld samples (written as 0)\n",
                  static_cast<long long>(stats[0].nonfinite + stats[1].nonfinite));
    std::printf("cpu         %.3f s\n", cpu);
    std::printf("real-time   %.1fx\n", factor);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = render::parse_options(argc, argv, &error);
  if (!options) {
    if (error.empty()) {
      std::fputs(render::usage(), stdout);
      return 0;
    }
    std::fprintf(stderr, "vimble-render: %s\n", error.c_str());
    return 2;
  }
  // A stopped render removes its partial file (see PartialFile) before it exits.
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);
  try {
    return run(*options, argv[0]);
  } catch (const Fail& fail) {
    std::fprintf(stderr, "vimble-render: %s\n", fail.message.c_str());
    return fail.status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vimble-render: %s\n", e.what());
  }
  return 1;
}
