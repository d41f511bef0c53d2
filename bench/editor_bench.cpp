// The editor left open in a window with audio running: how much of one core the editor's
// thread (the host's UI thread: idle, redraws) takes, with a patch that uses every controller
// type and the grain sketch moving.
//
//   xvfb-run -a build/bin/bench_editor                      # a minute
//   xvfb-run -a build/bin/bench_editor --benchmark_filter=/5  # five seconds
//
// Run from the source folder: the plug-in is build/vimble.so (or the path in VIMBLE_PLUGIN), the
// patch scripts/every_controller_patch.json. The counter gui_core_percent
// is the editor thread's CPU time over the wall-clock time, in percent of one core.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "../tests/gui/every_controller_state.h"
#include "host/vst_host.h"

// Xlib comes last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

constexpr float RATE = 44100.f;
constexpr int BLOCK = 512;
constexpr int32_t VENDOR_INDEX = vst2::fourcc("Vmbl");
constexpr intptr_t VENDOR_LOAD_STATUS = 1;
constexpr intptr_t STATUS_LAST_IN_PROGRESS = 5;

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Four seconds of a chord with a little noise, as a 16-bit WAVE file.
std::string write_sound() {
  const auto path = std::filesystem::temp_directory_path() / "vimble-editor-bench.wav";
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return {};
  std::vector<float> frames(2 * 44100 * 4);
  uint32_t noise = 1;
  for (size_t i = 0; i < frames.size() / 2; ++i) {
    const double t = double(i) / 44100;
    noise = noise * 1664525u + 1013904223u;
    const double s = 0.2 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277 * t) + std::sin(2 * M_PI * 330 * t)) +
                     0.05 * ((noise >> 8) / double(1 << 24) - 0.5);
    frames[2 * i] = frames[2 * i + 1] = static_cast<float>(s * std::min(1.0, 4 - t));
  }
  sf_writef_float(file, frames.data(), static_cast<sf_count_t>(frames.size() / 2));
  sf_close(file);
  return path.string();
}

void BM_EditorOpenWithAudio(benchmark::State& state) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    state.SkipWithError("no X display: run it under xvfb-run");
    return;
  }
  // Closing the editor writes the default patch file into the user's settings folder: a folder
  // of the benchmark's own stands for it.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vimble-editor-bench";
  std::filesystem::create_directories(folder);
  ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  const char* env = std::getenv("VIMBLE_PLUGIN");
  std::string error;
  auto plugin = vsthost::Plugin::load(env ? env : "build/vimble.so", &error);
  const std::string sound = write_sound();
  if (!plugin || sound.empty()) {
    state.SkipWithError(plugin ? "cannot write the sound" : error.c_str());
    XCloseDisplay(display);
    return;
  }
  plugin->set_sample_rate(RATE);
  plugin->set_block_size(BLOCK);
  const std::string chunk = korvel::gui::testing::every_controller_state(sound);
  if (korvel::gui::testing::every_controller_members().empty()) {
    state.SkipWithError("no scripts/every_controller_patch.json: run it from the source folder");
    XCloseDisplay(display);
    return;
  }
  plugin->set_chunk(chunk);
  for (int i = 0; i < 6000; ++i) {  // the sound loads (30 s at most)
    const intptr_t status = plugin->vendor_specific(VENDOR_INDEX, VENDOR_LOAD_STATUS);
    if (status == 0 || status > STATUS_LAST_IN_PROGRESS) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  plugin->resume();
  plugin->start_process();

  vst2::ERect size{0, 0, 573, 1040};
  vst2::ERect* rect = nullptr;
  if (plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect) && rect) size = *rect;
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                            unsigned(size.right - size.left), unsigned(size.bottom - size.top), 0, 0,
                                            BlackPixel(display, DefaultScreen(display)));
  XMapWindow(display, window);
  XSync(display, False);

  // The host's audio thread, in real time.
  std::atomic<bool> running{true};
  std::thread audio([&] {
    std::vector<float> left(BLOCK), right(BLOCK);
    const auto period = std::chrono::microseconds(static_cast<int64_t>(1e6 * BLOCK / RATE));
    auto next = std::chrono::steady_clock::now();
    while (running) {
      plugin->process(left.data(), right.data(), BLOCK);
      next += period;
      std::this_thread::sleep_until(next);
    }
  });

  const auto seconds = std::chrono::seconds(state.range(0));
  double busy = 0;
  double wall = 0;
  for (auto _ : state) {
    plugin->editor_open(reinterpret_cast<void*>(window));
    const double cpu0 = thread_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    // The host's UI loop: the editor's idle about 50 times a second.
    while (std::chrono::steady_clock::now() - start < seconds) {
      while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
      }
      plugin->editor_idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    busy = thread_cpu_seconds() - cpu0;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    plugin->editor_close();
  }
  running = false;
  audio.join();
  plugin->suspend();
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  std::filesystem::remove(sound);
  std::filesystem::remove_all(folder);
  state.counters["gui_core_percent"] = 100 * busy / wall;
  state.counters["gui_cpu_seconds"] = busy;
}

BENCHMARK(BM_EditorOpenWithAudio)->Arg(60)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
