// The editor's basic controls drawn off-screen: pixels where the look puts them.
#include <gtest/gtest.h>

#include "gui/color_print.h"

#include <cmath>
#include <numbers>
#include <string>

#include "gui/color.h"
#include "gui/font_sizer.h"
#include "gui/groupbox.h"
#include "gui/kb_knob.h"
#include "gui/text_display.h"
#include "gui/text_slider.h"
#include "ui/image.h"

namespace korvel::gui {
namespace {

using ui::CImage;
using ui::CRect;

constexpr CColor BACK{0x32, 0x36, 0x39};
constexpr CColor FRAME{0xff, 0x7a, 0x00};
constexpr CColor RED{255, 0, 0};
constexpr CColor GREEN{0, 255, 0};

// Colours within a small distance count as the same (anti-aliased edges are avoided by the
// probes, but text and arcs are blended).
bool near(CColor a, CColor b, int tolerance = 8) {
  return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
         std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

// How many pixels of rect are near color.
int count(const CImage& image, CRect rect, CColor color, int tolerance = 8) {
  int n = 0;
  for (int y = int(rect.top); y < int(rect.bottom); ++y)
    for (int x = int(rect.left); x < int(rect.right); ++x) n += near(image.pixel(x, y), color, tolerance);
  return n;
}

void save_for_review(const CImage& image, const std::string& name) {
  if (const char* dir = std::getenv("VIMBLE_RENDER_DIR")) image.writePNG(std::string(dir) + "/" + name + ".png");
}

TEST(GroupboxRender, FrameTitlePatchAndClientRectangleAtArial12) {
  auto* box = new CGroupbox(CRect(0, 0, 200, 100), "Grains", Fonts.large(1, ui::kNormalFace));
  box->setBackgroundColor(BACK);
  box->setFrameColor(FRAME);
  const CRect client = box->getClientRect();
  EXPECT_EQ(client, CRect(16, 30, 184, 84));
  // A child filling the client rectangle.
  auto* child = new ui::CViewContainer(client);
  child->setBackgroundColor(GREEN);
  box->addView(child);

  const CImage image = ui::render_view(box);
  save_for_review(image, "groupbox");
  ASSERT_TRUE(image.valid());
  // The frame line: the path runs at x = 4 (the frame width); the outer half of the 4-pixel
  // line shows, the fill covers the inner half.
  EXPECT_EQ(image.pixel(3, 50), FRAME);
  EXPECT_EQ(image.pixel(196, 50), FRAME);
  EXPECT_EQ(image.pixel(100, 97), FRAME);
  EXPECT_EQ(image.pixel(5, 50), BACK);
  EXPECT_EQ(image.pixel(0, 50).alpha, 0) << "outside the frame nothing is drawn";
  EXPECT_EQ(image.pixel(1, 1).alpha, 0) << "the rounded corner leaves the corner empty";

  // The top line at y = 8 - 2 .. 8, cut by the title's patch of background from x = 16.
  const double s = Fonts.large(1, ui::kNormalFace)->getStringWidth("Grains");
  const int patch_end = int(16 + s + 4);
  EXPECT_EQ(image.pixel(100, 7), FRAME) << "the top line right of the title";
  EXPECT_EQ(image.pixel(14, 7), FRAME) << "the top line left of the title";
  EXPECT_EQ(image.pixel(17, 7), BACK) << "the patch hides the line";
  EXPECT_EQ(image.pixel(patch_end - 1, 7), BACK);
  EXPECT_EQ(image.pixel(patch_end + 1, 7), FRAME);
  // The title in the frame colour, from x = 18 with its baseline at y = 12.
  EXPECT_GT(count(image, CRect(18, 0, 18 + s, 13), FRAME, 40), 20);
  EXPECT_EQ(count(image, CRect(16, 0, 18, 15), FRAME, 40), 0) << "no title left of x = 18";
  EXPECT_EQ(count(image, CRect(18, 13, 18 + s, 15), FRAME, 40), 0) << "nothing of the title below the baseline";

  // The child covers exactly the client rectangle.
  EXPECT_EQ(image.pixel(16, 30), GREEN);
  EXPECT_EQ(image.pixel(183, 83), GREEN);
  EXPECT_EQ(image.pixel(15, 50), BACK);
  EXPECT_EQ(image.pixel(100, 29), BACK);
  EXPECT_EQ(image.pixel(184, 50), BACK);
  EXPECT_EQ(image.pixel(100, 84), BACK);

  // Resized, the frame follows.
  box->setViewSize(CRect(0, 0, 150, 100));
  const CImage smaller = ui::render_view(box);
  EXPECT_EQ(smaller.pixel(146, 27), FRAME);
  box->setViewSize(CRect(0, 0, 200, 100));

  // A title colour of its own.
  box->setTitleColor(RED);
  const CImage red_title = ui::render_view(box);
  EXPECT_GT(count(red_title, CRect(18, 0, 18 + s, 13), RED, 40), 20);
  box->forget();
}

// A point of the knob's arc at angle (radians, clockwise from three o'clock).
ui::CPoint on_arc(const CRect& r, double inset, double angle) {
  const ui::CPoint c = r.getCenter();
  const double radius = r.getWidth() / 2 - inset;
  return {c.x + radius * std::cos(angle), c.y + radius * std::sin(angle)};
}

TEST(KnobRender, TheCoronaEndsAtTheValue) {
  constexpr double pi = std::numbers::pi;
  const CRect rect(0, 0, 60, 60);
  auto* knob = new CKBKnob(rect, nullptr, 4);
  // As the editor makes its knobs: corona, outline, butt caps, no handle.
  knob->setDrawStyle(ui::CKnob::kCoronaDrawing | ui::CKnob::kCoronaOutline |
                     ui::CKnob::kCoronaLineCapButt | ui::CKnob::kSkipHandleDrawing);
  knob->setCoronaColor(FRAME);
  knob->setColorShadowHandle(GREEN);
  knob->setStartAngle(float(2 * pi / 3));
  knob->setRangeAngle(float(5 * pi / 3));
  knob->setHandleLineWidth(12);
  knob->setCoronaOutlineWidthAdd(2);
  knob->setCoronaInset(2 + 6);

  for (const float value : {0.25f, 0.5f, 0.9f}) {
    knob->setValue(value);
    const CImage image = ui::render_view(knob);
    save_for_review(image, "knob-" + std::to_string(int(value * 100)));
    const double at = 2 * pi / 3 + value * 5 * pi / 3;
    for (const double before : {2 * pi / 3 + 0.1, at - 0.1}) {
      const ui::CPoint p = on_arc(rect, 8, before);
      EXPECT_EQ(image.pixel(int(p.x), int(p.y)), FRAME) << "value " << value << ", angle " << before;
    }
    for (const double after : {at + 0.1, 2 * pi / 3 + 5 * pi / 3 - 0.1}) {
      const ui::CPoint p = on_arc(rect, 8, after);
      EXPECT_EQ(image.pixel(int(p.x), int(p.y)), GREEN) << "value " << value << ", angle " << after;
    }
    const ui::CPoint gap = on_arc(rect, 8, pi / 2);
    EXPECT_EQ(image.pixel(int(gap.x), int(gap.y)).alpha, 0) << "the gap at the bottom";
  }

  // From the centre: the corona runs from the top to the value.
  knob->setDrawStyle(knob->getDrawStyle() | ui::CKnob::kCoronaFromCenter);
  knob->setValue(0.25f);
  const CImage image = ui::render_view(knob);
  const double top = 2 * pi / 3 + 5 * pi / 6;
  const double at = 2 * pi / 3 + 0.25 * 5 * pi / 3;
  const ui::CPoint inside = on_arc(rect, 8, (top + at) / 2);
  const ui::CPoint start = on_arc(rect, 8, 2 * pi / 3 + 0.1);
  EXPECT_EQ(image.pixel(int(inside.x), int(inside.y)), FRAME);
  EXPECT_EQ(image.pixel(int(start.x), int(start.y)), GREEN);
  knob->forget();
}

TEST(TextSliderRender, TheValueBarFromTheLeftAndFromTheCentre) {
  auto* slider = new CTextSlider(CRect(0, 0, 100, 12), nullptr, 18, "", -2, 102);
  slider->setBackColor(BACK);
  slider->setValueColor(FRAME);
  slider->setFrameColor(GREEN);
  slider->setFrameWidth(1);
  slider->setValue(0.25f);
  CImage image = ui::render_view(slider);
  save_for_review(image, "slider-left");
  EXPECT_EQ(image.pixel(0, 6), GREEN) << "the frame";
  EXPECT_EQ(image.pixel(2, 6), FRAME);
  EXPECT_EQ(image.pixel(24, 6), FRAME) << "the bar ends at a quarter of the inner width";
  EXPECT_EQ(image.pixel(27, 6), BACK);
  EXPECT_EQ(image.pixel(90, 6), BACK);

  // A scaling from -1 to 1 draws from the centre.
  Scaling bipolar;
  bipolar.setRange(1, -1);
  slider->setScaling(&bipolar);
  EXPECT_TRUE(slider->getDrawStyle() & ui::CSlider::kDrawValueFromCenter);
  image = ui::render_view(slider);
  save_for_review(image, "slider-centre");
  EXPECT_EQ(image.pixel(10, 6), BACK);
  EXPECT_EQ(image.pixel(27, 6), FRAME);
  EXPECT_EQ(image.pixel(48, 6), FRAME);
  EXPECT_EQ(image.pixel(52, 6), BACK);
  slider->setValue(0.75f);
  image = ui::render_view(slider);
  EXPECT_EQ(image.pixel(48, 6), BACK);
  EXPECT_EQ(image.pixel(52, 6), FRAME);
  EXPECT_EQ(image.pixel(72, 6), FRAME);
  EXPECT_EQ(image.pixel(77, 6), BACK);

  // A scaling that starts at zero goes back to the left end.
  Scaling unipolar;
  slider->setScaling(&unipolar);
  EXPECT_FALSE(slider->getDrawStyle() & ui::CSlider::kDrawValueFromCenter);

  // The title is printed with the scaled value, over the bar.
  slider->setScaling(&bipolar);
  slider->setTitle("%.*f");
  slider->setTextColor(RED);
  slider->setValue(1.f);
  image = ui::render_view(slider);
  save_for_review(image, "slider-text");
  EXPECT_GT(count(image, CRect(30, 0, 70, 12), RED, 60), 5);
  slider->forget();
}

TEST(TextDisplayRender, TheTextColourAfterSetText) {
  auto* display = new CTextDisplay(CRect(0, 0, 120, 16), 0, "att-dec");
  ui::CGradient* flat = ui::CGradient::create(0, 1, BACK, BACK);
  display->setGradient(flat);
  flat->forget();
  display->setFrameWidth(0);
  display->setRoundRadius(0);
  display->setTextAlignment(ui::kLeftText);
  display->setTextColor(GREEN);
  display->setText("x", kVimbleTransparent);
  EXPECT_EQ(display->getTitle(), "att-dec x");
  CImage image = ui::render_view(display);
  save_for_review(image, "text-default");
  EXPECT_GT(count(image, CRect(0, 0, 120, 16), GREEN, 60), 10) << "the default colour";
  EXPECT_EQ(count(image, CRect(0, 0, 120, 16), RED, 60), 0);

  display->setText("error", RED);
  image = ui::render_view(display);
  save_for_review(image, "text-red");
  EXPECT_GT(count(image, CRect(0, 0, 120, 16), RED, 60), 10);
  EXPECT_EQ(count(image, CRect(0, 0, 120, 16), GREEN, 60), 0);

  display->setText("again", kVimbleTransparent);
  image = ui::render_view(display);
  EXPECT_GT(count(image, CRect(0, 0, 120, 16), GREEN, 60), 10) << "transparent: back to the default";
  display->forget();
}

}  // namespace
}  // namespace korvel::gui
