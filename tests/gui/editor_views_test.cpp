// The editor's pads, envelope editors, grain sketch and filter view in the open window, and the
// sound of the plug-in with the editor open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "audio/command.h"
#include "audio/sound_analysis_pack.h"
#include "every_controller_state.h"
#include "gui/breakpoints.h"
#include "gui/controller.h"
#include "gui/filter_view.h"
#include "gui/grain_display.h"
#include "gui/param_controller_view.h"
#include "gui/voice_lights.h"
#include "host/vst_host.h"
#include "support/test_wav.h"
#include "ui/frame.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using vimble::ParamControl;
using vimble::ParamInfo;

// Each test in a folder of its own (the test program's settings folder is a scratch folder too).
class EditorViews : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("vimble_views_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }
  fs::path old_dir_, dir_;
};

// The voice lights follow the voices that sound: lit from the note on to the end of the release.
TEST_F(EditorViews, VoiceLightsShowTheSoundingVoices) {
  vimble::Synth synth;
  synth.set_framerate(44100);
  auto empty = std::make_shared<audio::SoundPack>(L"empty");  // ready, without frames to play
  empty->status = audio::SoundPack::Ready;
  synth.set_sound(empty);
  synth.start();
  Controller editor(nullptr, synth, [](int) {});
  ASSERT_TRUE(editor.open(nullptr));
  synth.params.changeValue(vimble::FIRST_SETTING_ID, 4, 0);  // four voices
  auto* lights = dynamic_cast<gui::CVoiceLights*>(
      editor.viewOf(editor.layout().find(gui::LayoutElement::VOICE_LIGHTS, vimble::FIRST_SETTING_ID)));
  ASSERT_NE(lights, nullptr);
  std::vector<float> left(64), right(64);
  float* outputs[2] = {left.data(), right.data()};
  const auto block_and_idle = [&] {
    synth.generate(nullptr, outputs, 64);
    editor.idle();
  };
  block_and_idle();
  EXPECT_EQ(lights->lit(), 0u);
  for (uint8_t note : {60, 64, 67}) synth.midi_event({note, 0, 0x90, 100, 0});
  block_and_idle();
  EXPECT_EQ(lights->lit(), 0x7u);
  synth.midi_event({64, 0, 0x80, 0, 0});
  for (int i = 0; i < 2000; ++i) block_and_idle();  // past the release
  EXPECT_EQ(lights->lit(), 0x5u);
}

TEST_F(EditorViews, EveryControllerSlotGetsItsPadShowingItsType) {
  vimble::Synth synth;
  // One slot of each type (the slot's own parameter: grain.rate's second slot and so on).
  const struct {
    int id, slot, type;
  } installed[] = {{4, 0, ParamControl::CT_Random}, {4, 1, ParamControl::CT_AmpNoise}, {5, 0, ParamControl::CT_LFO},
                   {5, 1, ParamControl::CT_MIDI},   {7, 0, ParamControl::CT_ADSR},    {8, 0, ParamControl::CT_Inner1},
                   {8, 1, ParamControl::CT_Inner2}, {16, 0, ParamControl::CT_Inner3}};
  Controller editor(nullptr, synth, [](int) {});
  ASSERT_TRUE(editor.open(nullptr));
  for (const auto& c : installed)
    synth.params.params[c.id].apply_control_patch(c.slot, {c.type, 0.5, {23, 0, 1}}, 0);
  synth.params.broadcastListeners(ParamInfo::PG_All | ParamInfo::PG_ValuesChanged);  // as a patch does
  editor.idle();

  std::set<int> tags;
  const gui::EditorLayout& layout = editor.layout();
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    if (layout.elements[i].kind != gui::LayoutElement::PAD) continue;
    auto* pad = dynamic_cast<gui::ParamControllerView*>(editor.viewOf(static_cast<int>(i)));
    ASSERT_NE(pad, nullptr) << "element " << i;
    tags.insert(pad->getTag());
    ASSERT_NE(pad->current(), nullptr);
    EXPECT_EQ(pad->current()->type, pad->bridge.type()) << "pad " << pad->getTag();
  }
  // Every slot of the table: type sub-parameters 63, 68, ..., 168.
  std::set<int> slots;
  for (int id = vimble::FIRST_CONTROL_ID; id <= vimble::LAST_CONTROL_ID; id += 5) slots.insert(id);
  EXPECT_EQ(tags, slots);
  for (const auto& c : installed) EXPECT_EQ(synth.params.params[c.id].control(c.slot)->type, c.type);

  ASSERT_NE(editor.adsr1View, nullptr);
  ASSERT_NE(editor.adsr2View, nullptr);
  ASSERT_NE(editor.grainDisplay, nullptr);
  EXPECT_NEAR(editor.adsr1View->points[1].x, 0.05, 1e-12);  // attack 12.5 ms
  // The sketch, the attack/decay editor and the filter view send to their own text lines.
  for (auto kind : {gui::LayoutElement::GRAIN_DISPLAY, gui::LayoutElement::ENVELOPE, gui::LayoutElement::FILTER_VIEW}) {
    const int id = kind == gui::LayoutElement::ENVELOPE ? 9 : -1;
    int index = -1;
    for (size_t i = 0; i < layout.elements.size(); ++i)
      if (layout.elements[i].kind == kind && (id < 0 || layout.elements[i].id == id)) index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    auto* sender = dynamic_cast<gui::ITextSender*>(editor.viewOf(index));
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->receiver,
              dynamic_cast<gui::ITextReceiver*>(editor.viewOf(layout.elements[static_cast<size_t>(index)].receiver)))
        << "kind " << kind;
  }
  editor.close();
}

