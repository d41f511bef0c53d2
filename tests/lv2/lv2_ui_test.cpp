// The LV2 UI linked into the test, reaching the instance through instance-access as a host
// hands it over: the editor opens off-screen, the plug-in's own changes reach the host's ports
// through the UI's port writes, and it opens and closes again and again while audio runs.
#include <gtest/gtest.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <atomic>
#include <map>
#include <thread>

#include "gui/controller.h"
#include "support/lv2_instance.h"
#include "ui/frame.h"
#include "ui/knob.h"

// The UI is linked into the test, and its descriptor is fetched by index 0 through this C entry
// point.
extern "C" const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index);

namespace {

using korvel::vimble::ParamInfo;

constexpr int BLOCK = 128;

// What the UI wrote to the host's ports, and the sizes it asked for.
struct HostSide {
  std::map<uint32_t, float> writes;
  int width = 0, height = 0;
  static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    auto* host = static_cast<HostSide*>(controller);
    // Only single floats of format 0 are kept. A later write to the same port replaces the earlier
    // one, so the map holds the last value per port.
    if (format == 0 && size == sizeof(float)) host->writes[port] = *static_cast<const float*>(buffer);
  }
  static int resize(LV2UI_Feature_Handle handle, int width, int height) {
    auto* host = static_cast<HostSide*>(handle);
    host->width = width;
    host->height = height;
    return 0;
  }
};

class Lv2Ui {
 public:
  // Features handed over: the instance's URID map, instance-access carrying the plug-in handle,
  // and resize pointing at the resize_ member. That member therefore lives as long as this object.
  Lv2Ui(Lv2Instance& lv2, HostSide& host) : descriptor_(lv2ui_descriptor(0)) {
    resize_ = {&host, HostSide::resize};
    const LV2_Feature access{LV2_INSTANCE_ACCESS_URI, lv2.handle()};
    const LV2_Feature resize{LV2_UI__resize, &resize_};
    const LV2_Feature* features[] = {lv2.map_feature(), &access, &resize, nullptr};
    handle_ = descriptor_->instantiate(descriptor_, korvel::lv2::PLUGIN_URI, VIMBLE_LV2_BUNDLE, HostSide::write, &host,
                                       &widget_, features);
    idle_ = static_cast<const LV2UI_Idle_Interface*>(descriptor_->extension_data(LV2_UI__idleInterface));
  }
  ~Lv2Ui() {
    // cleanup runs only when instantiate gave back a handle.
    if (handle_) descriptor_->cleanup(handle_);
  }
  LV2UI_Handle handle() const { return handle_; }
  int idle() { return idle_->idle(handle_); }
  void port_event(uint32_t port, float value) { descriptor_->port_event(handle_, port, sizeof value, 0, &value); }

 private:
  const LV2UI_Descriptor* descriptor_;
  LV2UI_Resize resize_{};
  LV2UI_Handle handle_ = nullptr;
  LV2UI_Widget widget_ = nullptr;
  const LV2UI_Idle_Interface* idle_ = nullptr;
};

TEST(Lv2Ui, ThePluginsOwnChangesReachTheHostsPorts) {
  Lv2Instance lv2(44100, BLOCK);
  HostSide host;
  Lv2Ui ui(lv2, host);
  ASSERT_NE(ui.handle(), nullptr);
  EXPECT_EQ(host.width, korvel::Controller::WIDTH) << "the window's size, asked for at the first open";
  EXPECT_GT(host.height, 0);
  // The host tells the UI what its ports hold; the first idle writes what the store holds else.
  auto& params = lv2.plugin().instrument().synth().params;
  // Every control port is told the value it would hold from the store. The following idle then
  // finds nothing different, and the map must stay empty.
  for (int id = 0; id < korvel::lv2::NUM_CONTROLS; ++id)
    ui.port_event(korvel::lv2::control_port(id), korvel::lv2::to_port(id, params.getNormalValue(id)));
  ui.idle();
  EXPECT_TRUE(host.writes.empty()) << host.writes.size() << " ports written that held the store's values";

  // A program change on the audio thread: the host's ports follow at the next idle, and the
  // plug-in does not apply them a second time when the host hands them back.
  const int rate = ParamInfo::getParamInfo(L"grain.rate").id;
  const double before = params.get(rate).second;
  // Patch 7 is stored with rate 333 and the rate is then put back, so only the program change can
  // move it.
  params.changeValue(rate, 333.0, 0);
  params.storeCurrentPatch(7, korvel::vimble::PatchParam::Mode_Target, 127);
  params.changeValue(rate, before, 0);
  // Idling before clearing means writes caused by the store change itself are not counted below.
  ui.idle();
  host.writes.clear();
  lv2.midi(0, 0xC0, 7, 0);
  lv2.run(BLOCK);
  ui.idle();
  const uint32_t port = korvel::lv2::control_port(rate);
  ASSERT_EQ(host.writes.count(port), 1u);
  EXPECT_FLOAT_EQ(host.writes[port], static_cast<float>(params.getNormalValue(rate)));
  // Port numbers minus FIRST_CONTROL give the control indices, so this hands each written value
  // back as the host would.
  for (const auto& [p, value] : host.writes) lv2.controls[p - korvel::lv2::FIRST_CONTROL] = value;
  // The rate moves to 250 before the next block. If the echoed port value were applied, the rate
  // would go back to 333 and the check would fail.
  params.changeValue(rate, 250.0, 0);  // the musician moves on before the host's echo arrives
  lv2.run(BLOCK);
  EXPECT_DOUBLE_EQ(params.get(rate).second, 250.0) << "the echo was not applied";
}

