// The controller pads: the type menu, choosing and restoring types, the handle, the sliders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gui/color_sets.h"
#include "gui/param_controller_view.h"
#include "gui/text_slider.h"
#include "synth/engine_fixture.h"
#include "view_fixture.h"

namespace korvel::gui {
namespace {

using ui::CButtonState;
using ui::CPoint;
using ui::CRect;
using vimble::ParamInfo;

// The same rectangle is used for every pad and for the pixel arithmetic of the click and drag
// tests.
constexpr CRect PAD(20, 20, 80, 65);  // 60 x 45, as at the normal font

// Each test gets a pad on slot 0 of parameter 12, with its amount and frequency sliders in one
// frame. receiver and info_line both point at line, so every text the pad shows lands there.
struct Pad : testing::ViewFixture, ::testing::Test {
  explicit Pad(int param = 12, int slot = 0) {
    pad = new ParamControllerView(PAD, ControllerBridge(&params.params[param], slot), ControllerColors);
    // The sliders' tags sit 1 and 4 above the pad's tag. The frequency slider covers the pad's
    // lowest 12 pixels (53 to 65), which is why the LFO pad is drawn shorter.
    amount = slider(CRect(20, 67, 80, 79), pad->getTag() + 1);
    freq = slider(CRect(20, 53, 80, 65), pad->getTag() + 4);
    frame->addView(pad);
    frame->addView(amount);
    frame->addView(freq);
    pad->setSliders(amount, freq);
    pad->receiver = &line;
    pad->info_line = &line;
    // A full refresh makes the pad start from the store's slot, which is CT_None in a fresh store.
    pad->synthParamsUpdated(ParamInfo::PG_All | ParamInfo::PG_ValuesChanged);
  }
  // The store's own controller object for the slot, read to check what the pad wrote into it.
  vimble::Controller& slot() { return *params.params[12].control(0); }
  // A press and a release at the same point with the same buttons, sent through the frame so that
  // hit testing and focus run as for a real click.
  void click(CPoint at, int buttons) {
    frame->platformMouseDown(at, CButtonState(buttons));
    frame->platformMouseUp(at, CButtonState(buttons));
  }

  // The slider's text range runs 2 pixels past each side of its rectangle.
  static CTextSlider* slider(CRect r, int tag) { return new CTextSlider(r, nullptr, tag, "", r.left - 2, r.right + 2); }

