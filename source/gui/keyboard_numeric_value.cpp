// The keyboard editing rule shared by knobs and sliders.
#include "gui/keyboard_numeric_value.h"

#include <cmath>

namespace korvel::gui {

namespace {

double step_of(unsigned char virt) {
  switch (virt) {
    case ui::VKEY_LEFT:
    case ui::VKEY_DOWN:
      return -0.1;
    case ui::VKEY_UP:
    case ui::VKEY_RIGHT:
      return 0.1;
    case ui::VKEY_PAGEUP:
      return 0.5;
    case ui::VKEY_PAGEDOWN:
      return -0.5;
  }
  return 0.0;
}

double stepped(const ui::VstKeyCode& key, double x) {
  double step = step_of(key.virt);
  const double a = std::fabs(x);
  if (a > 20) step *= 2;
  if (a > 200) step *= 5;
  if (a > 2000) step *= 10;
  if (key.modifier & ui::MODIFIER_SHIFT) return x + step * 0.01;
  if (key.modifier & (ui::MODIFIER_COMMAND | ui::MODIFIER_CONTROL)) step *= 0.1;
  return x + step;
}

// The leading decade of a: the largest of 0.001, 0.01, ... 1, 10, ... below a + 0.0001 (the
// margin keeps 100 in its own decade however it was computed).
double decade_of(double a) {
  int k = -3;
  while (a + 0.0001 > std::pow(10.0, k + 1)) ++k;
  return std::pow(10.0, k);
}

double digit_value(int d, double x) {
  const double a = std::fabs(x);
  const double p = decade_of(a);
  double r;
  if (d > 0) {
    r = d * p;
  } else if (std::fabs(a / p - 1) < 0.0001) {
    r = p < 10 ? 0.0 : 0.1 * p;  // a power of ten: one decade down
  } else if (a / p > 6.9999) {
    r = 10 * p;
  } else {
    r = p > 1 ? p : 0.0;
  }
  return std::copysign(r, x);
}

}  // namespace

double KeyboardNumericValue(const ui::VstKeyCode& key, double x) {
  if (key.virt >= ui::VKEY_LEFT && key.virt <= ui::VKEY_PAGEDOWN) return stepped(key, x);
  const int d = key.virt >= ui::VKEY_NUMPAD0 && key.virt <= ui::VKEY_NUMPAD9 ? key.virt - ui::VKEY_NUMPAD0
                                                                      : key.character - '0';
  if (d < 0 || d > 9) return x;
  return digit_value(d, x);
}

}  // namespace korvel::gui
