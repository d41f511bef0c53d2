// Fixed colour sets of the special views: they do not follow the theme.
#pragma once

#include "gui/color.h"

namespace korvel::gui {

// Soundfile view: 13 colours (the rest all zero).
inline constexpr int SF_COLOR_COUNT = 24;
extern const CColor sfcolors[SF_COLOR_COUNT];
// Grain display: back, text, and the sketch's colours.
extern const CColor densitycolors[6];
// Filter view: back, text, handle, and the low, mid and hi sliders.
extern const CColor filtercolors[6];
// Patch grid: back, frame, text and the cell states.
extern const CColor patchcolors[7];
// The two envelope editors.
extern const ColorBox adsr1colors;
extern const ColorBox adsr2colors;
// The controller pads, one box per kind of controller.
extern const ColorBox ControllerColors[9];

}  // namespace korvel::gui