// A seeded render sounds the same to the bit whether or not the editor is open (here opened
// while it plays), with a patch that uses every controller type and the grain sketch drawing.
TEST_F(EditorViews, TheEditorLeavesTheSoundAsItIs) {
  const fs::path sound = dir_ / "chord.wav";
  write_test_wav(sound, 88200, 2, 44100, [](int channel, uint32_t frame) {
    const double t = frame / 44100.0;
    return int16_t(6000 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * (330 + 2 * channel) * t)));
  });
  constexpr int32_t VENDOR = vst2::fourcc("Vmbl");
  auto render = [&](bool with_editor) {
    std::string error;
    auto plugin = vsthost::Plugin::load(VIMBLE_PLUGIN_PATH, &error);
    EXPECT_TRUE(plugin) << error;
    if (!plugin) return std::vector<float>();
    plugin->set_sample_rate(44100);
    plugin->set_block_size(512);
    plugin->set_chunk(gui::testing::every_controller_state(sound.string()));
    for (int i = 0; i < 2000; ++i) {  // the sound loads
      const intptr_t status = plugin->vendor_specific(VENDOR, 1);
      if (status == 0 || status > 5) break;
      usleep(5000);
    }
    plugin->vendor_specific(VENDOR, 2, nullptr, 7.f);  // the seed
    plugin->resume();
    plugin->start_process();
    std::vector<float> out;
    std::vector<float> left(512), right(512);
    for (int block = 0; block < 200; ++block) {
      // Opened while the host plays, the editor only shows what plays.
      if (with_editor && block == 4) {
        EXPECT_TRUE(plugin->editor_open(nullptr));
      }
      plugin->process(left.data(), right.data(), 512);
      out.insert(out.end(), left.begin(), left.end());
      out.insert(out.end(), right.begin(), right.end());
      if (with_editor) {
        plugin->editor_idle();
        usleep(2000);  // time for the sketch to move now and then
      }
    }
    if (with_editor) plugin->editor_close();
    return out;
  };
  const std::vector<float> alone = render(false);
  const std::vector<float> edited = render(true);
  ASSERT_EQ(alone.size(), edited.size());
  double energy = 0;
  for (float v : alone) energy += double(v) * v;
  EXPECT_GT(energy, 1.0) << "the patch sounds";
  EXPECT_EQ(std::memcmp(alone.data(), edited.data(), alone.size() * sizeof(float)), 0);
}

// The editor's picture with the patch that uses every controller type, as the demo draws it.
TEST_F(EditorViews, SnapshotTakesAPatchFile) {
  // In a sanitizer build the program's exit code would also report fontconfig's caches, which
  // that library keeps until the process ends.
  const std::vector<std::string> host = {"env", "ASAN_OPTIONS=detect_leaks=0", VIMBLE_BIN_DIR "/vimble-host",
                                         "snapshot", VIMBLE_PLUGIN_PATH};
  const std::string png = (dir_ / "editor.png").string();
  auto run = [&host](std::vector<std::string> args) {
    std::vector<std::string> line = host;
    line.insert(line.end(), args.begin(), args.end());
    return command::run(line);
  };
  const auto drawn = run({png, "--patch", VIMBLE_SOURCE_DIR "/scripts/every_controller_patch.json"});
  EXPECT_EQ(drawn.status, 0) << drawn.output;
  EXPECT_GT(fs::file_size(png), 10000u);
  std::ofstream(dir_ / "not-a-patch.json") << "just text";
  const auto refused = run({png, "--patch", (dir_ / "not-a-patch.json").string()});
  EXPECT_EQ(refused.status, 1);
}

}  // namespace
}  // namespace korvel
