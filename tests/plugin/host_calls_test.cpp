// What hosts hand the plug-in beyond the usual: null pointers, values that are not numbers, event
// offsets outside the block, and the controllers sent when the transport stops.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/vst_host.h"
#include "support/test_wav.h"

namespace {

constexpr int RATE = 44100;
constexpr int BLOCK = 256;

double rms(const std::vector<float>& x, size_t from, size_t to) {
  to = std::min(to, x.size());
  if (to <= from) return 0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(to - from));
}

bool all_finite(const vsthost::StereoBuffer& out) {
  const auto finite = [](float v) { return std::isfinite(v); };
  return std::all_of(out.left.begin(), out.left.end(), finite) &&
         std::all_of(out.right.begin(), out.right.end(), finite);
}

std::unique_ptr<vsthost::Plugin> load_plugin() {
  std::string error;
  auto plugin = vsthost::Plugin::load(VIMBLE_PLUGIN_PATH, &error);
  EXPECT_TRUE(plugin) << error;
  return plugin;
}

TEST(HostCalls, NullPointersOnEveryOpcodeAreAnsweredWithoutACrash) {
  auto plugin = load_plugin();
  ASSERT_TRUE(plugin);
  plugin->set_sample_rate(RATE);
  plugin->set_block_size(BLOCK);
  for (int32_t opcode = 0; opcode < 100; ++opcode) {
    if (opcode == vst2::effClose || opcode == vst2::effSetSampleRate ||
        opcode == vst2::effSetBlockSize)
      continue;
    SCOPED_TRACE(opcode);
    const intptr_t answer = plugin->dispatch(opcode, 0, 0, nullptr, 0.f);
    if (opcode == vst2::effGetChunk || opcode == vst2::effEditGetRect || opcode == vst2::effCanDo ||
        (opcode >= vst2::effGetEffectName && opcode <= vst2::effGetProductString)) {
      EXPECT_EQ(answer, 0);
    }
  }
  // The instance is whole afterwards.
  plugin->resume();
  const vsthost::StereoBuffer out = plugin->render(4 * BLOCK, BLOCK);
  EXPECT_TRUE(all_finite(out));
  EXPECT_EQ(plugin->effect_name(), "Quintera");
  EXPECT_EQ(plugin->param_name(4), "grain.rate");
}

TEST(HostCalls, ParameterValuesOutsideZeroToOneAreIgnored) {
  auto plugin = load_plugin();
  ASSERT_TRUE(plugin);
  using limits = std::numeric_limits<float>;
  const float bad[] = {limits::quiet_NaN(), -limits::quiet_NaN(), limits::infinity(),
                       -limits::infinity(), -0.001f, 1.001f};
  for (int index = 0; index < plugin->effect()->numParams; ++index) {
    const float before = plugin->get_parameter(index);
    for (float value : bad) {
      plugin->set_parameter(index, value);
      ASSERT_EQ(plugin->get_parameter(index), before) << "parameter " << index << ", " << value;
    }
  }
}

// A two-second stereo 441 Hz sine (100 frames a period, so it loops without a seam).
class SineFile {
 public:
  SineFile()
      : path_(std::filesystem::temp_directory_path() /
              ("vimble-host-calls-" + std::to_string(::getpid()) + ".wav")) {
    write_test_wav(path_, 2 * RATE, 2, RATE, [](int, uint32_t i) {
      return static_cast<int16_t>(
          std::lround(16000 * std::sin(2 * std::numbers::pi * 441 * i / RATE)));
    });
  }
  ~SineFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Plain grains over the sine, no effects; notes gate them through the first envelope.
std::string sine_state(const std::string& sound) {
  std::ostringstream s;
  s << "{\"patch.1\": {\"sound.start\": 0, \"sound.end\": 0, \"sound.play_rate\": 1,"
    << " \"grain.rate\": 20, \"grain.length\": 100, \"grain.freq\": 1, \"grain.gliss\": 0,"
    << " \"grain.attack\": 0.5, \"grain.decay\": 0.5, \"grain.amp\": 0.5, \"grain.pan\": 0,"
    << " \"dist.clip\": 0, \"dist.bitcrush\": 14, \"dist.tone\": 50, \"filter.freq\": 1200,"
    << " \"filter.width\": 0.5, \"filter.low\": 0, \"filter.mid\": 0, \"filter.high\": 0,"
    << " \"filter2.freq\": 1200, \"filter2.width\": 0.5, \"delay.time\": 0,"
    << " \"delay.feedback\": 0, \"timestamp\": 1, \"soundfile\": \"" << sound << "\"}}";
  return s.str();
}

vsthost::MidiMessage note_on(int note, int channel = 0, int32_t delta = 0) {
  return {delta, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(note), 110};
}
vsthost::MidiMessage controller(int number, int channel, int value = 0) {
  return {0, static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(number),
          static_cast<uint8_t>(value)};
}

class PlayingPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin = load_plugin();
    ASSERT_TRUE(plugin);
    plugin->set_sample_rate(RATE);
    plugin->set_block_size(BLOCK);
    plugin->set_chunk(sine_state(sine.path()));
    plugin->resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (rms(render(BLOCK).left, 0, BLOCK) > 1e-4) {
        render(RATE / 5);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    FAIL() << "the sine never played";
  }

