// What hosts do to the plug-in, through its binary interface: parameters set right after a state
// load, notes in the first block, sample-rate changes while playing, rates no audio device has,
// and a suspend followed at once by a resume.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/vst_host.h"
#include "support/test_wav.h"
#include "synth/state_fixture.h"

namespace {

using state_fixture::TempDir;
using state_fixture::WorkingDirectory;

constexpr int BLOCK = 256;
constexpr int32_t VENDOR_INDEX = vst2::fourcc("Vmbl");
constexpr intptr_t VENDOR_LOAD_STATUS = 1;
constexpr intptr_t VENDOR_SET_SEED = 2;
constexpr intptr_t READY = 10;

float peak(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX) {
  float p = 0;
  for (size_t i = from; i < std::min(to, x.size()); ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

double rms(const std::vector<float>& x, size_t from, size_t to) {
  to = std::min(to, x.size());
  if (to <= from) return 0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(to - from));
}

bool all_finite(const vsthost::StereoBuffer& b) {
  for (const auto* x : {&b.left, &b.right})
    for (float v : *x)
      if (!std::isfinite(v)) return false;
  return true;
}

class HostFaults : public ::testing::Test {
 protected:
  HostFaults() {
    // A two-second stereo sine at 44.1 kHz: 441 Hz is exactly 100 frames a period.
    write_test_wav(sound_, 88200, 2, 44100, [](int, uint32_t i) {
      return static_cast<int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * i / 100.0)));
    });
  }

  // The working patch over the sine: plain overlapping grains, no effects, plus extra members.
  std::string state(const std::string& extra_members = "") const {
    std::ostringstream s;
    s << "{\"patch.1\": {\"sound.start\": 0, \"sound.end\": 0, \"sound.play_rate\": 1,"
      << " \"grain.rate\": 40, \"grain.length\": 100, \"grain.freq\": 1, \"grain.gliss\": 0,"
      << " \"grain.attack\": 0.5, \"grain.decay\": 0.5, \"grain.amp\": 0.5, \"grain.pan\": 0,"
      << " \"dist.clip\": 0, \"dist.bitcrush\": 14, \"dist.tone\": 50, \"filter.freq\": 1200,"
      << " \"filter.width\": 0.5, \"filter.low\": 0, \"filter.mid\": 0, \"filter.high\": 0,"
      << " \"filter2.freq\": 1200, \"filter2.width\": 0.5, \"delay.time\": 0,"
      << " \"delay.feedback\": 0, \"timestamp\": 1, " << extra_members
      << " \"soundfile\": " << state_fixture::json_string(sound_) << "}}";
    return s.str();
  }

  // A new instance at rate with the state taken and (with wait) its sound loaded, not yet
  // installed: that happens in the first block. Seeded, so that two instances render alike.
  std::unique_ptr<vsthost::Plugin> open(float rate, const std::string& text, bool wait = true) {
    std::string error;
    auto plugin = vsthost::Plugin::load(VIMBLE_PLUGIN_PATH, &error);
    EXPECT_TRUE(plugin) << error;
    if (!plugin) return nullptr;
    plugin->set_sample_rate(rate);
    plugin->set_block_size(BLOCK);
    plugin->vendor_specific(VENDOR_INDEX, VENDOR_SET_SEED, nullptr, 5);
    plugin->set_chunk(text);
    if (wait && !wait_for_sound(*plugin)) return nullptr;
    return plugin;
  }

  static bool wait_for_sound(vsthost::Plugin& plugin) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (plugin.vendor_specific(VENDOR_INDEX, VENDOR_LOAD_STATUS) != READY) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the sound did not load";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  TempDir dir;
  WorkingDirectory cd{dir.path()};  // no ./vimble.json is read or left behind
  std::string sound_ = dir.file("sine.wav");
};

// A host that restores a project and then replays its automation before the first block keeps
// its values when the sound's load completes.
TEST_F(HostFaults, ParametersSetAfterAStateLoadSurviveTheLoadsCompletion) {
  auto plugin = open(44100, state());
  ASSERT_TRUE(plugin);
  const struct {
    int index;
    float value;
  } automation[] = {{4, 0.9f}, {11, 0.3f}, {5, 0.2f}, {12, 0.75f}};
  for (const auto& a : automation) plugin->set_parameter(a.index, a.value);
  plugin->resume();
  plugin->render(BLOCK * 8, BLOCK);
  for (const auto& a : automation)
    EXPECT_NEAR(plugin->get_parameter(a.index), a.value, 1e-6) << "parameter " << a.index;
  // The patch's selection came with its sound: the whole sine.
  EXPECT_EQ(std::stod(plugin->param_display(1)), 88200.0);
}

// The note of the first block after a state load is gated by its envelope like every later
// note: as loud, and its release glides instead of cutting off. So it is when the sound has
// loaded before that block and when it is still loading.
TEST_F(HostFaults, TheFirstBlocksNotePlaysLikeLaterNotes) {
  for (bool loaded : {true, false}) {
    SCOPED_TRACE(loaded ? "sound loaded before the first block" : "sound still loading");
    auto plugin = open(44100, state(), loaded);
    ASSERT_TRUE(plugin);
    plugin->resume();
    const int hold = 22050, rest = 66150;
    auto play_note = [&] {
      plugin->send_midi({{0, 0x90, 60, 100}});
      vsthost::StereoBuffer held = plugin->render(BLOCK, BLOCK);
      // The sound arrives while the note is held.
      if (!loaded) {
        EXPECT_TRUE(wait_for_sound(*plugin));
      }
      const vsthost::StereoBuffer rest_of_hold = plugin->render(hold - BLOCK, BLOCK);
      held.left.insert(held.left.end(), rest_of_hold.left.begin(), rest_of_hold.left.end());
      plugin->send_midi({{0, 0x80, 60, 0}});
      vsthost::StereoBuffer after = plugin->render(rest, BLOCK);
      held.left.insert(held.left.end(), after.left.begin(), after.left.end());
      return held.left;
    };
    const std::vector<float> first = play_note();
    const std::vector<float> second = play_note();
    const double first_level = rms(first, hold / 2, hold);
    const double second_level = rms(second, hold / 2, hold);
    ASSERT_GT(second_level, 0.01);
    EXPECT_NEAR(first_level / second_level, 1.0, 0.2);
    // 50 ms into the release both notes still sound at a similar level.
    EXPECT_GT(rms(first, hold + 2000, hold + 2400), 0.5 * rms(second, hold + 2000, hold + 2400));
    EXPECT_GT(rms(first, hold, hold + 64), 0.5 * rms(first, hold - 64, hold));
  }
}

// Peaks over windows of a quarter second.
std::vector<float> window_peaks(const std::vector<float>& x, int window) {
  std::vector<float> peaks;
  for (size_t at = 0; at < x.size(); at += static_cast<size_t>(window))
    peaks.push_back(peak(x, at, at + static_cast<size_t>(window)));
  return peaks;
}

// A rate change while playing (suspend, new rate, resume) gives at once the level a new instance
// has at that rate: no grain of the old rate plays on, nothing of the old delay line returns.
TEST_F(HostFaults, ARateChangeWhilePlayingMatchesAFreshInstanceAtTheNewRate) {
  const std::string text = state("\"delay.time\": 150, \"delay.feedback\": 0.5, ");
  const struct {
    float from, to;
  } changes[] = {{8000, 192000}, {192000, 8000}, {44100, 96000}, {96000, 22050}};
  for (const auto& change : changes) {
    SCOPED_TRACE(std::to_string(change.from) + " Hz to " + std::to_string(change.to) + " Hz");
    const int seconds = 2;
    const int frames = static_cast<int>(change.to) * seconds;
    auto fresh = open(change.to, text);
    ASSERT_TRUE(fresh);
    fresh->resume();
    const vsthost::StereoBuffer reference = fresh->render(frames, BLOCK);
    const float reference_peak = std::max(peak(reference.left), peak(reference.right));
    ASSERT_GT(reference_peak, 0.05f);

    auto plugin = open(change.from, text);
    ASSERT_TRUE(plugin);
    plugin->resume();
    plugin->render(static_cast<int>(change.from), BLOCK);
    plugin->suspend();
    plugin->set_sample_rate(change.to);
    plugin->resume();
    const vsthost::StereoBuffer after = plugin->render(frames, BLOCK);
    ASSERT_TRUE(all_finite(after));
    const int window = static_cast<int>(change.to) / 4;
    for (const auto* channel : {&after.left, &after.right}) {
      const std::vector<float> peaks = window_peaks(*channel, window);
      for (size_t w = 0; w < peaks.size(); ++w)
        EXPECT_LE(peaks[w], 1.3f * reference_peak) << "window " << w;
    }
  }
}

