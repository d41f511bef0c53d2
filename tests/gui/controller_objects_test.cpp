// The controller objects of the pads: value texts, internal choices, settings kept per type.
#include <gtest/gtest.h>

#include "gui/controller_objects.h"
#include "synth/engine/synth.h"

namespace korvel::gui {
namespace {

constexpr double DLU_WIDTH = 8;  // the normal font's dialog unit

// Each test gets a fresh synth. The bridge ties every controller here to parameter 12 and its
// control slot 0, so the tests read what a controller sent back through pan.control(0).
struct Objects : ::testing::Test {
  vimble::Synth synth;
  vimble::Param& pan = synth.params.params[12];
  ControllerBridge bridge{&pan, 0};

  // Moves the handle, then asks for the value text. If printXY reports no text, the test fails and
  // the empty string comes back.
  std::string text_at(IController& c, double x, double y) {
    c.setXY(x, y);
    std::string text;
    EXPECT_TRUE(c.printXY(text)) << "at " << x << ", " << y;
    return text;
  }
};

TEST_F(Objects, LfoTextsNameTheShape) {
  LFOController lfo(bridge, DLU_WIDTH);
  // Pad positions: x 0..1 is skew -1..1, y 0..1 is clip 1..0.
  struct Case {
    double x, y;
    const char* text;
  } cases[] = {
      {1, 1, "saw up"},     {0, 1, "saw down"},    {0.5, 1, "sine"},
      {0.5, 0, "square"},   {1, 0, "pulse high"},  {0, 0, "pulse low"},
      {0.75, 0.5, "skew 50 clip 50"},              {0.9, 1, "skew 80 clip 0"},
  };
  // x maps linearly onto skew, so x 0.75 gives skew 0.5 ("skew 50") and x 0.9 gives 0.8. y 0.5
  // gives clip 0.5. The six pad corners and edge midpoints print a shape name instead of numbers.
  for (const auto& c : cases) EXPECT_EQ(text_at(lfo, c.x, c.y), c.text) << "at " << c.x << ", " << c.y;
}

TEST_F(Objects, OtherValueTexts) {
  RandController rand(bridge, DLU_WIDTH);
  EXPECT_EQ(text_at(rand, 0.25, 0.5), "rand spread 50 walk 25");
  AmpsTimeController amps(bridge, DLU_WIDTH);
  // At y 0.5 the mix is even. Near the top only the amp share is printed (y 0.05 gives "amp 95"),
  // and near the bottom only the noise share.
  EXPECT_EQ(text_at(amps, 0.5, 0.5), "amp/noise 50 / 50");
  EXPECT_EQ(text_at(amps, 0.5, 0.05), "amp 95");
  EXPECT_EQ(text_at(amps, 0.5, 0.95), "noise 95");
  EXPECT_EQ(text_at(amps, 0.75, 0.5), "amp/noise 50 / 50 off 0.38 s");  // 3000 ms x 0.5^3
  MidiController midi(bridge, DLU_WIDTH);
  // Corners name a single MIDI source without a number. Inside the pad the shares are printed: at
  // the centre four sources get 25 each.
  EXPECT_EQ(text_at(midi, 0, 0), "note value");
  EXPECT_EQ(text_at(midi, 1, 1), "mod wheel");
  EXPECT_EQ(text_at(midi, 0.5, 0.1), "note value 50 velocity 50");
  EXPECT_EQ(text_at(midi, 0.5, 0.5), "note value 25 velocity 25 pitch bend 25 mod wheel 25");
  std::string text;
  // These two types have no value text, so printXY returns false.
  EXPECT_FALSE(ADSRController(bridge).printXY(text));
  EXPECT_FALSE(EmptyController(bridge).printXY(text));
}

TEST_F(Objects, InternalCellsSelectTheFollowedParameter) {
  InternalController inner(ParamControl::CT_Inner1, bridge, DLU_WIDTH);
  struct Case {
    double x, y;
    int choice;  // -1: none
  } cases[] = {
      {0.25, 0.5, 1}, {0.5, 0.5, -1}, {0.1, 0.1, 0}, {0.9, 0.1, 2}, {0.9, 0.5, 3},
      {0.1, 0.9, 4},  {0.9, 0.9, 5},  {0.2, 0.3, -1}, {0.8, 0.7, -1},
  };
  // A position inside a cell selects it. Between cells nothing is selected: the followed target
  // goes back to 0 and the handle leaves the pad (x -2). A selected cell snaps the handle to that
  // cell's stored centre.
  for (const auto& c : cases) {
    inner.setXY(c.x, c.y);
    EXPECT_EQ(inner.selection, c.choice) << "at " << c.x << ", " << c.y;
    const double followed = c.choice < 0 ? 0 : inner.choices[c.choice].id;
    EXPECT_EQ(pan.control(0)->x().target, followed) << "at " << c.x << ", " << c.y;
    if (c.choice >= 0) {
      EXPECT_EQ(inner.getX(), InternalController::CELLS[c.choice].x);
      EXPECT_EQ(inner.getY(), InternalController::CELLS[c.choice].y);
    } else {
      EXPECT_EQ(inner.getX(), -2);  // the handle leaves the pad
    }
  }
  // Cell 1 is chosen again so that the text names its parameter.
  inner.setXY(0.25, 0.5);
  std::string text;
  ASSERT_TRUE(inner.printXY(text));
  EXPECT_EQ(text, "using sound.play_position");

  // Each internal type offers its own six parameters.
  const int firsts[3] = {2, 8, 16};
  const int lasts[3] = {7, 15, 24};
  for (int k = 0; k < 3; ++k) {
    // This relies on CT_Inner1, CT_Inner2 and CT_Inner3 being consecutive enum values.
    InternalController c(static_cast<ParamControl::Type>(ParamControl::CT_Inner1 + k), bridge, DLU_WIDTH);
    EXPECT_EQ(c.choices.front().id, firsts[k]);
    EXPECT_EQ(c.choices.back().id, lasts[k]);
  }
}

TEST_F(Objects, EachObjectKeepsItsTypesSettings) {
  // Both objects share one bridge. Each sendParamValues writes its own type and its own kept
  // settings into control 0, so the LFO gets its skew back even though the random object moved in
  // between.
  auto lfo = make_controller(ParamControl::CT_LFO, bridge, DLU_WIDTH);
  auto rand = make_controller(ParamControl::CT_Random, bridge, DLU_WIDTH);
  lfo->sendParamValues();
  EXPECT_EQ(pan.control(0)->type, ParamControl::CT_LFO);
  EXPECT_EQ(pan.control(0)->par3().target, 1.0);  // 1 cycle per second
  EXPECT_EQ(pan.control(0)->amount.target, 0.5);
  // x 0.75 is skew 0.5 on the -1..1 range. The test expects this to survive the random object's
  // turn.
  lfo->setXY(0.75, 0.5);
  rand->sendParamValues();
  EXPECT_EQ(pan.control(0)->type, ParamControl::CT_Random);
  rand->setXY(0.2, 0.2);
  lfo->sendParamValues();
  EXPECT_EQ(pan.control(0)->type, ParamControl::CT_LFO);
  EXPECT_DOUBLE_EQ(pan.control(0)->x().target, 0.5);  // skew 0.5 as the LFO was left
  // Reading the parameters back must put the handle where the stored skew and clip put it, at
  // 0.75, 0.5.
  lfo->synthParamsUpdated(-1);
  EXPECT_DOUBLE_EQ(lfo->getX(), 0.75);
  EXPECT_DOUBLE_EQ(lfo->getY(), 0.5);
}

TEST_F(Objects, HandleSizesFollowTheCharacterWidth) {
  struct Case {
    ParamControl::Type type;
    double frame, radius;
    int params;
  } cases[] = {
      {ParamControl::CT_None, 1, 0, 0},    {ParamControl::CT_Random, 2, 6, 2},
      {ParamControl::CT_AmpNoise, 2, 6, 2}, {ParamControl::CT_LFO, 2, 6, 3},
      {ParamControl::CT_MIDI, 2, 10, 2},   {ParamControl::CT_ADSR, 2, 0, 1},
      {ParamControl::CT_Inner3, 1, 10, 1},
  };
  for (const auto& c : cases) {
    // Each type comes with its own frame width, corner radius and parameter count, all for the
    // same character width.
    auto object = make_controller(c.type, bridge, DLU_WIDTH);
    EXPECT_EQ(object->type, c.type);
    EXPECT_EQ(object->getFrameWidth(), c.frame) << "type " << c.type;
    EXPECT_EQ(object->getRoundRectRadius(), c.radius) << "type " << c.type;
    EXPECT_EQ(object->getParamCount(), c.params) << "type " << c.type;
  }
}

}  // namespace
}  // namespace korvel::gui
