// The keyboard editing rule shared by knobs and sliders: arrows, page keys and digits.
//
//   double v = KeyboardNumericValue(key, 350.0);  // "5" gives 500, arrow up 350.2
#pragma once

#include "plugin/vst2_abi.h"

namespace korvel::gui {

// Virtual key codes of the editor protocol that edit values.
enum ValueKey : unsigned char {
  KEY_LEFT = 11,
  KEY_UP = 12,
  KEY_RIGHT = 13,
  KEY_DOWN = 14,
  KEY_PAGE_UP = 15,
  KEY_PAGE_DOWN = 16,
  KEY_NUMPAD_0 = 24,
  KEY_NUMPAD_9 = 33,
};

// Modifier bits of a key record.
enum KeyModifier : unsigned char {
  MODIFIER_SHIFT = 1,
  MODIFIER_ALTERNATE = 2,
  MODIFIER_COMMAND = 4,
  MODIFIER_CONTROL = 8,
};

// The value x after key, in the parameter's own units; x itself when key edits no value.
// Arrows step by 0.1 and page keys by 0.5, more for larger values (x2 above 20, x10 above 200,
// x100 above 2000); Shift makes the step 100 times finer, Command or Control 10 times. A digit d
// puts d in the leading decade of x (350 and "5" give 500); "0" moves one decade down from a
// power of ten and otherwise rounds to the nearest one (800 gives 1000, 5 gives 0).
double KeyboardNumericValue(const vst2::VstKeyCode& key, double x);

}  // namespace korvel::gui
