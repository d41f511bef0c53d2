// Soak: one instance through a long session as a DAW drives it - automation, notes (chords with
// several voices, MPE, the sustain pedal), program changes, state loads, sound switches and
// sample-rate changes - rendered as fast as it goes.
// Every sample must be finite, peaks stay in the output's usual range, memory stays flat after
// the warm-up and no thread outlives the instance.
//
// The short form renders 60 s of audio; VIMBLE_SOAK_SECONDS sets another length (3600 for the
// long form) and VIMBLE_SOAK_SEED another session.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/vst_host.h"
#include "support/test_wav.h"
#include "synth/params/param_info.h"
#include "synth/state_fixture.h"

namespace {

// The output's usual range. Automation reaches settings that are loud by design (clip boost,
// resonant filters, levels above 1), whose peaks come near 2.3; a filter tuned above the Nyquist
// frequency at 8 kHz went beyond 4 where the same patch peaks below 1 at 11 kHz and above.
constexpr float PEAK_LIMIT = 3.f;
// Growth of the resident memory allowed after the warm-up (allocator slack, not a leak).
constexpr double MEMORY_GROWTH_LIMIT_MB = 4;
constexpr double SEGMENT_SECONDS = 2.5;  // audio at one sample rate
// Visited in turn; each cycle starts at the first, where memory and threads are measured.
constexpr float RATES[] = {44100, 8000, 96000, 22050, 192000, 48000, 11025};
constexpr int BLOCKS[] = {64, 128, 256, 512, 1024, 333};
constexpr int WARM_UP_CYCLES = 2;
constexpr int SLOTS = 8;

// The highest normalised value automation gives a parameter. Grain rate and length stay where a
// session plays them (at most about 130 grains a second of 640 ms), so that the pool is not full
// all the time and an hour renders in minutes; the grains' level stays at most about 1.
float automation_limit(int id) {
  switch (id) {
    case 4:   // grain.rate
    case 5:   // grain.length
      return 0.4f;
    case 11:  // grain.amp
      return 0.7f;
    default:
      return 1.f;
  }
}

struct TestSound {
  int rate;
  int channels;
  double seconds;
};
constexpr TestSound SOUNDS[] = {
    {8000, 1, 1.5}, {44100, 2, 2}, {96000, 2, 1}, {22050, 1, 3}, {48000, 2, 0.5}};

double env_number(const char* name, double fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atof(text) : fallback;
}

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

int thread_count() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

// Slots 1..SLOTS, each a different patch; most name one of the sounds.
std::string session_state(const state_fixture::TempDir& dir, std::mt19937& random) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::ostringstream s;
  s << "{";
  for (int slot = 1; slot <= SLOTS; ++slot) {
    s << (slot > 1 ? ", " : "") << "\"patch." << slot << "\": {"
      << "\"sound.play_rate\": " << 0.25 + 1.5 * unit(random)
      << ", \"grain.rate\": " << 5 + 60 * unit(random)
      << ", \"grain.length\": " << 20 + 300 * unit(random)
      << ", \"grain.freq\": " << -12 + 24 * unit(random)
      << ", \"grain.amp\": " << 0.3 + 0.9 * unit(random)
      << ", \"grain.pan\": " << unit(random)
      << ", \"dist.clip\": " << (slot % 3 == 0 ? 4 * unit(random) : 0.0)
      << ", \"filter.low\": " << unit(random) << ", \"filter.mid\": " << unit(random)
      << ", \"filter.high\": " << unit(random)
      << ", \"filter.freq\": " << 100 + 6000 * unit(random)
      << ", \"filter2.freq\": " << 100 + 8000 * unit(random)
      << ", \"delay.time\": " << (slot % 2 ? 500 * unit(random) : 0.0)
      << ", \"delay.feedback\": " << 0.6 * unit(random) << ", \"timestamp\": " << slot;
    if (slot != SLOTS)
      s << ", \"soundfile\": \""
        << dir.file("sound" + std::to_string(slot % std::size(SOUNDS)) + ".wav") << "\"";
    s << "}";
  }
  s << "}";
  return s.str();
}

