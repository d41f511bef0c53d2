// The editor base through the effect record: off-screen for a picture, and in a real X window
// where a parent window plays the host, the frame opens inside it on its own connection, and
// XTest input, an XDND drop from another client and repeated open/close cycles go through the
// effect record the way a host drives them.
#include <dirent.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "plugin/vst2/aeff_gui_editor.h"
#include "plugin/vst2/audio_effect.h"
#include "ui/knob.h"
#include "ui/slider.h"
#include "xvfb.h"

// Xlib's macros (None, Status, Bool) clash with other headers: they come last.
#include "support/x_client.h"
#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace {

using namespace ui;

// ---- a small effect with an editor of two controls and a drop target ----

struct HostCall {
  int32_t opcode;
  int32_t index;
  float value;
};
std::vector<HostCall> host_calls;

intptr_t host_callback(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
  if (opcode == vst2::audioMasterVersion) return 2400;
  if (opcode == vst2::audioMasterAutomate || opcode == vst2::audioMasterBeginEdit ||
      opcode == vst2::audioMasterEndEdit)
    host_calls.push_back({opcode, index, opt});
  return opcode == vst2::audioMasterBeginEdit || opcode == vst2::audioMasterEndEdit ? 1 : 0;
}

// Records the mouse presses and keys it receives.
class InputRecorder : public CView {
 public:
  explicit InputRecorder(const CRect& size) : CView(size) { setWantsFocus(true); }
  CMouseEventResult onMouseDown(CPoint&, const CButtonState& buttons) override {
    presses.push_back(buttons);
    return kMouseEventHandled;
  }
  int32_t onKeyDown(VstKeyCode& key) override {
    keys.push_back(key);
    return 1;
  }
  std::vector<CButtonState> presses;
  std::vector<VstKeyCode> keys;
};

class DropView : public CView, public IDropTarget {
 public:
  using CView::CView;
  IDropTarget* getDropTarget() override { return this; }
  DragOperation onDragEnter(DragEventData) override { return DragOperation::Copy; }
  DragOperation onDragMove(DragEventData) override { return DragOperation::Copy; }
  void onDragLeave(DragEventData) override {}
  bool onDrop(DragEventData data) override {
    for (uint32_t i = 0; i < data.drag->getCount(); ++i) {
      const void* bytes;
      IDataPackage::Type type;
      data.drag->getData(i, bytes, type);
      if (type == IDataPackage::kFilePath) paths.emplace_back(static_cast<const char*>(bytes));
    }
    return !paths.empty();
  }
  std::vector<std::string> paths;
};

constexpr int WIDTH = 300, HEIGHT = 200;

class TestEditor : public AEffGUIEditor, public IControlListener {
 public:
  explicit TestEditor(AudioEffect* effect) : AEffGUIEditor(effect) {
    rect = {0, 0, HEIGHT, WIDTH};
  }
  bool open(void* window) override {
    AEffGUIEditor::open(window);
    frame = new CFrame(CRect(0, 0, WIDTH, HEIGHT), this);
    frame->setBackgroundColor(CColor(40, 40, 40));
    knob = new CKnob(CRect(20, 20, 80, 80), this, 0);
    knob->setValue(0);
    slider = new CSlider(CRect(100, 40, 280, 60), this, 1, 100, 280);
    recorder = new InputRecorder(CRect(100, 80, 280, 110));
    drop = new DropView(CRect(20, 120, 280, 180));
    frame->addView(knob);
    frame->addView(slider);
    frame->addView(recorder);
    frame->addView(drop);
    return frame->open(window);
  }
  void close() override {
    knob = nullptr;
    slider = nullptr;
    recorder = nullptr;
    drop = nullptr;
    AEffGUIEditor::close();
  }
  // The listener's view of the edits, per tag: b (begin), c (change), e (end).
  void valueChanged(CControl* control) override {
    heard[control->getTag()] += 'c';
    effect_->setParameterAutomated(control->getTag(), control->getValueNormalized());
  }
  void controlBeginEdit(CControl* control) override { heard[control->getTag()] += 'b'; }
  void controlEndEdit(CControl* control) override { heard[control->getTag()] += 'e'; }
  CKnob* knob = nullptr;
  CSlider* slider = nullptr;
  InputRecorder* recorder = nullptr;
  DropView* drop = nullptr;
  std::map<int32_t, std::string> heard;
};

