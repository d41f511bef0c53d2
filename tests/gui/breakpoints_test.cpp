// Envelope editors: the points of the note envelopes and the grain envelope, and their drags.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/breakpoint_line.h"
#include "gui/breakpoints_listener.h"
#include "synth/engine/synth.h"

namespace korvel::gui {
namespace {

constexpr int ADSR1 = 25;

struct AdsrEditor : ::testing::Test {
  AdsrEditor() {
    listener.view = &line;
    line.constraint = ADSR_Constraints;
    listener.update_points();
  }
  double target(int id) const { return synth.params.params[id].target; }

  vimble::Synth synth;
  ADSR_BreakpointsListener listener{synth.params, ADSR1};
  BreakpointLine line{5, &listener};
};

TEST_F(AdsrEditor, PointsFollowTheDefaultTimesAndLevels) {
  // Attack 12.5 ms, decay 100 ms, release 2700 ms; levels 0, 1, 0.8, 0.8, 0.
  const NormalPoint expected[5] = {{0, 0}, {0.05, 1}, {0.15, 0.8}, {0.7, 0.8}, {1, 0}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(line.points[k].x, expected[k].x, 1e-12) << "point " << k;
    EXPECT_NEAR(line.points[k].y, expected[k].y, 1e-12) << "point " << k;
  }
  EXPECT_EQ(listener.printParam(0), "leak  0");
  EXPECT_EQ(listener.printParam(1), "attack 12.50 ms");
  EXPECT_EQ(listener.printParam(2), "decay 100.0 ms sus 80");
  EXPECT_EQ(listener.printParam(3), "release 2.70 s sus 80");
}

TEST_F(AdsrEditor, EndPointsArePinnedAndShareOneLevel) {
  ASSERT_TRUE(line.grab({0.02, 0.05}));
  EXPECT_EQ(line.selected(), 0);
  line.drag({0.3, 0.6});
  line.release();
  EXPECT_EQ(line.points[0].x, 0);
  EXPECT_DOUBLE_EQ(line.points[0].y, 0.6);
  EXPECT_DOUBLE_EQ(line.points[4].y, 0.6);  // the view moves the end with the start
  EXPECT_DOUBLE_EQ(target(ADSR1 + 1), 0.6);

  ASSERT_TRUE(line.grab({0.98, 0.6}));
  EXPECT_EQ(line.selected(), 4);
  line.drag({0.8, 0.3});
  line.release();
  EXPECT_EQ(line.points[4].x, 1);
  EXPECT_DOUBLE_EQ(line.points[0].y, 0.3);
  listener.update_points();  // the rebuild from the parameters keeps both ends at 0.3
  EXPECT_DOUBLE_EQ(line.points[0].y, 0.3);
  EXPECT_DOUBLE_EQ(line.points[4].y, 0.3);
  EXPECT_EQ(line.points[4].x, 1);
}

TEST_F(AdsrEditor, SustainPointsMoveTogether) {
  ASSERT_TRUE(line.grab({0.15, 0.8}));
  EXPECT_EQ(line.selected(), 2);
  line.drag({0.3, 0.5});
  line.release();
  EXPECT_DOUBLE_EQ(line.points[3].y, 0.5);
  EXPECT_DOUBLE_EQ(target(ADSR1 + 7), 0.5);   // level of point 2
  EXPECT_DOUBLE_EQ(target(ADSR1 + 10), 0.5);  // level of point 3
  // The decay is the distance to point 1: cbrt of its share of 100 s.
  EXPECT_NEAR(target(ADSR1 + 6), 100000 * std::pow(0.3 - 0.05, 3), 1e-9);
  listener.update_points();
  EXPECT_NEAR(line.points[2].x, 0.3, 1e-12);
}

TEST_F(AdsrEditor, PushedNeighbourMovesHalfTheStepStopsAtThePointBeyondAndIsKept) {
  ASSERT_TRUE(line.grab({0.15, 0.8}));
  // No contact yet: point 1 is at 0.05. The step of a push counts from where the dragged point
  // was before its last move, so the point rests for one move.
  line.drag({0.06, 0.8});
  line.drag({0.06, 0.8});
  EXPECT_NEAR(line.points[1].x, 0.05, 1e-12);
  line.drag({0.04, 0.8});  // a step of 0.02 into point 1 pushes it by 0.01
  EXPECT_NEAR(line.points[1].x, 0.04, 1e-12);
  EXPECT_NEAR(line.points[2].x, 0.04, 1e-12);
  for (double x : {0.01, 0.0, 0.0})  // on towards point 0, which stops the push
    line.drag({x, 0.8});
  line.release();
  EXPECT_GE(line.points[1].x, line.points[0].x);
  EXPECT_GE(line.points[2].x, line.points[1].x);
  const double pushed = line.points[1].x;
  EXPECT_LT(pushed, 0.04);

  // The pushed point was written to its parameter: a rebuild keeps it where the drag left it.
  EXPECT_NEAR(target(ADSR1 + 3), 100000 * std::pow(pushed, 3), 1e-9);
  listener.update_points();
  EXPECT_NEAR(line.points[1].x, pushed, 1e-12);
}

TEST_F(AdsrEditor, PushRightStopsAtThePointBeyond) {
  ASSERT_TRUE(line.grab({0.05, 1}));
  EXPECT_EQ(line.selected(), 1);
  for (double x : {0.1, 0.16, 0.3, 0.5, 0.69, 0.8, 0.95}) {
    line.drag({x, 1});
    EXPECT_LE(line.points[2].x, line.points[3].x) << "mouse at " << x;
    EXPECT_LE(line.points[1].x, line.points[2].x) << "mouse at " << x;
  }
  line.release();
  EXPECT_GT(line.points[2].x, 0.15);  // point 2 was pushed
  EXPECT_NEAR(line.points[3].x, 0.7, 1e-12);
}

TEST(AdEditor, EndPointsCannotBeGrabbedInnerPointsStayAtTheTop) {
  vimble::Synth synth;
  AD_BreakpointsListener listener(synth.params);
  BreakpointLine line(4, &listener);
  line.constraint = AD_Constraints;
  listener.view = &line;
  listener.update_points();  // attack 0.5, decay 0.5
  EXPECT_NEAR(line.points[1].x, 0.5, 1e-12);
  EXPECT_NEAR(line.points[2].x, 0.5, 1e-12);

  EXPECT_FALSE(line.grab({0.02, 0.1}));
  EXPECT_FALSE(line.grab({0.99, 0.0}));
  EXPECT_EQ(line.points[0].x, 0);
  EXPECT_EQ(line.points[3].x, 1);

  ASSERT_TRUE(line.grab({0.4, 0.9}));
  EXPECT_EQ(line.selected(), 1);
  line.drag({0.3, 0.2});
  line.release();
  EXPECT_EQ(line.points[1].y, 1);
  EXPECT_DOUBLE_EQ(synth.params.params[AD_BreakpointsListener::ATTACK_ID].target, 0.3);
  EXPECT_EQ(listener.printParam(1), "att 30 dec 50");
}

}  // namespace
}  // namespace korvel::gui
