// The keyboard editing rule: arrows, page keys, modifiers and digits.
#include "gui/keyboard_numeric_value.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::gui {
namespace {

// A virtual key with no character. The fields are ordered character, virtual code, modifier, as
// character() below shows.
ui::VstKeyCode virt(unsigned char code, unsigned char modifier = 0) { return {0, code, modifier}; }
ui::VstKeyCode character(char c) { return {c, 0, 0}; }

// The value before the key, the key, the expected value after it, and a label for failure
// messages.
struct Case {
  double x;
  ui::VstKeyCode key;
  double expected;
  const char* what;
};

// The step depends on the size of x: 0.1 at 20, 0.2 at 25, 1 at 300, and a page of 50 at 3000. A
// digit replaces the leading digit of the decade. Zero has its own cases. Letters, '/' and other
// virtual keys leave x unchanged.
TEST(KeyboardNumericValue, StepsDigitsAndOtherKeys) {
  const Case cases[] = {
      {20, virt(ui::VKEY_UP), 20.1, "arrow up at 20"},
      {25, virt(ui::VKEY_UP), 25.2, "arrow up above 20 steps twice as far"},
      {0.5, virt(ui::VKEY_LEFT), 0.4, "arrow left"},
      {0.5, virt(ui::VKEY_RIGHT), 0.6, "arrow right"},
      {0.5, virt(ui::VKEY_DOWN), 0.4, "arrow down"},
      {1, virt(ui::VKEY_PAGEUP), 1.5, "page up"},
      {1, virt(ui::VKEY_PAGEDOWN), 0.5, "page down"},
      {300, virt(ui::VKEY_UP), 301, "above 200: x10"},
      {-300, virt(ui::VKEY_DOWN), -301, "the size, not the sign, sets the step"},
      {3000, virt(ui::VKEY_PAGEUP), 3050, "above 2000: x100"},
      {25, virt(ui::VKEY_UP, ui::MODIFIER_SHIFT), 25.002, "Shift: a hundredth of the step"},
      {25, virt(ui::VKEY_UP, ui::MODIFIER_SHIFT | ui::MODIFIER_CONTROL), 25.002, "Shift wins over Control"},
      {25, virt(ui::VKEY_UP, ui::MODIFIER_CONTROL), 25.02, "Control: a tenth"},
      {25, virt(ui::VKEY_UP, ui::MODIFIER_COMMAND), 25.02, "Command: a tenth"},
      {25, virt(ui::VKEY_UP, ui::MODIFIER_ALTERNATE), 25.2, "Alternate changes nothing"},
      {350, character('5'), 500, "a digit replaces the leading decade"},
      {0.35, character('7'), 0.7, "below one"},
      {-350, character('2'), -200, "the sign stays"},
      {350, virt(ui::VKEY_NUMPAD0 + 5), 500, "number pad 5"},
      {100, character('0'), 10, "0 at a power of ten: one decade down"},
      {100, virt(ui::VKEY_NUMPAD0), 10, "number pad 0"},
      {1, character('0'), 0, "0 at a power of ten below 10: zero"},
      {800, character('0'), 1000, "0 above 7 in the decade: the next power"},
      {5, character('0'), 0, "0 in the ones: zero"},
      {50, character('0'), 10, "0 in the tens: the decade"},
      {-800, character('0'), -1000, "0 keeps the sign"},
      {0.0004, character('3'), 0.003, "the smallest decade is a thousandth"},
      {0, character('5'), 0.005, "zero counts as in the smallest decade"},
      {99.99995, character('1'), 100, "within 0.0001 below a power: its decade"},
      {350, character('a'), 350, "a letter changes nothing"},
      {350, character('/'), 350, "'/' is just below '0'"},
      {350, virt(1), 350, "another virtual key (no character)"},
  };
  // The 1e-9 tolerance allows for rounding in sums such as 25 + 0.002. Each failure message names
  // the case and its starting x.
  for (const Case& c : cases)
    EXPECT_NEAR(KeyboardNumericValue(c.key, c.x), c.expected, 1e-9) << c.what << " (x = " << c.x << ")";
}

}  // namespace
}  // namespace korvel::gui
