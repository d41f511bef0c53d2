// The filter view: handles and mix sliders through each parameter's own scaling, drags, cancel.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/color_sets.h"
#include "gui/filter_view.h"
#include "view_fixture.h"

namespace korvel::gui {
namespace {

using ui::CButtonState;
using ui::CPoint;
using ui::CRect;

// Handle size in pixels. A handle's travel is the view's width or height less one handle, 54 by 39
// here.
constexpr double HANDLE = 6;

// The filter view is 60 x 45 at (20, 20) with tag 16. Handle 0 drives parameters 16 (x) and 17
// (y), and handle 1 drives 21 and 22. Three sliders below it carry tags 18 to 20 and serve as mix
// sliders, and the view's text goes to line.
struct FilterView : testing::ViewFixture, ::testing::Test {
  FilterView() {
    view = new CFilterView(CRect(20, 20, 80, 65), 16, filtercolors);
    view->params = &params;
    view->setHandles({{16, 17, {0.5, 0.5}, {HANDLE, HANDLE}, filtercolors[2]},
                      {21, 22, {0.5, 0.5}, {HANDLE, HANDLE}, filtercolors[2]}});
    view->receiver = &line;
    frame->addView(view);
    for (int k = 0; k < 3; ++k) {
      sliders[k] = new ui::CControl(CRect(20 + 20 * k, 67, 40 + 20 * k, 79), nullptr, 18 + k);
      view->addMixSlider(sliders[k]);
      frame->addView(sliders[k]);
    }
    // Loads the current parameters into the handles and sliders before any test reads them.
    view->synthParamsUpdated(-1);
  }
  double target(int id) const { return params.get(id).second; }
  // The centre of handle i on the frame.
  CPoint handle_centre(size_t i) const {
    const CPoint p = view->getPoint(i);
    // A point runs from 0 to 1 across the travel. On x that is 20 + 3 = 23 at 0 and 20 + 54 + 3 =
    // 77 at 1; on y it is 23 to 62.
    return {20 + p.x * (60 - HANDLE) + HANDLE / 2, 20 + p.y * (45 - HANDLE) + HANDLE / 2};
  }

