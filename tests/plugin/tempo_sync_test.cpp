// Grains on the song's grid, through the plug-in's entry point with a host that keeps time: the
// onsets of short grains on a steady sound fall on the grid's frames, follow tempo changes and
// jumps of the song position, and run free at 120 BPM for a host that keeps no time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/vst_host.h"
#include "support/test_wav.h"

namespace {

constexpr int RATE = 44100;
constexpr int SIXTEENTH = 13;  // "grain.rate.sync": 1/16

// A steady level, so that a grain sounds from its first sample.
const std::string& steady_path() {
  static const std::string path = [] {
    const auto file = std::filesystem::temp_directory_path() /
                      ("vimble-tempo-steady-" + std::to_string(::getpid()) + ".wav");
    write_test_wav(file, RATE, 1, RATE, [](int, uint32_t) { return static_cast<int16_t>(12000); });
    return file.string();
  }();
  return path;
}

// Short grains, nothing that sounds between them (no echo, no filter).
std::string state(int grid, const std::string& more = "") {
  std::ostringstream s;
  s << "{\"patch.1\": {\"soundfile\": \"" << steady_path() << "\", \"sound.play_rate\": 1,"
    << " \"grain.rate\": 3, \"grain.length\": 10, \"grain.freq\": 1, \"grain.amp\": 0.8,"
    << " \"grain.pan\": 0, \"delay.feedback\": 0, \"delay.time\": 0, \"filter.low\": 0,"
    << " \"filter.mid\": 0, \"filter.high\": 0, \"grain.rate.sync\": " << grid
    << more << ", \"timestamp\": 1}}";
  return s.str();
}

struct Host {
  std::unique_ptr<vsthost::Plugin> plugin;
  std::vector<float> out;  // the left channel of everything rendered

