// The editor's pads, envelope editors, filter view and grain sketch while the audio thread plays
// notes through a patch that uses every controller type and a host thread switches controller
// types and moves their settings. Run in the ThreadSanitizer build, where any unsynchronised
// access is a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "gui/controller.h"
#include "gui/every_controller_state.h"
#include "gui/grain_display.h"
#include "plugin/vst2/processor.h"
#include "support/test_wav.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

intptr_t host_callback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

void note(Processor& processor, bool on, int key) {
  vst2::VstMidiEvent event{};
  event.type = vst2::kVstMidiType;
  event.byteSize = sizeof(event);
  event.midiData[0] = static_cast<char>(on ? 0x90 : 0x80);
  event.midiData[1] = static_cast<char>(key);
  event.midiData[2] = 100;
  vst2::VstEvents events{};
  events.numEvents = 1;
  events.events[0] = reinterpret_cast<vst2::VstEvent*>(&event);
  processor.processEvents(&events);
}

TEST(EditorViewsStress, ControllersMoveOnAllThreadsWhileTheSketchDraws) {
  const fs::path old_dir = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("vimble_views_stress_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  write_test_wav(dir / "tone.wav", 44100, 2, 44100, [](int channel, uint32_t frame) {
    return static_cast<int16_t>(8000 * std::sin(0.03 * frame * (channel + 1)));
  });
  {
    Processor processor(host_callback);
    processor.setSampleRate(44100);
    std::string state = gui::testing::every_controller_state((dir / "tone.wav").string());
    processor.setChunk(state.data(), static_cast<int32_t>(state.size()), false);
    ASSERT_TRUE(processor.getSynth().wait_for_loads(10000));
    processor.resume();
    auto* editor = dynamic_cast<Controller*>(processor.getEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->open(nullptr));
    ASSERT_NE(editor->grainDisplay, nullptr);

    std::atomic<bool> running{true};
    std::thread audio([&] {
      std::vector<float> left(128), right(128);
      float* outputs[2] = {left.data(), right.data()};
      for (int block = 0; running; ++block) {
        if (block % 16 == 0) note(processor, true, 60 + block % 12);
        if (block % 16 == 8) note(processor, false, 60 + (block - 8) % 12);
        processor.processReplacing(nullptr, outputs, 128);
      }
    });
    // The host moves the slots of "grain.rate" (types, amounts, x) and the filter's cutoffs.
    std::thread host([&] {
      for (int i = 0; running; ++i) {
        processor.setParameter(83, static_cast<float>((i / 50) % 9) / 8.f);  // slot type
        processor.setParameter(84, static_cast<float>((i % 100) / 100.0));   // amount
        processor.setParameter(85, static_cast<float>((i % 37) / 37.0));     // x
        processor.setParameter(16, static_cast<float>((i % 50) / 50.0));
        processor.setParameter(21, static_cast<float>((i % 70) / 70.0));
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    while (std::chrono::steady_clock::now() < end) {
      editor->idle();  // store changes reach the views; the sketch moves every 100 ms
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    running = false;
    audio.join();
    host.join();
    editor->idle();
    EXPECT_GT(processor.getSynth().params.density, 0.0);
    editor->close();
  }
  fs::current_path(old_dir);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvel
