// Font sizes, dialog units, the fixed colour sets and the tooltips.
#include <gtest/gtest.h>

#include "gui/color_sets.h"
#include "gui/dialog_units.h"
#include "gui/font_sizer.h"
#include "gui/info_texts.h"
#include "ui/control.h"

namespace korvel::gui {
namespace {

// Each row is a start size with its larger and smaller step. The steps are not even: 12 gives 14
// and 11, 17 gives 21 and 15, 19 gives 23 and 15.
TEST(FontSizer, SizeSteps) {
  const struct {
    double from, larger, smaller;
  } cases[] = {{10, 11, 9}, {11.5, 12.5, 10.5}, {12, 14, 11}, {13, 15, 12},
               {14, 16, 12}, {16, 18, 14},    {17, 21, 15}, {18, 22, 16}, {19, 23, 15}};
  for (const auto& c : cases) {
    EXPECT_EQ(FontSizer::larger_size(c.from), c.larger) << c.from;
    EXPECT_EQ(FontSizer::smaller_size(c.from), c.smaller) << c.from;
  }
}

// The default base font is Arial at 12. Level 1 of the normal face and small(1) come back as the
// same pointer on every call, and the test never forgets them, while the uncached fonts are
// released with forget.
TEST(FontSizer, LargeAndSmallFontsOfArial12) {
  FontSizer fonts;
  ASSERT_EQ(fonts.base()->getSize(), 12);
  CFontDesc* large = fonts.large(1, ui::kNormalFace);
  EXPECT_EQ(large->getName(), "Arial");
  EXPECT_EQ(large->getSize(), 14);
  EXPECT_EQ(fonts.large(1, ui::kNormalFace), large) << "cached";
  EXPECT_EQ(fonts.small(1)->getSize(), 11);
  EXPECT_EQ(fonts.small(1), fonts.small(1)) << "cached";
  // small(2) gives 10, one size below small(1)'s 11.
  EXPECT_EQ(fonts.small(2)->getSize(), 10);

  // Other levels and faces are new fonts for the caller.
  CFontDesc* bold = fonts.large(1, ui::kBoldFace);
  EXPECT_EQ(bold->getSize(), 15) << "larger_size(12 + 1)";
  EXPECT_EQ(bold->getStyle(), ui::kBoldFace);
  EXPECT_NE(bold, large);
  bold->forget();
  CFontDesc* large2 = fonts.large(2, ui::kNormalFace);
  EXPECT_EQ(large2->getSize(), 16) << "larger_size(12 + 2)";
  large2->forget();
  CFontDesc* small3 = fonts.small(3);
  CFontDesc* another = fonts.small(3);
  // small(3) gives 9, and each call builds its own font, so both results are forgotten.
  EXPECT_EQ(small3->getSize(), 9);
  EXPECT_NE(small3, another) << "not cached";
  small3->forget();
  another->forget();
}

// The checks fit W/4 pixels per horizontal unit and H/8 per vertical unit, with fractions dropped:
// 30*8/4 = 60, 3*12/8 = 4.5 gives 4, and at W 10, 3*10/4 = 7.5 gives 7.
TEST(DialogUnits, FromTheFontSize) {
  // DLU is global and set_font_size changes it, so it is copied here and put back at the end for
  // the tests that follow.
  const DialogUnits saved = DLU;
  EXPECT_EQ(DLU.H, 12);
  EXPECT_EQ(DLU.W, 8);
  EXPECT_EQ(dlu_x(30), 60);
  EXPECT_EQ(dlu_y(3), 4) << "truncated";
  EXPECT_EQ(dlu_y(10), 15);
  DLU.set_font_size(15);
  EXPECT_EQ(DLU.W, 10);
  EXPECT_EQ(dlu_x(3), 7);
  EXPECT_EQ(dlu_y(3), 5);
  DLU = saved;
}

// Spot values from the fixed colour tables, with the alpha given where it is not opaque.
TEST(ColorSets, SpotChecks) {
  EXPECT_EQ(sfcolors[2], CColor(0x8c, 0xe6, 0xf4, 180));
  EXPECT_EQ(sfcolors[12], CColor(0xff, 0xfa, 0xd3, 255));
  EXPECT_EQ(sfcolors[13], CColor(0, 0, 0, 0)) << "the rest of the array is all zero";
  EXPECT_EQ(densitycolors[0], kVimbleBack);
  EXPECT_EQ(filtercolors[3], CColor(0xdc, 0x00, 0x50, 222));
  EXPECT_EQ(patchcolors[2], kVimbleText);
  EXPECT_EQ(adsr2colors.background, CColor(0x2f, 0xd3, 0xeb));
  EXPECT_EQ(ControllerColors[0].accent, kVimbleText);
  EXPECT_EQ(ControllerColors[2].background, CColor(0x2d, 0xc8, 0xe6, 130));
  EXPECT_EQ(ControllerColors[8].accent, CColor(0x00, 0xff, 0xff, 140));
}

// Info_Texts holds 34 texts. SetInfoText with no text gives the knob, made with tag 4, the text
// "Grains per second". An explicit text wins, id 1 leaves the tooltip empty, and id 174 with
// nullptr gets that id's text.
TEST(InfoTexts, Tooltips) {
  EXPECT_EQ(Info_Texts.size(), 34u);
  EXPECT_STREQ(Info_Texts.at(6), "Rough sketch of grain stream");
  // Both views are reference counted and released with forget at the end of the test.
  auto* knob = new ui::CControl(ui::CRect(0, 0, 10, 10), nullptr, 4);
  SetInfoText(knob);
  EXPECT_EQ(knob->getTooltipText(), "Grains per second");
  SetInfoText(knob, "own text");
  EXPECT_EQ(knob->getTooltipText(), "own text");
  auto* view = new ui::CView(ui::CRect(0, 0, 10, 10));
  SetInfoText(view, 1);
  EXPECT_TRUE(view->getTooltipText().empty()) << "id 1 has no tooltip";
  SetInfoText(view, 174, nullptr);
  EXPECT_EQ(view->getTooltipText(), "Click for save dialog. Drop patch.json file to load");
  knob->forget();
  view->forget();
}

}  // namespace
}  // namespace korvel::gui
