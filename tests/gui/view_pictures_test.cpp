// What the views draw: envelope lines through their points, the grain strokes, a picture on
// every controller pad. With VIMBLE_VIEW_PICTURES set the frames are also written as PNG files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/breakpoints.h"
#include "gui/breakpoints_listener.h"
#include "gui/color_sets.h"
#include "gui/grain_display.h"
#include "gui/param_controller_view.h"
#include "view_fixture.h"

namespace korvel::gui {
namespace {

using ui::CPoint;
using ui::CRect;
using vimble::ParamInfo;

// Pixels of the rectangle that differ from colour c.
int pixels_other_than(const ui::CImage& image, const CRect& r, CColor c) {
  // Both loops run over half-open ranges, so the right and bottom edges are not counted: CRect(12,
  // 33, 68, 36) checks 56 columns by 3 rows, 168 pixels. A pixel counts when CColor's == says it
  // differs from c.
  int n = 0;
  for (int y = int(r.top); y < int(r.bottom); ++y)
    for (int x = int(r.left); x < int(r.right); ++x)
      if (!(image.pixel(x, y) == c)) ++n;
  return n;
}

// Pixels of the rectangle close to colour c (anti-aliased edges count).
int pixels_near(const ui::CImage& image, const CRect& r, CColor c) {
  int n = 0;
  for (int y = int(r.top); y < int(r.bottom); ++y) {
    for (int x = int(r.left); x < int(r.right); ++x) {
      const CColor p = image.pixel(x, y);
      // A pixel is near when the red, green and blue differences add up to less than 90, and alpha
      // plays no part: off by 40, 30 and 15 gives 85 and counts, while off by 30 in each channel
      // gives 90 and does not.
      if (std::abs(p.red - c.red) + std::abs(p.green - c.green) + std::abs(p.blue - c.blue) < 90) ++n;
    }
  }
  return n;
}

TEST(ViewPictures, EnvelopeEditorsDrawTheirHandlesAtThePoints) {
  testing::ViewFixture fixture(CRect(0, 0, 200, 150));
  // The first editor is 180 by 60 at (10, 10) and is fed by an ADSR listener on the fixture's
  // store. Its view is set, and the view added to the frame, before update_points is called on it.
  ADSR_BreakpointsListener adsr(fixture.params, 25);
  auto* view = new CBreakpoints(CRect(10, 10, 190, 70), 25, &adsr, 5);
  view->constraint = ADSR_Constraints;
  view->colors = adsr1colors;
  view->setFrameWidth(2);
  view->setRoundRectRadius(6);
  view->handle_size = 4;
  adsr.view = view;
  fixture.frame->addView(view);
  adsr.update_points();
  AD_BreakpointsListener ad(fixture.params);
  // The second editor is 60 by 45, below the first, and is fed by an AD listener. It is set up in
  // the same order as the first.
  auto* grain = new CBreakpoints(CRect(10, 80, 70, 125), 9, &ad, 4);
  grain->constraint = AD_Constraints;
  grain->colors = ColorBox::make(kVimbleBack, kVimbleFrame, kVimbleText, kVimbleText);
  grain->setFrameWidth(2);
  grain->handle_size = 4;
  ad.view = grain;
  fixture.frame->addView(grain);
  ad.update_points();
  fixture.picture("envelope-editors");

  // picture() has already idled the frame, so this render shows the drawn state whether or not a
  // PNG was written.
  const ui::CImage image = fixture.frame->render();
  for (const auto* v : {view, grain}) {
    for (const auto& p : v->points) {
      const CPoint c = v->place(p);
      // Each point must have at least 8 pixels near the view's text colour in a square of side
      // twice handle_size around where place() puts it. With handle_size 4 that is an 8 by 8
      // square. A failure names the point's own coordinates.
      const double d = v->handle_size;
      EXPECT_GE(pixels_near(image, CRect(c.x - d, c.y - d, c.x + d, c.y + d), v->colors.text), 8)
          << "point at " << p.x << ", " << p.y;
    }
  }
}

TEST(ViewPictures, GrainDisplayDrawsItsStrokesAndFrame) {
  testing::ViewFixture fixture(CRect(0, 0, 100, 80));
  auto* display = new CGrainDisplay(CRect(10, 10, 70, 55), densitycolors);
  fixture.frame->addView(display);
  // The density is worked out in the store before the display is bound to it. update(1000) then
  // sketches and sends the footer its text.
  fixture.params.update_density();
  display->setSynthParams(&fixture.params);
  testing::TextLine footer;
  display->receiver = &footer;
  display->update(1000);
  EXPECT_EQ(footer.last(), "density 1.00");
  fixture.picture("grain-display");
  const ui::CImage image = fixture.frame->render();
  // x = 10 is the display's left edge, so this pixel must be the frame colour, densitycolors[1].
  EXPECT_EQ(image.pixel(10, 30), densitycolors[1]);  // the frame
  // Fourteen strokes about 4 pixels long, just below the middle line.
  EXPECT_GT(pixels_other_than(image, CRect(12, 33, 68, 36), ui::CColor(0x32, 0x36, 0x39)), 14 * 3);
  // The flag must be down again once the frame has been rendered.
  EXPECT_FALSE(display->drawing);
}

// The sketch moves at most every 100 ms: an update or a draw starts the wait.
TEST(GrainDisplayUpdates, AtMostEveryHundredMilliseconds) {
  testing::ViewFixture fixture(CRect(0, 0, 100, 80));
  // The unbound display is only there to show that an update without parameters marks nothing
  // dirty. It is removed before the bound one is added at the same place.
  auto* unbound = new CGrainDisplay(CRect(10, 10, 70, 55), densitycolors);
  auto* display = new CGrainDisplay(CRect(10, 10, 70, 55), densitycolors);
  fixture.frame->addView(unbound);
  // Idling first clears any dirty rectangles left from adding the view, so the check below sees
  // only what update(5000) did.
  fixture.frame->idle();
  unbound->update(5000);
  EXPECT_TRUE(fixture.frame->getDirtyRects().empty()) << "without parameters nothing is sketched";
  fixture.frame->removeView(unbound);

  fixture.frame->addView(display);
  display->setSynthParams(&fixture.params);
  testing::TextLine footer;
  display->receiver = &footer;
  fixture.params.density = 2.5;
  // The draw stores its tick count in lastTicks, and the times below are counted from it.
  fixture.frame->idle();  // a draw starts the wait
  const uint32_t drawn = display->lastTicks;
  // 99 ticks after the draw is still inside the wait: nothing is dirty and no text is sent. At
  // exactly 100 the display redraws and sends its text.
  display->update(drawn + 99);
  EXPECT_TRUE(fixture.frame->getDirtyRects().empty());
  EXPECT_TRUE(footer.texts.empty());
  display->update(drawn + 100);
  EXPECT_FALSE(fixture.frame->getDirtyRects().empty());
  EXPECT_EQ(footer.texts, std::vector<std::string>{"density 2.5"});
  fixture.params.density = 3;
  // 150 is only 50 after the update at 100, so nothing new is sent. At 200, 100 after that update,
  // the text follows the new density.
  display->update(drawn + 150);  // an update starts the wait too
  EXPECT_EQ(footer.texts.size(), 1u);
  display->update(drawn + 200);
  EXPECT_EQ(footer.last(), "density 3.0");
}

TEST(ViewPictures, EveryControllerTypeDrawsOnItsPad) {
  testing::ViewFixture fixture(CRect(0, 0, 360, 130));
  for (int type = 0; type < ParamControl::NUM_TYPES; ++type) {
    // Pads sit five to a row, 70 pixels apart across and 60 down, each 60 by 45. Type 7, for
    // example, is in column 2 of row 1 and gets CRect(150, 70, 210, 115).
    const CRect r(10 + 70 * (type % 5), 10 + 60 * (type / 5), 70 + 70 * (type % 5), 55 + 60 * (type / 5));
    auto* pad = new ParamControllerView(r, ControllerBridge(&fixture.params.params[12], 0), ControllerColors);  // "PAN" on the empty pad
    fixture.frame->addView(pad);
    pad->setControllerType(type, ParamInfo::PG_TypeChanged);
    // Type 0 keeps its starting value; every other type gets the same value before valueChanged
    // reports the pad as its own control.
    if (type > 0) pad->setValue(0.3f + 0.0000700f);  // (0.3, 0.7)
    pad->valueChanged(pad);
  }
  fixture.picture("controller-pads");
  const ui::CImage image = fixture.frame->render();
  for (int type = 0; type < ParamControl::NUM_TYPES; ++type) {
    // The inner rectangle is the pad inset by 3 on every side, so type 7 checks (153, 73, 207,
    // 112). More than 20 of its pixels must differ from that type's background colour.
    const CRect inner(13 + 70 * (type % 5), 13 + 60 * (type / 5), 67 + 70 * (type % 5), 52 + 60 * (type / 5));
    EXPECT_GT(pixels_other_than(image, inner, ControllerColors[type].background), 20) << "type " << type;
  }
}

}  // namespace
}  // namespace korvel::gui
