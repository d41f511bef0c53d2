// The editor's edit callbacks (begin-edit, automate, end-edit) as a host that keeps state per
// thread sees them: each one right after a tempo query on the same thread, which is what sets
// such a host up for a thread of its own; the audio thread's calls stay as they were.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gui/controller.h"
#include "host/vst_host.h"
#include "plugin/vst2/audio_effect.h"
#include "synth/state_fixture.h"
#include "ui/frame.h"
#include "ui/knob.h"

extern "C" vst2::AEffect* VSTPluginMain(vst2::HostCallback host);

namespace {

using E = korvel::gui::LayoutElement;

constexpr int BLOCK = 256;
constexpr int GRAIN_RATE = 4;

// One letter per callback: T tempo query, B begin-edit, A automate, E end-edit, . anything else.
std::string letters(const std::vector<int32_t>& opcodes) {
  std::string s;
  for (const int32_t op : opcodes)
    s += op == vst2::audioMasterTempoAt      ? 'T'
         : op == vst2::audioMasterBeginEdit  ? 'B'
         : op == vst2::audioMasterAutomate   ? 'A'
         : op == vst2::audioMasterEndEdit    ? 'E'
                                             : '.';
  return s;
}

// The positions of edit callbacks not right after a tempo query.
std::vector<size_t> unprepared_edits(const std::string& calls) {
  std::vector<size_t> at;
  for (size_t i = 0; i < calls.size(); ++i)
    if ((calls[i] == 'B' || calls[i] == 'A' || calls[i] == 'E') && (i == 0 || calls[i - 1] != 'T')) at.push_back(i);
  return at;
}

// The host's editor thread (this test's) grabs the rate knob while its audio thread renders and
// installs a sound (which reports the new selection as automation from the audio thread).
TEST(EditCallbacks, EveryEditCallbackOfTheEditorsThreadComesRightAfterATempoQuery) {
  state_fixture::TempDir dir;
  const std::string sound = dir.file("tone.wav");
  state_fixture::write_sine_wav(sound, 44100);
  std::string error;
  auto plugin = vsthost::Plugin::create(VSTPluginMain, &error);
  ASSERT_TRUE(plugin) << error;
  plugin->set_sample_rate(44100);
  plugin->set_block_size(BLOCK);
  plugin->resume();
  plugin->start_process();
  plugin->dispatch(vst2::effSetEditKnobMode, 0, ui::CKnob::kLinearMode);
  plugin->clear_calls();

  std::atomic<bool> running{true};
  std::thread::id audio_thread;
  std::thread audio([&] {
    std::vector<float> left(BLOCK), right(BLOCK);
    while (running) {
      plugin->process(left.data(), right.data(), BLOCK);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  audio_thread = audio.get_id();
  plugin->set_chunk(R"({"patch.1": {"timestamp": 1, "soundfile": )" + state_fixture::json_string(sound) + "}}");

  ASSERT_NE(plugin->editor_open(nullptr), 0);  // off-screen
  auto* effect = static_cast<AudioEffect*>(plugin->effect()->object);
  auto* editor = dynamic_cast<korvel::Controller*>(effect->getEditor());
  ASSERT_NE(editor, nullptr);
  ui::CFrame* frame = editor->getFrame();
  const korvel::gui::EditorLayout& layout = editor->layout();
  const E& knob = layout.elements[static_cast<size_t>(layout.find(E::KNOB, GRAIN_RATE))];
  const ui::CPoint centre = knob.rect.getCenter() + layout.elements[static_cast<size_t>(knob.box)].rect.getTopLeft();
  const float before = plugin->get_parameter(GRAIN_RATE);

  // A drag upwards in four steps, the host's idle between the events, as a window delivers them.
  frame->platformMouseDown(centre, ui::CButtonState(ui::kLButton));
  plugin->editor_idle();
  for (int step = 1; step <= 4; ++step) {
    frame->platformMouseMoved(centre - ui::CPoint(0, 10 * step), ui::CButtonState(ui::kLButton));
    plugin->editor_idle();
  }
  frame->platformMouseUp(centre - ui::CPoint(0, 40), ui::CButtonState(ui::kLButton));
  plugin->editor_idle();
  EXPECT_GT(plugin->get_parameter(GRAIN_RATE), before) << "the drag turned the knob";

  // The sound is installed by the audio thread, which reports its selection to the host.
  for (int i = 0; i < 2000 && letters(plugin->opcodes_on(audio_thread)).find('A') == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  plugin->editor_close();
  running = false;
  audio.join();

  const std::string editor_calls = letters(plugin->opcodes_on(std::this_thread::get_id()));
  EXPECT_NE(editor_calls.find("TBTA"), std::string::npos) << editor_calls;
  EXPECT_NE(editor_calls.find("TATE"), std::string::npos) << editor_calls;
  EXPECT_TRUE(unprepared_edits(editor_calls).empty()) << editor_calls;

  const std::string audio_calls = letters(plugin->opcodes_on(audio_thread));
  EXPECT_NE(audio_calls.find('A'), std::string::npos) << "the audio thread reported the sound's selection";
  EXPECT_EQ(audio_calls.find('T'), std::string::npos) << "nothing more is asked on the audio thread: " << audio_calls;
}

}  // namespace
