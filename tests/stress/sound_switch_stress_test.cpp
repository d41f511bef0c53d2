// States whose sounds differ in rate, channel count and length are taken on a host thread while
// the audio thread renders: every grain reads inside the sound it holds. Run in the
// AddressSanitizer build (a read outside a sound is a failure there) and the ThreadSanitizer one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_analysis_pack.h"
#include "host/vst_host.h"
#include "support/test_wav.h"
#include "synth/engine/synth.h"
#include "synth/state_fixture.h"

namespace korvel::vimble {
namespace {

using namespace std::chrono_literals;

constexpr auto DURATION = 1500ms;

struct SoundSpec {
  const char* name;
  uint32_t rate;
  int channels;
  uint32_t frames;
};

// Short and long, mono to three channels, 8 kHz to 96 kHz.
constexpr SoundSpec SOUNDS[] = {{"mono8k.wav", 8000, 1, 3000},
                                {"stereo44k.wav", 44100, 2, 88200},
                                {"three22k.wav", 22050, 3, 30000},
                                {"mono96k.wav", 96000, 1, 200000}};

// The sounds in dir, and one state per sound whose working patch names it with a selection that
// only the longest sound holds or none (the whole sound), dense grains whose start the random
// walk spreads over the selection, and pitch up and down.
class SoundSwitch {
 public:
  explicit SoundSwitch(const state_fixture::TempDir& dir) {
    for (const SoundSpec& s : SOUNDS) {
      const std::string path = dir.file(s.name);
      write_test_wav(path, s.frames, s.channels, s.rate, [&](int c, uint32_t i) {
        return int16_t(12000 * std::sin(2 * std::numbers::pi * (200.0 + 50 * c) * i / s.rate));
      });
      paths.push_back(path);
      states.push_back(state(path, states.size()));
    }
  }

  static std::string state(const std::string& path, size_t k) {
    std::ostringstream s;
    s << "{\"apply.changetime\": 0, \"patch.1\": {\"sound.start\": " << 1000 * k
      << ", \"sound.end\": " << (k % 2 ? 190000 : 0)
      << ", \"sound.play_rate\": " << (k % 2 ? -3 : 2)
      << ", \"grain.rate\": 2000, \"grain.length\": 25, \"grain.freq\": " << (k % 2 ? 25 : -13)
      << ", \"grain.gliss\": 5, \"grain.amp\": 0.3, \"filter.low\": 0.3,"
      << " \"delay.time\": 30, \"delay.feedback\": 0.3, \"timestamp\": 1,"
      << " \"sound.play_position.controller.0\": {\"type\": \"random\", \"amount\": 1,"
      << " \"walk\": 1, \"spread\": 1},"
      << " \"soundfile\": " << state_fixture::json_string(path) << "}}";
    return s.str();
  }

