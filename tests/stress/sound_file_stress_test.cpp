// Loading sounds while other threads and programs get in the way: loads of one file in
// parallel, and a large file that is cut short, saved over, grown, replaced or removed while it
// loads, through the loader and through the plug-in with its audio running. Run in the
// ThreadSanitizer build too, where any unsynchronised access is a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/changing_file.h"
#include "audio/sound_analysis_pack.h"
#include "audio/sound_file.h"
#include "audio/sound_fixture.h"
#include "host/vst_host.h"
#include "plugin/vst2/processor.h"

namespace {

namespace fs = std::filesystem;
using audio::SoundPack;
using Clock = std::chrono::steady_clock;
using fixture::Change;

// Frames of the large file: 1 MB of 16-bit stereo, eight read blocks.
constexpr std::uint32_t LONG_FRAMES = 1 << 18;

// How long opening the file and decoding its frames takes, in microseconds (the median of
// three): the span of a load in which a change meets its reading, before the analyses.
long long read_micros(const fs::path& path) {
  std::vector<long long> runs;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    audio::Soundfile opened(path.string());
    std::vector<float> samples(opened.framecount() * opened.codec->format.channels);
    opened.codec->read_frames(audio::FLOAT_INDEX, 0, opened.framecount(), samples.data());
    runs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
  }
  std::sort(runs.begin(), runs.end());
  return std::max(runs[1], 1LL);
}

// "Ready 38, LoadFailed 10": how many loads ended in which status.
std::string tally(const std::map<int, int>& statuses) {
  std::string text;
  for (const auto& [status, count] : statuses)
    text += (text.empty() ? "" : ", ") + std::string(audio::status_name(status)) + " " + std::to_string(count);
  return text;
}

bool finished_status(int status) {
  return status == SoundPack::Ready || status == SoundPack::FileNotFound || status == SoundPack::InvalidFile ||
         status == SoundPack::LoadFailed;
}

// What a load read is the start of the sound, sample by sample.
void expect_prefix_of(const SoundPack& pack, const SoundPack& whole) {
  const size_t n = pack.framecount * pack.format.channels;
  ASSERT_LE(pack.framecount, whole.framecount);
  ASSERT_EQ(pack.format, whole.format);
  ASSERT_EQ(pack.samples.size(), n + SoundPack::GUARD_FRAMES * pack.format.channels);
  EXPECT_TRUE(std::equal(pack.samples.begin(), pack.samples.begin() + static_cast<std::ptrdiff_t>(n),
                         whole.samples.begin()));
}

TEST(SoundFileStress, LoadsRunInParallelWithEqualResults) {
  fixture::TempDir dir;
  fixture::Bytes data;
  for (int i = 0; i < 60000; ++i) data.le(static_cast<uint16_t>(i * 30 % 20000 - 10000), 2);
  fixture::write_file(dir.path / "a.wav", fixture::wave(1, 2, 48000, 16, data.data));
  std::vector<std::shared_ptr<SoundPack>> packs(4);
  std::vector<std::thread> workers;
  for (auto& slot : packs)
    workers.emplace_back([&slot, &dir] { slot = audio::load_sound_pack((dir.path / "a.wav").string()); });
  for (auto& w : workers) w.join();
  for (const auto& p : packs) {
    ASSERT_EQ(p->status, SoundPack::Ready);
    EXPECT_EQ(p->framecount, 30000u);
    EXPECT_EQ(p->samples, packs[0]->samples);
    EXPECT_EQ(p->noisiness.values, packs[0]->noisiness.values);
    EXPECT_EQ(p->amplitude.values, packs[0]->amplitude.values);
  }
}

// Another thread changes the file while each load reads it, over and over from a random moment
// on. No load may end in a signal or without a finished status; what a Ready load holds is the
// start of the sound, and a failed load keeps nothing. Some loads must have failed, or the
// changes never met a load's reading.
TEST(SoundFileStress, AFileChangingWhileItLoadsEndsInAStatus) {
  fixture::TempDir dir;
  const fixture::ChangingFile file(dir.path / "long.wav", LONG_FRAMES);
  file.write();
  const auto whole = audio::load_sound_pack(file.path.string());
  ASSERT_EQ(whole->status, SoundPack::Ready);
  std::mt19937 random(13);
  std::uniform_int_distribution<long long> delay(0, read_micros(file.path));

  // At least ten loads, then more for two seconds, and on until one has failed.
  std::map<int, int> statuses;
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  int loads = 0;
  const auto more = [&] {
    const bool failed = statuses[SoundPack::LoadFailed] > 0;
    return loads < 10 || (!failed && loads < 60) || (Clock::now() < deadline && loads < 100);
  };
  for (; more(); ++loads) {
    const Change change = fixture::ALL_CHANGES[loads % 5];
    SCOPED_TRACE(fixture::change_name(change));
    file.write();
    std::shared_ptr<SoundPack> pack;
    {
      const fixture::Churn churn(file, change, std::chrono::microseconds(delay(random)));
      pack = audio::load_sound_pack(file.path.string());
    }
    const int status = pack->status.load();
    ++statuses[status];
    ASSERT_TRUE(finished_status(status)) << audio::status_name(status);
    if (status == SoundPack::Ready) {
      expect_prefix_of(*pack, *whole);
    } else {
      EXPECT_TRUE(pack->samples.empty());
      EXPECT_EQ(pack->framecount, 0u);
    }
  }
  EXPECT_GT(statuses[SoundPack::LoadFailed], 0) << "no change met a load's reading: " << tally(statuses);
}

