// The editor at 100 to 200 % in a real X window as a host drives it: drags move values by the
// same amounts as at 100 %, and the Size menu on the background keeps the choice, resizes the
// window and asks the host for the new size. The user's config lives in the test's folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gui/controller.h"
#include "gui/editor_background.h"
#include "gui/editor_scale.h"
#include "gui/groupbox.h"
#include "plugin/vst2/processor.h"
#include "ui/frame.h"
#include "ui/platform_window.h"
#include "ui/xvfb.h"
#include "utility/user_config.h"

// Xlib's macros clash with other headers: they come last.
#include "support/x_client.h"
#include <X11/keysym.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using E = gui::LayoutElement;

struct SizeRequest {
  int32_t width;
  intptr_t height;
};
std::vector<SizeRequest> size_requests;

intptr_t host_callback(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t value, void*, float) {
  if (opcode == vst2::audioMasterVersion) return 2400;
  if (opcode == vst2::audioMasterSizeWindow) {
    size_requests.push_back({index, value});
    return 1;
  }
  return opcode == vst2::audioMasterBeginEdit || opcode == vst2::audioMasterEndEdit ? 1 : 0;
}

class ScaledEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_X_SERVER();
    if (!XTest::get().available()) GTEST_SKIP() << "no libXtst.so.6 (scripts/deps.sh installs it)";
    old_dir_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("vimble_scaled_editor_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) old_config_ = config;
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    unsetenv("VIMBLE_UI_SCALE");
    size_requests.clear();
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    close_editor();
    if (display_) XCloseDisplay(display_);
    unsetenv("VIMBLE_UI_SCALE");
    if (old_dir_.empty()) return;
    if (old_config_.empty())
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", old_config_.c_str(), 1);
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }

  // A new instance whose editor opens in a host window of the size it asks for.
  void open_editor() {
    processor_ = new Processor(host_callback);
    dispatch(vst2::effOpen);
    processor_->setSampleRate(44100);
    processor_->resume();
    const auto [width, height] = editor_rect();
    parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, static_cast<unsigned int>(width),
                                  static_cast<unsigned int>(height), 0, 0, 0);
    XMapWindow(display_, parent_);
    XSync(display_, False);
    ASSERT_NE(dispatch(vst2::effEditOpen, reinterpret_cast<void*>(parent_)), 0);
    // The editor maps its window on a connection of its own: the server may take the pointer
    // events of this one first.
    for (int i = 0; i < 500 && !child_viewable(); ++i) settle(1);
    settle();
  }
  bool child_viewable() {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(display_, parent_, &root, &parent, &children, &count);
    XWindowAttributes a{};
    const bool viewable = count == 1 && XGetWindowAttributes(display_, children[0], &a) && a.map_state == IsViewable;
    if (children) XFree(children);
    return viewable;
  }
  void close_editor() {
    if (processor_) {
      dispatch(vst2::effEditClose);
      dispatch(vst2::effClose);
      processor_ = nullptr;
    }
    if (parent_) XDestroyWindow(display_, parent_);
    parent_ = 0;
  }
  intptr_t dispatch(int32_t opcode, void* ptr = nullptr) {
    vst2::AEffect* e = processor_->getAeffect();
    return e->dispatcher(e, opcode, 0, 0, ptr, 0);
  }
  // effEditGetRect: width and height.
  std::pair<int, int> editor_rect() {
    vst2::ERect* rect = nullptr;
    if (!dispatch(vst2::effEditGetRect, &rect) || !rect) return {0, 0};
    return {rect->right - rect->left, rect->bottom - rect->top};
  }
  Controller* editor() { return dynamic_cast<Controller*>(processor_->getEditor()); }
  void settle(int idles = 4) {
    XSync(display_, False);
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    for (int i = 0; i < idles; ++i) {
      processor_->processReplacing(nullptr, outputs, 256);
      dispatch(vst2::effEditIdle);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // The pointer at a place in frame units, on the window's pixels at the editor's scale.
  void move_to(ui::CPoint where) {
    const double scale = editor()->getFrame()->getScale();
    XTest::get().motion(display_, -1, static_cast<int>(std::lround(where.x * scale)),
                        static_cast<int>(std::lround(where.y * scale)), CurrentTime);
    settle();
  }
  void button(bool down, unsigned int which = 1) {
    XTest::get().button(display_, which, down, CurrentTime);
    settle();
  }
  void key(KeySym sym) {
    for (const bool down : {true, false}) {
      XTest::get().key(display_, XKeysymToKeycode(display_, sym), down, CurrentTime);
      settle();
    }
  }
  ui::CPoint centre(E::Kind kind, int id) {
    const gui::EditorLayout& layout = editor()->layout();
    const E& e = layout.elements[static_cast<size_t>(layout.find(kind, id))];
    return e.rect.getCenter() + layout.elements[static_cast<size_t>(e.box)].rect.getTopLeft();
  }
  // The size of the editor's own X window, a child of the host's.
  std::pair<int, int> child_window_size() {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(display_, parent_, &root, &parent, &children, &count);
    if (count != 1) return {0, 0};
    XWindowAttributes a;
    XGetWindowAttributes(display_, children[0], &a);
    XFree(children);
    return {a.width, a.height};
  }

  fs::path old_dir_, dir_;
  std::string old_config_;
  Display* display_ = nullptr;
  Window parent_ = 0;
  Processor* processor_ = nullptr;
};

constexpr int RATE = 4;  // grain.rate

TEST_F(ScaledEditor, ADragOnTheRateKnobMovesTheRateAsAtNormalSize) {
  // Steps of 8 units land on whole pixels at every scale.
  const struct {
    const char* variable;
    double scale;
    int width, height;
  } cases[] = {{"1", 1, 1040, 573}, {"1.25", 1.25, 1300, 716}, {"1.5", 1.5, 1560, 859}, {"2", 2, 2080, 1146}};
  double at_normal_size = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("VIMBLE_UI_SCALE=") + c.variable);
    setenv("VIMBLE_UI_SCALE", c.variable, 1);
    open_editor();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->getFrame()->getScale(), c.scale);
    EXPECT_EQ(editor_rect(), std::make_pair(c.width, c.height));
    EXPECT_EQ(child_window_size(), std::make_pair(c.width, c.height));

    vimble::SynthParams& params = processor_->getSynth().params;
    const double before = params.get(RATE).second;
    const ui::CPoint knob = centre(E::KNOB, RATE);
    move_to(knob + ui::CPoint(0, 8));
    button(true);
    for (int step = 1; step <= 4; ++step) move_to(knob + ui::CPoint(0, 8 - 8 * step));
    button(false);
    const double after = params.get(RATE).second;
    EXPECT_GT(after, before);
    if (c.scale == 1)
      at_normal_size = after;
    else
      EXPECT_NEAR(after, at_normal_size, 1e-9) << "the same drag in frame units moves the rate as far";
    close_editor();
    // The next instance starts from the defaults again, not from the patch file the close wrote.
    for (const fs::path& patch_file : {dir_ / "vimble.json", dir_ / "config" / "vimble" / "vimble.json"})
      fs::remove(patch_file);
  }
}