class TestEffect : public AudioEffectX {
 public:
  TestEffect() : AudioEffectX(host_callback, 1, 2) { setEditor(new TestEditor(this)); }
  void processReplacing(float**, float**, int32_t) override {}
  void setParameter(int32_t index, float value) override { params[index & 1] = value; }
  float getParameter(int32_t index) override { return params[index & 1]; }
  TestEditor* editor() { return static_cast<TestEditor*>(getEditor()); }
  float params[2] = {0, 0};
};

TEST(EditorOffscreen, TheSnapshotCallDrawsTheClosedEditorOffscreen) {
  auto* effect = new TestEffect;
  vst2::AEffect* e = effect->getAeffect();
  EXPECT_EQ(e->flags & vst2::effFlagsHasEditor, vst2::effFlagsHasEditor);
  vst2::ERect* rect = nullptr;
  ASSERT_EQ(e->dispatcher(e, vst2::effEditGetRect, 0, 0, &rect, 0), 1);
  EXPECT_EQ(rect->right - rect->left, WIDTH);
  EXPECT_EQ(rect->bottom - rect->top, HEIGHT);

  const std::string png = testing::TempDir() + "vimble-editor-snapshot.png";
  ASSERT_EQ(e->dispatcher(e, vst2::effVendorSpecific, kEditorSnapshotSelector, 0,
                          const_cast<char*>(png.c_str()), 0), 1);
  EXPECT_FALSE(effect->editor()->isOpen()) << "closed again after the picture";
  // The picture: the background, and the knob drawn in its rectangle.
  cairo_surface_t* picture = cairo_image_surface_create_from_png(png.c_str());
  std::remove(png.c_str());
  ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(picture), WIDTH);
  EXPECT_EQ(cairo_image_surface_get_height(picture), HEIGHT);
  auto pixel = [&](int x, int y) {
    const unsigned char* p = cairo_image_surface_get_data(picture) +
                             y * cairo_image_surface_get_stride(picture) + 4 * x;
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);  // ARGB, little-endian
  };
  EXPECT_EQ(pixel(5, 5), 0xff282828u);
  int knob_pixels = 0;
  for (int y = 20; y < 80; ++y)
    for (int x = 20; x < 80; ++x) knob_pixels += pixel(x, y) != 0xff282828u;
  EXPECT_GT(knob_pixels, 100);
  cairo_surface_destroy(picture);
  e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0);
}

// ---- the host side ----

class EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_X_SERVER();
    if (!XTest::get().available()) GTEST_SKIP() << "no libXtst.so.6 (scripts/deps.sh installs it)";
    host_calls.clear();
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, WIDTH, HEIGHT, 0, 0, 0);
    XMapWindow(display_, parent_);
    XSync(display_, False);
    effect_ = new TestEffect;
  }
  void TearDown() override {
    if (effect_) effect_->getAeffect()->dispatcher(effect_->getAeffect(), vst2::effClose, 0, 0, nullptr, 0);
    if (display_) {
      XDestroyWindow(display_, parent_);
      XCloseDisplay(display_);
    }
  }

  intptr_t dispatch(int32_t opcode, void* ptr = nullptr) {
    vst2::AEffect* e = effect_->getAeffect();
    return e->dispatcher(e, opcode, 0, 0, ptr, 0);
  }
  bool open_editor() {
    return dispatch(vst2::effEditOpen, reinterpret_cast<void*>(parent_)) != 0;
  }
  // Lets the server deliver what this connection sent, then runs the editor's idle a few times
  // (as a host does 20 to 60 times a second).
  void settle(int idles = 4) {
    XSync(display_, False);
    for (int i = 0; i < idles; ++i) {
      dispatch(vst2::effEditIdle);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void move_to(int x, int y) {
    XTest::get().motion(display_, -1, x, y, CurrentTime);
    settle();
  }
  void button(bool down, unsigned int which = 1) {
    XTest::get().button(display_, which, down, CurrentTime);
    settle();
  }
  void click(unsigned int which = 1) {
    button(true, which);
    button(false, which);
  }
  void drag(int x0, int y0, int x1, int y1) {
    move_to(x0, y0);
    button(true);
    for (int step = 1; step <= 4; ++step)
      move_to(x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4);
    button(false);
  }
  void key(KeySym sym, bool shift = false) {
    const KeyCode shift_code = XKeysymToKeycode(display_, XK_Shift_L);
    if (shift) XTest::get().key(display_, shift_code, True, CurrentTime);
    XTest::get().key(display_, XKeysymToKeycode(display_, sym), True, CurrentTime);
    XTest::get().key(display_, XKeysymToKeycode(display_, sym), False, CurrentTime);
    if (shift) XTest::get().key(display_, shift_code, False, CurrentTime);
    settle();
  }
  std::vector<Window> children_of_parent() {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(display_, parent_, &root, &parent, &children, &count);
    std::vector<Window> list(children, children + count);
    if (children) XFree(children);
    return list;
  }
  // The host's calls for one parameter, as B (begin), A (automate) and E (end).
  static std::string gestures(int32_t index) {
    std::string s;
    for (const HostCall& c : host_calls)
      if (c.index == index)
        s += c.opcode == vst2::audioMasterBeginEdit ? 'B' : c.opcode == vst2::audioMasterEndEdit ? 'E' : 'A';
    return s;
  }

  Display* display_ = nullptr;
  Window parent_ = 0;
  TestEffect* effect_ = nullptr;
};

TEST_F(EditorWindow, DragsTurnTheKnobAndMoveTheSliderAsCompleteEditGestures) {
  vst2::AEffect* e = effect_->getAeffect();
  e->dispatcher(e, vst2::effSetEditKnobMode, 0, CKnob::kLinearMode, nullptr, 0);
  ASSERT_TRUE(open_editor());
  settle();
  ASSERT_EQ(children_of_parent().size(), 1u);
  TestEditor* editor = effect_->editor();

  drag(50, 70, 50, 30);  // 40 pixels up in linear mode: a fifth of the range
  EXPECT_NEAR(editor->knob->getValue(), 40 / CKnob::LINEAR_RANGE_PIXELS, 1e-6);
  EXPECT_NEAR(effect_->params[0], editor->knob->getValue(), 1e-6);
  const std::string knob = gestures(0);
  EXPECT_GE(knob.size(), 3u);
  EXPECT_EQ(knob.front(), 'B');
  EXPECT_EQ(knob.back(), 'E');
  EXPECT_EQ(knob.find_first_not_of('A', 1), knob.size() - 1) << knob;
  EXPECT_NEAR(host_calls.back().value, 0.f, 0);  // end-edit carries no value
  // The listener heard the same gesture, one change per automation.
  std::string expected = knob;
  std::replace(expected.begin(), expected.end(), 'B', 'b');
  std::replace(expected.begin(), expected.end(), 'A', 'c');
  std::replace(expected.begin(), expected.end(), 'E', 'e');
  EXPECT_EQ(editor->heard[0], expected);
  EXPECT_FALSE(editor->knob->isEditing());

  // The wheel: a notch up turns the knob by its wheel step, a notch down turns it back.
  const float turned = editor->knob->getValue();
  move_to(50, 50);
  click(4);
  EXPECT_NEAR(editor->knob->getValue(), turned + editor->knob->getWheelInc(), 1e-6);
  click(5);
  EXPECT_NEAR(editor->knob->getValue(), turned, 1e-6);
  EXPECT_EQ(gestures(0).substr(knob.size()), "BAEBAE");

  drag(100 + 45, 50, 100 + 135, 55);  // a quarter to three quarters of the slider
  EXPECT_NEAR(editor->slider->getValue(), 0.75f, 1e-6);
  EXPECT_NEAR(effect_->params[1], 0.75f, 1e-6);
  const std::string slider = gestures(1);
  EXPECT_EQ(slider.front(), 'B');
  EXPECT_EQ(slider.back(), 'E');
  EXPECT_EQ(slider.find_first_not_of('A', 1), slider.size() - 1) << slider;
  for (const HostCall& c : host_calls) {
    if (c.opcode == vst2::audioMasterAutomate && c.index == 1) {
      EXPECT_GE(c.value, 0.25f);
    }
  }

  // Buttons and modifiers: a quick second click is a double click, a third starts again;
  // Ctrl held while clicking; the right button.
  move_to(190, 95);
  click();
  click();
  click();
  const KeyCode ctrl = XKeysymToKeycode(display_, XK_Control_L);
  XTest::get().key(display_, ctrl, True, CurrentTime);
  click();
  XTest::get().key(display_, ctrl, False, CurrentTime);
  click(3);
  const std::vector<CButtonState> presses = editor->recorder->presses;
  ASSERT_EQ(presses.size(), 5u);
  EXPECT_EQ(presses[0], kLButton);
  EXPECT_EQ(presses[1], kLButton | kDoubleClick);
  EXPECT_EQ(presses[2], kLButton);
  EXPECT_EQ(presses[3], kLButton | kControl | kDoubleClick);
  EXPECT_EQ(presses[4], kRButton);

  // The recorder was clicked, so it has the keys; the virtual keys and characters of the
  // interface.
  ASSERT_EQ(editor->getFrame()->getFocusView(), editor->recorder);
  editor->recorder->keys.clear();  // the Ctrl key above
  key(XK_Up);
  key(XK_5);
  key(XK_a, true);
  key(XK_KP_Subtract);
  const std::vector<VstKeyCode>& keys = editor->recorder->keys;
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].virt, VKEY_UP);
  EXPECT_EQ(keys[1].character, '5');
  EXPECT_EQ(keys[1].virt, 0);
  EXPECT_EQ(keys[2].virt, VKEY_SHIFT);  // the modifier key itself comes first
  EXPECT_EQ(keys[3].character, 'A');
  EXPECT_EQ(keys[3].modifier, MODIFIER_SHIFT);
  EXPECT_EQ(keys[4].virt, VKEY_SUBTRACT);
  EXPECT_EQ(keys[4].character, '-');
}

