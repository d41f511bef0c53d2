// vimble-render with a state whose sound moved: found beside the state or in a --sound-path
// folder, said on standard error, and named by the state it saves.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/test_wav.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; if the file cannot be opened the stream fails at once and the
// result is an empty string.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The outcome of one tool run: the exit status, which stays -1 when the process did not exit
// normally, and all of standard error.
struct ToolRun {
  int status = -1;
  std::string err;
};

class RenderSoundPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keyed by the process id and wiped first, so leftovers from an earlier run that had the same
    // id cannot satisfy the checks.
    dir_ = fs::temp_directory_path() / ("vimble-sound-path-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "project" / "samples");
    fs::create_directories(dir_ / "elsewhere");
    fs::create_directories(dir_ / "library");
    fs::create_directories(dir_ / "config");
    // Both patches name the same missing file, which lets the test check that the relink is
    // reported only once.
    const std::string state = "{\"patch.1\": {\"timestamp\": 1700000000, \"soundfile\": \"/nowhere/old/tone.wav\"}, "
                              "\"patch.2\": {\"timestamp\": 1700000000, \"soundfile\": \"/nowhere/old/tone.wav\"}}";
    std::ofstream(dir_ / "project" / "state.json") << state;
    std::ofstream(dir_ / "elsewhere" / "state.json") << state;
  }
  void TearDown() override {
    // A failing test keeps its folder so the files and stderr can be inspected.
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Runs the tool in the test's folder, with nothing of the user's own sound folders.
  ToolRun render(const std::string& args) {
    const fs::path err = dir_ / "stderr.txt";
    // Relative paths in args resolve against dir_, because the shell changes into it first; args
    // are pasted in unquoted. Standard output is discarded and standard error goes to a file.
    const std::string command = "cd '" + dir_.string() + "' && env -u VIMBLE_SOUND_PATH XDG_CONFIG_HOME='" +
                                (dir_ / "config").string() + "' XDG_CACHE_HOME='" + (dir_ / "cache").string() +
                                "' '" VIMBLE_BIN_DIR "/vimble-render' --quiet --seconds 0.2 --tail 0 " + args +
                                " >/dev/null 2>'" + err.string() + "'";
    ToolRun run;
    const int status = std::system(command.c_str());
    // A signal or abnormal end maps to -1, so it never passes as status 0.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = slurp(err);
    return run;
  }

  static void write_tone(const fs::path& path) {
    // The sample value is (i % 200) * 50 - 5000, a sawtooth from -5000 up to 4950.
    write_test_wav(path, 22050, 1, 44100, [](int, uint32_t i) { return int16_t((i % 200) * 50 - 5000); });
  }

  fs::path dir_;
};

TEST_F(RenderSoundPath, AMovedSoundIsFoundBesideTheStateOrInASoundPathAndSaid) {
  write_tone(dir_ / "project" / "samples" / "tone.wav");
  ToolRun run = render("--state project/state.json --save-state saved.json -o a.wav");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string beside = (dir_ / "project" / "samples" / "tone.wav").string();
  EXPECT_NE(run.err.find("relinked /nowhere/old/tone.wav -> " + beside + "\n"), std::string::npos) << run.err;
  // Searches again from just past the first hit; a second hit would mean the shared file was
  // reported twice.
  EXPECT_EQ(run.err.find("relinked", run.err.find("relinked") + 1), std::string::npos) << "said once: " << run.err;
  const std::string saved = slurp(dir_ / "saved.json");
  EXPECT_EQ(saved.find("/nowhere/old"), std::string::npos) << saved;
  std::string beside_saved;  // as the state writes it, slashes escaped
  // Turns each '/' into "\/", e.g. "/a/b" becomes "\/a\/b".
  for (char c : beside) beside_saved += c == '/' ? std::string("\\/") : std::string(1, c);
  EXPECT_NE(saved.find(beside_saved), std::string::npos) << saved;

  // A state with nothing beside it: found only in a --sound-path folder.
  write_tone(dir_ / "library" / "tone.wav");
  // Nothing sits beside elsewhere/state.json, so with no --sound-path the load fails.
  run = render("--state elsewhere/state.json -o b.wav");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("PathNotFound"), std::string::npos) << run.err;
  // The elsewhere folder is searched but holds no tone.wav; library does, so the relink points
  // there.
  run = render("--state elsewhere/state.json --sound-path elsewhere --sound-path library -o b.wav");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("relinked /nowhere/old/tone.wav -> " + (dir_ / "library" / "tone.wav").string()),
            std::string::npos)
      << run.err;

  // A folder that does not exist is rejected with status 2, not with the status of a missing
  // sound.
  run = render("--state elsewhere/state.json --sound-path no-such-folder -o c.wav");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--sound-path: no folder no-such-folder"), std::string::npos) << run.err;
}

}  // namespace
