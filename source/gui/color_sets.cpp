// Fixed colour sets of the special views.
#include "gui/color_sets.h"

namespace korvel::gui {

namespace {

// The shifts followed by the uint8_t conversion keep one byte per channel. For example, 0x145a6e
// gives red 0x14, green 0x5a and blue 0x6e.
constexpr CColor rgb(unsigned hex, uint8_t alpha = 255) {
  return {uint8_t(hex >> 16), uint8_t(hex >> 8), uint8_t(hex), alpha};
}

// Transparent black, not the transparent-white marker, so is_transparent_marker is false for these
// entries.
constexpr CColor NONE{0, 0, 0, 0};

}  // namespace

// All constant: made before any code runs, whatever the order of static initialisation.
constinit const CColor sfcolors[SF_COLOR_COUNT] = {
    rgb(0x145a6e),      rgb(0x28465a),      rgb(0x8ce6f4, 180), rgb(0x3cbedc), rgb(0x50dcc8),
    rgb(0x64786e),      rgb(0x008c82, 180), rgb(0xf05000, 200), rgb(0xa05000, 150),
    rgb(0xff6f5a),      rgb(0xffdc00, 200), rgb(0xdcaa00, 150), rgb(0xfffad3),
    NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE,
};

// The first two entries are the fixed constants kVimbleBack and kVimbleText. They are not read
// from the colour table, so a theme change does not alter them.
constinit const CColor densitycolors[6] = {
    kVimbleBack,        kVimbleText, rgb(0x00c8f0, 222), rgb(0x00f0f0, 242), rgb(0xc8f0ff),
    rgb(0x0078f0, 222),
};

constinit const CColor filtercolors[6] = {
    kVimbleBack,        kVimbleText, rgb(0x00dcff), rgb(0xdc0050, 222), rgb(0x00dc00, 222),
    rgb(0x0078f0, 222),
};

// This array is handed to the patch manager when the patch grid is built.
constinit const CColor patchcolors[7] = {
    kVimbleBack, kVimbleFrame, kVimbleText, rgb(0xfff0b1), rgb(0xffdc5a), rgb(0xe96450), rgb(0x00c1fa),
};

// Both accents are opaque, so ColorBox::make keeps them instead of substituting the text colour.
constinit const ColorBox adsr1colors =
    ColorBox::make(rgb(0x006ada), rgb(0xf1fdff), rgb(0xf1fdff), rgb(0xfff03c));
constinit const ColorBox adsr2colors =
    ColorBox::make(rgb(0x2fd3eb), rgb(0xf1fdff), rgb(0xf1fdff), rgb(0xfff03c));

// There is one box per kind of controller, and the last three are identical. option_colors builds
// the controls option button's colours from entry 1.
constinit const ColorBox ControllerColors[9] = {
    ColorBox::make(kVimbleBack, kVimbleFrame, kVimbleText, kVimbleText),
    ColorBox::make(rgb(0xff33de), rgb(0xffe6ff), rgb(0xffe6ff), rgb(0x8c4d00)),
    ColorBox::make(rgb(0x2dc8e6, 130), rgb(0xfff2a6), rgb(0xffde00), rgb(0xf05000)),
    ColorBox::make(rgb(0xfabe00), rgb(0xfff5a6), rgb(0xfff5a6), rgb(0xff5a00)),
    ColorBox::make(rgb(0x6aceda), rgb(0x37bcff), rgb(0xfff5f5), rgb(0x005b66)),
    ColorBox::make(rgb(0x006ada), rgb(0xf1fdff), rgb(0xf1fdff), rgb(0x2fd3eb)),
    ColorBox::make(rgb(0xffd822), kVimbleBack, kVimbleText, rgb(0x00ffff, 140)),
    ColorBox::make(rgb(0xffd822), kVimbleBack, kVimbleText, rgb(0x00ffff, 140)),
    ColorBox::make(rgb(0xffd822), kVimbleBack, kVimbleText, rgb(0x00ffff, 140)),
};

}  // namespace korvel::gui