struct Figures {
  double audio_seconds = 0;
  double wall_seconds = 0;
  float peak = 0;
  long non_finite = 0;
  long over_limit = 0;
  std::string first_over;  // where the first peak over the limit was
  double memory_after_warm_up_mb = 0;
  double memory_largest_mb = 0;
  double memory_end_mb = 0;
  std::vector<double> memory_by_cycle_mb;  // at the start of each cycle after the warm-up
  int threads_before = 0;
  int threads_after_warm_up = 0;
  int threads_largest = 0;
  int threads_after_close = 0;
  long blocks = 0, notes = 0, automation = 0, programs = 0, state_loads = 0, rate_changes = 0;
};

class Session {
 public:
  Session(vsthost::Plugin& plugin, std::vector<std::string> states, unsigned seed)
      : plugin_(plugin), states_(std::move(states)), random_(seed) {}

  void run(double seconds, Figures& f) {
    const auto start = std::chrono::steady_clock::now();
    int segment = 0;
    while (f.audio_seconds < seconds) {
      const size_t rate_index = static_cast<size_t>(segment) % std::size(RATES);
      if (rate_index == 0) measure(segment / int(std::size(RATES)), f);
      change_rate(RATES[rate_index], BLOCKS[static_cast<size_t>(segment) % std::size(BLOCKS)], f);
      render_segment(f);
      ++segment;
    }
    const auto wall = std::chrono::steady_clock::now() - start;
    f.wall_seconds = std::chrono::duration<double>(wall).count();
  }

 private:
  void measure(int cycle, Figures& f) {
    const double memory = resident_mb();
    const int threads = thread_count();
    if (cycle == WARM_UP_CYCLES) {
      f.memory_after_warm_up_mb = memory;
      f.threads_after_warm_up = threads;
    }
    if (cycle >= WARM_UP_CYCLES) {
      f.memory_largest_mb = std::max(f.memory_largest_mb, memory);
      f.memory_by_cycle_mb.push_back(memory);
      f.threads_largest = std::max(f.threads_largest, threads);
    }
    f.memory_end_mb = memory;
  }

  void change_rate(float rate, int block, Figures& f) {
    plugin_.suspend();
    plugin_.set_sample_rate(rate);
    plugin_.set_block_size(block);
    plugin_.resume();
    rate_ = rate;
    block_ = block;
    ++f.rate_changes;
  }

  void render_segment(Figures& f) {
    const long frames = std::lround(SEGMENT_SECONDS * rate_);
    std::vector<float> left(static_cast<size_t>(block_)), right(static_cast<size_t>(block_));
    for (long done = 0; done < frames; done += block_) {
      const int n = static_cast<int>(std::min<long>(block_, frames - done));
      host_calls(f);
      plugin_.process(left.data(), right.data(), n);
      for (int i = 0; i < n; ++i) {
        for (float v : {left[static_cast<size_t>(i)], right[static_cast<size_t>(i)]}) {
          if (!std::isfinite(v)) {
            ++f.non_finite;
            continue;
          }
          const float a = std::abs(v);
          f.peak = std::max(f.peak, a);
          if (a > PEAK_LIMIT && f.over_limit++ == 0) {
            std::ostringstream where;
            where << a << " at " << f.audio_seconds + double(done + i) / rate_ << " s of audio, "
                  << rate_ << " Hz";
            f.first_over = where.str();
          }
        }
      }
      ++f.blocks;
    }
    f.audio_seconds += double(frames) / rate_;
  }

  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

