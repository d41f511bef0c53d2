// The song's clock as the engine follows it: the host's tempo and position, step by step.
//
//   song.begin_block(host_time, framerate, first_step_frame);   // audio thread, each block
//   ... render a step at song.ppq() ...; song.advance(8);
//
// Without a host that keeps time, or while its transport stands, the clock runs free at the last
// tempo the host gave (120 BPM at first) and nothing locks to the song position.
#pragma once

#include <cmath>
#include <cstdint>

#include "synth/engine/host_time.h"

namespace korvel::vimble {

class SongClock {
 public:
  static constexpr double DEFAULT_TEMPO = 120.0;
  static constexpr double MIN_TEMPO = 1.0;
  static constexpr double MAX_TEMPO = 999.0;
  // A position that differs from where the music would have carried it by more than this many
  // frames' worth is a jump (a loop, a locate); less is the host's rounding.
  static constexpr double JUMP_FRAMES = 16.0;

  // Audio thread, at the start of a block: the host's time at the block's first frame; the next
  // step starts first_step_frame frames into the block.
  void begin_block(const HostTime& time, double framerate, int first_step_frame) noexcept {
    if (time.tempo_valid && time.tempo >= MIN_TEMPO && time.tempo <= MAX_TEMPO) tempo_ = time.tempo;
    quarters_per_frame_ = framerate > 0.0 ? tempo_ / (60.0 * framerate) : 0.0;
    const bool locked = time.playing && time.ppq_valid && std::isfinite(time.song_ppq);
    if (locked) {
      const double ppq = time.song_ppq + first_step_frame * quarters_per_frame_;
      if (!locked_ || !(std::fabs(ppq - ppq_) <= JUMP_FRAMES * quarters_per_frame_)) ++epoch_;
      ppq_ = ppq;
    }
    locked_ = locked;
  }
  // Audio thread, after each step.
  void advance(int frames) noexcept { ppq_ += frames * quarters_per_frame_; }

  // Playing with a song position: grids and positions lock to it.
  bool locked() const noexcept { return locked_; }
  // Changes whenever the position starts to be followed or jumps: what was locked to the old
  // position starts afresh.
  uint32_t epoch() const noexcept { return epoch_; }
  double tempo() const noexcept { return tempo_; }
  // The song position at the current step's first frame, in quarter notes (while locked).
  double ppq() const noexcept { return ppq_; }
  double quarters_per_frame() const noexcept { return quarters_per_frame_; }
  double quarters_per_second() const noexcept { return tempo_ / 60.0; }

 private:
  double tempo_ = DEFAULT_TEMPO;
  double quarters_per_frame_ = 0.0;
  double ppq_ = 0.0;
  bool locked_ = false;
  uint32_t epoch_ = 0;
};

}  // namespace korvel::vimble
