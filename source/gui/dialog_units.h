// Dialog units: the editor's lengths in multiples of the normal font's character size.
//
//   CRect knob(0, 0, dlu_x(30), dlu_x(30));  // 60 x 60 pixels at Arial 12
#pragma once

namespace korvel::gui {

// Size of the normal font before the editor measures it: Arial 12.
inline constexpr double NORMAL_FONT_SIZE = 12;

struct DialogUnits {
  double H = NORMAL_FONT_SIZE;                     // character height: the font size
  double W = static_cast<int>(7 * NORMAL_FONT_SIZE / 10);  // character width

  // Takes the character size from a font size (the editor does so at every open).
  void set_font_size(double size) {
    H = size;
    W = static_cast<int>(7 * H / 10);
  }
};

// The global units; changed only by the editor's thread, while it opens the window.
extern DialogUnits DLU;

// n quarter character widths, truncated: 2n pixels at Arial 12.
inline int dlu_x(double n) { return static_cast<int>(n * DLU.W / 4); }
// n eighth character heights, truncated: int(1.5n) pixels at Arial 12.
inline int dlu_y(double n) { return static_cast<int>(n * DLU.H / 8); }

}  // namespace korvel::gui
