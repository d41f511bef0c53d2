// The toolkit's controls driven through an off-screen frame: knob, slider, text button, XY pad
// and pop-up menu.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "ui/frame.h"
#include "ui/knob.h"
#include "ui/option_menu.h"
#include "ui/slider.h"
#include "ui/text_button.h"
#include "ui/xy_pad.h"

namespace ui {
namespace {

// Listener and editor: the edit gestures as the host would see them.
struct Host : IControlListener, IEditorInterface {
  // std::to_string prints six decimals, so a value of 1 logs as "changed 1.000000".
  void valueChanged(CControl* c) override { log.push_back("changed " + std::to_string(c->getValue())); }
  void controlBeginEdit(CControl*) override { log.push_back("begin"); }
  void controlEndEdit(CControl*) override { log.push_back("end"); }
  // These record the control's tag, e.g. "begin 4" for the knob built with tag 4.
  void beginEdit(int32_t tag) override { host.push_back("begin " + std::to_string(tag)); }
  void endEdit(int32_t tag) override { host.push_back("end " + std::to_string(tag)); }
  int32_t getKnobMode() const override { return knob_mode; }
  // Counts only the valueChanged entries; begin and end entries are not counted.
  int changes() const {
    int n = 0;
    for (const std::string& s : log) n += s.starts_with("changed");
    return n;
  }
  std::vector<std::string> log, host;
  // Linear by default; the circular test changes this before it creates its knob.
  int32_t knob_mode = CKnob::kLinearMode;
};

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new CFrame(CRect(0, 0, 300, 200), &host);
    frame->openOffscreen();
  }
  // Releases the frame; the views passed to add are not released separately.
  void TearDown() override { frame->forget(); }
  template <class T>
  T* add(T* view) {
    frame->addView(view);
    return view;
  }
  // The modifiers are held throughout. The moves are evenly spaced and the last one lands exactly
  // on to: from (50,50) to (50,10) in 4 steps gives y 40, 30, 20, 10.
  void drag(CPoint from, CPoint to, int32_t modifiers = 0, int steps = 4) {
    frame->platformMouseDown(from, CButtonState(kLButton | modifiers));
    for (int i = 1; i <= steps; ++i) {
      const CPoint p(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
      frame->platformMouseMoved(p, CButtonState(kLButton | modifiers));
    }
    frame->platformMouseUp(to, CButtonState(kLButton | modifiers));
  }
  Host host;
  CFrame* frame = nullptr;
};

TEST_F(Controls, AKnobTurnsByVerticalMovementInLinearModeAndFinerWithShift) {
  auto* knob = add(new CKnob(CRect(20, 20, 80, 80), &host, 4));
  knob->setValue(0.5f);
  drag(CPoint(50, 50), CPoint(50, 10));  // 40 pixels up: a fifth of the range
  EXPECT_NEAR(knob->getValue(), 0.7f, 1e-5);
  EXPECT_EQ(host.host, (std::vector<std::string>{"begin 4", "end 4"}));
  EXPECT_EQ(host.log.front(), "begin");
  EXPECT_EQ(host.log.back(), "end");
  // Each of drag's four 10-pixel moves reports one change.
  EXPECT_EQ(host.changes(), 4);

  knob->setZoomFactor(10);
  drag(CPoint(50, 50), CPoint(50, 10), kShift);
  // Shift with zoom 10: the same 40 pixels add 0.2 / 10 = 0.02, so 0.7 becomes 0.72.
  EXPECT_NEAR(knob->getValue(), 0.72f, 1e-5) << "Shift: ten times finer";
  // 200 pixels down is a full range of 1.0 down, far past 0, so the value is clamped.
  drag(CPoint(50, 50), CPoint(50, 250));
  EXPECT_EQ(knob->getValue(), 0.f) << "clamped at the bottom";

  // Ctrl-click: the default value.
  knob->setDefaultValue(0.3f);
  // A click with Ctrl and no movement resets the knob to the default of 0.3.
  frame->platformMouseDown(CPoint(50, 50), CButtonState(kLButton | kControl));
  frame->platformMouseUp(CPoint(50, 50), CButtonState(kLButton | kControl));
  EXPECT_FLOAT_EQ(knob->getValue(), 0.3f);
}

TEST_F(Controls, AKnobInCircularModeFollowsThePointersAngle) {
  host.knob_mode = CKnob::kCircularMode;
  auto* knob = add(new CKnob(CRect(0, 0, 100, 100), &host, 1));
  // The range starts at 120° and spans 300°, which leaves a 60° gap. Straight up on screen is 120°
  // + 150°, the middle of the range.
  knob->setStartAngle(float(2 * std::numbers::pi / 3));
  knob->setRangeAngle(float(5 * std::numbers::pi / 3));
  frame->platformMouseDown(CPoint(50, 10), CButtonState(kLButton));  // straight up: the middle
  EXPECT_NEAR(knob->getValue(), 0.5f, 1e-4);
  frame->platformMouseMoved(CPoint(90, 50), CButtonState(kLButton));  // three o'clock
  // Three o'clock lies 240° past the start, and 240 / 300 = 0.8.
  EXPECT_NEAR(knob->getValue(), (2 * std::numbers::pi - 2 * std::numbers::pi / 3) / (5 * std::numbers::pi / 3), 1e-4);
  // The point (52,95) is about 87° from the centre, inside the gap of 60°..120° and nearer 60°,
  // where the range ends, so the value snaps to 1.
  frame->platformMouseMoved(CPoint(52, 95), CButtonState(kLButton));  // in the gap, nearer the end
  EXPECT_EQ(knob->getValue(), 1.f);
  frame->platformMouseUp(CPoint(52, 95), CButtonState(kLButton));

  // Keys and the wheel step by the wheel increment.
  knob->setValue(0.5f);
  VstKeyCode up{0, VKEY_UP, 0};
  frame->setFocusView(knob);  // the click has focused it already
  EXPECT_EQ(frame->getFocusView(), knob);
  EXPECT_EQ(frame->platformKeyDown(up), 1);
  // One Up key press adds 0.1: 0.5 becomes 0.6.
  EXPECT_NEAR(knob->getValue(), 0.6f, 1e-6);
  VstKeyCode letter{'x', 0, 0};
  // A key the knob does not handle returns -1.
  EXPECT_EQ(knob->onKeyDown(letter), -1);
  // A wheel step of -1 takes off 0.1 and restores 0.5.
  frame->platformWheel(CPoint(50, 50), kMouseWheelAxisY, -1, CButtonState());
  EXPECT_NEAR(knob->getValue(), 0.5f, 1e-6);
}

TEST_F(Controls, ASliderPutsTheValueAtThePointerOverItsTravel) {
  // Travel from 8 to 112 over a slider from 10 to 110, as the editor makes its text sliders.
  auto* slider = add(new CSlider(CRect(10, 10, 110, 22), &host, 18, 8, 112));
  frame->platformMouseDown(CPoint(34, 15), CButtonState(kLButton));
  // (34 - 8) / 104 = 0.25.
  EXPECT_NEAR(slider->getValue(), 26 / 104.f, 1e-5);
  // x = 200 is past the end of travel at 112, so the value clamps to 1.
  frame->platformMouseMoved(CPoint(200, 15), CButtonState(kLButton));
  EXPECT_EQ(slider->getValue(), 1.f);
  frame->platformMouseUp(CPoint(200, 15), CButtonState(kLButton));
  EXPECT_EQ(host.host, (std::vector<std::string>{"begin 18", "end 18"}));

  slider->setValue(0.5f);
  slider->setZoomFactor(10);
  // The 52 pixels from 60 to 112 divided by the zoom of 10 give 5.2 pixels, and 5.2 / 104 = 0.05,
  // so 0.5 becomes 0.55.
  drag(CPoint(60, 15), CPoint(112, 15), kShift);
  EXPECT_NEAR(slider->getValue(), 0.55f, 1e-5) << "Shift: the movement over the zoom factor";

  // Vertical: the value grows upwards.
  auto* vertical = add(new CSlider(CRect(200, 0, 210, 100), &host, 2, 0, 100, CSlider::kVertical | CSlider::kBottom));
  // With kBottom the value is (100 - 25) / 100 = 0.75.
  frame->platformMouseDown(CPoint(205, 25), CButtonState(kLButton));
  frame->platformMouseUp(CPoint(205, 25), CButtonState(kLButton));
  EXPECT_NEAR(vertical->getValue(), 0.75f, 1e-5);
  vertical->setValue(0.75f);
  // The bar sits 1 pixel inside on each side: 98 pixels of inner height, and 0.75 × 98 = 73.5, so
  // the top is at 99 - 73.5 = 25.5.
  EXPECT_EQ(vertical->valueRect(), CRect(201, 25.5, 209, 99)) << "the bar from the bottom, inside the frame";
}

TEST_F(Controls, TextButtonsKickAndToggle) {
  auto* kick = add(new CTextButton(CRect(0, 0, 60, 20), &host, 5, "Go"));
  frame->platformMouseDown(CPoint(10, 10), CButtonState(kLButton));
  // A kick button reads 1 only while pressed; both of its changes fall inside one begin/end pair.
  EXPECT_EQ(kick->getValue(), 1.f);
  EXPECT_TRUE(kick->isHighlighted());
  frame->platformMouseUp(CPoint(10, 10), CButtonState(kLButton));
  EXPECT_EQ(kick->getValue(), 0.f);
  EXPECT_EQ(host.log, (std::vector<std::string>{"begin", "changed 1.000000", "changed 0.000000", "end"}));

  host.log.clear();
  auto* toggle = add(new CTextButton(CRect(100, 0, 160, 20), &host, 6, "On", CTextButton::kOnOffStyle));
  // Pressing and releasing inside the button flips it each time.
  drag(CPoint(110, 10), CPoint(120, 10));
  EXPECT_EQ(toggle->getValue(), 1.f);
  drag(CPoint(110, 10), CPoint(120, 10));
  EXPECT_EQ(toggle->getValue(), 0.f);
  EXPECT_EQ(host.changes(), 2) << "one report per toggle";
  // Let go outside: no toggle, nothing reported.
  drag(CPoint(110, 10), CPoint(250, 100));
  EXPECT_EQ(toggle->getValue(), 0.f);
  EXPECT_EQ(host.changes(), 2);
}

TEST_F(Controls, AnXYPadPacksItsCoordinates) {
  // The grid covers the edge values 0 and 1 for y; x goes up to 0.999.
  for (const float x : {0.f, 0.25f, 0.5f, 0.999f})
    for (const float y : {0.f, 0.001f, 0.75f, 1.f}) {
      float ux, uy;
      CXYPad::calculateXY(CXYPad::calculateValue(x, y), ux, uy);
      EXPECT_NEAR(ux, x, 1e-6) << x << ", " << y;
      EXPECT_NEAR(uy, y, 1e-6) << x << ", " << y;
    }
  // The expected value is 0.25 + 0.75 × 0.0001.
  EXPECT_NEAR(CXYPad::calculateValue(0.25f, 0.75f), 0.250075f, 1e-7);

  auto* pad = add(new CXYPad(CRect(0, 0, 110, 60)));
  pad->setListener(&host);
  pad->setRoundRectRadius(10);
  // The handle is 10 pixels, so travel is 100 × 50 on this 110 × 60 pad; handleCenter below checks
  // the same 5-pixel offset.
  frame->platformMouseDown(CPoint(30, 30), CButtonState(kLButton));  // (30 - 5) / 100, (30 - 5) / 50
  float x, y;
  pad->getXY(x, y);
  EXPECT_NEAR(x, 0.25f, 1e-6);
  EXPECT_NEAR(y, 0.5f, 1e-6);
  // With Shift a move of 10 pixels adds 10 / 100 / 10 = 0.01 to x and 10 / 50 / 10 = 0.02 to y.
  frame->platformMouseMoved(CPoint(40, 40), CButtonState(kLButton | kShift));
  pad->getXY(x, y);
  EXPECT_NEAR(x, 0.26f, 1e-6) << "Shift: 10 pixels of 100, ten times finer";
  EXPECT_NEAR(y, 0.52f, 1e-6);
  frame->platformMouseUp(CPoint(40, 40), CButtonState(kLButton));
  // A press with Shift is the first fine move: the handle does not jump to the pointer.
  frame->platformMouseDown(CPoint(100, 10), CButtonState(kLButton | kShift));
  // After a Shift press at (100,10) the handle stays at 0.26, 0.52.
  pad->getXY(x, y);
  EXPECT_NEAR(x, 0.26f, 1e-6);
  EXPECT_NEAR(y, 0.52f, 1e-6);
  frame->platformMouseMoved(CPoint(90, 20), CButtonState(kLButton | kShift));
  pad->getXY(x, y);
  // The move of (-10, +10) from the press gives 0.26 - 0.01 and 0.52 + 0.02.
  EXPECT_NEAR(x, 0.25f, 1e-6) << "from where the handle was";
  EXPECT_NEAR(y, 0.54f, 1e-6);
  frame->platformMouseUp(CPoint(90, 20), CButtonState(kLButton));
  // The centre is 5 + 0.5 × 100 = 55 across and 5 + 1 × 50 = 55 down.
  EXPECT_EQ(pad->handleCenter(0.5f, 1.f), CPoint(55, 55));
}

// The overlay is the frame's last child while the menu shows.
TEST_F(Controls, APopUpMenuChoosesCheckedDisabledAndSubmenuEntries) {
  // The entries are None 0, Random 1, Disabled 2, the separator 3 and More 4, five in all.
  auto* menu = new COptionMenu(CRect(10, 10, 100, 100), &host, 10, COptionMenu::kMultipleCheckStyle);
  menu->addEntry("None");
  menu->addEntry("Random");
  menu->addEntry("Disabled", -1, CMenuItem::kDisabled);
  menu->addSeparator();
  auto* more = new COptionMenu();
  more->addEntry("Deep one");
  more->addEntry("Deep two");
  menu->addEntry(more, "More");
  more->forget();  // the entry holds it
  // Checks Random and clears the check on every other entry.
  menu->checkEntryAlone(1);
  EXPECT_TRUE(menu->isCheckEntry(1));
  EXPECT_FALSE(menu->isCheckEntry(0));
  EXPECT_EQ(menu->getNbEntries(), 5);

  int calls = 0;
  COptionMenu* chosen_in = nullptr;
  int chosen = -2;
  const auto callback = [&](COptionMenu* m, int32_t index) {
    ++calls;
    chosen_in = m;
    chosen = index;
  };
  // This count is kept so the check below can see the overlay view come and go.
  const uint32_t views = frame->getNbViews();
  ASSERT_TRUE(menu->popup(frame, CPoint(50, 40), callback));
  EXPECT_TRUE(menu->isPopupOpen());
  EXPECT_EQ(frame->getNbViews(), views + 1);
  // A second popup is refused while the first is open.
  EXPECT_FALSE(menu->popup(frame, CPoint(0, 0))) << "one pop-up at a time";
  frame->idle();  // draws the overlay

  // Entries are 20 pixels high below a 2-pixel border: "Disabled" at y 82..102.
  frame->platformMouseDown(CPoint(60, 90), CButtonState(kLButton));
  EXPECT_TRUE(menu->isPopupOpen()) << "a disabled entry is not chosen";
  // Shown at y 40 with a 2-pixel border, None spans 42..62 and Random 62..82.
  frame->platformMouseDown(CPoint(60, 62), CButtonState(kLButton));  // "Random"
  EXPECT_FALSE(menu->isPopupOpen());
  EXPECT_EQ(frame->getNbViews(), views);
  EXPECT_EQ(menu->getLastResult(), 1);
  EXPECT_EQ(menu->getLastItemMenu(), menu);
  EXPECT_EQ(menu->getValue(), 1.f);
  // Choosing the entry makes exactly one edit: begin, the change, end.
  EXPECT_EQ(host.log, (std::vector<std::string>{"begin", "changed 1.000000", "end"}));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(chosen, 1);

  // Hovering "More" opens its submenu beside the menu; the choice names the submenu.
  ASSERT_TRUE(menu->popup(frame, CPoint(50, 40), callback));
  // Three 20-pixel entries, 7 pixels for the separator and half of More's 20 give y 119, the
  // middle of More.
  frame->platformMouseMoved(CPoint(60, 42 + 20 * 3 + 7 + 10), CButtonState());
  const CImage with_submenu = frame->render();
  // The submenu's panel starts right of the menu's, at the entry's height.
  frame->platformMouseDown(CPoint(50 + 80 + 40, 42 + 20 * 3 + 7 + 20 + 10), CButtonState(kLButton));
  EXPECT_FALSE(menu->isPopupOpen());
  EXPECT_EQ(chosen_in, more);
  EXPECT_EQ(chosen, 1) << "\"Deep two\"";
  EXPECT_EQ(menu->getValue(), 1.f) << "a choice in a submenu leaves the menu's own value";

  // A click outside closes without a choice; Escape too.
  ASSERT_TRUE(menu->popup(frame, CPoint(50, 40), callback));
  // (290,190) lies outside both the menu and its submenu.
  frame->platformMouseDown(CPoint(290, 190), CButtonState(kLButton));
  EXPECT_FALSE(menu->isPopupOpen());
  EXPECT_EQ(chosen_in, nullptr);
  // -1 marks a close without a choice.
  EXPECT_EQ(menu->getLastResult(), -1);
  ASSERT_TRUE(menu->popup(frame, CPoint(50, 40), callback));
  VstKeyCode down{0, VKEY_DOWN, 0}, enter{0, VKEY_RETURN, 0}, escape{0, VKEY_ESCAPE, 0};
  // Two Down presses followed by Return choose index 1.
  frame->platformKeyDown(down);
  frame->platformKeyDown(down);
  frame->platformKeyDown(enter);
  EXPECT_EQ(menu->getLastResult(), 1) << "keys: down twice and Return choose the second entry";
  ASSERT_TRUE(menu->popup(frame, CPoint(50, 40), callback));
  frame->platformKeyDown(escape);
  EXPECT_FALSE(menu->isPopupOpen());
  EXPECT_EQ(menu->getLastResult(), -1);

  // Placed near the corner, the menu stays inside the frame.
  ASSERT_TRUE(menu->popup(frame, CPoint(290, 190)));
  frame->idle();
  const CImage picture = frame->render();
  // The pixel 5 pixels in from the bottom-right corner must differ from the background colour.
  EXPECT_NE(picture.pixel(299 - 5, 199 - 5), frame->getBackgroundColor()) << "drawn in the corner";
  // A menu deleted while it shows takes its overlay along.
  menu->forget();
  EXPECT_EQ(frame->getNbViews(), views);
  EXPECT_EQ(frame->getModalView(), nullptr);
  // The submenu picture is written only when VIMBLE_RENDER_DIR is set.
  if (const char* dir = std::getenv("VIMBLE_RENDER_DIR")) with_submenu.writePNG(std::string(dir) + "/menu.png");
}

}  // namespace
}  // namespace ui
