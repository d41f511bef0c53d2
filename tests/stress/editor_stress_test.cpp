// The editor opened (for the first time) while the audio thread renders and applies program changes and a host thread
// automates parameters: views are touched only on the editor's thread, and what the other
// threads changed shows at the next idle. Run in the ThreadSanitizer build, where any
// unsynchronised access is a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "gui/controller.h"
#include "plugin/vst2/processor.h"
#include "ui/control.h"
#include "ui/xvfb.h"

#include <X11/Xlib.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using E = gui::LayoutElement;

intptr_t host_callback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

void program_change(Processor& processor, int program) {
  vst2::VstMidiEvent event{};
  event.type = vst2::kVstMidiType;
  event.byteSize = sizeof(event);
  event.midiData[0] = static_cast<char>(0xC0);
  event.midiData[1] = static_cast<char>(program);
  vst2::VstEvents events{};
  events.numEvents = 1;
  events.events[0] = reinterpret_cast<vst2::VstEvent*>(&event);
  processor.processEvents(&events);
}

TEST(EditorStress, ProgramChangesAndAutomationWhileTheEditorIsOpen) {
  const fs::path old_dir = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("vimble_editor_stress_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  {
    Processor processor(host_callback);
    processor.setSampleRate(44100);
    processor.resume();
    vimble::SynthParams& params = processor.getSynth().params;
    // Patches 2 to 5 with their own grain rates.
    for (int slot = 2; slot <= 5; ++slot) {
      params.changeValue(4, 10.0 * slot, 0);
      params.storeCurrentPatch(static_cast<size_t>(slot), vimble::PatchParam::Mode_Target, vimble::ParamInfo::PG_All);
    }

    // A real window when an X server can start, else off-screen.
    Display* display = nullptr;
    Window parent = 0;
    if (ui_test::Xvfb::instance().running() && (display = XOpenDisplay(nullptr))) {
      parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1040, 573, 0, 0, 0);
      XMapWindow(display, parent);
      XSync(display, False);
    }
    auto* editor = dynamic_cast<Controller*>(processor.getEditor());
    ASSERT_NE(editor, nullptr);

    std::atomic<bool> running{true};
    std::thread audio([&] {
      std::vector<float> left(128), right(128);
      float* outputs[2] = {left.data(), right.data()};
      for (int block = 0; running; ++block) {
        if (block % 8 == 0) program_change(processor, 2 + (block / 8) % 4);
        processor.processReplacing(nullptr, outputs, 128);
      }
    });
    std::thread host([&] {
      for (int i = 0; running; ++i) {
        processor.setParameter(5, static_cast<float>((i % 100) / 100.0));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    // The editor opens for the first time while the other threads notify: its views register
    // with the store under their feet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool opened = editor->open(display ? reinterpret_cast<void*>(parent) : nullptr);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < end) {
      editor->idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    running = false;
    audio.join();
    host.join();
    ASSERT_TRUE(opened);

    // The last changes of the other threads show after one more idle.
    program_change(processor, 4);
    processor.setParameter(5, 0.5f);
    editor->idle();
    const auto* length = dynamic_cast<ui::CControl*>(editor->viewOf(editor->layout().find(E::KNOB, 5)));
    const auto* rate = dynamic_cast<ui::CControl*>(editor->viewOf(editor->layout().find(E::KNOB, 4)));
    ASSERT_NE(length, nullptr);
    EXPECT_NEAR(length->getValueNormalized(), 0.5, 1e-6);
    EXPECT_NEAR(rate->getValueNormalized(), params.scaled_to_normal(4, params.get(4).second), 1e-6);
    EXPECT_NEAR(params.get(4).second, 40, 1e-9);
    editor->close();
    if (display) {
      XDestroyWindow(display, parent);
      XCloseDisplay(display);
    }
  }
  fs::current_path(old_dir);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvel
