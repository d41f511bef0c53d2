// Colours of the view toolkit: 8-bit red, green, blue and alpha (255 = opaque).
#pragma once

#include <cstdint>

namespace ui {

// CColor defaults to opaque white, not black, so a colour that is declared but never set draws as
// white.
struct CColor {
  uint8_t red = 255;
  uint8_t green = 255;
  uint8_t blue = 255;
  uint8_t alpha = 255;

  constexpr CColor() = default;
  constexpr CColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
      : red(r), green(g), blue(b), alpha(a) {}

  // Each channel is divided by 255, so 255 gives 1.0 and 127 gives about 0.498. The draw context
  // multiplies the alpha by its global alpha before handing it to cairo.
  constexpr double normRed() const { return red / 255.0; }
  constexpr double normGreen() const { return green / 255.0; }
  constexpr double normBlue() const { return blue / 255.0; }
  constexpr double normAlpha() const { return alpha / 255.0; }

  // Equality compares all four channels, so kTransparentCColor and kWhiteCColor are not equal even
  // though their red, green and blue match.
  constexpr bool operator==(const CColor&) const = default;
};

constexpr CColor MakeCColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return {r, g, b, a}; }

inline constexpr CColor kTransparentCColor{255, 255, 255, 0};
inline constexpr CColor kBlackCColor{0, 0, 0};
inline constexpr CColor kWhiteCColor{255, 255, 255};
inline constexpr CColor kGreyCColor{127, 127, 127};
inline constexpr CColor kRedCColor{255, 0, 0};
inline constexpr CColor kGreenCColor{0, 255, 0};
inline constexpr CColor kBlueCColor{0, 0, 255};
inline constexpr CColor kYellowCColor{255, 255, 0};
inline constexpr CColor kCyanCColor{0, 255, 255};
inline constexpr CColor kMagentaCColor{255, 0, 255};

}  // namespace ui
