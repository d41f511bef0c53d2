// Sounds found again: a sound not at the path its state names is looked for by its file name
// beside the state and in the user's sound folders, and the state then names where it was found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_analysis_pack.h"
#include "synth/engine/synth.h"
#include "synth/state_fixture.h"

namespace korvel::vimble {
namespace {

namespace fs = std::filesystem;
using Status = audio::SoundPack::Status;
using state_fixture::json_string;

// Sets an environment variable for the life of the object (unset: nullopt), then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A path as a saved state writes it (a JSON string, slashes escaped).
std::string as_saved(const fs::path& path) {
  std::string out;
  for (char c : json_string(path.string())) out += c == '/' ? std::string("\\/") : std::string(1, c);
  return out;
}

// A state whose slots 1 and 3 name the moved sound with a selection of their own, and slot 4
// another sound that is where it says.
std::string moved_state(const std::string& moved, const std::string& other) {
  const auto patch = [](const std::string& sound, int end) {
    return "{\"timestamp\": 1700000000, \"soundfile\": " + json_string(sound) +
           ", \"sound.start\": 1000, \"sound.end\": " + std::to_string(end) + ", \"grain.length\": 250}";
  };
  return "{\"patch.1\": " + patch(moved, 20000) + ", \"patch.3\": " + patch(moved, 15000) +
         ", \"patch.4\": " + patch(other, 3000) + "}";
}

class SoundSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    fs::create_directories(root_ / "project" / "samples");
    fs::create_directories(root_ / "project" / "sounds");
    fs::create_directories(root_ / "library");
    fs::create_directories(root_ / "config" / "vimble");
    state_fixture::write_sine_wav((root_ / "other.wav").string(), 5000);
  }

  // One block, which installs what has finished loading.
  static void block(Synth& synth) {
    std::vector<float> left(64), right(64);
    float* outputs[2] = {left.data(), right.data()};
    synth.generate(nullptr, outputs, 64);
  }

  // A started engine that read the state from folder and loaded what it asked for.
  static std::unique_ptr<Synth> engine_with(const std::string& state, const fs::path& folder) {
    auto synth = std::make_unique<Synth>();
    synth->set_framerate(44100);
    synth->start();
    synth->params.resize_patches(8);
    synth->params.loads(state, folder);
    EXPECT_TRUE(synth->wait_for_loads(20000));
    block(*synth);
    return synth;
  }

  state_fixture::TempDir temp_;
  fs::path root_;
};