  std::vector<std::string> paths;
  std::vector<std::string> states;
};

// Grains found reading outside the sound they hold, counted by the checking renderer.
std::atomic<long> misplaced_grains{0};
RenderStepFn checked_renderer = nullptr;

// Before each step: every grain reads the samples of the sound it holds, at a position inside
// it (a read takes the 3 frames after its position, which the sound's guard frames hold). Then
// the engine's own renderer.
void render_step_checked(Grain* const* grains, size_t count, const double* gate, float* left,
                         float* right) noexcept {
  for (size_t k = 0; k < count; ++k) {
    const Grain& g = *grains[k];
    const bool same_sound = g.sound && g.view.samples == g.sound->samples.data() &&
                            g.view.frames == static_cast<int32_t>(g.sound->framecount) &&
                            g.view.channels == static_cast<int32_t>(g.sound->format.channels);
    if (!same_sound || !(g.pos >= 0.0 && g.pos <= g.view.frames)) misplaced_grains.fetch_add(1);
  }
  checked_renderer(grains, count, gate, left, right);
}

// The engine: a host thread takes the states back and automates the selection while the audio
// thread renders; before each step the checking renderer looks at every grain.
TEST(SoundSwitchStress, StatesWithOtherSoundsAgainstRendering) {
  state_fixture::TempDir dir;
  const SoundSwitch sounds(dir);
  Synth synth;
  synth.set_framerate(44100);
  synth.params.resize_patches(130);
  synth.params.set_random_seed(3);
  checked_renderer = best_render_step();
  misplaced_grains = 0;
  synth.set_renderer(&render_step_checked);
  synth.start();

  std::atomic<bool> done{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    std::vector<float> left(64), right(64);
    float* outputs[2] = {left.data(), right.data()};
    while (!done.load()) {
      synth.generate(nullptr, outputs, 64);
      blocks.fetch_add(1);
      for (float v : left)
        if (!std::isfinite(v)) {
          ADD_FAILURE() << "a sample that is not a number";
          break;
        }
    }
  });
  std::minstd_rand random(5);
  long loads = 0;
  const auto end = std::chrono::steady_clock::now() + DURATION;
  while (std::chrono::steady_clock::now() < end) {
    // A state taken again and again: first its sound is on the way, then it plays (the same
    // sound), while another state's sound may still be arriving.
    const std::string& text = sounds.states[random() % sounds.states.size()];
    for (int k = 0; k < 6; ++k) {
      synth.params.loads(text);
      ++loads;
      std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 2500));
    }
    // The host's selection, converted over whichever sound it sees installed.
    for (int k = 0; k < 20; ++k)
      synth.params.setNormalValue(static_cast<int>(random() % 2), (random() % 1001) / 1000.0);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
  }
  done = true;
  audio.join();
  EXPECT_EQ(misplaced_grains.load(), 0) << "grains read outside their sounds";
  EXPECT_GT(loads, 10);
  EXPECT_GT(blocks.load(), 10);
  synth.wait_for_loads(10000);
}

// The same through the plug-in's binary interface: setChunk and rate changes on the host's
// thread against processReplacing with notes on the audio thread.
TEST(SoundSwitchStress, SetChunkWithOtherSoundsAgainstProcessReplacing) {
  state_fixture::TempDir dir;
  state_fixture::WorkingDirectory cd(dir.path());  // no ./vimble.json is read or left behind
  const SoundSwitch sounds(dir);
  std::string error;
  auto plugin = vsthost::Plugin::load(VIMBLE_PLUGIN_PATH, &error);
  ASSERT_TRUE(plugin) << error;
  plugin->set_sample_rate(48000);
  plugin->set_block_size(160);
  plugin->resume();

  std::atomic<bool> done{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    std::vector<float> left(160), right(160);
    uint8_t note = 40;
    while (!done.load()) {
      if (blocks.load() % 16 == 0) {
        plugin->send_midi({{3, 0x90, note, 90}, {90, 0x80, static_cast<uint8_t>(note - 1), 0}});
        note = static_cast<uint8_t>(40 + (note + 7) % 40);
      }
      plugin->process(left.data(), right.data(), 160);
      blocks.fetch_add(1);
      for (float v : left)
        if (!std::isfinite(v) || std::fabs(v) > 8.f) {
          ADD_FAILURE() << "sample " << v;
          return;
        }
    }
  });
  std::minstd_rand random(9);
  long chunks = 0;
  const auto end = std::chrono::steady_clock::now() + DURATION;
  while (std::chrono::steady_clock::now() < end) {
    const std::string& text = sounds.states[random() % sounds.states.size()];
    EXPECT_EQ(plugin->set_chunk(text), static_cast<intptr_t>(text.size()));
    if (++chunks % 8 == 0) {
      // A rate change the way hosts make it, while the audio thread keeps calling.
      plugin->suspend();
      plugin->set_sample_rate(chunks % 16 ? 22050.f : 48000.f);
      plugin->resume();
    }
    for (int k = 0; k < 3; ++k) {
      plugin->set_parameter(static_cast<int>(random() % 2), (random() % 1001) / 1000.f);
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
    }
  }
  done = true;
  audio.join();
  EXPECT_GT(chunks, 10);
  EXPECT_GT(blocks.load(), 10);
}

}  // namespace
}  // namespace korvel::vimble
