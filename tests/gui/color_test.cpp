// The colour table, its themes and prefix rules; mixing and lightening.
#include "gui/color.h"

#include <gtest/gtest.h>

#include "gui/color_print.h"

#include <string>

namespace korvel::gui {
namespace {

constexpr CColor rgb(uint32_t hex, uint8_t alpha = 255) {
  return {uint8_t(hex >> 16), uint8_t(hex >> 8), uint8_t(hex), alpha};
}

TEST(ColorTable, TheBuiltTableHasTheNightshadeThemeAndTheCieColours) {
  const struct {
    const char* name;
    CColor expected;
  } cases[] = {
      {"background", rgb(0x323639)},
      {"frame", rgb(0x505050)},
      {"text", rgb(0xff7a00)},
      {"accent", rgb(0xff7a00)},
      {"focus", rgb(0x00f0ff)},
      {"info-back", rgb(0x444b4e)},
      {"cie.blue", rgb(0x5c8aca)},
      {"blue", rgb(0x5c8aca)},        // copied by the "cie" prefix
      {"red", rgb(0xd31b23)},         // the CIE red, not the RGB one
      {"rgb.red", rgb(0xff0000)},
      {"magenta", rgb(0xff00ff)},     // no plain or CIE entry: found under "rgb."
      {"vimble.highlight", rgb(0xffffff, 89)},
      {"vimble.background", rgb(0xe8e8e8)},
      {"nightshade.slider-knob", rgb(0xff7a00)},
      {"silver", rgb(0xa0a0a0)},
      {"no such colour", rgb(0xffffff)},  // opaque white, not transparent
  };
  for (const auto& c : cases) EXPECT_EQ(colors.get(c.name), c.expected) << c.name;
  EXPECT_EQ(colors.current_prefix(), "cie.");
  EXPECT_FALSE(colors.contains("system.background")) << "the system theme has no colours";

  const ColorBox box = colors.colorbox();
  EXPECT_EQ(box.background, rgb(0x323639));
  EXPECT_EQ(box.frame, rgb(0x505050));
  EXPECT_EQ(box.text, rgb(0xff7a00));
  EXPECT_EQ(box.accent, rgb(0xff7a00));
}

TEST(ColorTable, PrefixesAddAPointAndCopyUnderPlainNames) {
  const color_init list[] = {{"back", rgb(0x010203)}, {"line", rgb(0x040506)}, {nullptr, {}}};
  ColorTable with_point, without_point;
  with_point.add(list, "dark.");
  without_point.add(list, "dark");
  for (const char* name : {"dark.back", "dark.line"}) {
    EXPECT_TRUE(with_point.contains(name)) << name;
    EXPECT_TRUE(without_point.contains(name)) << name;
  }
  EXPECT_FALSE(without_point.contains("back"));

  // The current prefix is searched second, without copying.
  without_point.prefix("dark", false);
  EXPECT_EQ(without_point.current_prefix(), "dark.");
  EXPECT_FALSE(without_point.contains("back"));
  EXPECT_EQ(without_point.get("back"), rgb(0x010203));

  // Copying overwrites a plain entry; a plain entry wins over the prefix when looking up.
  const color_init plain[] = {{"line", rgb(0x999999)}, {nullptr, {}}};
  ColorTable table(0, plain);
  table.add(list, "dark");
  EXPECT_EQ(table.get("line"), rgb(0x999999));
  table.prefix("dark", true);
  EXPECT_EQ(table.get("line"), rgb(0x040506));
  EXPECT_EQ(table.get("back"), rgb(0x010203));

  // Without flags there are no standard colours: "red" is not found and reads white.
  EXPECT_EQ(table.get("red"), rgb(0xffffff));
  EXPECT_EQ(ColorTable(1, nullptr).get("red"), rgb(0xff0000)) << "no CIE prefix: the RGB red";
}

TEST(ColorBox, ATransparentAccentBecomesTheText) {
  const ColorBox box = ColorBox::make(rgb(1), rgb(2), rgb(3), kVimbleTransparent);
  EXPECT_EQ(box.accent, rgb(3));
  EXPECT_EQ(ColorBox::make(rgb(1), rgb(2), rgb(3), rgb(4)).accent, rgb(4));
}

TEST(ColorArithmetic, MixAndLighter) {
  const CColor a{0, 100, 200, 0}, b{255, 0, 101, 255};
  EXPECT_EQ(color_mix(a, b, 0.5), (CColor{128, 50, 151, 128})) << "rounded to nearest";
  EXPECT_EQ(color_mix(a, b, 2), b) << "t is clamped";
  EXPECT_EQ(color_mix(a, b, -1), a);
  EXPECT_EQ(color_mix(a, b, 0.25), (CColor{64, 75, 175, 64}));

  EXPECT_EQ(color_lighter({100, 255, 0, 77}, 1.6), (CColor{168, 255, 32, 77}))
      << "100 -> 168, 255 stays, 0 -> the floor 20 x 1.6; alpha unchanged";
  EXPECT_EQ(color_lighter({100, 255, 0, 77}, 1 / 1.6), (CColor{168, 255, 32, 77}))
      << "a factor below 1 lightens by its inverse";
  EXPECT_EQ(color_lighter({100, 200, 0, 255}, 1.0), (CColor{105, 205, 5, 255}))
      << "factor 1: no floor, the +5 remains";
  EXPECT_EQ(color_lighter({100, 200, 0, 255}, 0.0), (CColor{0, 0, 0, 255})) << "factor 0: black";
}

}  // namespace
}  // namespace korvel::gui
