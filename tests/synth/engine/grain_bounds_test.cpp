// Grains read only inside the sound installed, whatever selection the store holds: a selection
// written by another thread for another sound (longer, shorter, or the "whole sound" mark -1 a
// patch carries before it is fitted) never moves a grain or the play position outside it.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

#include "synth/engine_fixture.h"

namespace korvel::vimble {
namespace {

std::atomic<long> misplaced{0};
RenderStepFn engine_renderer = nullptr;

// Before each step: every grain reads the samples of the sound it holds, at a position inside
// it (a read takes the 3 frames after its position, which the sound's guard frames hold).
void render_step_checked(Grain* const* grains, size_t count, const double* gate, float* left,
                         float* right) noexcept {
  for (size_t k = 0; k < count; ++k) {
    const Grain& g = *grains[k];
    const bool same_sound = g.sound && g.view.samples == g.sound->samples.data() &&
                            g.view.frames == static_cast<int32_t>(g.sound->framecount);
    if (!same_sound || !(g.pos >= 0.0 && g.pos <= g.view.frames)) misplaced.fetch_add(1);
  }
  engine_renderer(grains, count, gate, left, right);
}

TEST(GrainBounds, ASelectionForAnotherSoundNeverMovesGrainsOutsideTheSound) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double start, end;
  } selections[] = {{0, -1}, {0, 190000}, {150000, 190000}, {2500, 2600}, {-50, 1000},
                    {0, 5e9}, {nan, nan}, {2999, 2999}};
  for (unsigned channels : {1u, 2u, 3u}) {
    for (const auto& sel : selections) {
      SCOPED_TRACE(::testing::Message() << channels << " channels, selection " << sel.start
                                        << ".." << sel.end);
      auto synth = testing::make_engine(testing::make_sound(3000, channels, 0.4, 8000));
      engine_renderer = best_render_step();
      synth->set_renderer(&render_step_checked);
      misplaced = 0;
      SynthParams& params = synth->params;
      params.changeValue(4, 2000, 0);  // grain.rate: a grain every step
      params.changeValue(2, -7, 0);    // sound.play_rate
      testing::render(*synth, 512, 256);  // installs the sound
      // As a store write from another thread that lands after the install.
      params.params[0].set_now(sel.start);
      params.params[1].set_now(sel.end);
      testing::render(*synth, 4096, 256);
      EXPECT_EQ(misplaced.load(), 0);
      EXPECT_GE(synth->play_position(), 0.0);
      EXPECT_LE(synth->play_position(), 3000.0);
    }
  }
}

}  // namespace
}  // namespace korvel::vimble
