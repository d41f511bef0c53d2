// The clock that starts grains: a phase that grows by the grain rate (grains per frame) and
// starts a grain each time it reaches 1.
//
//   GrainClock clock;
//   clock.set_step(rate / framerate);   // control update
//   clock.advance(8);                   // every 8-frame step
//   if (clock.due() && running) { start a grain; clock.took(); }
#pragma once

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

 private:
  double phase_ = 0.0;
  double step_ = 0.0;
};

}  // namespace korvel::vimble