intptr_t host(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// The plug-in plays on its audio thread while the editor's thread asks for sounds that change
// as they load. Each load ends in a status; a new sound that loaded is installed, and where it
// failed the sound before it stays installed and keeps sounding.
TEST(SoundFileStress, ThePluginKeepsPlayingItsSoundWhenANewOneFails) {
  fixture::TempDir dir;
  korvel::Processor plugin(&host);
  vst2::AEffect* effect = plugin.getAeffect();
  effect->dispatcher(effect, vst2::effSetSampleRate, 0, 0, nullptr, 44100.f);
  effect->dispatcher(effect, vst2::effSetBlockSize, 0, 256, nullptr, 0);
  effect->dispatcher(effect, vst2::effMainsChanged, 0, 1, nullptr, 0);
  korvel::vimble::Synth& synth = plugin.getSynth();

  std::atomic<bool> stop{false};
  std::atomic<int> sounding{0};  // blocks rendered with sound in them
  std::thread audio([&] {
    std::vector<float> silence(256), left(256), right(256);
    float* in[2] = {silence.data(), silence.data()};
    float* out[2] = {left.data(), right.data()};
    while (!stop.load()) {
      effect->processReplacing(effect, in, out, 256);
      bool any = false;
      for (float v : left) {
        ASSERT_TRUE(std::isfinite(v));
        any = any || v != 0.f;
      }
      if (any) sounding.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  // Waits until the audio thread has rendered more sounding blocks; false after 10 seconds.
  const auto sounds_on = [&] {
    const int from = sounding.load();
    for (int i = 0; i < 10000 && sounding.load() < from + 3; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return sounding.load() >= from + 3;
  };
  const auto installed = [&](const std::string& name) {
    for (int i = 0; i < 10000; ++i) {
      const auto sound = synth.soundpack();
      if (sound && sound->name == audio::utf8_to_wide(name)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };

  // The first sound, loaded whole.
  const fixture::ChangingFile sound(dir.path / "sound.wav", LONG_FRAMES);
  int serial = 0;
  const auto fresh_copy = [&] {
    auto file = std::make_unique<fixture::ChangingFile>(dir.path / ("s" + std::to_string(serial++) + ".wav"), sound);
    file->write();
    return file;
  };
  const auto first = fresh_copy();
  synth.load_soundfile(first->path.string(), nullptr);
  ASSERT_TRUE(synth.wait_for_loads(20000));
  ASSERT_EQ(synth.load_status(), SoundPack::Ready);
  ASSERT_TRUE(installed(first->path.string()));
  ASSERT_TRUE(sounds_on()) << "the first sound plays";

  std::mt19937 random(13);
  std::uniform_int_distribution<long long> delay(0, read_micros(first->path));
  // At least ten loads, then more until three have failed (for three seconds at most once one
  // has). Every name is new: the engine answers a name it has seen from its cache.
  std::map<int, int> statuses;
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  int loads = 0;
  const auto more = [&] {
    const int failed = statuses[SoundPack::LoadFailed];
    return loads < 60 && (loads < 10 || failed == 0 || (failed < 3 && Clock::now() < deadline));
  };
  for (; more(); ++loads) {
    const Change change = fixture::ALL_CHANGES[loads % 5];
    SCOPED_TRACE(fixture::change_name(change));
    const auto file = fresh_copy();
    const std::shared_ptr<SoundPack> before = synth.soundpack();
    {
      const fixture::Churn churn(*file, change, std::chrono::microseconds(delay(random)));
      synth.load_soundfile(file->path.string(), nullptr);
      ASSERT_TRUE(synth.wait_for_loads(20000));
    }
    const int status = synth.load_status();
    ++statuses[status];
    ASSERT_TRUE(finished_status(status)) << audio::status_name(status);
    if (status == SoundPack::Ready) {
      EXPECT_TRUE(installed(file->path.string()));
    } else {
      EXPECT_TRUE(sounds_on()) << audio::status_name(status);
      EXPECT_EQ(synth.soundpack(), before) << audio::status_name(status);
    }
  }
  stop = true;
  audio.join();
  EXPECT_GT(statuses[SoundPack::LoadFailed], 0) << "no change met a load's reading: " << tally(statuses);
}

}  // namespace
