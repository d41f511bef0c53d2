// The state-variable filters stay stable at every frequency, width and frame rate, and keep the
// coefficient of their formula wherever that formula was stable already.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "synth/dsp/dual_svf.h"
#include "synth/dsp/sv_filter.h"
#include "synth/engine_fixture.h"

namespace korvel::vimble {
namespace {

// The larger pole magnitude of the filter's recurrence (states low and band) for coefficients
// f and q: below 1 the filter is stable.
double pole_radius(double f, double q) {
  const double trace = 2.0 - f * f - f * q;
  const double det = 1.0 - f * q;
  const double disc = trace * trace - 4.0 * det;
  if (disc < 0.0) return std::sqrt(det);
  const double root = std::sqrt(disc);
  return std::max(std::fabs(0.5 * (trace + root)), std::fabs(0.5 * (trace - root)));
}

// Corner frequencies from 20 Hz to three quarters of the frame rate (a controller can carry the
// second filter's frequency past the Nyquist frequency), with the two parameters' maxima.
std::vector<double> swept_frequencies(double rate) {
  std::vector<double> hz = {8000, 10000};
  for (double f = 20; f < 0.75 * rate; f *= 1.03) hz.push_back(f);
  return hz;
}

TEST(FilterStability, EveryFrequencyAndWidthIsStableAtEveryRate) {
  for (double rate : {22050.0, 44100.0, 96000.0}) {
    int limited = 0;
    for (double hz : swept_frequencies(rate)) {
      for (int w = 0; w <= 20; ++w) {
        const double width = w / 20.0;
        const double fc = hz / rate;
        SVFilter filter;
        filter.init(fc, width);
        const double formula = 2.0 * std::sin(std::numbers::pi * fc);
        ASSERT_LT(pole_radius(filter.f, filter.q), 1.0)
            << hz << " Hz, width " << width << " at " << rate;
        // Where the formula leaves the filter well inside its stable region, it is kept.
        if (formula > 0.0 && pole_radius(formula, filter.q) <= SVFilter::MAX_POLE_RADIUS)
          EXPECT_EQ(filter.f, formula) << hz << " Hz, width " << width << " at " << rate;
        else
          ++limited;
      }
    }
    EXPECT_GT(limited, 0) << "the sweep reaches the unstable settings at " << rate;
  }
}

// Driven by noise and then left to ring out, the dual filter never grows: its output stays
// finite and within the input's level, and dies away.
TEST(FilterStability, TheDualFilterRingsOutAtTheLimit) {
  const struct {
    double rate, hz, width;
  } cases[] = {{44100, 10000, 1}, {22050, 10000, 0.5}, {8000, 8000, 0.9}, {22050, 20000, 0.01},
               {96000, 47000, 1}, {8000, -4000, 0.5}};
  for (const auto& c : cases) {
    DualSVF dual;
    dual.filter1.init(1200 / c.rate, 0.5);
    dual.filter2.init(c.hz / c.rate, c.width);
    dual.init(0.3, 0.3, 0.4, c.rate);
    uint32_t noise = 11;
    double peak = 0.0, tail = 0.0;
    const int driven = 4000, total = 60000;
    for (int i = 0; i < total; ++i) {
      noise = noise * 1664525u + 1013904223u;
      const double x = i < driven ? (noise >> 8) / double(1 << 24) - 0.5 : 0.0;
      const double y = dual.generate(x);
      ASSERT_TRUE(std::isfinite(y)) << c.hz << " Hz at " << c.rate << ", sample " << i;
      peak = std::max(peak, std::fabs(y));
      if (i >= total - 1000)
        tail = std::max(tail, std::fabs(dual.filter2.band) + std::fabs(dual.filter2.low));
    }
    EXPECT_LT(peak, 4.0) << c.hz << " Hz at " << c.rate;
    EXPECT_LT(tail, 1e-6) << c.hz << " Hz at " << c.rate;
  }
}

// The setting a host reported: at 44.1 kHz the second filter at 10 kHz with width 1. Every
// grain's filters keep finite states and the output keeps the level of the unfiltered sound.
TEST(FilterStability, GrainsThroughTheSecondFilterAtItsTopStayFinite) {
  auto synth = testing::make_engine(testing::make_sound(44100));
  SynthParams& params = synth->params;
  params.changeValue(4, 60, 0);      // grain.rate
  params.changeValue(18, 0.5, 0);    // filter.low
  params.changeValue(20, 0.5, 0);    // filter.high
  params.changeValue(21, 10000, 0);  // filter2.freq
  params.changeValue(22, 1, 0);      // filter2.width
  const testing::Rendered out = testing::render(*synth, 44100, 512);
  float peak = 0;
  for (float v : out.left) peak = std::max(peak, std::fabs(v));
  EXPECT_LT(peak, 1.5f);
  EXPECT_GT(peak, 0.01f);
  for (const Grain& g : synth->grains)
    for (const DualSVF* f : {&g.filter_left, &g.filter_right})
      for (const SVFilter* s : {&f->filter1, &f->filter2})
        ASSERT_TRUE(std::isfinite(s->low) && std::isfinite(s->band) && std::fabs(s->band) < 1e3);
}

}  // namespace
}  // namespace korvel::vimble