  // What a host does between two blocks, scaled so that it happens at about the same rate in
  // seconds whatever the block size.
  void host_calls(Figures& f) {
    const double per_second = double(block_) / rate_;
    if (chance(20 * per_second)) {
      // Automation of the grain and effect values and the envelopes.
      const int count = pick(1, 3);
      for (int k = 0; k < count; ++k) {
        const int id = pick(2, 54);
        const float value = std::uniform_real_distribution<float>(0, automation_limit(id))(random_);
        plugin_.set_parameter(id, value);
        ++f.automation;
      }
    }
    std::vector<vsthost::MidiMessage> events;
    const auto offset = [&] { return pick(0, block_ - 1); };
    if (chance(4 * per_second)) {
      const int note = pick(36, 84);
      const int channel = pick(0, 3);
      events.push_back({offset(), static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(note),
                        static_cast<uint8_t>(pick(1, 127))});
      held_.push_back(note + 256 * channel);
      ++f.notes;
    }
    if (!held_.empty() && chance(4 * per_second)) {
      const size_t k = static_cast<size_t>(pick(0, int(held_.size()) - 1));
      events.push_back({offset(), static_cast<uint8_t>(0x80 | (held_[k] >> 8)),
                        static_cast<uint8_t>(held_[k] & 0xFF), 0});
      held_.erase(held_.begin() + static_cast<long>(k));
    }
    const auto data = [&] { return static_cast<uint8_t>(pick(0, 127)); };
    if (chance(2 * per_second)) events.push_back({offset(), 0xE0, data(), data()});  // pitch bend
    if (chance(2 * per_second)) events.push_back({offset(), 0xB0, 1, data()});       // mod wheel
    // Voices and MPE: member channels' bends, pressure and timbre, the sustain pedal, the MPE
    // Configuration Message, and the voice settings themselves.
    const auto any_channel = [&](int status) { return static_cast<uint8_t>(status | pick(0, 15)); };
    if (chance(2 * per_second)) events.push_back({offset(), any_channel(0xE0), data(), data()});
    if (chance(2 * per_second)) events.push_back({offset(), any_channel(0xD0), data(), 0});
    if (chance(2 * per_second)) events.push_back({offset(), any_channel(0xB0), 74, data()});
    if (chance(1 * per_second)) events.push_back({offset(), any_channel(0xB0), 64, data()});
    if (chance(0.1 * per_second)) {
      const auto master = static_cast<uint8_t>(0xB0 | (chance(0.5) ? 0 : 15));
      events.push_back({offset(), master, 101, 0});
      events.push_back({offset(), master, 100, 6});
      events.push_back({offset(), master, 6, static_cast<uint8_t>(pick(0, 15))});
    }
    if (chance(0.2 * per_second)) {
      const int id = korvel::vimble::FIRST_SETTING_ID + pick(0, 3);  // voices, voice.position, mpe, bend range
      plugin_.set_parameter(id, std::uniform_real_distribution<float>(0, 1)(random_));
      ++f.automation;
    }
    if (chance(0.1 * per_second)) {
      const auto number = static_cast<uint8_t>(chance(0.5) ? 120 : 123);  // all sound / notes off
      events.push_back({0, static_cast<uint8_t>(0xB0 | pick(0, 15)), number, 0});
      held_.clear();
    }
    if (chance(0.5 * per_second)) {
      events.push_back({offset(), 0xC0, static_cast<uint8_t>(pick(1, SLOTS)), 0});
      ++f.programs;
    }
    if (!events.empty()) plugin_.send_midi(events);
    if (chance(0.3 * per_second)) {
      states_.push_back(plugin_.get_chunk());
      if (states_.size() > 16) states_.erase(states_.begin() + 2);  // the first two stay
    }
    if (chance(0.2 * per_second)) {
      // The first states name the sounds; later ones were taken back from the instance.
      plugin_.set_chunk(states_[static_cast<size_t>(pick(0, int(states_.size()) - 1))]);
      ++f.state_loads;
    }
  }

  vsthost::Plugin& plugin_;
  std::vector<std::string> states_;
  std::mt19937 random_;
  std::vector<int> held_;
  float rate_ = 44100;
  int block_ = 512;
};

