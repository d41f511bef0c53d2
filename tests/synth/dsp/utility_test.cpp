// Tests of the numeric helpers: smooth ramps and soft clipping.
#include "synth/dsp/utility.h"

#include <gtest/gtest.h>

namespace korvel::vimble {
namespace {

TEST(Utility, SmoothstepRampsFromLowToHigh) {
  struct Case { double x, low, high, want; };
  // Outside low..high the result clamps to an end; inside, 0.95 over 0.8..1 gives t = 0.75, then
  // 3t² − 2t³ = 0.84375, mapped back onto the range as 0.8 + 0.2 × 0.84375 = 0.96875.
  const Case cases[] = {
      {0.0, 0.0, 1.0, 0.0},   {1.0, 0.0, 1.0, 1.0},  {0.5, 0.0, 1.0, 0.5},
      {-3.0, 0.0, 1.0, 0.0},  {3.0, 0.0, 1.0, 1.0},  {0.25, 0.0, 1.0, 0.15625},
      {0.95, 0.8, 1.0, 0.96875}, {0.9, 0.8, 1.0, 0.9}, {-0.9, -1.0, -0.8, -0.9},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(smoothstep(c.x, c.low, c.high), c.want, 1e-12) << c.x << " in " << c.low << ".." << c.high;
}

TEST(Utility, ClippingIsContinuousAndSaturates) {
  struct Case { double x, want; };
  // Values within ±0.9 pass unchanged and from ±1 outward the output holds at ±1; between them
  // 0.95 gives 0.96875, as smoothstep does over 0.8..1.
  const Case cases[] = {{0.5, 0.5}, {0.9, 0.9}, {-0.9, -0.9}, {0.95, 0.96875},
                        {-0.95, -0.96875}, {-1.2, -1.0}, {1.0, 1.0}, {7.0, 1.0}, {0.0, 0.0}};
  for (const auto& c : cases) EXPECT_NEAR(clipping(c.x), c.want, 1e-12) << c.x;
  // No jump where the knee starts, and monotonic through it.
  EXPECT_NEAR(clipping(0.9 + 1e-9), 0.9, 1e-6);
  EXPECT_NEAR(clipping(-0.9 - 1e-9), -0.9, 1e-6);
  // Starting below −1 lets the first sample pass, and the 1e-12 margin allows rounding.
  double last = -2;
  for (double x = -1.5; x <= 1.5; x += 0.001) {
    EXPECT_GE(clipping(x), last - 1e-12) << x;
    last = clipping(x);
  }
}

}  // namespace
}  // namespace korvel::vimble
