// The sketch of the grain stream: strokes, line widths, the density text, and its independence
// from the engine's own controller states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gui/grain_sketch.h"
#include "synth/engine/synth.h"
#include "synth/engine_fixture.h"

namespace korvel::gui {
namespace {

using vimble::ParamControl;

// The grain display at the normal font: 60 x 45 pixels with a frame of 1 (inner 57 x 42).
constexpr GrainSketch::Bounds VIEW{0, 0, 60, 45};

struct Sketch : ::testing::Test {
  Sketch() {
    sketch.set_params(&params);
    params.update_density();  // rate 20, length 100 ms, attack and decay 0.5: density 1
  }
  void set(int id, double v) { params.params[id].set_now(v); }

  vimble::Synth synth;
  vimble::SynthParams& params = synth.params;
  GrainSketch sketch;
};

TEST_F(Sketch, DefaultStreamDrawsFourteenFlatStrokesJustBelowTheMiddle) {
  ASSERT_DOUBLE_EQ(params.density, 1.0);
  const auto& picture = sketch.draw(VIEW, 1.0);
  ASSERT_EQ(picture.strokes.size(), 14u);  // round(3 sqrt(20) + 0.5)
  EXPECT_EQ(picture.line_width, 1.0);
  const double middle = 2 + 42 / 2.0;
  for (const auto& s : picture.strokes) {
    EXPECT_NEAR(s.x1 - s.x0, 57.0 / 14, 1e-9);
    EXPECT_EQ(s.y0, s.y1);
    EXPECT_NEAR(s.y0 - middle, 1.05, 1e-9);  // pitch 1: 0.3 of h / 12 below
  }
}

TEST_F(Sketch, PitchMovesTheStrokesWithinTheFrame) {
  const double middle = 2 + 21.0;
  struct Case {
    double pitch;
    double y;
  } cases[] = {
      {13, middle - 9.1},  // +12 semitones: 2.6 of h / 12 above
      {37, 2 + 2},         // limited to 2 pixels below the top
      {0.01, 2 + 42 - 2},  // a low rate: 2 pixels above the bottom
      {0, 2 + 42 - 2},     // no pitch: drawn as the lowest, not lost
      {-13, middle - 9.1}, // reversed playback draws as forwards
  };
  for (const auto& c : cases) {
    set(7, c.pitch);
    const auto& picture = sketch.draw(VIEW, 1.0);
    ASSERT_FALSE(picture.strokes.empty()) << "pitch " << c.pitch;
    for (const auto& s : picture.strokes) {
      ASSERT_TRUE(std::isfinite(s.y0) && std::isfinite(s.y1)) << "pitch " << c.pitch;
      EXPECT_NEAR(s.y0, c.y, 1e-9) << "pitch " << c.pitch;
    }
  }
}

TEST_F(Sketch, LineWidthFollowsTheDensityWithinLimits) {
  for (auto [density, width] : {std::pair{0.01, 0.5}, {0.0625, 0.5}, {16.0, 2.0}, {81.0, 3.0}, {500.0, 3.0}}) {
    params.density = density;
    EXPECT_NEAR(sketch.draw(VIEW, 1.0).line_width, width, 1e-12) << "density " << density;
  }
}

TEST_F(Sketch, NothingWithoutParameters) {
  GrainSketch unbound;
  EXPECT_TRUE(unbound.draw(VIEW, 1.0).strokes.empty());
  std::string text;
  EXPECT_FALSE(unbound.density_text(text));
}

TEST_F(Sketch, DensityTextChangesOnlyWithTheRoundedDensity) {
  struct Step {
    double density;
    const char* text;  // null: no new text
  } steps[] = {
      {1.001, "density 1.00"}, {1.004, nullptr}, {1.006, "density 1.01"}, {1.006, nullptr},
      {1.0, "density 1.00"},   {5.0, "density 5.0"}, {0.25, "density 0.25"}, {0.2504, nullptr},
      {0.2506, "density 0.25"},
  };
  for (const auto& s : steps) {
    params.density = s.density;
    std::string text;
    const bool sent = sketch.density_text(text);
    EXPECT_EQ(sent, s.text != nullptr) << "density " << s.density;
    if (s.text && sent) {
      EXPECT_EQ(text, s.text) << "density " << s.density;
    }
  }
}

// The sketch samples Random and LFO controllers on the editor thread; the engine's controller
// states and its seeded random sequence stay as they are, so a render is the same to the bit.
TEST(SketchBesideTheEngine, SeededRenderIsTheSameWithTheSketchDrawing) {
  auto render = [](bool with_sketch) {
    auto synth = vimble::testing::make_engine(vimble::testing::make_sound(44100));
    auto& params = synth->params;
    params.params[7].apply_control_patch(0, {ParamControl::CT_Random, 0.5, {0.3, 0.5, 0}}, 0);
    params.params[4].apply_control_patch(0, {ParamControl::CT_LFO, 0.5, {0, 0, 5}}, 0);
    params.params[5].apply_control_patch(0, {ParamControl::CT_Random, 0.8, {0, 0.2, 0}}, 0);
    GrainSketch sketch;
    sketch.set_params(&params);
    std::vector<float> out;
    for (int block = 0; block < 40; ++block) {
      const auto rendered = vimble::testing::render(*synth, 512, 512);
      out.insert(out.end(), rendered.left.begin(), rendered.left.end());
      if (with_sketch) {
        EXPECT_FALSE(sketch.draw(VIEW, 1.0).strokes.empty());
        std::string text;
        sketch.density_text(text);
      }
    }
    return out;
  };
  const auto alone = render(false);
  const auto sketched = render(true);
  ASSERT_EQ(alone.size(), sketched.size());
  EXPECT_EQ(std::memcmp(alone.data(), sketched.data(), alone.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace korvel::gui