TEST(Soak, ALongSessionStaysFiniteBoundedAndFlat) {
  const double seconds = env_number("VIMBLE_SOAK_SECONDS", 60);
  const auto seed = static_cast<unsigned>(env_number("VIMBLE_SOAK_SEED", 11));
  state_fixture::TempDir dir;
  state_fixture::WorkingDirectory cd(dir.path());  // no default patch file is read
  for (size_t i = 0; i < std::size(SOUNDS); ++i) {
    const TestSound& s = SOUNDS[i];
    const auto frames = static_cast<uint32_t>(s.seconds * s.rate);
    write_test_wav(dir.file("sound" + std::to_string(i) + ".wav"), frames, s.channels,
                   static_cast<uint32_t>(s.rate), [&](int c, uint32_t n) {
                     const double t = double(n) / s.rate;
                     const double hz = 110.0 * double(i + 1) + 3 * c;
                     return static_cast<int16_t>(12000 * std::sin(2 * std::numbers::pi * hz * t) +
                                                 3000 * std::sin(2 * std::numbers::pi * 1750 * t));
                   });
  }
  std::mt19937 random(seed);
  std::vector<std::string> states = {session_state(dir, random), session_state(dir, random)};

  Figures f;
  f.threads_before = thread_count();
  {
    std::string error;
    auto plugin = vsthost::Plugin::load(VIMBLE_PLUGIN_PATH, &error);
    ASSERT_TRUE(plugin) << error;
    plugin->set_sample_rate(44100);
    plugin->set_block_size(512);
    plugin->set_chunk(states[0]);
    plugin->resume();
    Session(*plugin, states, seed).run(seconds, f);
  }
  // Threads end when the instance is closed; give the system a moment to remove them.
  for (int i = 0; i < 200 && thread_count() > f.threads_before; ++i) ::usleep(10000);
  f.threads_after_close = thread_count();

  std::printf("soak: %.0f s of audio in %.1f s (%.0fx real time), seed %u\n", f.audio_seconds,
              f.wall_seconds, f.audio_seconds / f.wall_seconds, seed);
  std::printf("soak: %ld blocks, %ld notes, %ld automation values, %ld program changes, %ld state "
              "loads, %ld rate changes\n",
              f.blocks, f.notes, f.automation, f.programs, f.state_loads, f.rate_changes);
  std::printf("soak: peak %.3f, %ld samples not finite, %ld over %.1f\n", double(f.peak),
              f.non_finite, f.over_limit, double(PEAK_LIMIT));
  std::printf("soak: resident memory after warm-up %.1f MB, largest %.1f MB, at the end %.1f MB\n",
              f.memory_after_warm_up_mb, f.memory_largest_mb, f.memory_end_mb);
  std::printf("soak: resident memory (MB) over the session after the warm-up:");
  const size_t cycles = f.memory_by_cycle_mb.size();
  for (size_t k = 0; k < 6 && cycles > 0; ++k)
    std::printf(" %.1f", f.memory_by_cycle_mb[std::min(cycles - 1, k * (cycles - 1) / 5)]);
  std::printf("\n");
  std::printf("soak: threads before %d, after warm-up %d, largest %d, after close %d\n",
              f.threads_before, f.threads_after_warm_up, f.threads_largest, f.threads_after_close);

  EXPECT_EQ(f.non_finite, 0);
  EXPECT_EQ(f.over_limit, 0) << "first: " << f.first_over;
  EXPECT_GT(f.peak, 0.05f) << "the session was silent";
  if (f.memory_after_warm_up_mb > 0) {
    EXPECT_LT(f.memory_largest_mb - f.memory_after_warm_up_mb, MEMORY_GROWTH_LIMIT_MB);
    EXPECT_LE(f.threads_largest, f.threads_after_warm_up);
  }
  EXPECT_EQ(f.threads_after_close, f.threads_before);
}

}  // namespace