// Wherever the sound moved to (beside the state, in its samples/ or sounds/ folder, in a folder
// of VIMBLE_SOUND_PATH or of the config's sound-path), it plays with the patch's selection, and
// every slot that named the old path names the new one, in the saved state too.
TEST_F(SoundSearch, AMovedSoundIsFoundAndTheStateNamesItsNewPath) {
  const std::string gone = "/nowhere/old disk/tone.wav";
  struct Case {
    const char* name;
    fs::path lies_in;        // where the sound is now
    bool state_has_folder;   // false: a host's state, which has no folder of its own
    const char* sound_path;  // VIMBLE_SOUND_PATH, or null
    const char* config;      // config.json, or null
  };
  const std::string library = (root_ / "library").string();
  const std::string config_array = "{\"sound-path\": [\"/nowhere/else\", " + json_string(library) + "]}";
  const std::string config_string = "{\"sound-path\": " + json_string(library) + "}";
  const std::string listed = "/nowhere/else:" + library;
  const Case cases[] = {
      {"beside the state", root_ / "project", true, nullptr, nullptr},
      {"in samples/", root_ / "project" / "samples", true, nullptr, nullptr},
      {"in sounds/", root_ / "project" / "sounds", true, nullptr, nullptr},
      {"VIMBLE_SOUND_PATH", root_ / "library", false, listed.c_str(), nullptr},
      {"config sound-path array", root_ / "library", false, nullptr, config_array.c_str()},
      {"config sound-path string", root_ / "library", true, nullptr, config_string.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing of the user's own config is read: XDG_CONFIG_HOME points into the test's folder.
    const fs::path now = c.lies_in / "tone.wav";
    state_fixture::write_sine_wav(now.string(), 44100);
    ScopedEnv config_home("XDG_CONFIG_HOME", (root_ / "config").string());
    ScopedEnv sound_path("VIMBLE_SOUND_PATH", c.sound_path ? std::optional<std::string>(c.sound_path) : std::nullopt);
    fs::remove(root_ / "config" / "vimble" / "config.json");
    if (c.config) state_fixture::write_file((root_ / "config" / "vimble" / "config.json").string(), c.config);

    const auto synth = engine_with(moved_state(gone, (root_ / "other.wav").string()),
                                   c.state_has_folder ? root_ / "project" : fs::path());
    ASSERT_TRUE(synth->sound_ready());
    EXPECT_EQ(synth->soundpack()->name, now.wstring());
    EXPECT_EQ(synth->params.get(1).first, 20000.0) << "the working patch's selection came with it";
    EXPECT_EQ(synth->params.get(0).first, 1000.0);

    const std::string saved = synth->params.dumps(true);
    const std::string stored = synth->params.dumps();
    for (const std::string* text : {&saved, &stored}) {
      EXPECT_EQ(text->find("old disk"), std::string::npos) << *text;
      EXPECT_NE(text->find(as_saved(now)), std::string::npos) << *text;
      EXPECT_NE(text->find(as_saved(root_ / "other.wav")), std::string::npos);
    }
    synth->relink_patches();  // as the editor's idle does
    EXPECT_EQ(synth->params.patches[1].soundfile, now.wstring());
    EXPECT_EQ(synth->params.patches[3].soundfile, now.wstring());
    EXPECT_EQ(synth->params.patches[4].soundfile, (root_ / "other.wav").wstring());
    fs::remove(now);
  }
}

// The first file of that name that loads is used: one that is not a sound (or a folder of
// that name) gives way to the next place. A host's state has no folder: beside it is not looked.
TEST_F(SoundSearch, OnlyAFileThatLoadsAsASoundIsTaken) {
  ScopedEnv config_home("XDG_CONFIG_HOME", (root_ / "config").string());
  ScopedEnv sound_path("VIMBLE_SOUND_PATH", (root_ / "library").string());
  state_fixture::write_file((root_ / "project" / "tone.wav").string(), "a text file, not a sound at all");
  fs::create_directories(root_ / "project" / "samples" / "tone.wav");
  state_fixture::write_sine_wav((root_ / "project" / "sounds" / "tone.wav").string(), 30000);
  state_fixture::write_sine_wav((root_ / "library" / "tone.wav").string(), 40000);

  const std::string state = moved_state("/nowhere/tone.wav", (root_ / "other.wav").string());
  auto synth = engine_with(state, root_ / "project");
  ASSERT_TRUE(synth->sound_ready());
  EXPECT_EQ(synth->soundpack()->name, (root_ / "project" / "sounds" / "tone.wav").wstring());

  synth = engine_with(state, fs::path());
  ASSERT_TRUE(synth->sound_ready());
  EXPECT_EQ(synth->soundpack()->name, (root_ / "library" / "tone.wav").wstring()) << "a host's state";
}

// Found nowhere: the load ends as before, the sound is reported missing, and the state keeps
// naming the path it named.
TEST_F(SoundSearch, ASoundFoundNowhereIsMissingAndTheStateKeepsItsPath) {
  ScopedEnv config_home("XDG_CONFIG_HOME", (root_ / "config").string());
  ScopedEnv sound_path("VIMBLE_SOUND_PATH", (root_ / "library").string());
  const std::string gone = "/nowhere/tone.wav";
  const auto synth = engine_with(moved_state(gone, (root_ / "other.wav").string()), root_ / "project");
  EXPECT_FALSE(synth->sound_ready());
  EXPECT_EQ(synth->load_status(), Status::PathNotFound);
  EXPECT_EQ(synth->sounds.missing_sound(), L"/nowhere/tone.wav");
  SoundCache::Failure failure;
  uint64_t seen = 0;
  ASSERT_TRUE(synth->sounds.take_failure(seen, failure));
  EXPECT_EQ(failure.name, L"/nowhere/tone.wav");
  EXPECT_EQ(failure.status, Status::PathNotFound);
  EXPECT_FALSE(synth->sounds.take_failure(seen, failure)) << "reported once";
  EXPECT_NE(synth->params.dumps(true).find(as_saved(gone)), std::string::npos);
}

}  // namespace
}  // namespace korvel::vimble
