// What the editor asks of the engine and the store beyond the ordinary: sounds with very long
// paths, a request queue that is full, and a settings file that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/sound_analysis_pack.h"
#include "support/test_wav.h"
#include "synth/engine/synth.h"
#include "synth/params/text_receiver.h"
#include "synth/patches/text_file.h"

namespace korvel::vimble {
namespace {

namespace fs = std::filesystem;

struct Lines : ITextReceiver {
  void showText(const std::string& t, TextColor c) override {
    text = t;
    color = c;
  }
  std::string text;
  TextColor color{};
};

class EditorRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vimble_editor_requests_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void write_wav(const fs::path& path, uint32_t frames) {
    write_test_wav(path, frames, 1, 44100, [](int, uint32_t i) {
      return static_cast<int16_t>(8000 * std::sin(0.05 * static_cast<double>(i)));
    });
  }
  static void block(Synth& synth) {
    std::vector<float> left(64), right(64);
    float* outputs[2] = {left.data(), right.data()};
    synth.generate(nullptr, outputs, 64);
  }

  fs::path dir_;
};

TEST_F(EditorRequests, ASoundWithAPathOfMoreThan1024BytesLoadsLikeAnyOther) {
  fs::path folder = dir_;
  for (int i = 0; i < 6; ++i) folder /= std::string(200, static_cast<char>('a' + i));
  fs::create_directories(folder);
  const fs::path wav = folder / "loop.wav";
  write_wav(wav, 3000);
  ASSERT_GT(wav.string().size(), 1200u);

  Synth synth;
  synth.set_framerate(44100);
  synth.load_soundfile(wav.string(), nullptr);
  ASSERT_TRUE(synth.wait_for_loads(10000));
  block(synth);
  ASSERT_TRUE(synth.sound_ready());
  EXPECT_EQ(synth.soundpack()->framecount, 3000u);
  EXPECT_EQ(audio::wide_to_utf8(synth.soundpack()->name), wav.string());
}

TEST_F(EditorRequests, ARequestThatCannotBeQueuedIsRefusedAndKeepsTheSound) {
  const fs::path first = dir_ / "first.wav";
  write_wav(first, 2000);
  Synth synth;
  synth.set_framerate(44100);
  synth.load_soundfile(first.string(), nullptr);
  ASSERT_TRUE(synth.wait_for_loads(10000));
  block(synth);
  ASSERT_TRUE(synth.sound_ready());
  const auto before = synth.soundpack();

  // Without blocks nothing takes the installs, so the loader stops at a full install queue and
  // the requests pile up until the request queue is full too; long names as well as short.
  const std::wstring name = utf8_to_wide_strict(first.string());
  const std::wstring long_name = L"/" + std::wstring(2000, L'x') + L".wav";
  bool refused = false;
  for (int i = 0; i < 1000 && !refused; ++i)
    refused = !synth.sounds.request_any_length(i % 2 ? name : long_name, -1, -1.0, 0);
  ASSERT_TRUE(refused) << "the queue never filled";
  EXPECT_FALSE(synth.sounds.request_any_length(long_name, -1, -1.0, 0));
  // The editor's text line says so.
  Lines line;
  synth.load_soundfile(first.string(), &line);
  EXPECT_EQ(line.text, "Error opening file - too many sounds are waiting to load; the current sound stays");
  EXPECT_EQ(line.color, ERROR_TEXT_COLOR);
  EXPECT_EQ(synth.soundpack(), before);
}

TEST_F(EditorRequests, AFailedWriteKeepsTheOldFileAndSaysWhy) {
  const std::string file = (dir_ / "vimble.json").string();
  ASSERT_TRUE(write_text_file(file, "old settings\n"));

  // A full disk, as seen by a process of any user (root included): no file may grow past
  // 16 bytes. The signal that would end the process is ignored so that write reports EFBIG.
  struct rlimit old_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string why;
  const bool written = write_text_file(file, std::string(4096, 'x'), why);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(written);
  EXPECT_EQ(why, "File too large");
  EXPECT_EQ(read_text_file(file), "old settings\n");
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 1) << "no temporary file is left behind";

  EXPECT_FALSE(write_text_file((dir_ / "no" / "such" / "folder.json").string(), "x", why));
  EXPECT_EQ(why, "No such file or directory");
}

}  // namespace
}  // namespace korvel::vimble
