// The per-sample rendering of grains, one grain after the other; the reference the vector
// renderer matches bit for bit.
#include "synth/engine/grain_render.h"

#include <algorithm>
#include <cmath>

#include "synth/dsp/utility.h"

namespace korvel::vimble {

namespace {

// 4-point interpolation between frames n+1 and n+2 at fraction t. The coefficients are formed
// in single precision, the polynomial in double.
inline double interpolate(const float* s, int stride, double t) noexcept {
  // The four taps are frames n to n+3 of one channel, spaced stride floats apart, so the buffer
  // must hold three frames past the one s points at.
  const float x0 = s[0], x1 = s[stride], x2 = s[2 * stride], x3 = s[3 * stride];
  const float c1 = x2 - x0;
  const float c2 = x0 - 2.0f * x1 + x2;
  const float c3 = 3.0f * (x0 - x3) + 9.0f * (x2 - x1);
  const float c4 = 5.0f * (x3 - x0) + 15.0f * (x1 - x2);
  const float c5 = 2.0f * (x0 - x3) + 6.0f * (x2 - x1);
  // This is the polynomial in Horner form. With exact arithmetic, t = 0 gives x1 and t = 1 gives
  // x2: the coefficient sum c1+…+c5 reduces to 2(x2 − x1), and half of that is added to x1.
  return x1 + 0.5 * t * (c1 + t * (c2 + t * (c3 + t * (c4 + t * c5))));
}

// Up to `frames` samples of the grain; returns the index of the sample at which it stopped, or
// -1.
// Ahead: what a send writes is kept in the grain's ahead_send, for the step loop to write.
// first: the step's frame that left[0] is (the delay line counts the step's frames).
template <bool Distorts, bool Filters, bool Gate, bool Ahead = false>
int render_grain(Grain& g, int frames, const double* gate, float* left, float* right,
                 int first = 0) noexcept {
  const int remaining = g.length - g.count;
  // The count is capped at what the grain has left. For example, with length 100, count 96 and 8
  // frames, only 4 samples are rendered.
  const int n = remaining < frames ? remaining : frames;
  const float* samples = g.view.samples;
  const int channels = g.view.channels;
  const bool stereo = channels >= 2;
  const double wrap = g.wrap_frames;
  double pos = g.pos;
  double inc = g.inc;
  const double inc_step = g.inc_step;
  const double gain_left = g.gain_left, gain_right = g.gain_right;
  const bool send = g.delay.active();
  for (int i = 0; i < n; ++i) {
    // The wrap below keeps pos at 0 or above, so truncation acts as floor here.
    const int frame = static_cast<int>(pos);
    const double t = pos - frame;
    // The offset is multiplied in ptrdiff_t width, not int.
    const float* s = samples + static_cast<ptrdiff_t>(frame) * channels;
    double l = interpolate(s, channels, t);
    double r = stereo ? interpolate(s + 1, channels, t) : l;

    // The sample is read at the old position first. The increment then changes by inc_step every
    // sample, so the pitch glides linearly.
    pos += inc;
    inc += inc_step;
    // One added wrap covers a small negative step; fmod runs only if pos is still out of range.
    // With wrap 1000, −3 becomes 997 and 2500 becomes 500. A pos exactly equal to wrap stays.
    if (pos < 0.0) pos += wrap;
    if (pos < 0.0 || pos > wrap) {
      pos = std::fmod(pos, wrap);
      if (pos < 0.0) pos += wrap;
    }

    if constexpr (Distorts) g.distortion.generate(l, r);
    if constexpr (Filters) {
      l = g.filter_left.generate(l);
      r = stereo ? g.filter_right.generate(r) : l;
    }
    // The check comes after distortion and filtering. Sample i is not added, and pos and inc are
    // not stored back.
    if (!std::isfinite(l) || !std::isfinite(r)) {
      g.count = g.length;  // stopped: it adds nothing from here on
      g.pos = 0.0;
      return i;
    }

    double e = grain_envelope(g);
    if constexpr (Gate) e *= gate[i];
    const double gl = gain_left * e;
    const double gr = gain_right * e;
    // In the ahead case, i indexes the whole ahead span. For example, i = 13 lands in step 1,
    // frame 5. Otherwise, i + first is the frame within the step.
    if (send) {
      if constexpr (Ahead)
        g.delay.compute(l, gl, r, gr, static_cast<uint32_t>(i),
                        (*g.ahead_send)[i / STEP_FRAMES][i % STEP_FRAMES]);
      else
        g.delay.generate(l, gl, r, gr, static_cast<uint32_t>(i + first));
    }
    // The sample is clipped in double, narrowed to float, then added to what earlier grains wrote.
    left[i] += static_cast<float>(clipping(gl * l));
    right[i] += static_cast<float>(clipping(gr * r));
    ++g.count;
  }
  g.pos = pos;
  g.inc = inc;
  return -1;
}

template <bool Gate, bool Ahead = false>
int render_grain_dispatch(Grain& g, int frames, const double* gate, float* left, float* right,
                          int first = 0) noexcept {
  // Each grain picks one of four instantiations at run time, so the per-sample loop carries no
  // feature branches.
  const bool d = g.distorts(), f = g.filters();
  if (d && f) return render_grain<true, true, Gate, Ahead>(g, frames, gate, left, right, first);
  if (d) return render_grain<true, false, Gate, Ahead>(g, frames, gate, left, right, first);
  if (f) return render_grain<false, true, Gate, Ahead>(g, frames, gate, left, right, first);
  return render_grain<false, false, Gate, Ahead>(g, frames, gate, left, right, first);
}

}  // namespace

void render_grain_scalar(Grain& g, const double* gate, float* left, float* right) noexcept {
  if (g.finished()) return;
  if (gate)
    render_grain_dispatch<true>(g, STEP_FRAMES, gate, left, right);
  else
    render_grain_dispatch<false>(g, STEP_FRAMES, gate, left, right);
}

void render_grain_from(Grain& g, int first, const double* gate, float* left, float* right) noexcept {
  // A start outside 0..7 renders nothing. With first = 3, five frames are rendered into the
  // buffers from offset 3.
  if (g.finished() || first < 0 || first >= STEP_FRAMES) return;
  const int frames = STEP_FRAMES - first;
  if (gate)
    render_grain_dispatch<true>(g, frames, gate + first, left + first, right + first, first);
  else
    render_grain_dispatch<false>(g, frames, nullptr, left + first, right + first, first);
}

void render_grain_ahead_scalar(Grain& g, int steps) noexcept {
  // AHEAD_STEPS here means the grain did not stop within the span.
  g.ahead_stop = AHEAD_STEPS;
  if (g.finished()) return;
  const int32_t count = g.count;
  const int frames = steps * STEP_FRAMES;
  // These are zeroed because render_grain adds into its buffers rather than overwriting them.
  float left[AHEAD_FRAMES] = {}, right[AHEAD_FRAMES] = {};
  if (g.delay.active()) std::fill_n(&(*g.ahead_send)[0][0][0], 2 * frames, 0.0);
  const int stop = render_grain_dispatch<false, true>(g, frames, nullptr, left, right);
  // The stopping frame is turned into its step: 13 becomes step 1.
  if (stop >= 0) g.ahead_stop = static_cast<int16_t>(stop / STEP_FRAMES);
  g.count = count;
  for (int s = 0; s < steps; ++s) {
    std::copy_n(left + s * STEP_FRAMES, STEP_FRAMES, g.ahead[s][0]);
    std::copy_n(right + s * STEP_FRAMES, STEP_FRAMES, g.ahead[s][1]);
  }
}

void render_ahead_scalar(Grain* const* grains, size_t count, int steps) noexcept {
  // Grains are rendered in array order, the same order the step renderers use.
  for (size_t k = 0; k < count; ++k) render_grain_ahead_scalar(*grains[k], steps);
}

void render_step_scalar(Grain* const* grains, size_t count, const double* gate, float* left,
                        float* right) noexcept {
  for (size_t k = 0; k < count; ++k) render_grain_scalar(*grains[k], gate, left, right);
}

bool cpu_has_avx2() noexcept {
  // __builtin_cpu_init is called before the feature test.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool cpu_has_avx512() noexcept {
  __builtin_cpu_init();
  // AVX2 is also required, because the AVX-512 renderers hand leftover grains to the AVX2 ones.
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         cpu_has_avx2();
}

RenderStepFn best_render_step() noexcept { return best_renderer().step; }

Renderer best_renderer() noexcept {
  // The widest vector width the CPU supports is chosen first, and scalar is the fallback.
  if (cpu_has_avx512()) return AVX512_RENDERER;
  return cpu_has_avx2() ? AVX2_RENDERER : SCALAR_RENDERER;
}

}  // namespace korvel::vimble