  ParamControllerView* pad;
  CTextSlider* amount;
  CTextSlider* freq;
  testing::TextLine line;
};

// The empty pad opens its type menu on a left or a middle press. Once a type is chosen, only a
// plain right press opens it, and its check mark follows the type.
TEST_F(Pad, EmptyPadOpensTheMenuOnAnyClickAnActivePadOnlyOnTheRightButton) {
  EXPECT_EQ(pad->current()->type, ParamControl::CT_None);
  EXPECT_FALSE(amount->isVisible());
  ui::COptionMenu* menu = pad->menu();
  // Nine entries, one for each controller type, with CT_None at entry 0.
  ASSERT_EQ(menu->getNbEntries(), 9);
  EXPECT_EQ(menu->getEntry(3)->getTitle().getString(), "LFO Shaped oscil");
  for (int button : {ui::kLButton, ui::kMButton}) {
    click({40, 40}, button);
    EXPECT_TRUE(menu->isPopupOpen()) << "button " << button;
    EXPECT_TRUE(menu->isCheckEntry(0));
    menu->closePopup();
  }
  click({40, 40}, ui::kLButton);
  ui::VstKeyCode down{0, ui::VKEY_DOWN, 0}, enter{0, ui::VKEY_RETURN, 0};
  EXPECT_TRUE(line.texts.empty()) << "a refresh from the store leaves the box's line alone";
  for (auto key : {down, down, enter}) frame->platformKeyDown(key);  // "Random"
  // Choosing an entry shows that type's description on the line and writes the type into the
  // store's slot.
  EXPECT_EQ(line.last(), ControllerDescription[ParamControl::CT_Random]);
  EXPECT_FALSE(menu->isPopupOpen());
  EXPECT_EQ(pad->current()->type, ParamControl::CT_Random);
  EXPECT_EQ(slot().type, ParamControl::CT_Random);
  EXPECT_TRUE(amount->isVisible());

  click({40, 40}, ui::kLButton);  // moves the handle
  EXPECT_FALSE(menu->isPopupOpen());
  click({40, 40}, ui::kRButton | ui::kShift);  // the right button with a key is not the menu
  EXPECT_FALSE(menu->isPopupOpen());
  // Random is entry 1, so the check mark moves from entry 0 to entry 1.
  click({40, 40}, ui::kRButton);
  EXPECT_TRUE(menu->isPopupOpen());
  EXPECT_TRUE(menu->isCheckEntry(1));
  EXPECT_FALSE(menu->isCheckEntry(0));
  menu->closePopup();
}

// A separate engine with a sound and a one-second change time, so that a new type's settings glide
// rather than jump.
TEST_F(Pad, ChoosingTheLfoShowsItsFrequencyOnAShorterPadAndFadesItIn) {
  auto synth = vimble::testing::make_engine(vimble::testing::make_sound(44100));
  synth->params.params[56].set_now(1.0);  // a change takes one second
  auto* lfo_pad = new ParamControllerView(PAD, ControllerBridge(&synth->params.params[12], 0), ControllerColors);
  auto* lfo_amount = slider(CRect(20, 67, 80, 79), lfo_pad->getTag() + 1);
  auto* lfo_freq = slider(CRect(20, 53, 80, 65), lfo_pad->getTag() + 4);
  for (auto* v : std::initializer_list<ui::CView*>{lfo_pad, lfo_amount, lfo_freq}) frame->addView(v);
  lfo_pad->setSliders(lfo_amount, lfo_freq);
  vimble::testing::render(*synth, 512, 512);  // playing: changes glide
  lfo_pad->synthParamsUpdated(ParamInfo::PG_ValuesChanged);
  EXPECT_FALSE(lfo_pad->showsFrequency());
  EXPECT_EQ(lfo_pad->getViewSize(), PAD);

  // Switching to the LFO shows the frequency slider, shortens the pad to make room for it, sets
  // the frequency (par3) at once and lets the amount glide from 0 towards its target of 0.5.
  lfo_pad->setControllerType(ParamControl::CT_LFO, ParamInfo::PG_TypeChanged);
  const vimble::Controller& lfo = *synth->params.params[12].control(0);
  EXPECT_EQ(lfo.type, ParamControl::CT_LFO);
  EXPECT_TRUE(lfo_pad->showsFrequency());
  EXPECT_TRUE(lfo_freq->isVisible());
  EXPECT_TRUE(lfo_amount->isVisible());
  EXPECT_LT(lfo_pad->getViewSize().bottom, PAD.bottom);  // room for the frequency slider
  EXPECT_EQ(lfo.par3().current, 1.0);                    // 1 cycle per second at once
  EXPECT_EQ(lfo.amount.target, 0.5);
  EXPECT_EQ(lfo.amount.current, 0.0);  // fading in
  // 22050 frames at 44100 Hz is half a second of a one-second change, so the amount is on its way:
  // above 0.1 and still below 0.5.
  vimble::testing::render(*synth, 22050, 512);
  EXPECT_GT(lfo.amount.current, 0.1);
  EXPECT_LT(lfo.amount.current, 0.5);
  EXPECT_NEAR(lfo_freq->getValue(), std::cbrt(0.01), 1e-6);  // 1 of cubic 0..100
  EXPECT_NEAR(lfo_amount->getValue(), 0.5, 1e-6);
  EXPECT_EQ(lfo_amount->getScaling()->getRange(), (std::pair<double, double>{0, 100}));  // shown 0..100
  EXPECT_EQ(lfo_amount->getTitle().text(), "lfo %.1f");
  EXPECT_EQ(lfo_freq->getTitle().text(), "frq %.*f");
  // The slider's raw value cbrt(0.01) cubed and scaled to 0..100 gives 1, the one cycle per second
  // set above.
  EXPECT_NEAR(lfo_freq->scaledValue(), 1.0, 1e-6);

  // Leaving the LFO hides the frequency slider and gives the pad back its full rectangle.
  lfo_pad->setControllerType(ParamControl::CT_Random, ParamInfo::PG_TypeChanged);
  EXPECT_FALSE(lfo_freq->isVisible());
  EXPECT_EQ(lfo_pad->getViewSize(), PAD);
}

// Each type keeps its last settings while another type is in use; returning to it brings back the
// slot's targets, the handle and the amount slider.
TEST_F(Pad, ChoosingATypeAgainRestoresItsLastSettings) {
  pad->setControllerType(ParamControl::CT_LFO, ParamInfo::PG_TypeChanged);
  // calculateValue packs x 0.75 and y 0.5 into one pad value, and valueChanged passes it on to the
  // slot.
  pad->setValue(ui::CXYPad::calculateValue(0.75f, 0.5f));
  pad->valueChanged(pad);
  amount->setValue(0.8f);
  pad->valueChanged(amount);
  // After the amount change, the line reports the LFO's two settings as whole percentages.
  EXPECT_EQ(line.last(), "skew 50 clip 50");
  pad->setControllerType(ParamControl::CT_MIDI, ParamInfo::PG_TypeChanged);
  EXPECT_EQ(slot().type, ParamControl::CT_MIDI);
  // Under CT_MIDI the amount slider shows -100..100 instead of 0..100.
  EXPECT_EQ(amount->getScaling()->getRange(), (std::pair<double, double>{-100, 100}));  // bipolar amount
  pad->setControllerType(ParamControl::CT_LFO, ParamInfo::PG_TypeChanged);
  EXPECT_EQ(slot().type, ParamControl::CT_LFO);
  // The restored slot targets read 0.5 and 0.5 while the handle reads back 0.75 and 0.5. Both are
  // checked as the type's saved state.
  EXPECT_DOUBLE_EQ(slot().x().target, 0.5);
  EXPECT_DOUBLE_EQ(slot().y().target, 0.5);
  EXPECT_NEAR(slot().amount.target, 0.8, 1e-6);
  float x, y;
  pad->getXY(x, y);
  EXPECT_NEAR(x, 0.75, 1e-3);
  EXPECT_NEAR(y, 0.5, 1e-3);
  EXPECT_NEAR(amount->getValue(), 0.8, 1e-6);
}

// The internal pad is a table of cells. A press on a cell selects it and writes the followed
// parameter's id into the slot's x target, and a press between cells clears the selection.
TEST_F(Pad, InternalPadSelectsTheCellUnderThePointer) {
  pad->setControllerType(ParamControl::CT_Inner1, ParamInfo::PG_TypeChanged);
  const double h = pad->getRoundRectRadius();
  // Maps a position from 0 to 1 onto pixels inside the pad, inset by half the corner radius on
  // each side. For example, x 0.25 is PAD.left + h/2 + 0.25*(60 - h).
  auto at = [h](double x, double y) {
    return CPoint(PAD.left + h / 2 + x * (PAD.getWidth() - h), PAD.top + h / 2 + y * (PAD.getHeight() - h));
  };
  click(at(0.25, 0.5), ui::kLButton);
  auto* inner = static_cast<InternalController*>(pad->current());
  EXPECT_EQ(inner->selection, 1);
  EXPECT_EQ(slot().x().target, 3);  // "sound.play_position"
  EXPECT_EQ(line.last(), "using sound.play_position");
  click(at(0.5, 0.5), ui::kLButton);
  EXPECT_EQ(inner->selection, InternalController::NO_SELECTION);
}

// A drag across half the pad's travel with Shift held moves the handle by 0.5/10 = 0.05. The whole
// drag sends one begin and one end to the host, not one pair per move.
TEST_F(Pad, ShiftDragMovesTheHandleTenTimesSlower) {
  pad->setControllerType(ParamControl::CT_Random, ParamInfo::PG_TypeChanged);
  const double h = pad->getRoundRectRadius();
  // The press lands at x 0.2 of the travel, which leaves room to the right for the drag.
  const CPoint start(PAD.left + h / 2 + 0.2 * (PAD.getWidth() - h), PAD.top + 30);
  frame->platformMouseDown(start, CButtonState(ui::kLButton));
  auto x_of = [this] {
    float x, y;
    pad->getXY(x, y);
    return double(x);
  };
  const double x0 = x_of();
  const double step = 0.5 * (PAD.getWidth() - h);  // half the travel
  frame->platformMouseMoved(CPoint(start.x + step, start.y), CButtonState(ui::kLButton | ui::kShift));
  EXPECT_NEAR(x_of() - x0, 0.05, 1e-3);
  frame->platformMouseUp(CPoint(start.x + step, start.y), CButtonState(ui::kLButton));
  EXPECT_EQ(host.log, (std::vector<std::string>{"begin 138", "end 138"}));  // "grain.pan" slot 1
}

// With Shift held the press is the first fine move: the handle stays where it was (no jump to
// the pointer), and the drag moves it from there ten times slower than the pointer.
TEST_F(Pad, AShiftPressLeavesTheHandleWhereItWas) {
  pad->setControllerType(ParamControl::CT_Random, ParamInfo::PG_TypeChanged);
  const double h = pad->getRoundRectRadius();
  const double travel_x = PAD.getWidth() - h, travel_y = PAD.getHeight() - h;
  auto at = [&](double x, double y) { return CPoint(PAD.left + h / 2 + x * travel_x, PAD.top + h / 2 + y * travel_y); };
  click(at(0.2, 0.3), ui::kLButton);  // the handle to (0.2, 0.3)
  auto xy = [this] {
    float x, y;
    pad->getXY(x, y);
    return std::pair<double, double>(x, y);
  };
  ASSERT_NEAR(xy().first, 0.2, 1e-3);
  ASSERT_NEAR(xy().second, 0.3, 1e-3);
  // The slot's targets, the number of texts and the host log are taken before the press, so the
  // checks below can show that a Shift press changes nothing.
  const double slot_x = slot().x().target, slot_y = slot().y().target;
  const size_t texts = line.texts.size();
  host.log.clear();

  const CPoint press = at(0.8, 0.9);  // far from the handle
  frame->platformMouseDown(press, CButtonState(ui::kLButton | ui::kShift));
  EXPECT_NEAR(xy().first, 0.2, 1e-3) << "no jump to the pointer";
  EXPECT_NEAR(xy().second, 0.3, 1e-3);
  EXPECT_EQ(slot().x().target, slot_x);
  EXPECT_EQ(slot().y().target, slot_y);
  EXPECT_EQ(line.texts.size(), texts) << "nothing changed, nothing reported";

  // The pointer goes back by half the travel on each axis, and ten times finer that is 0.05: x
  // from 0.2 to 0.15 and y from 0.3 to 0.25.
  frame->platformMouseMoved(CPoint(press.x - 0.5 * travel_x, press.y - 0.5 * travel_y),
                            CButtonState(ui::kLButton | ui::kShift));
  EXPECT_NEAR(xy().first, 0.15, 1e-3) << "half the travel, ten times finer, from where it was";
  EXPECT_NEAR(xy().second, 0.25, 1e-3);
  frame->platformMouseUp(press, CButtonState(ui::kLButton | ui::kShift));
  // The Shift drag still sends a single begin and end pair, even though its press changed nothing.
  EXPECT_EQ(host.log, (std::vector<std::string>{"begin 138", "end 138"}));

  // Without Shift the press still takes the handle to the pointer.
  click(at(0.8, 0.9), ui::kLButton);
  EXPECT_NEAR(xy().first, 0.8, 1e-3);
  EXPECT_NEAR(xy().second, 0.9, 1e-3);
}

// The focused pad's ring stays under the type menu that pops up over it: inside the menu the
// picture is the same with the ring drawn or not.
TEST_F(Pad, TheFocusRingStaysUnderTheMenu) {
  pad->setControllerType(ParamControl::CT_Random, ParamInfo::PG_TypeChanged);
  // Focus drawing has to be on, or the focused pad draws no ring and the two renders match
  // everywhere.
  frame->setFocusDrawingEnabled(true);
  // The left click gives the pad focus, and the right click then opens the menu over it.
  click({40, 40}, ui::kLButton);
  ASSERT_EQ(frame->getFocusView(), pad);
  click({40, 40}, ui::kRButton);
  ASSERT_TRUE(pad->menu()->isPopupOpen());
  // idle flushes the pending redraw to the window's back buffer, which is compared with a full
  // render below.
  frame->idle();
  const ui::CImage with_ring = frame->render();
  const ui::CImage* screen = frame->getPlatformWindow()->backBuffer();
  frame->setFocusDrawingEnabled(false);
  const ui::CImage without_ring = frame->render();
  // The menu's panel: from 12 pixels right of and below the pad's corner, at least 80 wide,
  // pushed up to the frame's top (nine entries are taller than the frame). The ring's right
  // edge (x 79 to 81) crosses it.
  const CRect panel(PAD.left + 12 + 1, 1, PAD.left + 12 + 79, 149);
  // Pixels that differ between the two renders belong to the ring. Any of them inside the menu's
  // panel counts as the ring drawn over the menu, and the first one found is named in the message.
  int ring_pixels = 0, over_menu = 0;
  std::string first_over;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      if (with_ring.pixel(x, y) == without_ring.pixel(x, y)) continue;
      ++ring_pixels;
      if (!panel.pointInside(CPoint(x, y))) continue;
      if (over_menu++ == 0) first_over = std::to_string(x) + ", " + std::to_string(y);
    }
  EXPECT_EQ(over_menu, 0) << "ring pixels over the menu, the first at " << first_over;
  EXPECT_GT(ring_pixels, 0) << "the ring shows beside the menu";
  // The back buffer written by idle has to equal the full render, pixel for pixel.
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x)
      ASSERT_EQ(screen->pixel(x, y), with_ring.pixel(x, y)) << "idle draws as a whole redraw, at " << x << ", " << y;
  pad->menu()->closePopup();
}