  CFilterView* view;
  ui::CControl* sliders[3];
  testing::TextLine line;
};

TEST_F(FilterView, HandlesShowEachFiltersOwnCutoffAndWidth) {
  params.changeValue(16, 400, 0);
  params.changeValue(17, 0.2, 0);
  params.changeValue(21, 10000, 0);
  params.changeValue(22, 0.9, 0);
  view->synthParamsUpdated(-1);
  // Cutoff 400 gives x = cbrt(350 / 7950), about 0.353. The width, 0.2, is used as y without
  // change.
  EXPECT_NEAR(view->getPoint(0).x, std::cbrt((400 - 50) / 7950.0), 1e-12);
  EXPECT_NEAR(view->getPoint(0).y, 0.2, 1e-12);
  EXPECT_NEAR(view->getPoint(1).x, 1.0, 1e-12);  // the second filter reaches 10000 Hz
  EXPECT_NEAR(view->getPoint(1).y, 0.9, 1e-12);
  picture("filter-view-handles");
}

TEST_F(FilterView, DraggingTheSecondHandleToTheRightEdgeGivesItsTopFrequency) {
  params.changeValue(16, 100, 0);  // the first handle out of the way
  view->synthParamsUpdated(-1);
  const CPoint start = handle_centre(1);
  frame->platformMouseDown(start, CButtonState(ui::kLButton));
  // Moving to 150, well past the view's right edge at 80, holds the point at x = 1, which reads
  // back as 10000 Hz.
  frame->platformMouseMoved(CPoint(150, start.y), CButtonState(ui::kLButton));
  frame->platformMouseUp(CPoint(150, start.y), CButtonState(ui::kLButton));
  EXPECT_DOUBLE_EQ(target(21), 10000);
  EXPECT_EQ(line.last().rfind("filter (2) freq 10000.0", 0), 0u) << line.last();
  // The host sees one begin and one end, both named 16, the view's tag, even though the second
  // handle drives 21.
  EXPECT_EQ(host.log, (std::vector<std::string>{"begin 16", "end 16"}));
  view->synthParamsUpdated(-1);
  EXPECT_DOUBLE_EQ(view->getPoint(1).x, 1.0);  // and stays there
}

TEST_F(FilterView, CancelPutsTheHandleAndItsParametersBack) {
  params.changeValue(16, 3000, 0);
  params.changeValue(17, 0.3, 0);
  view->synthParamsUpdated(-1);
  const CPoint before = view->getPoint(0);
  const CPoint start = handle_centre(0);
  frame->platformMouseDown(start, CButtonState(ui::kLButton));
  EXPECT_EQ(view->getSelection(), 0u);
  // (25, 60) lies near the lower left, which takes the cutoff below 1000 while the button is still
  // down.
  frame->platformMouseMoved(CPoint(25, 60), CButtonState(ui::kLButton));
  EXPECT_LT(target(16), 1000);
  view->onMouseCancel();
  // Back to the press, to the three decimals the pad's value holds.
  EXPECT_NEAR(view->getPoint(0).x, before.x, 0.0005);
  EXPECT_NEAR(view->getPoint(0).y, before.y, 0.0005);
  EXPECT_NEAR(params.scaled_to_normal(16, target(16)), before.x, 0.0005);
  EXPECT_NEAR(target(17), 0.3, 0.0005);
  // The cancel also leaves no handle selected.
  EXPECT_EQ(view->getSelection(), CMultiPointXYPad::NO_SELECTION);
}

TEST_F(FilterView, ShiftDragMovesTenTimesSlower) {
  // This single handle, at x 0.2 with a default colour, replaces the fixture's two handles.
  view->setHandles({{16, 17, {0.2, 0.5}, {HANDLE, HANDLE}, {}}});
  const CPoint start = handle_centre(0);
  frame->platformMouseDown(start, CButtonState(ui::kLButton));
  const double x0 = view->getPoint(0).x;
  frame->platformMouseMoved(CPoint(start.x + 27, start.y), CButtonState(ui::kLButton | ui::kShift));
  // With Shift, 27 pixels over the 54-pixel travel is 0.5, and a tenth of that is 0.05.
  EXPECT_NEAR(view->getPoint(0).x - x0, 27 / (60 - HANDLE) / 10, 1e-9);
  frame->platformMouseMoved(CPoint(start.x + 27, start.y), CButtonState(ui::kLButton));
  // Releasing Shift at the same position gives the full 0.5 measured from the press, so the slowed
  // move is not kept as an offset.
  EXPECT_NEAR(view->getPoint(0).x - x0, 27 / (60 - HANDLE), 1e-9);
  frame->platformMouseUp(CPoint(start.x + 27, start.y), CButtonState(ui::kLButton));
}

TEST_F(FilterView, EqualDistancePicksTheFirstHandle) {
  // The fixture puts both handles at (0.5, 0.5), so the press is equally far from each, and index
  // 0 is chosen.
  frame->platformMouseDown(handle_centre(0), CButtonState(ui::kLButton));
  EXPECT_EQ(view->getSelection(), 0u);
  frame->platformMouseUp(handle_centre(0), CButtonState(ui::kLButton));
}

TEST_F(FilterView, MixSliderWritesThroughTheScalingAndKeepsItsPosition) {
  sliders[1]->setValue(0.35f);
  sliders[1]->valueChanged();
  // Slider position 0.35 becomes 0.35^3 = 0.042875 in parameter 19; the text line shows the
  // position, 35, not the scaled value.
  EXPECT_NEAR(target(19), std::pow(0.35, 3), 1e-6);  // the cubic mix parameter
  EXPECT_EQ(target(18), 0);
  EXPECT_EQ(target(20), 0);
  EXPECT_EQ(line.last(), "filter band 35");
  view->synthParamsUpdated(-1);
  EXPECT_NEAR(sliders[1]->getValue(), 0.35, 1e-6);  // no jump at the refresh

  params.changeValue(18, 1, 0);
  params.changeValue(20, 0.3, 0);
  view->synthParamsUpdated(-1);
  // Both handles are set by hand for the response picture.
  view->setPoint(0, {0.3, 0.3});
  view->setPoint(1, {0.7, 0.6});
  picture("filter-view-response");
}

}  // namespace
}  // namespace korvel::gui