  explicit Host(int grid, bool keeps_time = true, const std::string& more = "") {
    std::string error;
    plugin = vsthost::Plugin::load(VIMBLE_PLUGIN_PATH, &error);
    EXPECT_TRUE(plugin) << error;
    plugin->set_sample_rate(RATE);
    plugin->set_block_size(512);
    vsthost::Transport t;
    t.answers = keeps_time;
    t.playing = false;  // until the sound is there
    plugin->set_transport(t);
    plugin->set_chunk(state(grid, more));
    plugin->resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (plugin->vendor_specific(vst2::fourcc("Vmbl"), 1) != 10 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Renders frames in blocks of block, the transport moving on by itself.
  void play(int64_t frames, int block) {
    std::vector<float> left(block), right(block);
    for (int64_t done = 0; done < frames;) {
      const int n = static_cast<int>(std::min<int64_t>(block, frames - done));
      plugin->process(left.data(), right.data(), n);
      out.insert(out.end(), left.begin(), left.begin() + n);
      done += n;
    }
  }
};

// The plug-in fades in over the first frames it renders.
constexpr int FADE = 64;

// Frames (from the first rendered, after the fade-in) where a grain starts: sound after silence.
std::vector<int64_t> onsets(const std::vector<float>& x) {
  std::vector<int64_t> found;
  for (size_t i = FADE; i < x.size(); ++i)
    if (x[i] != 0.f && x[i - 1] == 0.f) found.push_back(static_cast<int64_t>(i));
  return found;
}

// The frames of the grid points in [from, to) of a song at bpm that was at ppq at frame start:
// the first frame at or after each point.
std::vector<int64_t> grid_frames(double bpm, double grid_quarters, int64_t start, double ppq,
                                 int64_t from, int64_t to) {
  const double frames_per_quarter = RATE * 60.0 / bpm;
  std::vector<int64_t> frames;
  for (double n = std::ceil(ppq / grid_quarters - 1e-9);; ++n) {
    const int64_t f = start + static_cast<int64_t>(std::ceil((n * grid_quarters - ppq) * frames_per_quarter - 1e-6));
    if (f >= to) break;
    if (f >= from) frames.push_back(f);
  }
  return frames;
}

}  // namespace

TEST(TempoSync, GrainsStartOnTheGridToTheFrame) {
  struct Case {
    double bpm;
    int block;
  } cases[] = {{120, 512}, {120, 100}, {97, 256}, {97, 61}};
  for (const Case& c : cases) {
    SCOPED_TRACE("bpm " + std::to_string(c.bpm) + ", block " + std::to_string(c.block));
    Host host(SIXTEENTH);
    vsthost::Transport t;
    t.tempo = c.bpm;
    t.ppq = 0;
    host.plugin->set_transport(t);
    host.play(3 * RATE, c.block);
    EXPECT_EQ(onsets(host.out), grid_frames(c.bpm, 0.25, 0, 0.0, FADE, 3 * RATE));
  }
}

// Every voice of a chord keeps the grid: its grains start with the others', to the frame.
TEST(TempoSync, VoicesOfAChordStartTheirGrainsOnTheGrid) {
  Host host(SIXTEENTH, true, ", \"voices\": 4");
  vsthost::Transport t;
  host.plugin->set_transport(t);
  host.plugin->send_midi({{0, 0x90, 60, 100}, {0, 0x90, 67, 100}});
  host.play(2 * RATE, 100);
  EXPECT_EQ(onsets(host.out), grid_frames(120, 0.25, 0, 0.0, FADE, 2 * RATE));
}

TEST(TempoSync, TheGridFollowsATempoChangeAndAJump) {
  constexpr int BLOCK = 256;
  Host host(SIXTEENTH);
  vsthost::Transport t;
  host.plugin->set_transport(t);
  // Two bars at 120 BPM; from bar 3 on 97 BPM; then the song is located back to 2.1 beats.
  const int64_t bar3 = 4 * RATE, located = bar3 + RATE * 3 / 2, end = located + RATE * 3 / 2;
  host.play(bar3, BLOCK);
  t.tempo = 97;
  t.ppq = 8;
  host.plugin->set_transport(t);
  host.play(located - bar3, BLOCK);
  t.ppq = 2.1;
  host.plugin->set_transport(t);
  host.play(end - located, BLOCK);

  std::vector<int64_t> expected = grid_frames(120, 0.25, 0, 0.0, FADE, bar3);
  for (int64_t f : grid_frames(97, 0.25, bar3, 8.0, bar3, located)) expected.push_back(f);
  for (int64_t f : grid_frames(97, 0.25, located, 2.1, located, end)) expected.push_back(f);
  EXPECT_EQ(onsets(host.out), expected);
}

TEST(TempoSync, WithoutTheSongPositionTheGridRunsFreeAtTheLastTempo) {
  struct Case {
    const char* what;
    bool answers, playing;
    double bpm;
  } cases[] = {{"a host that keeps no time: 120 BPM", false, false, 97},
               {"a stopped transport at 97 BPM", true, false, 97}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host(SIXTEENTH, c.answers);
    vsthost::Transport t;
    t.answers = c.answers;
    t.playing = c.playing;
    t.tempo = c.bpm;
    host.plugin->set_transport(t);
    host.play(3 * RATE, 512);
    const double sixteenth = RATE * 60.0 / (c.answers ? c.bpm : 120.0) / 4;
    const std::vector<int64_t> found = onsets(host.out);
    ASSERT_GE(found.size(), 10u);
    // The free clock starts grains on the engine's 8-frame steps.
    for (size_t k = 1; k < found.size(); ++k)
      EXPECT_NEAR(static_cast<double>(found[k] - found[k - 1]), sixteenth, 8.0) << "onset " << k;
    EXPECT_GT(host.plugin->time_requests(), 0);
  }
}

TEST(TempoSync, SettingsShowTheirTexts) {
  std::string error;
  auto plugin = vsthost::Plugin::load(VIMBLE_PLUGIN_PATH, &error);
  ASSERT_TRUE(plugin) << error;
  const auto id_of = [&](const std::string& name) {
    for (int id = 0; id < plugin->effect()->numParams; ++id)
      if (plugin->param_name(id) == name) return id;
    return -1;
  };
  struct Case {
    const char* name;
    double value, top;  // the value and the top of its range
    const char* text;
  } cases[] = {{"grain.rate.sync", 0, 21, "off"},     {"grain.rate.sync", 13, 21, "1/16"},
               {"grain.rate.sync", 14, 21, "1/16."},  {"grain.rate.sync", 12, 21, "1/8T"},
               {"sound.sync", 8, 64, "8 beats"},      {"sound.sync", 1, 64, "1 beat"},
               {"delay.time.sync", 21, 21, "1/64T"},  {"lfo.sync", 1, 1, "on"}};
  for (const Case& c : cases) {
    const int id = id_of(c.name);
    ASSERT_GE(id, 0) << c.name;
    plugin->set_parameter(id, static_cast<float>(c.value / c.top));
    EXPECT_EQ(plugin->param_display(id), c.text) << plugin->param_name(id) << " = " << c.value;
  }
}
