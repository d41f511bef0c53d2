// The CLAP shell linked into the test: a host's parameter changes glide as the store's do, and
// the editor's gestures go to the host around the values they change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "gui/controller.h"
#include "gui/editor_layout.h"
#include "plugin/clap/clap_editor.h"
#include "support/clap_instance.h"
#include "ui/knob.h"
#include "support/test_wav.h"
#include "synth/params/param_info.h"

namespace {

using korvel::vimble::ParamInfo;

constexpr uint32_t BLOCK = 128;

// Loads a short sawtooth as the working patch's sound and renders until it is installed.
void load_sound(ClapInstance& clap) {
  const auto sound = std::filesystem::temp_directory_path() / ("vimble-clap-shell-" + std::to_string(::getpid()) + ".wav");
  write_test_wav(sound, 22050, 1, 44100, [](int, uint32_t frame) { return int16_t(frame % 200 * 100 - 10000); });
  auto& instrument = clap.shell().instrument();
  instrument.load_state(R"({"patch.1": {"timestamp": 1, "soundfile": ")" + sound.string() + "\"}}");
  for (int i = 0; i < 4000 && instrument.load_status() != 10; ++i) {
    clap.process(BLOCK);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::filesystem::remove(sound);
  ASSERT_EQ(instrument.load_status(), 10);
}

TEST(ClapShell, HostChangesFollowTheStoresGlides) {
  ClapInstance clap(44100, BLOCK);
  // Glides run while the engine plays a sound: a note holds it.
  load_sound(clap);
  auto& instrument = clap.shell().instrument();
  clap.note(true, 60, 0.8);
  for (int i = 0; i < 20; ++i) clap.process(BLOCK);
  ASSERT_TRUE(instrument.synth().params.is_playing());
  auto& params = instrument.synth().params;
  const int rate = ParamInfo::getParamInfo(L"grain.rate").id;
  const int changetime = ParamInfo::getParamInfo(L"apply.changetime").id;
  struct Case {
    double glide, target;
  };
  for (const Case c : {Case{0.0, 300.0}, Case{0.5, 150.0}}) {
    const double glide = c.glide, target = c.target;
    const double before = params.get(rate).first;
    clap.value(static_cast<uint32_t>(changetime), glide);
    clap.value(static_cast<uint32_t>(rate), target);
    clap.process(BLOCK);
    EXPECT_NEAR(params.get(rate).second, target, 1e-9) << glide;
    if (glide == 0.0) {
      EXPECT_NEAR(params.get(rate).first, target, 1e-9) << "no change time: at once";
    } else {
      EXPECT_GT(std::abs(params.get(rate).first - target), 1.0) << "a change time: it glides";
      EXPECT_NE(params.get(rate).first, before);
    }
  }
}

TEST(ClapShell, ADragOnTheRateKnobReachesTheHostAsAGestureAndAValue) {
  ClapInstance clap(44100, BLOCK);
  const auto* gui = clap.extension<clap::PluginGui>(clap::EXT_GUI);
  ASSERT_TRUE(gui->create(clap.plugin(), clap::WINDOW_API_X11, false));
  clap::Window window{};
  window.api = clap::WINDOW_API_X11;
  window.x11 = 0;  // off-screen
  ASSERT_TRUE(gui->set_parent(clap.plugin(), &window));
  korvel::Controller& editor = clap.shell().editor().controller();
  const int rate = ParamInfo::getParamInfo(L"grain.rate").id;
  const int element = editor.layout().find(korvel::gui::LayoutElement::KNOB, rate);
  ASSERT_GE(element, 0);
  auto* knob = dynamic_cast<ui::CKnob*>(editor.viewOf(element));
  ASSERT_NE(knob, nullptr);
  clap.process(BLOCK);
  const double before = clap.shell().target_value(rate);

  ui::CPoint where = knob->getViewSize().getCenter();
  knob->onMouseDown(where, ui::CButtonState(ui::kLButton));
  for (int step = 1; step <= 8; ++step) {
    ui::CPoint to(where.x, where.y - 5 * step);
    knob->onMouseMoved(to, ui::CButtonState(ui::kLButton));
  }
  ui::CPoint end(where.x, where.y - 40);
  knob->onMouseUp(end, ui::CButtonState(ui::kLButton));
  clap.process(BLOCK);
  ASSERT_FALSE(clap.sent.empty());
  EXPECT_EQ(clap.sent.front(), (std::pair<uint16_t, uint32_t>{clap::EVENT_PARAM_GESTURE_BEGIN, rate}));
  EXPECT_EQ(clap.sent.back(), (std::pair<uint16_t, uint32_t>{clap::EVENT_PARAM_GESTURE_END, rate}));
  EXPECT_NE(std::find(clap.sent.begin(), clap.sent.end(), std::pair<uint16_t, uint32_t>{clap::EVENT_PARAM_VALUE, rate}),
            clap.sent.end());
  EXPECT_GT(clap.shell().target_value(rate), before) << "dragged up";
  gui->destroy(clap.plugin());
}

TEST(ClapShell, TheEditorsGesturesFrameTheValuesItChanged) {
  ClapInstance clap(44100, BLOCK);
  auto& shell = clap.shell();
  auto& params = shell.instrument().synth().params;
  const int length = ParamInfo::getParamInfo(L"grain.length").id;
  clap.process(BLOCK);
  EXPECT_TRUE(clap.sent.empty());
  // A knob grabbed, moved and released between two blocks: begin, value, end, in that order.
  shell.gesture(length, true);
  params.changeValue(length, 55.0, 0);
  shell.gesture(length, false);
  clap.process(BLOCK);
  const std::vector<std::pair<uint16_t, uint32_t>> expected = {
      {clap::EVENT_PARAM_GESTURE_BEGIN, length}, {clap::EVENT_PARAM_VALUE, length}, {clap::EVENT_PARAM_GESTURE_END, length}};
  EXPECT_EQ(clap.sent, expected);
  clap.process(BLOCK);
  EXPECT_TRUE(clap.sent.empty()) << "told once";
}

}  // namespace

