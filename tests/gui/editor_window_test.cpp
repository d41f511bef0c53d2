// The editor in a real X window as a host drives it: a parent window plays the host's, the
// plug-in object answers through its effect record, XTest moves the mouse and presses keys, and
// another client drops a sound file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gui/color_sets.h"
#include "gui/controller.h"
#include "gui/groupbox.h"
#include "gui/patch_manager.h"
#include "gui/soundfile_view.h"
#include "gui/text_display.h"
#include "plugin/vst2/processor.h"
#include "support/test_wav.h"
#include "ui/frame.h"
#include "ui/platform_window.h"
#include "ui/xvfb.h"

// Xlib's macros clash with other headers: they come last.
#include "support/x_client.h"
#include <X11/keysym.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using E = gui::LayoutElement;

// One call the plug-in made to the host: the opcode and the parameter index it named.
struct HostCall {
  int32_t opcode;
  int32_t index;
};
// Filled by host_callback and read by gestures; SetUp clears it because it is global and would
// otherwise carry calls over from earlier tests.
std::vector<HostCall> host_calls;

// Plays the host: it answers the version query with 2400 and records automate, begin-edit and
// end-edit calls in the order they arrive. It returns 1 for begin-edit and end-edit, and 0 for
// automate and every other opcode.
intptr_t host_callback(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float) {
  if (opcode == vst2::audioMasterVersion) return 2400;
  if (opcode == vst2::audioMasterAutomate || opcode == vst2::audioMasterBeginEdit ||
      opcode == vst2::audioMasterEndEdit)
    host_calls.push_back({opcode, index});
  return opcode == vst2::audioMasterBeginEdit || opcode == vst2::audioMasterEndEdit ? 1 : 0;
}

// The host's calls for one parameter: B (begin), A (automate), E (end).
std::string gestures(int32_t index) {
  // Any recorded call that is neither begin nor end counts as automate. A knob drag of four moves
  // therefore reads like BAAAAE.
  std::string s;
  for (const HostCall& c : host_calls)
    if (c.index == index)
      s += c.opcode == vst2::audioMasterBeginEdit ? 'B' : c.opcode == vst2::audioMasterEndEdit ? 'E' : 'A';
  return s;
}

