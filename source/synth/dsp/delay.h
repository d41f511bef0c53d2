// A grain's send into the engine's shared delay line, with feedback of what it reads there.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "synth/dsp/amplitude.h"
#include "synth/dsp/delay_buffer.h"
#include "synth/dsp/inverse_sqrt.h"

namespace korvel::vimble {

// Owned by one grain, set at its start; audio thread, noexcept, no allocation.
class Delay {
 public:
  // frames: write distance; feedback and send are limited to [-0.95, 0.95]; a send below 0.03
  // in magnitude is off. The limiter keeps the level left by the record's previous grain.
  void init(DelayBuffer* line, double frames, double feedback_amount, double send_amount) noexcept {
    buffer = line;
    if (!buffer || buffer->size == 0) {
      send = feedback = 0.0;
      return;
    }
    offset = offset_for(frames, buffer->size);
    feedback = std::clamp(feedback_amount, -0.95, 0.95);
    send = std::clamp(send_amount, -0.95, 0.95);
    if (offset <= 0.0 || !(std::fabs(send) >= 0.03)) send = 0.0;
  }

  bool active() const noexcept { return send != 0.0; }

  // The write distance of a send `frames` frames long into a line of `size` values.
  static double offset_for(double frames, uint32_t size) noexcept {
    const double offset = std::clamp(2.0 * frames, 1.0, static_cast<double>(size));
    return std::isnan(offset) ? 1.0 : offset;
  }

  // One grain sample: left/right after the effects, their gains, and i the sample's index in
  // the render loop's 8-frame step. Re-writes what it reads one frame ahead (recirculation),
  // scaled by the grain's gains, `offset` values of frames later.
  void generate(double left, double gain_left, double right, double gain_right,
                uint32_t i) noexcept {
    double sent[2];
    compute(left, gain_left, right, gain_right, i, sent);
    write(i, sent[0], sent[1]);
  }

  // generate in two parts: what the sample sends (reading the line, i counted from the line's
  // current position, which may run past the step), then its write.
  void compute(double left, double gain_left, double right, double gain_right, uint32_t i,
               double (&sent)[2]) noexcept {
    DelayBuffer& line = *buffer;
    const uint32_t size = line.size;
    const double* data = line.data.data();
    uint32_t r = 2 * i + line.pos;
    if (r >= size) r -= size;
    // The frame after r: what the line outputs one frame later (the guard covers r + 3).
    const double wl = feedback * (left + data[r + 2]) * gain_left;
    const double wr = feedback * (right + data[r + 3]) * gain_right;
    const double p = limiter.generate(1.2 * (wl + wr));
    const double lim = p > 1.0 ? limit(p) : 1.0;
    sent[0] = send * lim * wl;
    sent[1] = send * lim * wr;
  }
  void write(uint32_t i, double left, double right) noexcept {
    DelayBuffer& line = *buffer;
    const uint32_t size = line.size;
    double* data = line.data.data();
    // offset counts values and is doubled again here: an echo lands 2 x frames later.
    uint64_t w = 2 * static_cast<uint64_t>(i + offset) + line.pos;
    if (w >= size) w %= size;
    data[w] += left;
    data[w + 1] += right;
    if (w <= 3) {
      data[w + size] += left;
      data[w + size + 1] += right;
    }
  }

  // Where the 8 frames of this step's writes go when they are 16 values in a row clear of the
  // ring's end and its guard (write then adds value k to element k), else null.
  double* step_target() const noexcept {
    DelayBuffer& line = *buffer;
    const uint32_t size = line.size;
    // 2 * floor(i + offset) is 2 * i + 2 * floor(offset) for a whole i and offset >= 1; the sum
    // is below 3 * size (offset <= size, pos < size), so two subtractions take the remainder.
    uint64_t first = 2 * static_cast<uint64_t>(offset) + line.pos;
    while (first >= size) first -= size;
    return first >= 4 && first + 16 <= size ? line.data.data() + first : nullptr;
  }
  // The writes of one step of sends computed ahead ([frame][left, right]), as write does them.
  void write_step(const double (*sent)[2]) noexcept {
    if (double* to = step_target()) {
      const double* from = &sent[0][0];
      for (int k = 0; k < 16; ++k) to[k] += from[k];
      return;
    }
    for (uint32_t i = 0; i < 8; ++i) write(i, sent[i][0], sent[i][1]);
  }

  // 1/sqrt(p) for a level p > 1 (0 for an infinite one).
  static double limit(double p) noexcept { return p <= DBL_MAX ? inverse_sqrt(p) : 0.0; }

  double offset = 1.0;  // write distance, in values
  double feedback = 0.0;
  double send = 0.0;  // 0 = off
  DelayBuffer* buffer = nullptr;
  Amplitude limiter;
};

}  // namespace korvel::vimble
