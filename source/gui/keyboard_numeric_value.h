// The keyboard editing rule shared by knobs and sliders: arrows, page keys and digits.
//
//   double v = KeyboardNumericValue(key, 350.0);  // "5" gives 500, arrow up 350.2
#pragma once

#include "ui/key_code.h"

namespace korvel::gui {

// The value x after key, in the parameter's own units; x itself when key edits no value.
// Arrows step by 0.1 and page keys by 0.5, more for larger values (x2 above 20, x10 above 200,
// x100 above 2000); Shift makes the step 100 times finer, Command or Control 10 times. A digit d
// puts d in the leading decade of x (350 and "5" give 500); "0" moves one decade down from a
// power of ten and otherwise rounds to the nearest one (800 gives 1000, 5 gives 0).
double KeyboardNumericValue(const ui::VstKeyCode& key, double x);

}  // namespace korvel::gui