TEST(Lv2Ui, ADragOnTheRateKnobReachesTheHostsPortWithItsGesture) {
  using E = korvel::gui::LayoutElement;
  Lv2Instance lv2(44100, BLOCK);
  HostSide host;
  struct Touches {
    std::vector<std::pair<uint32_t, bool>> list;
    static void touch(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed) {
      static_cast<Touches*>(handle)->list.emplace_back(port, grabbed);
    }
  } touches;
  LV2UI_Touch touch{&touches, Touches::touch};
  const LV2UI_Descriptor* descriptor = lv2ui_descriptor(0);
  const LV2_Feature access{LV2_INSTANCE_ACCESS_URI, lv2.handle()};
  const LV2_Feature touch_feature{LV2_UI__touch, &touch};
  const LV2_Feature* features[] = {lv2.map_feature(), &access, &touch_feature, nullptr};
  LV2UI_Widget widget = nullptr;
  LV2UI_Handle ui = descriptor->instantiate(descriptor, korvel::lv2::PLUGIN_URI, "", HostSide::write, &host, &widget,
                                            features);
  ASSERT_NE(ui, nullptr);
  const auto* idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
  idle->idle(ui);
  auto* editor = dynamic_cast<korvel::Controller*>(lv2.plugin().current_editor());
  ASSERT_NE(editor, nullptr);
  // Linear mode makes a vertical drag change the value, which the steps below rely on.
  editor->setKnobMode(ui::CKnob::kLinearMode);
  ui::CFrame* frame = editor->getFrame();
  ASSERT_NE(frame, nullptr);
  const int rate = ParamInfo::getParamInfo(L"grain.rate").id;
  const korvel::gui::EditorLayout& layout = editor->layout();
  const E& knob = layout.elements[static_cast<size_t>(layout.find(E::KNOB, rate))];
  // The knob's rectangle is relative to its box, so the box's top-left is added to get frame
  // coordinates.
  const ui::CPoint centre = knob.rect.getCenter() + layout.elements[static_cast<size_t>(knob.box)].rect.getTopLeft();
  const float before = lv2.plugin().instrument().parameter(rate);
  host.writes.clear();

  // Press at the centre, drag upward in four 10-pixel steps, and release 40 pixels up, idling the
  // UI after each event so each change goes out.
  frame->platformMouseDown(centre, ui::CButtonState(ui::kLButton));
  idle->idle(ui);
  for (int step = 1; step <= 4; ++step) {
    frame->platformMouseMoved(centre - ui::CPoint(0, 10 * step), ui::CButtonState(ui::kLButton));
    idle->idle(ui);
  }
  frame->platformMouseUp(centre - ui::CPoint(0, 40), ui::CButtonState(ui::kLButton));
  idle->idle(ui);
  const uint32_t port = korvel::lv2::control_port(rate);
  // The map keeps one value per port, so this only shows that the port was written. Its last value
  // must be above where it started and equal to the instrument's parameter.
  ASSERT_EQ(host.writes.count(port), 1u) << "the knob's value reached the host's port";
  EXPECT_GT(host.writes[port], before);
  EXPECT_FLOAT_EQ(host.writes[port], lv2.plugin().instrument().parameter(rate));
  ASSERT_GE(touches.list.size(), 2u);
  // The gesture must open with a grab of the rate port and close with its release.
  EXPECT_EQ(touches.list.front(), std::make_pair(port, true));
  EXPECT_EQ(touches.list.back(), std::make_pair(port, false));
  descriptor->cleanup(ui);
}

TEST(Lv2Ui, OpensAndClosesAgainAndAgainWhileAudioRuns) {
  Lv2Instance lv2(44100, BLOCK);
  std::atomic<bool> running{true};
  // The audio thread runs a block about every millisecond and sends a note-on every 20 blocks,
  // cycling through notes 60 to 71.
  std::thread audio([&] {
    int b = 0;
    while (running.load()) {
      if (b % 20 == 0) lv2.midi(0, 0x90, static_cast<uint8_t>(60 + b % 12), 100);
      lv2.run(BLOCK);
      ++b;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int cycle = 0; cycle < 20; ++cycle) {
    // host is declared before ui, so ui is destroyed first and its write callback never outlives
    // the HostSide it points at.
    HostSide host;
    Lv2Ui ui(lv2, host);
    ASSERT_NE(ui.handle(), nullptr) << cycle;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ui.idle(), 0);
  }
  // The flag is cleared and the thread joined before lv2 goes out of scope, because the thread
  // uses it.
  running = false;
  audio.join();
}

}  // namespace
