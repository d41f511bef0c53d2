// What the editor shows of sound loads: a failed load on the Soundfile box's line with its
// reason, a sound found nowhere on the waveform, and locating it there for every patch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_analysis_pack.h"
#include "gui/controller.h"
#include "gui/groupbox.h"
#include "gui/soundfile_view.h"
#include "gui/text_display.h"
#include "support/test_wav.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A state whose working patch names sound (already a JSON string), with a selection of its own;
// extra_slots name it too.
std::string state_naming(const std::string& sound, const std::vector<int>& extra_slots = {}) {
  std::string text = "{\"patch.1\": {\"timestamp\": 1700000000, \"soundfile\": " + sound +
                     ", \"sound.start\": 2000, \"sound.end\": 9000}";
  for (int slot : extra_slots)
    text += ", \"patch." + std::to_string(slot) + "\": {\"timestamp\": 1700000000, \"soundfile\": " + sound + "}";
  return text + "}";
}

// Each test in a folder of its own (closing the editor writes the default patch file), with
// the user's config in it too: nothing of the user's own settings is read or written.
class SoundReports : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("vimble_sound_reports_" + std::to_string(getpid()));
    fs::create_directories(dir_ / "config");
    fs::current_path(dir_);
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_config_ = old;
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    unsetenv("VIMBLE_SOUND_PATH");
  }
  void TearDown() override {
    if (old_config_)
      setenv("XDG_CONFIG_HOME", old_config_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }

  // The loads finish, a block installs what loaded, the editor's idle shows it.
  static void settle(vimble::Synth& synth, Controller& editor) {
    ASSERT_TRUE(synth.wait_for_loads(10000));
    std::vector<float> left(64), right(64);
    float* outputs[2] = {left.data(), right.data()};
    synth.generate(nullptr, outputs, 64);
    editor.idle();
  }

  static gui::CTextDisplay* soundfile_line(Controller& editor) {
    return editor.soundfileBox ? dynamic_cast<gui::CTextDisplay*>(editor.soundfileBox->info) : nullptr;
  }

  fs::path old_dir_, dir_;
  std::optional<std::string> old_config_;
};

// Every reason the loader knows, for a load asked for by the editor's file dialog, by a state
// while the editor is open, and by a state before it opens (shown at the open).
TEST_F(SoundReports, AFailedLoadShowsItsReasonOnTheSoundfileLine) {
  fs::create_directories(dir_ / "a folder.wav");
  std::ofstream(dir_ / "words.wav") << "only some words, not a sound";
  struct Case {
    std::string json;  // the sound file as the state names it
    std::string path;  // as the file dialog gives it; empty where a dialog cannot
    const char* expected;
  };
  const std::string missing = (dir_ / "missing.wav").string();
  const std::string no_folder = (dir_ / "gone" / "loop.wav").string();
  const std::string folder = (dir_ / "a folder.wav").string();
  const std::string words = (dir_ / "words.wav").string();
  const Case cases[] = {
      {json_string(missing), missing, "Error opening file - missing.wav: not found"},
      {json_string(no_folder), no_folder, "Error opening file - loop.wav: folder missing"},
      {json_string(folder), folder, "Error opening file - a folder.wav: not a sound file"},
      {json_string(words), words, "Error opening file - words.wav: not a sound file"},
      // A name that no file system can hold (a lone UTF-16 surrogate) cannot be read at all.
      {"\"" + dir_.string() + "/\\ud800x.wav\"", "",
       "Error opening file - x.wav: read failed"},
  };
  enum Asker { DIALOG, STATE_WHILE_OPEN, STATE_BEFORE_OPEN };
  for (const Case& c : cases) {
    for (Asker asker : {DIALOG, STATE_WHILE_OPEN, STATE_BEFORE_OPEN}) {
      if (asker == DIALOG && c.path.empty()) continue;
      SCOPED_TRACE(std::string(c.expected) + ", asked by " + std::to_string(asker));
      vimble::Synth synth;
      synth.params.resize_patches(8);
      Controller editor(nullptr, synth);
      if (asker == STATE_BEFORE_OPEN) {
        synth.params.loads(state_naming(c.json));
        ASSERT_TRUE(synth.wait_for_loads(10000));
      }
      ASSERT_TRUE(editor.open(nullptr));
      if (asker == DIALOG) editor.soundfileView->loadSound(c.path);
      if (asker == STATE_WHILE_OPEN) synth.params.loads(state_naming(c.json));
      settle(synth, editor);
      gui::CTextDisplay* line = soundfile_line(editor);
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->getTitle(), c.expected);
      EXPECT_EQ(line->getTextColor(), ui::CColor(255, 0, 0));
      editor.close();
    }
  }
}

// A sound found nowhere shows as missing on the waveform; the file chosen there stands in for
// it in every patch slot that named it, and plays with the working patch's selection.
TEST_F(SoundReports, AMissingSoundIsLocatedOnTheWaveformForEveryPatch) {
  const std::string gone = "/nowhere/tone.wav";
  const fs::path found = dir_ / "elsewhere" / "tone2.wav";
  fs::create_directories(found.parent_path());
  write_test_wav(found, 20000, 1, 44100, [](int, uint32_t i) { return int16_t((i % 100) * 100); });

  vimble::Synth synth;
  synth.params.resize_patches(8);
  synth.start();
  synth.params.loads(state_naming(json_string(gone), {2, 5}));
  Controller editor(nullptr, synth);
  ASSERT_TRUE(editor.open(nullptr));
  settle(synth, editor);
  gui::SoundfileView* view = editor.soundfileView;
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->missing(), L"/nowhere/tone.wav");
  EXPECT_EQ(soundfile_line(editor)->getTitle(), "Error opening file - tone.wav: folder missing");

  std::vector<std::string> titles;
  view->setFileChooser([&](const std::string& title, std::function<void(const std::string&)> done) {
    titles.push_back(title);
    done(found.string());
  });
  ui::CPoint where(view->getViewSize().left + 50, view->getViewSize().top + 20);
  view->onMouseDown(where, ui::CButtonState(ui::kRButton));
  EXPECT_EQ(titles, std::vector<std::string>{"Locate the missing soundfile"});
  settle(synth, editor);

  for (size_t slot : {1, 2, 5}) EXPECT_EQ(synth.params.patches[slot].soundfile, found.wstring()) << "slot " << slot;
  ASSERT_TRUE(synth.sound_ready());
  EXPECT_EQ(synth.soundpack()->name, found.wstring());
  EXPECT_EQ(synth.params.get(0).first, 2000.0) << "the working patch's selection";
  EXPECT_EQ(synth.params.get(1).first, 9000.0);
  EXPECT_TRUE(view->missing().empty());
  EXPECT_EQ(soundfile_line(editor)->getTitle(), "tone2.wav - Vimble chops it");
  EXPECT_EQ(synth.params.dumps().find("nowhere"), std::string::npos);
  editor.close();
}

}  // namespace
}  // namespace korvel
