// The LV2 UI: the instrument's editor in the host's window, reaching the instance through
// instance-access as the VST 2.4 editor reaches its effect.
//
// Threads: every function here runs on the host's UI thread. The editor reads and changes the
// store directly; what the store holds that the host's control ports do not (the editor's edits,
// a program change, a state restored) goes to the ports at each idle, so the host's view,
// automation and saved values follow.
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "gui/controller.h"
#include "plugin/lv2/lv2_plugin.h"
#include "plugin/lv2/lv2_ports.h"

namespace korvel::lv2 {

std::unique_ptr<FrameEditor> make_editor(IEditorHost* host, Instrument& instrument) {
  return std::make_unique<Controller>(host, instrument.synth(), [&instrument](int state) { instrument.playstate(state); });
}

namespace {

const void* find_feature(const LV2_Feature* const* features, const char* uri) {
  if (!features) return nullptr;
  for (; *features; ++features)
    if (std::strcmp((*features)->URI, uri) == 0) return (*features)->data;
  return nullptr;
}

class Ui final : public IEditorHost {
 public:
  Ui(Plugin& plugin, LV2UI_Write_Function write, LV2UI_Controller controller, const LV2_Feature* const* features)
      : plugin_(plugin), write_(write), controller_(controller) {
    resize_ = static_cast<const LV2UI_Resize*>(find_feature(features, LV2_UI__resize));
    touch_ = static_cast<const LV2UI_Touch*>(find_feature(features, LV2_UI__touch));
    parent_ = find_feature(features, LV2_UI__parent);
    told_.fill(std::numeric_limits<float>::quiet_NaN());
    editor_ = &plugin_.editor(&make_editor, this);
  }
  ~Ui() override { plugin_.release_editor(); }
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  // Opens the editor in the host's window (off-screen without one); the widget is its window.
  LV2UI_Widget open() {
    editor_->open(const_cast<void*>(parent_));
    ui::CFrame* frame = editor_->getFrame();
    if (!frame) return nullptr;
    if (resize_) resize_->ui_resize(resize_->handle, frame->getPixelWidth(), frame->getPixelHeight());
    const unsigned long window = frame->getPlatformWindow() ? frame->getPlatformWindow()->nativeWindow() : 0;
    return reinterpret_cast<LV2UI_Widget>(window);
  }

  // The host's value of a port: what the store shows differently from it is written back.
  void port_event(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    const int id = control_id(port);
    if (id < 0 || format != 0 || size != sizeof(float) || !buffer) return;
    told_[static_cast<size_t>(id)] = *static_cast<const float*>(buffer);
  }

  int idle() {
    editor_->idle();
    write_changes();
    return 0;
  }

  void editBegins(int index) override { touch(index, true); }
  void editEnds(int index) override { touch(index, false); }
  bool resizeWindow(int width, int height) override {
    return resize_ && resize_->ui_resize(resize_->handle, width, height) == 0;
  }

 private:
  void touch(int index, bool grabbed) {
    if (touch_ && index >= 0 && index < NUM_CONTROLS) touch_->touch(touch_->handle, control_port(index), grabbed);
  }

  // Every parameter whose target differs from what the host's port holds.
  void write_changes() {
    const Instrument& instrument = plugin_.instrument();
    for (int id = 0; id < NUM_CONTROLS; ++id) {
      if (!Instrument::automatable(id)) continue;
      float value = to_port(id, instrument.parameter(id));
      float& told = told_[static_cast<size_t>(id)];
      if (value == told) continue;
      told = value;
      plugin_.expect_port_value(id, value);
      write_(controller_, control_port(id), sizeof value, 0, &value);
    }
  }

  Plugin& plugin_;
  LV2UI_Write_Function write_;
  LV2UI_Controller controller_;
  const LV2UI_Resize* resize_ = nullptr;
  const LV2UI_Touch* touch_ = nullptr;
  const void* parent_ = nullptr;
  FrameEditor* editor_;  // the instance's, which outlives the UI
  // The value each control port holds as far as the UI knows (NaN: not known yet).
  std::array<float, NUM_CONTROLS> told_{};
};

Ui* ui_of(LV2UI_Handle handle) { return static_cast<Ui*>(handle); }

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* plugin_uri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
  if (!plugin_uri || std::strcmp(plugin_uri, PLUGIN_URI) != 0 || !write) return nullptr;
  auto* plugin = static_cast<Plugin*>(const_cast<void*>(find_feature(features, LV2_INSTANCE_ACCESS_URI)));
  if (!plugin) return nullptr;
  try {
    auto ui = std::make_unique<Ui>(*plugin, write, controller, features);
    LV2UI_Widget window = ui->open();
    if (widget) *widget = window;
    return ui.release();
  } catch (...) {
    return nullptr;
  }
}

void cleanup(LV2UI_Handle handle) { delete ui_of(handle); }

void port_event(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  ui_of(handle)->port_event(port, size, format, buffer);
}

int idle(LV2UI_Handle handle) { return ui_of(handle)->idle(); }

const LV2UI_Idle_Interface IDLE_INTERFACE = {idle};

const void* extension_data(const char* uri) {
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &IDLE_INTERFACE;
  return nullptr;
}

const LV2UI_Descriptor DESCRIPTOR = {UI_URI, instantiate, cleanup, port_event, extension_data};

}  // namespace

}  // namespace korvel::lv2

// The one UI of the library.
extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? &korvel::lv2::DESCRIPTOR : nullptr;
}
