// Bridges between controls and parameters: edits, store changes, value texts and keys.
#include "gui/synth_param_bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "synth/engine/synth.h"
#include "synth/params/param_info.h"

namespace korvel::vimble {
namespace {

using gui::VstKeyCode;

// Records every text and colour in order; last() yields an empty string when nothing arrived.
class RecordingLine : public gui::ITextReceiver {
 public:
  void setText(const gui::UTF8String& text, gui::CColor color) override {
    texts.push_back(text.getString());
    colors.push_back(color);
  }
  std::string last() const { return texts.empty() ? "" : texts.back(); }
  std::vector<std::string> texts;
  std::vector<gui::CColor> colors;
};

// A control as the toolkit makes it, released at the end of the test.
struct Control {
  // Holds one reference to a toolkit control and drops it with forget() when the test ends.
  Control() : control(new ui::CControl(ui::CRect(0, 0, 40, 40))) {}
  ~Control() { control->forget(); }
  ui::CControl* operator->() const { return control; }
  ui::CControl* control;
};

// Prints v through the same format object the display uses, so expected and shown texts match
// digit for digit.
std::string printed(const SingleFormatString& format, double v) {
  char text[256];
  format.print(text, v);
  return text;
}

// The scaling that the parameter's default info selects, as a display for that id would use.
Scaling* scaling_of(int id) { return SynthParams::getScaling(ParamInfo::getParamInfo(id).defaults); }

class Bridges : public ::testing::Test {
 protected:
  // synth must come first: params refers into it, and members are built in declaration order.
  Synth synth;
  SynthParams& params = synth.params;
  RecordingLine line;
  Control control;
};

// Fixed ids into the parameter table; the comments give each one's name and range.
constexpr int RATE = 4;      // grain.rate, 1/60 .. 2000, default 20
constexpr int CLIP = 13;     // dist.clip, 0 .. 30
constexpr int SOUNDFILE = 59;  // apply.patch_soundfile, a switch

TEST_F(Bridges, AKnobEditGlidesTheParameterAndPrintsItsValue) {
  GuiSynthParamDisplay display(&params, RATE, scaling_of(RATE));
  const SingleFormatString format("rate %.*f / s", 2);
  display.setValueText(20, format);
  display.control = control.control;
  display.receiver = &line;
  EXPECT_EQ(display.listen_groups, ParamInfo::PG_Synth);
  EXPECT_EQ(display.param_id(), RATE);

  control->setValue(0.5f);
  // valueChanged maps the control's normal value 0.5 through the display's scaling, stores the
  // result and prints it.
  display.valueChanged(control.control);
  const double expected = display.scaling()->normal_to_scaled(0.5f);
  EXPECT_DOUBLE_EQ(params.get(RATE).second, expected);
  EXPECT_EQ(line.last(), printed(format, expected)) << "one format serves every value";
  EXPECT_EQ(line.colors.back(), gui::CColor(255, 255, 255, 0)) << "the receiver's own colour";

  // From the store: the knob moves and the text follows.
  params.setNormalValue(RATE, 0.25);
  // A change in a listened group pulls the store's normal value back into the knob and reprints
  // the text.
  display.synthParamsUpdated(ParamInfo::PG_Synth);
  EXPECT_FLOAT_EQ(control->getValue(), float(params.getNormalValue(RATE)));
  EXPECT_EQ(line.last(), printed(format, params.get(RATE).second));
}

// With a null store an edit leaves the default 20 in place, and with no control an update prints
// nothing.
TEST_F(Bridges, WithoutStoreOrControlNothingHappens) {
  GuiSynthParamDisplay no_store(nullptr, RATE, scaling_of(RATE));
  no_store.receiver = &line;
  no_store.setValueText(0, SingleFormatString("rate %.*f", 2));
  control->setValue(0.9f);
  no_store.valueChanged(control.control);
  EXPECT_EQ(params.get(RATE).second, 20) << "unchanged default";

  GuiSynthParamDisplay no_control(&params, RATE, scaling_of(RATE));
  no_control.receiver = &line;
  no_control.setValueText(0, SingleFormatString("rate %.*f", 2));
  no_control.synthParamsUpdated(ParamInfo::PG_Synth);
  EXPECT_TRUE(line.texts.empty()) << "a display without a control prints nothing either";
}

// In these cases a value takes the format of the smallest key not below it: 0 uses key 0, 12 and
// 30 use key 30, and 31, above every key, sends no text.
TEST_F(Bridges, ValueTextsByKey) {
  GuiSynthParamDisplay clip(&params, CLIP, scaling_of(CLIP));
  clip.receiver = &line;
  clip.setValueText(30, SingleFormatString("dist boost %.1f", 2));
  clip.setValueText(0, SingleFormatString("dist fold %.1f", 2));
  const struct {
    double value;
    const char* text;
  } cases[] = {{0, "dist fold 0.0"}, {12, "dist boost 12.0"}, {30, "dist boost 30.0"}, {31, ""}};
  for (const auto& c : cases) {
    // Cleared each time so that a value sending nothing reads as an empty last text.
    line.texts.clear();
    clip.sendValueText(c.value);
    EXPECT_EQ(line.last(), c.text) << c.value;
  }
  // Replacing a key's format.
  clip.setValueText(0, SingleFormatString("fold", 0));
  clip.sendValueText(0);
  EXPECT_EQ(line.last(), "fold");
}

TEST_F(Bridges, AnOptionButtonSetsTheOptionAndShowsItsText) {
  // Value 0 takes the text of key 0.5 and value 1 that of key 1.0, and the option sets or clears
  // the sound bit of apply_mask.
  GuiSynthOptionDisplay option(&params, SOUNDFILE, new Scaling());
  option.receiver = &line;
  option.control = control.control;
  option.setValueText(0.5, SingleFormatString("DO NOT switch soundfile with patch", 0));
  option.setValueText(1.0, SingleFormatString("Change soundfile with patch", 0));

  control->setValue(0.f);
  option.valueChanged(control.control);
  EXPECT_EQ(line.last(), "DO NOT switch soundfile with patch");
  EXPECT_EQ(params.apply_mask & ParamInfo::PG_Sound, 0);
  control->setValue(1.f);
  option.valueChanged(control.control);
  EXPECT_EQ(line.last(), "Change soundfile with patch");
  EXPECT_NE(params.apply_mask & ParamInfo::PG_Sound, 0);

  // From the store the button shows the value itself.
  params.set_option(SOUNDFILE, 0);
  option.synthParamsUpdated(ParamInfo::PG_Options);
  EXPECT_EQ(control->getValue(), 0.f);
}

// onKeyDown returns 2 for a key it leaves alone and 1 for one it handled; a digit sets the value,
// and page up steps up, is clamped to 30, and then the text and knob follow.
TEST_F(Bridges, KeysOnAKnob) {
  GuiSynthParamDisplay display(&params, CLIP, scaling_of(CLIP));
  display.control = control.control;
  display.receiver = &line;
  display.setValueText(0, SingleFormatString("clip %.1f", 2));

  VstKeyCode letter{'a', 0, 0};
  EXPECT_EQ(display.onKeyDown(letter, control.control), 2);
  EXPECT_EQ(params.get(CLIP).second, 0);
  EXPECT_TRUE(line.texts.empty());

  VstKeyCode five{'5', 0, 0};
  EXPECT_EQ(display.onKeyDown(five, control.control), 1);
  EXPECT_DOUBLE_EQ(params.get(CLIP).second, 0.005) << "zero counts in the smallest decade";
  params.changeValue(CLIP, 29.99, 0);
  VstKeyCode page_up{0, ui::VKEY_PAGEUP, 0};
  EXPECT_EQ(display.onKeyDown(page_up, control.control), 1);
  EXPECT_DOUBLE_EQ(params.get(CLIP).second, 30) << "clamped to the range";
  EXPECT_EQ(line.last(), "clip 30.0");
  EXPECT_FLOAT_EQ(control->getValue(), 1.f) << "the knob shows the new value";
  EXPECT_EQ(display.onKeyDown(page_up, control.control), 1)
      << "at the maximum, the key's own value still differs";
  EXPECT_DOUBLE_EQ(params.get(CLIP).second, 30);
}

}  // namespace
}  // namespace korvel::vimble
