// The editor's basic controls: keys on knobs and text sliders, the drop button, the text
// display as the editor's text line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gui/color.h"
#include "gui/drop_button.h"
#include "gui/kb_knob.h"
#include "gui/synth_param_bridge.h"
#include "gui/text_display.h"
#include "gui/text_slider.h"
#include "synth/engine/synth.h"
#include "synth/params/param_info.h"
#include "ui/frame.h"

namespace korvel::gui {
namespace {

using ui::CRect;

struct Host : ui::IControlListener, ui::IEditorInterface {
  void valueChanged(CControl*) override { log.push_back("changed"); }
  void controlBeginEdit(CControl*) override {}
  void controlEndEdit(CControl*) override {}
  void beginEdit(int32_t tag) override { log.push_back("begin " + std::to_string(tag)); }
  void endEdit(int32_t tag) override { log.push_back("end " + std::to_string(tag)); }
  std::vector<std::string> log;
};

class EditorControls : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new ui::CFrame(CRect(0, 0, 300, 200), &host);
    frame->openOffscreen();
  }
  void TearDown() override { frame->forget(); }
  Host host;
  ui::CFrame* frame = nullptr;
};

// The digit key goes through the display's keyboard handler, not the knob's own keys; the host
// must see exactly one begin/end pair for tag 13 around the edit, and the automate callback must
// fire at least once for CLIP.
TEST_F(EditorControls, AKeyOnAKnobEditsThroughItsBridgeAsOneGesture) {
  vimble::Synth synth;
  constexpr int CLIP = 13;  // dist.clip, 0 .. 30
  // The display edits parameter CLIP of synth.params directly, and its scaling comes from that
  // parameter's default info.
  auto* display = new vimble::GuiSynthParamDisplay(
      &synth.params, CLIP, vimble::SynthParams::getScaling(vimble::ParamInfo::getParamInfo(CLIP).defaults));
  auto* footer = new CTextDisplay(CRect(0, 70, 200, 86), 0);
  display->setValueText(0, SingleFormatString("clip %.1f", 2));
  // Three links make the path: the display writes its texts into the footer, the knob hands keys
  // to the display, and the display knows its knob.
  display->receiver = footer;
  auto* knob = new CKBKnob(CRect(0, 0, 60, 60), display, CLIP);
  knob->setKeyboardHandler(display);
  display->control = knob;
  frame->addView(knob);
  frame->addView(footer);
  // platformKeyDown goes to the focused view, so the knob must hold the focus before the key
  // events are sent.
  frame->setFocusView(knob);

  std::vector<double> automation;
  // Only automation for CLIP is recorded; values for other ids are ignored.
  synth.params.automate = [&](int id, float v) {
    if (id == CLIP) automation.push_back(v);
  };
  ui::VstKeyCode seven{'7', 0, 0};
  EXPECT_EQ(frame->platformKeyDown(seven), 1);
  EXPECT_NEAR(synth.params.get(CLIP).second, 0.007, 1e-6);
  EXPECT_EQ(host.log, (std::vector<std::string>{"begin 13", "end 13"})) << "the host sees a whole gesture";
  EXPECT_FALSE(automation.empty());
  EXPECT_EQ(footer->getTitle(), "clip 0.0");

  // A letter is not a value key: nothing changes, and still the knob took the key.
  host.log.clear();
  ui::VstKeyCode letter{'q', 0, 0};
  EXPECT_EQ(frame->platformKeyDown(letter), 1);
  EXPECT_TRUE(host.log.empty());

  // Without a handler the knob's own arrows step it.
  knob->setKeyboardHandler(nullptr);
  // Without the handler, VKEY_UP moves the normalized value by 0.1: from 0.5 to 0.6.
  knob->setValue(0.5f);
  ui::VstKeyCode up{0, ui::VKEY_UP, 0};
  EXPECT_EQ(frame->platformKeyDown(up), 1);
  EXPECT_NEAR(knob->getValue(), 0.6f, 1e-6);
  // The params' listeners are cleared before the display built on synth.params is deleted; the
  // knob and the footer stay with the frame.
  synth.params.clearListeners();
  delete display;
}