  vsthost::StereoBuffer render(int frames) { return plugin->render(frames, BLOCK); }
  vsthost::StereoBuffer play(const std::vector<vsthost::MidiMessage>& events, int frames) {
    plugin->send_midi(events);
    return render(frames);
  }
  // The level of a held note's sustain, after its attack.
  double sustained(const std::vector<vsthost::MidiMessage>& events) {
    return rms(play(events, RATE / 2).left, RATE / 4, RATE / 2);
  }
  // Whether the output falls silent within the release (1.35 s here) and stays so.
  bool falls_silent() {
    render(RATE * 3 / 2);
    return rms(render(RATE / 4).left, 0, RATE / 4) < 1e-5;
  }

  SineFile sine;
  std::unique_ptr<vsthost::Plugin> plugin;
};

// Offsets a host should never send: they count as the block's first or last frame.
TEST_F(PlayingPlugin, EventOffsetsOutsideTheBlockAreClampedIntoIt) {
  const double reference = sustained({note_on(60)});
  ASSERT_GT(reference, 0.01);
  play({{0, 0x80, 60, 0}}, 0);
  ASSERT_TRUE(falls_silent());
  const int32_t offsets[] = {std::numeric_limits<int32_t>::min(), -RATE * 10, -1, BLOCK,
                             std::numeric_limits<int32_t>::max()};
  for (int32_t delta : offsets) {
    SCOPED_TRACE(delta);
    const double level = sustained({note_on(60, 0, delta)});
    EXPECT_NEAR(level, reference, 0.2 * reference);
    play({{0, 0x80, 60, 0}}, 0);
    EXPECT_TRUE(falls_silent());
  }
}

// A host hands over as many events as it has in one list; the declared two are a minimum.
TEST_F(PlayingPlugin, EventListsLongerThanTwoAreReadWhole) {
  std::vector<vsthost::MidiMessage> on, off;
  for (int note = 60; note < 66; ++note) {
    on.push_back(note_on(note, note % 4, 10 * (note - 60)));
    off.push_back({20 * (note - 60), static_cast<uint8_t>(0x80 | (note % 4)),
                   static_cast<uint8_t>(note), 0});
  }
  ASSERT_GT(sustained(on), 0.01);
  play(off, 0);
  EXPECT_TRUE(falls_silent()) << "a note of the list's end is still held";
}

// Hosts send All Notes Off (123) and All Sound Off (120) on every channel when the transport
// stops; each releases every held note, whatever channel it came on.
TEST_F(PlayingPlugin, AllNotesOffAndAllSoundOffReleaseEveryNoteOnAnyChannel) {
  for (int number : {123, 120}) {
    for (int channel : {0, 9, 15}) {
      SCOPED_TRACE(testing::Message() << "controller " << number << " channel " << channel);
      ASSERT_GT(sustained({note_on(60, 0), note_on(64, 3), note_on(67, 15)}), 0.01);
      play({controller(number, channel)}, 0);
      EXPECT_TRUE(falls_silent());
    }
  }
}

TEST_F(PlayingPlugin, OtherControllersLeaveHeldNotesSounding) {
  const double level = sustained({note_on(60)});
  ASSERT_GT(level, 0.01);
  for (int number : {7, 64, 121, 122, 124, 127}) {
    SCOPED_TRACE(number);
    EXPECT_NEAR(rms(play({controller(number, 0, 127)}, RATE / 4).left, 0, RATE / 4), level,
                0.2 * level);
  }
}

// All Sound Off silences the grains at once, along a short fade that does not click; notes
// played afterwards sound again.
TEST_F(PlayingPlugin, AllSoundOffFadesTheGrainsOutAtOnce) {
  const vsthost::StereoBuffer held = play({note_on(60)}, RATE / 2);
  const float peak = *std::max_element(held.left.begin() + RATE / 4, held.left.end());
  ASSERT_GT(peak, 0.05f);
  const vsthost::StereoBuffer out = play({controller(120, 5)}, 4 * BLOCK);
  float largest_step = std::abs(out.left[0] - held.left.back());
  for (int i = 1; i < BLOCK; ++i)
    largest_step = std::max(largest_step, std::abs(out.left[i] - out.left[i - 1]));
  // A 441 Hz sine moves at most 2 pi 441 / 44100 of its peak a frame; the fade adds less than
  // pi / 64 / 2 of it.
  EXPECT_LT(largest_step, 0.12f * peak);
  EXPECT_GT(rms(out.left, 0, 16), 0.01) << "the fade starts from the sounding level";
  EXPECT_LT(rms(out.left, 72, out.left.size()), 1e-6);
  EXPECT_LT(rms(out.right, 72, out.right.size()), 1e-6);
  EXPECT_GT(sustained({note_on(62)}), 0.01);
}

}  // namespace