TEST_F(EditorWindow, AFileDroppedFromAnotherClientReachesTheViewUnderThePointer) {
  ASSERT_TRUE(open_editor());
  settle();
  const std::vector<Window> children = children_of_parent();
  ASSERT_EQ(children.size(), 1u);
  const Window target = children[0];

  const XdndAnswers answers =
      xdnd_drop(target, 150, 150, "# a comment\r\nfile:///tmp/grain%20source.wav\r\nhttp://x/y\r\n",
                [&] { dispatch(vst2::effEditIdle); });
  EXPECT_EQ(answers.status.data.l[1] & 1, 1) << "the drop target accepts";
  EXPECT_EQ(answers.finished.data.l[1] & 1, 1);
  EXPECT_EQ(effect_->editor()->drop->paths, std::vector<std::string>{"/tmp/grain source.wav"});
}

size_t open_descriptors() {
  size_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

TEST_F(EditorWindow, ClosingAndReopeningLeavesNoWindowConnectionOrMemoryBehind) {
  auto cycle = [&] {
    ASSERT_TRUE(open_editor());
    settle(2);
    dispatch(vst2::effEditClose);
  };
  cycle();  // the first opening fills the libraries' caches (fonts, atoms)
  cycle();
  const size_t descriptors = open_descriptors();
  const size_t heap = mallinfo2().uordblks;
  for (int i = 0; i < 20; ++i) cycle();
  XSync(display_, False);
  EXPECT_TRUE(children_of_parent().empty());
  EXPECT_EQ(open_descriptors(), descriptors) << "an X connection stayed open";
  // Twenty leaked frames would be several megabytes (each back buffer alone is 240 KB).
  EXPECT_LT(static_cast<long>(mallinfo2().uordblks) - static_cast<long>(heap), 64 * 1024);
}

TEST_F(EditorWindow, AWindowIdThatNamesNoWindowIsRefusedWithoutEndingTheHost) {
  const size_t descriptors = open_descriptors();
  EXPECT_EQ(dispatch(vst2::effEditOpen, reinterpret_cast<void*>(parent_ + 0x7fff)), 0);
  dispatch(vst2::effEditIdle);
  dispatch(vst2::effEditClose);
  EXPECT_EQ(open_descriptors(), descriptors);
  ASSERT_TRUE(open_editor());
  settle();
  EXPECT_EQ(children_of_parent().size(), 1u);
  dispatch(vst2::effEditClose);
}

// Some hosts destroy their window (and with it the editor's) before they close the editor.
TEST_F(EditorWindow, AHostWindowDestroyedBeforeTheCloseIsHandledQuietly) {
  const size_t descriptors = open_descriptors();
  const Window other = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, WIDTH, HEIGHT, 0, 0, 0);
  XMapWindow(display_, other);
  XSync(display_, False);
  ASSERT_EQ(dispatch(vst2::effEditOpen, reinterpret_cast<void*>(other)), 1);
  settle();
  XDestroyWindow(display_, other);
  XSync(display_, False);
  dispatch(vst2::effEditClose);  // no idle in between: the editor has not seen the destruction
  EXPECT_EQ(open_descriptors(), descriptors);
  // And the editor opens again on the host's next window.
  ASSERT_TRUE(open_editor());
  settle();
  EXPECT_EQ(children_of_parent().size(), 1u);
  dispatch(vst2::effEditClose);
}

}  // namespace