// Start 2π/3 with range 5π/3 leaves a sixth of the circle uncovered; the ring's top stays at 10,
// but its bottom rises by 0.08 of the 60-pixel side, to 65.2.
TEST_F(EditorControls, ACoronaKnobsFocusRingLeavesOutTheGap) {
  // The knob is never added to the frame, so the test releases it itself with forget at the end.
  auto* knob = new CKBKnob(CRect(10, 10, 70, 70), nullptr, 1);
  knob->setDrawStyle(ui::CKnob::kCoronaDrawing | ui::CKnob::kCoronaOutline);
  knob->setStartAngle(float(2 * 3.14159265 / 3));
  knob->setRangeAngle(float(5 * 3.14159265 / 3));
  ui::CGraphicsPath path;
  ASSERT_TRUE(knob->getFocusPath(path));
  const CRect box = path.getBoundingBox();
  EXPECT_NEAR(box.top, 10, 0.01);
  EXPECT_NEAR(box.bottom, 70 - 0.08 * 60, 0.01);
  // 6.2 is just under 2π, and the test counts it as no gap, so the bottom stays at the square's
  // edge of 70.
  knob->setRangeAngle(6.2f);  // an arc without a gap: the whole square
  ui::CGraphicsPath full;
  knob->getFocusPath(full);
  EXPECT_NEAR(full.getBoundingBox().bottom, 70, 0.01);
  knob->forget();
}

TEST_F(EditorControls, KeysOnATextSlider) {
  auto* slider = new CTextSlider(CRect(0, 0, 100, 12), &host, 18, "", -2, 102);
  frame->addView(slider);
  slider->setValue(0.5f);
  ui::VstKeyCode seven{'7', 0, 0}, up{0, ui::VKEY_UP, 0}, letter{'z', 0, 0};
  // Without a scaling the value stays, but the listener hears of it.
  EXPECT_EQ(slider->onKeyDown(seven), 1);
  EXPECT_EQ(slider->getValue(), 0.5f);
  EXPECT_EQ(host.log, (std::vector<std::string>{"changed"}));
  // A letter gives 2 rather than the 1 of a handled key, and the listener hears nothing more.
  EXPECT_EQ(slider->onKeyDown(letter), 2);
  EXPECT_EQ(host.log.size(), 1u);

  // With a scaling the key works in its units, clamped to its range.
  Scaling percent;
  percent.setRange(100, 0);
  slider->setScaling(&percent);
  EXPECT_EQ(slider->onKeyDown(up), 1);
  EXPECT_NEAR(slider->scaledValue(), 50.2, 1e-4) << "50 + 0.1 x 2";
  // From 50.2 the digit gives 70, so it sets the value rather than stepping it: 0.7 of the 0..100
  // scale.
  EXPECT_EQ(slider->onKeyDown(seven), 1);
  EXPECT_NEAR(slider->scaledValue(), 70, 1e-4);
  // From 0.99, a page step would go past the top, so the result is exactly 1.
  slider->setValue(0.99f);
  ui::VstKeyCode page_up{0, ui::VKEY_PAGEUP, 0};
  EXPECT_EQ(slider->onKeyDown(page_up), 1);
  EXPECT_EQ(slider->getValue(), 1.f) << "clamped";
  // The slider was given the address of the local percent, so that pointer is reset before percent
  // goes out of scope.
  slider->setScaling(nullptr);
}

TEST_F(EditorControls, TheDropButtonLoadsTheFirstDroppedFileAndRefusesText) {
  auto* button = new CDropButton(CRect(0, 0, 80, 20), 174);
  frame->addView(button);
  std::vector<std::string> loaded;
  button->load_action = [&](const std::string& path) { loaded.push_back(path); };
  // The button is its own drop target, so the drag calls below go to it directly.
  ASSERT_EQ(button->getDropTarget(), button);

  ui::DataPackage two;
  two.add(ui::IDataPackage::kFilePath, "/tmp/a.json");
  two.add(ui::IDataPackage::kFilePath, "/tmp/b.json");
  // With two file paths the drag is taken as a copy and the cursor shows it; the drop puts the
  // default cursor back and passes only the first path to load_action.
  EXPECT_EQ(button->onDragEnter({&two, {10, 10}, 0}), ui::DragOperation::Copy);
  EXPECT_EQ(frame->getCursor(), ui::kCursorCopy);
  EXPECT_TRUE(button->onDrop({&two, {10, 10}, 0}));
  EXPECT_EQ(frame->getCursor(), ui::kCursorDefault);
  EXPECT_EQ(loaded, (std::vector<std::string>{"/tmp/a.json"}));

  ui::DataPackage text, empty;
  text.add(ui::IDataPackage::kText, "hello");
  // A text-only package and an empty one are both refused, and load_action is not called again.
  EXPECT_FALSE(button->onDrop({&text, {10, 10}, 0}));
  EXPECT_FALSE(button->onDrop({&empty, {10, 10}, 0}));
  EXPECT_EQ(loaded.size(), 1u);

  // A click with no save action does nothing: no dialog, no kick, no edit.
  frame->platformMouseDown(ui::CPoint(10, 10), ui::CButtonState(ui::kLButton));
  frame->platformMouseUp(ui::CPoint(10, 10), ui::CButtonState(ui::kLButton));
  EXPECT_EQ(button->getValue(), 0.f);
  EXPECT_TRUE(host.log.empty());
}

