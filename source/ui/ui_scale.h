// Drawing scales of a frame's window: the steps it can take, and how a wish (a number a user
// typed, a screen's dots per inch) becomes one of them.
//
//   double scale = ui::nearest_ui_scale(1.4);               // 1.5
//   double from_screen = ui::ui_scale_for_dpi(ui::display_dpi());  // 0 when nothing is known
#pragma once

#include <array>

namespace ui {

// 100, 125, 150, 175 and 200 %.
inline constexpr std::array<double, 5> UI_SCALE_STEPS{1.0, 1.25, 1.5, 1.75, 2.0};

// The step nearest to scale (a tie goes to the smaller step); 0 when scale is not a positive
// finite number.
double nearest_ui_scale(double scale);

// The step for a screen of dpi dots per inch, 96 being 100 %; 0 when dpi is not a positive
// finite number.
double ui_scale_for_dpi(double dpi);

// The Xft.dpi resource of the display named by $DISPLAY (what desktops set for a HiDPI
// screen); 0 when the display cannot be reached or the resource is not set. Opens and closes a
// connection of its own; UI thread.
double display_dpi();

}  // namespace ui