TEST_F(ScaledEditor, TheSizeMenuKeepsTheChoiceResizesTheWindowAndAsksTheHost) {
  open_editor();
  ASSERT_NE(editor(), nullptr);
  ASSERT_EQ(editor()->getFrame()->getScale(), 1) << "no variable, no config, no Xft.dpi";
  EXPECT_EQ(editor_rect(), std::make_pair(1040, 573));

  // A right click on the empty middle of the Control / MIDI box (under the voice lights, above
  // the envelopes): the background's menu.
  const ui::CRect box = editor()->viewOf(editor()->layout().box[gui::EditorLayout::CONTROL_MIDI])->getViewSize();
  const ui::CPoint empty(box.left + 30, box.top + 130);
  ui::CView* under = editor()->getFrame()->getViewAt(empty, true);
  ASSERT_TRUE(dynamic_cast<gui::CGroupbox*>(under) || dynamic_cast<gui::CEditorBackground*>(under));
  move_to(empty);
  button(true, 3);
  button(false, 3);
  ASSERT_NE(editor()->getFrame()->getModalView(), nullptr) << "the menu is open";
  // Its third entry: "Size: 150 %".
  for (int i = 0; i < 3; ++i) key(XK_Down);
  key(XK_Return);
  EXPECT_EQ(editor()->getFrame()->getModalView(), nullptr);

  EXPECT_EQ(editor()->getFrame()->getScale(), 1.5);
  EXPECT_EQ(user_config::read()[gui::UI_SCALE_KEY].get_number(), 1.5) << "kept in the user's config";
  EXPECT_EQ(editor_rect(), std::make_pair(1560, 859));
  ASSERT_EQ(size_requests.size(), 1u) << "the host is asked for the new size";
  EXPECT_EQ(size_requests[0].width, 1560);
  EXPECT_EQ(size_requests[0].height, 859);
  EXPECT_EQ(child_window_size(), std::make_pair(1560, 859));
  const ui::CImage* picture = editor()->getFrame()->getPlatformWindow()->backBuffer();
  EXPECT_EQ(picture->width(), 1560);
  EXPECT_EQ(picture->height(), 859);

  // Choosing the size it has asks nothing more.
  editor()->setEditorScale(1.5);
  EXPECT_EQ(size_requests.size(), 1u);

  // Another instance (another project, the next session) opens at the kept size.
  close_editor();
  processor_ = new Processor(host_callback);
  dispatch(vst2::effOpen);
  EXPECT_EQ(editor_rect(), std::make_pair(1560, 859)) << "asked before the first open";
  dispatch(vst2::effClose);
  processor_ = nullptr;
}

}  // namespace
}  // namespace korvel