// Each test gets a scratch working folder, an X connection, a mapped 1040 x 573 parent window at
// 0, 0, and a processor that is opened and resumed at 44100 Hz. TearDown checks each member before
// undoing it, so a SetUp that skipped or failed part way leaves nothing to close.
class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_X_SERVER();
    // This skip comes before any member is set, so TearDown finds a null display, a null processor
    // and an empty old_dir_, and does nothing.
    if (!XTest::get().available()) GTEST_SKIP() << "no libXtst.so.6 (scripts/deps.sh installs it)";
    old_dir_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("vimble_editor_window_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    host_calls.clear();
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1040, 573, 0, 0, 0);
    XMapWindow(display_, parent_);
    // Makes sure the parent window exists on the server before the editor is opened inside it.
    XSync(display_, False);
    processor_ = new Processor(host_callback);
    // Opened through the dispatcher as a host would do it. It is then given a rate and resumed, so
    // the processReplacing calls in settle have a running processor.
    dispatch(vst2::effOpen);
    processor_->setSampleRate(44100);
    processor_->resume();
  }
  void TearDown() override {
    if (processor_) dispatch(vst2::effClose);
    if (display_) {
      XDestroyWindow(display_, parent_);
      XCloseDisplay(display_);
    }
    if (!old_dir_.empty()) {
      fs::current_path(old_dir_);
      fs::remove_all(dir_);
    }
  }

  // Goes through the effect record's dispatcher with index 0 and opt 0, the path a host takes,
  // instead of calling the processor's methods.
  intptr_t dispatch(int32_t opcode, void* ptr = nullptr, intptr_t value = 0) {
    vst2::AEffect* e = processor_->getAeffect();
    return e->dispatcher(e, opcode, 0, value, ptr, 0);
  }
  // Null while no editor exists; the dynamic_cast also gives null if the editor is not a
  // Controller.
  Controller* editor() { return dynamic_cast<Controller*>(processor_->getEditor()); }
  // A few blocks of audio and editor idles, as a host runs them.
  void settle(int idles = 4) {
    // XSync first sends the XTest events the caller queued. Each round then renders 256 frames and
    // runs one editor idle, with a 2 ms pause, so the editor handles the input and redraws before
    // the test checks anything.
    XSync(display_, False);
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    for (int i = 0; i < idles; ++i) {
      processor_->processReplacing(nullptr, outputs, 256);
      dispatch(vst2::effEditIdle);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void move_to(int x, int y) {
    // The coordinates go to the pointer as they are. The parent window was created at 0, 0, so the
    // tests can pass frame coordinates to it directly.
    XTest::get().motion(display_, -1, x, y, CurrentTime);
    settle();
  }
  void button(bool down, unsigned int which = 1) {
    // which is the X button number: 1 for the left button, 3 for the right button that opens the
    // patch menu below.
    XTest::get().button(display_, which, down, CurrentTime);
    settle();
  }
  void click(int x, int y, unsigned int which = 1) {
    // The pointer moves first, so the press and the release both land on (x, y).
    move_to(x, y);
    button(true, which);
    button(false, which);
  }
  void key(KeySym sym, bool down) {
    // The keysym is turned into this display's keycode, because keycodes depend on the server's
    // keyboard map.
    XTest::get().key(display_, XKeysymToKeycode(display_, sym), down, CurrentTime);
    settle();
  }
  gui::CTextDisplay* info_line(gui::EditorLayout::Box b) {
    // Finds the group box for b and returns its info text line. The static_cast relies on that
    // view being a CGroupbox; the result is null when the info view is not a CTextDisplay.
    auto* box = static_cast<gui::CGroupbox*>(editor()->viewOf(editor()->layout().box[b]));
    return dynamic_cast<gui::CTextDisplay*>(box->info);
  }
  // The centre of an element in frame (and parent window) coordinates.
  ui::CPoint centre(E::Kind kind, int id) {
    const gui::EditorLayout& layout = editor()->layout();
    const E& e = layout.elements[static_cast<size_t>(layout.find(kind, id))];
    // Element rectangles are relative to their box, so the box's top-left corner is added. For
    // example, an element centred at (20, 20) in a box at (100, 50) gives (120, 70).
    return e.rect.getCenter() + layout.elements[static_cast<size_t>(e.box)].rect.getTopLeft();
  }

  // Another client drops path on the editor's window at (x, y) through XDND.
  void drop_file(const std::string& path, int x, int y);

  fs::path old_dir_, dir_;
  Display* display_ = nullptr;
  Window parent_ = 0;
  Processor* processor_ = nullptr;
};

void RealWindow::drop_file(const std::string& path, int x, int y) {
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  // The editor's window is taken to be the parent's only child; the assert below stops the test if
  // there is not exactly one.
  XQueryTree(display_, parent_, &root, &parent, &children, &count);
  ASSERT_EQ(count, 1u);
  const Window target = children[0];
  // XQueryTree allocates the list of children, and XFree releases it once the target has been
  // copied out.
  XFree(children);
  const XdndAnswers answers =
      xdnd_drop(target, x, y, "file://" + path + "\r\n", [&] { dispatch(vst2::effEditIdle); });
  // In XDND, bit 0 of data.l[1] is the accept flag in XdndStatus and the success flag in
  // XdndFinished.
  EXPECT_EQ(answers.status.data.l[1] & 1, 1) << "the drop target accepts";
  EXPECT_EQ(answers.finished.data.l[1] & 1, 1);
}

TEST_F(RealWindow, AHostDrivesTheEditor) {
  // Knob mode 2 is the linear mode in VST2. It is set before opening, so the vertical drag below
  // turns the knob.
  dispatch(vst2::effSetEditKnobMode, nullptr, 2);
  // On X a host passes the parent's window id as the pointer; a nonzero result means the editor
  // opened.
  ASSERT_NE(dispatch(vst2::effEditOpen, reinterpret_cast<void*>(parent_)), 0);
  settle();
  ASSERT_NE(editor(), nullptr);
  vimble::SynthParams& params = processor_->getSynth().params;

  // A knob dragged upwards: the host sees begin-edit, automation, end-edit.
  const ui::CPoint rate = centre(E::KNOB, 4);
  const double before = params.get(4).second;
  // The press is 10 pixels below the knob's centre. The four moves rise 10 pixels each and end 30
  // pixels above the centre.
  move_to(static_cast<int>(rate.x), static_cast<int>(rate.y) + 10);
  button(true);
  for (int step = 1; step <= 4; ++step) move_to(static_cast<int>(rate.x), static_cast<int>(rate.y) + 10 - 10 * step);
  button(false);
  EXPECT_GT(params.get(4).second, before);
  const std::string knob = gestures(4);
  ASSERT_GE(knob.size(), 3u) << knob;
  EXPECT_EQ(knob.front(), 'B');
  EXPECT_EQ(knob.back(), 'E');
  // find_first_not_of('A', 1) lands on the last character only if every call between the first and
  // the last is an automate. For BAAAE it gives 4, which is size() - 1.
  EXPECT_EQ(knob.find_first_not_of('A', 1), knob.size() - 1) << knob;

  // A sound file dropped on the soundfile view loads; its waveform and title show.
  const fs::path wav = dir_ / "loop.wav";
  // 88200 frames of one channel at 44100 Hz: two seconds of mono sine.
  write_test_wav(wav, 88200, 1, 44100, [](int, uint32_t i) {
    return static_cast<int16_t>(10000 * std::sin(0.02 * static_cast<double>(i)));
  });
  const ui::CPoint sound = centre(E::SOUNDFILE_VIEW, 0);
  drop_file(wav.string(), static_cast<int>(sound.x), static_cast<int>(sound.y));
  // The sound loads separately from the drop. The test waits for the load before settling, so the
  // idle calls see a ready sound.
  ASSERT_TRUE(processor_->getSynth().wait_for_loads(10000));
  settle();
  ASSERT_TRUE(processor_->getSynth().sound_ready());
  EXPECT_EQ(info_line(gui::EditorLayout::SOUNDFILE)->getTitle(), "loop.wav - Vimble chops it");
  // The back buffer holds what the editor last drew; the test reads it instead of the screen.
  const ui::CImage* picture = editor()->getFrame()->getPlatformWindow()->backBuffer();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->pixel(300, 37), gui::sfcolors[0]) << "the selected band behind the waveform";

  // Shift-click stores into cell 20, a right click there opens the menu, Down and Return choose
  // its first entry: Copy.
  const ui::CRect grid = editor()->viewOf(editor()->layout().find(E::PATCH_GRID))->getViewSize();
  const ui::CPoint grid_origin = editor()->viewOf(editor()->layout().box[gui::EditorLayout::PATCHES])->getViewSize().getTopLeft();
  // The cell is at column 2, row 1, counting from 0, with 24-pixel cells after a 1-pixel border,
  // plus 10 pixels to land inside it. The grid's rectangle is relative to the patches box, whose
  // top-left corner is added.
  const int cell_x = static_cast<int>(grid_origin.x + grid.left + 1 + 2 * 24 + 10);
  const int cell_y = static_cast<int>(grid_origin.y + grid.top + 1 + 1 * 24 + 10);
  // Holding Shift through the whole click turns it into a store, as the info line's "store patch"
  // confirms.
  key(XK_Shift_L, true);
  click(cell_x, cell_y);
  key(XK_Shift_L, false);
  EXPECT_EQ(info_line(gui::EditorLayout::PATCHES)->getTitle(), "store patch 1:2");
  EXPECT_FALSE(params.patches[20].empty());
  click(cell_x, cell_y, 3);
  key(XK_Down, true);
  key(XK_Down, false);
  key(XK_Return, true);
  key(XK_Return, false);
  // After Copy is chosen from the menu, the patch manager holds COPY as its pending action.
  EXPECT_EQ(editor()->getPatchManager()->pending(), vimble::PatchManager::COPY);

  // Closing and reopening keeps the settings and the sound.
  const double rate_value = params.get(4).second;
  // Closing the editor writes the settings file into the vimble folder under XDG_CONFIG_HOME.
  dispatch(vst2::effEditClose);
  EXPECT_TRUE(fs::exists(fs::path(std::getenv("XDG_CONFIG_HOME")) / "vimble" / "vimble.json"));
  // Reopening builds a new Controller. The rate must still equal the dragged value, and the new
  // soundfile view must show the very pack object the synth plays.
  ASSERT_NE(dispatch(vst2::effEditOpen, reinterpret_cast<void*>(parent_)), 0);
  settle();
  EXPECT_NEAR(params.get(4).second, rate_value, 1e-9);
  ASSERT_NE(editor()->soundfileView->soundpack(), nullptr) << "the new view shows the sound";
  EXPECT_EQ(editor()->soundfileView->soundpack(), processor_->getSynth().soundpack());
  EXPECT_EQ(info_line(gui::EditorLayout::SOUNDFILE)->getTitle(), "loop.wav - Vimble chops it");
  dispatch(vst2::effEditClose);
}

}  // namespace
}  // namespace korvel