TEST_F(EditorControls, AClickOnTheDropButtonSavesThroughTheSaveDialog) {
  // The process id in the folder name keeps runs in parallel processes apart.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vimble-drop-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The dialog program's stand-in: writes its arguments and answers with a name without a type.
  const std::filesystem::path script = dir / "dialog";
  // The script writes each argument it got on its own line into "args" next to itself, then prints
  // a path that has no extension.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
                        << "printf '/tmp/my patch\\n'\n";
  // owner_all includes execute permission, which the script needs to run as the dialog program.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  ui::CNewFileSelector::setDialogProgram(script.string());

  auto* button = new CDropButton(CRect(0, 0, 80, 20), 174);
  frame->addView(button);
  button->setTitle("patch drop");
  // The extension of this file type is added to the dialog's answer: "/tmp/my patch" becomes
  // "/tmp/my patch.json".
  button->file_type = ui::CFileExtension("Vimble patch file", "json", "text/json");
  std::vector<std::string> saved;
  button->save_action = [&](const std::string& path) { saved.push_back(path); };
  frame->platformMouseDown(ui::CPoint(10, 10), ui::CButtonState(ui::kLButton));
  frame->platformMouseUp(ui::CPoint(10, 10), ui::CButtonState(ui::kLButton));
  EXPECT_EQ(button->getValue(), 0.f) << "no kick";
  // The saved path arrives only through the frame's idle calls, so they are pumped for at most
  // 2500 rounds of 2 ms, about 5 seconds, stopping once save_action has run.
  for (int i = 0; i < 2500 && saved.empty(); ++i) {
    frame->idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(saved, (std::vector<std::string>{"/tmp/my patch.json"})) << "the default type added";
  std::ifstream args_file(dir / "args");
  const std::string args((std::istreambuf_iterator<char>(args_file)), std::istreambuf_iterator<char>());
  // The button's title reaches the dialog as its --title argument, and --save selects a save
  // dialog.
  EXPECT_NE(args.find("--title=patch drop"), std::string::npos) << args;
  EXPECT_NE(args.find("--save"), std::string::npos) << args;
  EXPECT_TRUE(host.log.empty()) << "no edit gesture";
  // The dialog program is process-wide, so it is set back before the folder holding the script is
  // removed.
  ui::CNewFileSelector::setDialogProgram("zenity");
  std::filesystem::remove_all(dir);
}

TEST_F(EditorControls, TheEnginesMessagesReachATextDisplay) {
  vimble::Synth synth;
  auto* line = new CTextDisplay(CRect(0, 0, 200, 16), 0);
  frame->addView(line);
  line->setTextColor(kVimbleText);
  // The line receives the engine's error message for a name with a bad byte sequence: the title
  // takes the text, and the color turns red.
  synth.load_soundfile(std::string("bad\xC3\x28name.wav"), line);
  EXPECT_EQ(line->getTitle(), "Error opening file - invalid UTF-8 continuation byte");
  EXPECT_EQ(line->getTextColor(), CColor(255, 0, 0));
  // Passing kVimbleTransparent as the color brings back the color set with setTextColor,
  // kVimbleText, and not the red of the error.
  line->setText("ready", kVimbleTransparent);
  EXPECT_EQ(line->getTextColor(), kVimbleText);
}

// A text too long for its line ends in "…" inside the line, cut after a whole character, and
// the whole text is then the line's tooltip; a text that fits shows whole, without one.
TEST_F(EditorControls, ATextTooLongForItsLineEndsInAnEllipsisAndIsWholeInTheTooltip) {
  const std::string ELLIPSIS = "\xE2\x80\xA6";
  // prefix goes to the display's constructor (nullptr means none); cut tells whether the text is
  // expected not to fit.
  struct Case {
    const char* what;
    CRect rect;
    ui::CHoriTxtAlign align;
    const char* prefix;
    std::string text;
    bool cut;
  };
  const Case cases[] = {
      {"an info line's hint", CRect(0, 0, 190, 12), ui::kLeftText, nullptr,
       "Right-click to select control. Shift to fine-tune, Ctrl-click to set default", true},
      {"a value text that fits", CRect(0, 0, 190, 12), ui::kLeftText, nullptr, "rate 20.0 / s", false},
      {"a knob's footer", CRect(0, 20, 60, 36), ui::kCenterText, nullptr, "time 1.00 s", true},
      {"a label with its prefix", CRect(0, 40, 188, 56), ui::kLeftText, "att-dec",
       "- ctrl left: attack, right: decay and more", true},
      {"a name of several bytes a character", CRect(0, 60, 150, 72), ui::kLeftText, nullptr,
       "Error opening file - /home/m\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC/x.wav", true},
  };
  // Tooltips are turned on for the whole frame so that the hover check further down can show one.
  frame->enableTooltips(true, 0);
  for (const Case& c : cases) {
    auto* line = new CTextDisplay(c.rect, 0, c.prefix);
    line->setFont(ui::kNormalFont);
    line->setTextMargin(3);
    line->setTextAlignment(c.align);
    frame->addView(line);
    line->setText(c.text, kVimbleTransparent);
    const std::string whole = line->getTitle().getString();
    const std::string shown = line->getShownTitle().getString();
    if (!c.cut) {
      EXPECT_EQ(shown, whole) << c.what;
      EXPECT_EQ(line->getTooltipText().getString(), "") << c.what;
      frame->removeView(line);
      continue;
    }
    ASSERT_GT(shown.size(), ELLIPSIS.size()) << c.what;
    // The shown text must end in the ellipsis bytes, and what comes before them (head) must be the
    // start of the whole text; rfind at 0 is a starts-with test.
    ASSERT_EQ(shown.substr(shown.size() - ELLIPSIS.size()), ELLIPSIS) << c.what << ": " << shown;
    const std::string head = shown.substr(0, shown.size() - ELLIPSIS.size());
    EXPECT_EQ(whole.rfind(head, 0), 0u) << c.what << ": " << shown;
    // A byte of the form 10xxxxxx continues a UTF-8 character, so the byte right after head must
    // not be one: the cut lies between whole characters.
    EXPECT_NE(static_cast<unsigned char>(whole[head.size()]) & 0xC0, 0x80) << c.what << ": cut inside a character";
    // The room: between the frame lines (1 pixel), or between the margin and the frame line.
    const double room = c.rect.getWidth() - (c.align == ui::kCenterText ? 2 : 3 + 1);
    EXPECT_LE(ui::kNormalFont->getStringWidth(shown), room) << c.what;
    // Keeping one more byte and adding the ellipsis must come within 4 pixels of the room or past
    // it, so the text is not cut much shorter than it has to be.
    EXPECT_GT(ui::kNormalFont->getStringWidth(head + whole.substr(head.size(), 1) + ELLIPSIS), room - 4)
        << c.what << ": cut no shorter than it needs";
    EXPECT_EQ(line->getTooltipText().getString(), whole) << c.what;
    // The pointer resting on the line shows the whole text.
    frame->platformMouseMoved(c.rect.getCenter(), ui::CButtonState());
    frame->idle();
    EXPECT_EQ(frame->getShownTooltip().getString(), whole) << c.what;
    frame->platformMouseExited();
    // A text that fits again takes the tooltip away.
    line->setText("ok", kVimbleTransparent);
    EXPECT_EQ(line->getShownTitle(), line->getTitle()) << c.what;
    EXPECT_EQ(line->getTooltipText().getString(), "") << c.what;
    frame->removeView(line);
  }
}

}  // namespace
}  // namespace korvel::gui
