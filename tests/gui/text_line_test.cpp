// The engine's and the store's messages reach the editor's text line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "synth/engine/synth.h"
#include "synth/params/text_receiver.h"
#include "synth/state_fixture.h"

namespace korvel::vimble {
namespace {

// One message as the receiver got it.
struct Line {
  std::string text;
  TextColor color;
};

class RecordingLine : public ITextReceiver {
 public:
  void showText(const std::string& text, TextColor color) override { lines.push_back({text, color}); }
  std::vector<Line> lines;
};

// Throws on every message, to check that load_soundfile keeps a receiver's exception from
// escaping.
class ThrowingLine : public ITextReceiver {
 public:
  void showText(const std::string&, TextColor) override { throw std::runtime_error("gone"); }
};

// A name whose bytes are not valid UTF-8 and an empty name are each refused before loading starts,
// with the reason after a fixed prefix in opaque red; the load status stays 0 and no new sound
// pack appears.
TEST(TextLine, ALoadThatCannotStartIsShownInRed) {
  Synth synth;
  RecordingLine line;
  synth.load_soundfile(std::string("bad\xC3\x28name.wav"), &line);
  synth.load_soundfile(std::string(), &line);
  ASSERT_EQ(line.lines.size(), 2u);
  EXPECT_EQ(line.lines[0].text, "Error opening file - invalid UTF-8 continuation byte");
  EXPECT_EQ(line.lines[1].text, "Error opening file - the file name is empty");
  for (const Line& l : line.lines) EXPECT_EQ(l.color, (TextColor{255, 0, 0, 255}));
  EXPECT_EQ(synth.load_status(), 0) << "nothing started";
  EXPECT_EQ(synth.check_new_soundpack(), 0);

  // A receiver that throws does not turn the report into a failure of its own.
  ThrowingLine broken;
  EXPECT_NO_THROW(synth.load_soundfile(std::string("bad\xC3\x28name.wav"), &broken));
}

// The store is sized to 130 patches before its dump becomes the file to load; a file that cannot
// be read sends nothing, while a loaded one is named by its full path in the default colour.
TEST(TextLine, ALoadedPatchFileIsNamedInTheDefaultColour) {
  state_fixture::TempDir dir;
  Synth synth;
  synth.params.resize_patches(130);
  const std::string file = dir.file("mine.json");
  state_fixture::write_file(file, synth.params.dumps());

  RecordingLine line;
  synth.params.text_receiver = &line;
  synth.params.load_patch_file(dir.file("missing.json"));
  EXPECT_TRUE(line.lines.empty()) << "a file that cannot be read is not reported";
  synth.params.load_patch_file(file);
  ASSERT_EQ(line.lines.size(), 1u);
  EXPECT_EQ(line.lines[0].text, "Loaded " + file);
  EXPECT_EQ(line.lines[0].color, DEFAULT_TEXT_COLOR);
}

}  // namespace
}  // namespace korvel::vimble
