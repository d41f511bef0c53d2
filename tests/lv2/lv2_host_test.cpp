// The LV2 bundle as a host loads it (through lilv): the same parameters as the VST 2.4 library,
// the same renders, and a state that travels between folders with its sound.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/lv2_host.h"
#include "plugin/lv2/lv2_ports.h"

namespace fs = std::filesystem;

namespace {

// A path as the state text writes it ('/' escaped).
std::string in_state(const std::string& path) {
  std::string text;
  // Each '/' becomes a backslash and a slash, so /tmp/a becomes \/tmp\/a. The tests search saved
  // state text for this form.
  for (const char c : path) text += c == '/' ? std::string("\\/") : std::string(1, c);
  return text;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Lv2Host : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id and the test's name, so concurrent runs and different
    // tests never share files. Anything left from an earlier run is removed first.
    dir_ = fs::temp_directory_path() / ("vimble-lv2-host-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // After a failure the folder is kept, so the WAV files and stderr.txt can still be looked at.
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // A short 220 Hz sine in folder.
  fs::path write_tone(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path path = folder / "tone.wav";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    // Mono 32-bit float WAV at 44100 Hz. 22050 frames make half a second at amplitude 0.5.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> sine(22050);
    for (size_t i = 0; i < sine.size(); ++i)
      sine[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 220.0 * i / 44100.0));
    sf_writef_float(f, sine.data(), static_cast<sf_count_t>(sine.size()));
    sf_close(f);
    return path;
  }

  // Runs vimble-render with its settings and cache inside the test's folder; its exit status.
  int render(const std::string& args) {
    // The command changes into the test's folder, so relative -o paths land there. XDG_CONFIG_HOME
    // and XDG_CACHE_HOME point into it, so settings and cache stay per test. Standard output is
    // dropped and standard error is appended to stderr.txt, which the assertions print.
    // VIMBLE_BIN_DIR is a string literal joined to its neighbours at compile time.
    const std::string command = "cd '" + dir_.string() + "' && XDG_CONFIG_HOME='" + (dir_ / "config").string() +
                                "' XDG_CACHE_HOME='" + (dir_ / "cache").string() + "' '" VIMBLE_BIN_DIR
                                "/vimble-render' " + args + " >/dev/null 2>>'" + (dir_ / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    // Gives the exit code, or -1 when the shell did not exit normally, for example when a signal
    // killed it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::unique_ptr<lv2host::Plugin> load() {
    std::string error;
    auto plugin = lv2host::Plugin::load(VIMBLE_LV2_BUNDLE, &error);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void. Callers ASSERT on the pointer they get back.
    EXPECT_TRUE(plugin) << error;
    return plugin;
  }

  // Renders blocks of 128 frames after the sound has loaded: two notes, a seed.
  static std::vector<float> play(host::Instance& plugin) {
    plugin.set_seed(3);
    plugin.resume();
    // Polls for up to about 4000 one-millisecond sleeps and goes on rendering either way. The seed
    // and resume come before the wait.
    for (int i = 0; i < 4000 && plugin.load_status() != 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<float> out, left(128), right(128);
    // 200 blocks of 128 frames. Note-ons for 60 and 67 go out before block 2 and note-offs before
    // block 150. Each block appends 128 left samples and then 128 right ones, so the result holds
    // 51200 floats, channels not interleaved per sample.
    for (int b = 0; b < 200; ++b) {
      if (b == 2) plugin.send_midi({{5, 0x90, 60, 100}, {9, 0x90, 67, 90}});
      if (b == 150) plugin.send_midi({{0, 0x80, 60, 0}, {0, 0x80, 67, 0}});
      plugin.process(left.data(), right.data(), 128);
      out.insert(out.end(), left.begin(), left.end());
      out.insert(out.end(), right.begin(), right.end());
    }
    return out;
  }

  fs::path dir_;
};

TEST_F(Lv2Host, EveryHostParameterIsAControlPortWithTheVstShellsTexts) {
  auto lv2 = load();
  ASSERT_TRUE(lv2);
  std::string error;
  auto vst = host::load_plugin(VIMBLE_PLUGIN_PATH, &error);
  ASSERT_TRUE(vst) << error;
  EXPECT_EQ(lv2->uri(), korvel::lv2::PLUGIN_URI);
  ASSERT_EQ(lv2->num_params(), vst->num_params());
  EXPECT_EQ(lv2->num_programs(), vst->num_programs());
  std::set<std::string> symbols;
  for (int id = 0; id < lv2->num_params(); ++id) {
    const std::string symbol = lv2->port_symbol(id);
    // insert reports false for a symbol already seen, so a repeated symbol fails here. The next
    // check allows only ASCII letters, digits and underscore.
    EXPECT_TRUE(symbols.insert(symbol).second) << "symbol " << symbol << " twice";
    EXPECT_EQ(symbol.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos)
        << symbol;
    EXPECT_EQ(lv2->param_name(id), vst->param_name(id)) << id;
    EXPECT_EQ(lv2->param_label(id), vst->param_label(id)) << id;
    EXPECT_EQ(lv2->param_display(id), vst->param_display(id)) << id;
    EXPECT_EQ(lv2->can_be_automated(id), vst->can_be_automated(id)) << id;
    // A freshly loaded instance must hold each port's default.
    EXPECT_FLOAT_EQ(lv2->port_value(id), korvel::lv2::port_default(id)) << id;
  }
  // One symbol is fixed by name so that renaming it fails the test.
  EXPECT_EQ(lv2->port_symbol(4), "grain_rate");
}

TEST_F(Lv2Host, ASeededRenderIsByteIdenticalToTheVstShells) {
  const std::string dense =
      "--param grain.rate=400 --param delay.time=120 --param delay.feedback=0.6 --param dist.clip=3 "
      "--param filter.low=0.5 --param grain.pan.contr0.amount=0.4 --notes 60:0-2,64:0.5-2.5,67:1-3 --seconds 3 "
      "--block 128";
  // Ports in units among them: a controller's type and the number of voices.
  const std::string whole =
      "--param grain.rate.contr0.type=3 --param grain.rate.contr0.amount=0.8 --param voices=4 --seconds 2";
  // The four runs are: a plain render, another block size with a program, a dense patch with
  // notes, and ports in units. Each pair renders with seed 1 into the same two files, overwritten
  // on each pass. The files are compared byte for byte, and the size check makes sure there is a
  // real render to compare.
  for (const std::string& args :
       {std::string("--seconds 2"), std::string("--seconds 2 --block 100 --program 3"), dense, whole}) {
    ASSERT_EQ(render("--seed 1 " + args + " -o vst.wav"), 0) << args << slurp(dir_ / "stderr.txt");
    ASSERT_EQ(render("--seed 1 --plugin '" VIMBLE_LV2_BUNDLE "' " + args + " -o lv2.wav"), 0)
        << args << slurp(dir_ / "stderr.txt");
    const std::string vst = slurp(dir_ / "vst.wav");
    EXPECT_GT(vst.size(), 10000u);
    EXPECT_TRUE(vst == slurp(dir_ / "lv2.wav")) << args;
  }
}

TEST_F(Lv2Host, TheEditorsPictureIsTheVstShellsPicture) {
  std::string error;
  auto vst = host::load_plugin(VIMBLE_PLUGIN_PATH, &error);
  ASSERT_TRUE(vst) << error;
  auto lv2 = load();
  ASSERT_TRUE(lv2);
  EXPECT_TRUE(lv2->has_editor());
  // Both editors are snapshotted at scale 1 and 1.5 into files reused for each scale. Each pair of
  // PNGs must match byte for byte.
  for (const double scale : {1.0, 1.5}) {
    ASSERT_TRUE(vst->write_snapshot((dir_ / "vst.png").string(), scale));
    ASSERT_TRUE(lv2->write_snapshot((dir_ / "lv2.png").string(), scale));
    const std::string picture = slurp(dir_ / "vst.png");
    EXPECT_GT(picture.size(), 1000u);
    EXPECT_TRUE(picture == slurp(dir_ / "lv2.png")) << scale;
  }
}

TEST_F(Lv2Host, AStateSavedWithMappedPathsPlaysTheSameInAnotherFolder) {
  const fs::path first = dir_ / "session-a", second = dir_ / "session-b";
  const fs::path sound = write_tone(first);
  // Both folders hold an identical tone.wav, so the sound can be found in either.
  write_tone(second);
  const std::string state = R"({"patch.1": {"timestamp": 1, "grain.rate": 300, "grain.length": 50, "soundfile": ")" +
                            sound.string() + "\"}}";
  const int length = 5;

  auto saving = load();
  ASSERT_TRUE(saving);
  saving->set_chunk(state);
  // The port is moved after set_chunk, and before is read after both, so the expected state
  // includes the moved port.
  saving->set_parameter(length, 0.25f);  // a control port moved before saving
  const std::string before = saving->get_chunk();
  const std::string saved = saving->save_state(first.string());
  // The saved text must hold no escaped form of the first folder and must name the sound as a bare
  // "tone.wav".
  EXPECT_EQ(saved.find(in_state(first.string())), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"tone.wav\""), std::string::npos) << saved;

  auto restoring = load();
  ASSERT_TRUE(restoring);
  ASSERT_TRUE(restoring->restore_state(saved, second.string()));
  std::string expected = before;
  const std::string a = in_state(first.string()), b = in_state(second.string());
  // Every escaped first-folder path in the state read before saving becomes the second folder's.
  // The loop searches from the start each time; this ends because session-b's path cannot contain
  // session-a's.
  for (size_t at; (at = expected.find(a)) != std::string::npos;) expected.replace(at, a.size(), b);
  EXPECT_EQ(restoring->get_chunk(), expected) << "the same state, its sound in the new folder";
  EXPECT_FLOAT_EQ(restoring->get_parameter(length), 0.25f) << "the moved port came back";

  // The same sound as the state handed over where it was saved.
  auto original = load();
  ASSERT_TRUE(original);
  // A third instance takes the unsaved state directly, and both are played through the same seeded
  // play(). The vectors must match exactly.
  original->set_chunk(before);
  const std::vector<float> heard = play(*original);
  const std::vector<float> again = play(*restoring);
  ASSERT_EQ(again.size(), heard.size());
  EXPECT_TRUE(again == heard) << "the same sound";
  double energy = 0;
  // The energy check keeps two silent renders from passing as equal.
  for (float v : heard) energy += double(v) * v;
  EXPECT_GT(energy, 0.0);
}

}  // namespace
