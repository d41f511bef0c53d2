// The clock that starts grains: a phase that grows by the grain rate (grains per frame) and
// starts a grain each time it reaches 1.
//
//   GrainClock clock;
//   clock.set_step(rate / framerate);   // control update
//   clock.advance(8);                   // every 8-frame step
//   if (clock.due() && running) { start a grain; clock.took(); }
//
// On a grid of the song instead, while the song plays:
//   int frame = clock.grid_onset(song_ppq, quarters_per_frame, 0.25, epoch, 8);  // 1/16
//   if (frame >= 0) { start a grain at that frame of the step; }
#pragma once

#include <cmath>
#include <cstdint>

namespace korvel::vimble {

class GrainClock {
 public:
  // Grains per frame (the rate over the frame rate); the control update sets it.
  void set_step(double grains_per_frame) noexcept { step_ = grains_per_frame; }
  double step() const noexcept { return step_; }
  double phase() const noexcept { return phase_; }
  // A grain is due in the next step.
  void restart() noexcept { phase_ = 1.0; }
  void advance(int frames) noexcept { phase_ += frames * step_; }
  bool due() const noexcept { return phase_ >= 1.0; }
  // A grain started for the phase that was due.
  void took() noexcept { phase_ -= 1.0; }

  // Grid mode, while the song plays: a grain on every multiple of grid_quarters of the song
  // position, at the first frame at or after it. step_ppq is the song position at the step's
  // first frame; a new epoch of the song clock (a jump, a start) or another grid starts the
  // grid afresh from there. Returns the step's frame (0..frames-1) where a grain starts, or -1.
  // At most one grain starts per step. The free phase does not move meanwhile.
  int grid_onset(double step_ppq, double quarters_per_frame, double grid_quarters, uint32_t epoch,
                 int frames) noexcept {
    if (!(grid_quarters > 0.0) || !(quarters_per_frame > 0.0) || !std::isfinite(step_ppq)) return -1;
    // A point belongs to the step holding the first frame at or after it.
    const auto last_point_before_frame = [&](double frame) {
      return std::floor((step_ppq + (frame - 1.0 + FRAME_EPS) * quarters_per_frame) / grid_quarters);
    };
    if (!on_grid_ || epoch != grid_epoch_ || grid_quarters != grid_quarters_) {
      last_point_ = last_point_before_frame(0.0);  // the points before the step are past
      grid_quarters_ = grid_quarters;
      grid_epoch_ = epoch;
      on_grid_ = true;
    }
    const double point = last_point_before_frame(frames);
    if (!(point > last_point_)) return -1;
    last_point_ = point;
    const double frame = std::ceil((point * grid_quarters - step_ppq) / quarters_per_frame - FRAME_EPS);
    if (!(frame > 0.0)) return 0;  // a point the song passed between two blocks: at once
    return frame < frames ? static_cast<int>(frame) : frames - 1;
  }
  // Back to the free phase: the next grid_onset starts the grid afresh.
  void leave_grid() noexcept { on_grid_ = false; }

 private:
  // Rounding allowance, in frames, where a point falls on a frame: wide enough for the host's
  // rounding of the song position (CLAP counts it in 2^-31 quarter notes), so that every format
  // starts its grains on the same frames.
  static constexpr double FRAME_EPS = 1e-3;
  bool on_grid_ = false;
  uint32_t grid_epoch_ = 0;
  double grid_quarters_ = 0.0;
  double last_point_ = 0.0;  // the index of the last grid point a grain started for
  double phase_ = 0.0;
  double step_ = 0.0;
};

}  // namespace korvel::vimble