// A slot set to an internal type by a patch or the host gets the object of its own type.
TEST(PadNotified, InternalTypeFromTheStoreStaysInsideTheTable) {
  testing::ViewFixture fixture;
  auto& pan = fixture.params.params[12];
  // Each row gives a type, the parameter id stored as the slot's x, and the cell the pad should
  // select for it. For example, CT_Inner3 following 23 selects cell 4, and CT_Inner1 following 12
  // selects none (-1).
  const int cases[][3] = {{ParamControl::CT_Inner3, 23, 4}, {ParamControl::CT_Inner1, 12, -1},
                          {ParamControl::CT_Inner2, 9, 1}};
  for (const auto& [type, followed, choice] : cases) {
    // A fresh pad for each case, removed at the end, so that no case starts from an object built
    // by an earlier one.
    auto* pad = new ParamControllerView(PAD, ControllerBridge(&pan, 0), ControllerColors);
    fixture.frame->addView(pad);
    // The slot is written straight into the store, as a patch load would do: the type, an amount
    // of 0.5 and the followed id as the first setting.
    pan.apply_control_patch(0, {type, 0.5, {double(followed), 0, 0}}, 0);
    pad->synthParamsUpdated(ParamInfo::PG_ValuesChanged);
    // The notification has to build an object of the store's type, so current() cannot be null
    // here.
    ASSERT_NE(pad->current(), nullptr);
    EXPECT_EQ(pad->current()->type, type);
    EXPECT_EQ(static_cast<InternalController*>(pad->current())->selection, choice) << "following " << followed;
    EXPECT_EQ(pan.control(0)->x().target, followed);  // the notification changes nothing
    fixture.frame->removeView(pad);
  }
}

}  // namespace
}  // namespace korvel::gui
