// Colours in test messages: (red, green, blue, alpha).
#pragma once

#include <ostream>

#include "ui/color.h"

namespace ui {
inline void PrintTo(const CColor& c, std::ostream* os) {
  *os << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha) << ")";
}
}  // namespace ui