// Rates no audio device runs at are refused: the instance keeps its rate and renders exactly as
// one that was never asked; the usable range's ends are taken.
TEST_F(HostFaults, RatesThePlugInCannotUseAreRefused) {
  auto reference = open(44100, state());
  ASSERT_TRUE(reference);
  reference->resume();
  const vsthost::StereoBuffer expected = reference->render(BLOCK * 40, BLOCK);
  ASSERT_GT(peak(expected.left), 0.05f);

  const float refused[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), -44100.f, 0.f, 7999.f,
                           768001.f, 1e8f, 1e9f, 3e38f};
  for (float rate : refused) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    auto plugin = open(44100, state());
    ASSERT_TRUE(plugin);
    plugin->set_sample_rate(rate);
    plugin->resume();
    const vsthost::StereoBuffer got = plugin->render(BLOCK * 40, BLOCK);
    EXPECT_TRUE(got.left == expected.left && got.right == expected.right);
  }
  for (float rate : {8000.f, 192000.f}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    auto plugin = open(44100, state());
    ASSERT_TRUE(plugin);
    plugin->set_sample_rate(rate);
    plugin->resume();
    const vsthost::StereoBuffer got = plugin->render(BLOCK * 40, BLOCK);
    EXPECT_TRUE(all_finite(got));
    EXPECT_GT(peak(got.left), 0.05f);
    EXPECT_FALSE(got.left == expected.left);
  }
}

// A suspend followed at once by a resume (hosts do this before a bounce) keeps playing: the
// output is that of an instance never suspended, with no drop to silence and no new fade-in.
TEST_F(HostFaults, ASuspendAndAnImmediateResumeKeepPlaying) {
  auto plugin = open(44100, state());
  auto steady = open(44100, state());
  ASSERT_TRUE(plugin && steady);
  plugin->resume();
  steady->resume();
  const vsthost::StereoBuffer before = plugin->render(44100, BLOCK);
  ASSERT_GT(rms(before.left, 22050, 44100), 0.02);
  steady->render(44100, BLOCK);
  plugin->suspend();
  plugin->resume();
  const vsthost::StereoBuffer after = plugin->render(BLOCK * 8, BLOCK);
  const vsthost::StereoBuffer expected = steady->render(BLOCK * 8, BLOCK);
  EXPECT_TRUE(after.left == expected.left && after.right == expected.right);
  EXPECT_GT(peak(after.left, 0, 32), 0.3f * peak(before.left, 44100 - BLOCK)) << "no fade-in";
}

// A suspend, blocks while suspended and a resume fade in again to the level that was playing,
// never above it.
TEST_F(HostFaults, AResumeAfterBlocksFadesInWithoutOvershoot) {
  auto plugin = open(44100, state());
  ASSERT_TRUE(plugin);
  plugin->resume();
  const vsthost::StereoBuffer before = plugin->render(88200, BLOCK);
  const float steady = std::max(peak(before.left, 22050), peak(before.right, 22050));
  plugin->suspend();
  plugin->render(BLOCK * 20, BLOCK);
  plugin->resume();
  const vsthost::StereoBuffer after = plugin->render(88200, BLOCK);
  EXPECT_LT(std::fabs(after.left[0]), 0.05f) << "it fades in";
  EXPECT_LE(std::max(peak(after.left), peak(after.right)), 1.2f * steady);
}

}  // namespace
