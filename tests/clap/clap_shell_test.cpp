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

TEST(ClapShell, HostChangesFollowTheStoresGlides) {
  ClapInstance clap(44100, BLOCK);
  // Glides run while the engine plays a sound: a note holds it.
  const auto sound = std::filesystem::temp_directory_path() / ("vimble-clap-glide-" + std::to_string(::getpid()) + ".wav");
  write_test_wav(sound, 22050, 1, 44100, [](int, uint32_t frame) { return int16_t(frame % 200 * 100 - 10000); });
  auto& instrument = clap.shell().instrument();
  instrument.load_state(R"({"patch.1": {"timestamp": 1, "soundfile": ")" + sound.string() + "\"}}");
  for (int i = 0; i < 4000 && instrument.load_status() != 10; ++i) {
    clap.process(BLOCK);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::filesystem::remove(sound);
  ASSERT_EQ(instrument.load_status(), 10);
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