namespace {

bool sent(const ClapInstance& clap, uint16_t type, uint32_t what) {
  return std::find(clap.sent.begin(), clap.sent.end(), std::pair<uint16_t, uint32_t>{type, what}) != clap.sent.end();
}

// Two notes held with MPE on, each on a member channel of its own, as a CLAP host sends them with
// note ids: an expression by note id reaches only its note's voice.
TEST(ClapShell, NoteExpressionsReachOnlyTheirVoiceAndNotesEndAfterTheirRelease) {
  ClapInstance clap(44100, BLOCK);
  load_sound(clap);
  const auto id = [](const wchar_t* name) { return static_cast<uint32_t>(ParamInfo::getParamInfo(name).id); };
  clap.value(id(L"voices"), 4);
  clap.value(id(L"mpe"), 1);
  clap.process(BLOCK);
  clap.note(true, 60, 0.8, 0, 1, 101);
  clap.note(true, 67, 0.8, 0, 2, 102);
  for (int i = 0; i < 4; ++i) clap.process(BLOCK);
  const auto& midi = clap.shell().instrument().synth().midi;
  ASSERT_TRUE(midi.mpe());

  struct Case {
    int32_t expression;
    double value;
  };
  for (const Case c : {Case{clap::NOTE_EXPRESSION_TUNING, 7.0}, Case{clap::NOTE_EXPRESSION_TUNING, -2.5},
                       Case{clap::NOTE_EXPRESSION_BRIGHTNESS, 0.5}}) {
    clap.expression(c.expression, 102, c.value);
    clap.process(BLOCK);
    if (c.expression == clap::NOTE_EXPRESSION_TUNING) {
      // The 14-bit bend over 48 semitones: within a hundredth of a semitone.
      EXPECT_NEAR(midi.note_bend(2), c.value, 0.01) << c.value;
      EXPECT_EQ(midi.note_bend(1), 0.0) << "the other note stays";
    } else {
      EXPECT_NEAR(midi.channel_timbre[2], 0.5, 0.01);
      EXPECT_EQ(midi.channel_timbre[1], 0.0);
    }
  }

  // Note 67 released: it ends once its voice has sounded out, not at the release; 60 sounds on.
  clap.note(false, 67, 0, 0, 2, 102);
  clap.process(BLOCK);
  EXPECT_FALSE(sent(clap, clap::EVENT_NOTE_END, 67)) << "the release still sounds";
  int blocks = 1;
  while (!sent(clap, clap::EVENT_NOTE_END, 67) && blocks < 2000) {
    clap.process(BLOCK);
    EXPECT_FALSE(sent(clap, clap::EVENT_NOTE_END, 60));
    ++blocks;
  }
  EXPECT_TRUE(sent(clap, clap::EVENT_NOTE_END, 67)) << "after " << blocks << " blocks";
  EXPECT_GT(blocks, 1);
}

}  // namespace
