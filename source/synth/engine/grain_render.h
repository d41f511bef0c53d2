// The per-sample rendering of grains: one 8-frame step of every active grain.
#pragma once

#include <cstddef>

#include "synth/engine/grain.h"

namespace korvel::vimble {

// Frames per render step.
inline constexpr int STEP_FRAMES = 8;
inline constexpr int AHEAD_FRAMES = AHEAD_STEPS * STEP_FRAMES;
static_assert(sizeof(Grain::ahead) == sizeof(float) * 2 * AHEAD_FRAMES);

// Renders one step of grains[0..count) in this order, each sample as: 4-point read, advance
// and wrap, distortion, dual filter, envelope (times gate[i] when gate is not null), gains,
// delay send, soft clip, added in single precision into left[i] and right[i]. A grain whose
// sample turns non-finite is stopped there (count = length) and adds nothing more. Grains with a
// send write into their delay line in the same order. Audio thread; noexcept, no allocation.
using RenderStepFn = void (*)(Grain* const* grains, size_t count, const double* gate, float* left,
                              float* right) noexcept;

// The reference: one grain after the other.
void render_step_scalar(Grain* const* grains, size_t count, const double* gate, float* left,
                        float* right) noexcept;
// The same results (bit for bit), four grains at a time with AVX2. Only on CPUs that have it.
void render_step_avx2(Grain* const* grains, size_t count, const double* gate, float* left,
                      float* right) noexcept;
// The same with AVX-512 (F and VL), eight grains at a time.
void render_step_avx512(Grain* const* grains, size_t count, const double* gate, float* left,
                        float* right) noexcept;
// Renders the samples of `steps` steps (1..AHEAD_STEPS) of grains[0..count) into each grain's
// `ahead` (without a gate), the same samples the step renderer of the same kind would add step
// by step; what a grain that sends writes goes into its ahead_send. The grain's count stays
// where it is (the step loop advances it when it adds the samples); a grain that turns
// non-finite keeps the step of that in ahead_stop. Audio thread; noexcept, no allocation.
using RenderAheadFn = void (*)(Grain* const* grains, size_t count, int steps) noexcept;
void render_ahead_scalar(Grain* const* grains, size_t count, int steps) noexcept;
void render_ahead_avx2(Grain* const* grains, size_t count, int steps) noexcept;
void render_ahead_avx512(Grain* const* grains, size_t count, int steps) noexcept;

// A step renderer and the ahead renderer of the same kind.
struct Renderer {
  RenderStepFn step = nullptr;
  RenderAheadFn ahead = nullptr;  // none: every step renders every grain
};
inline constexpr Renderer SCALAR_RENDERER{&render_step_scalar, &render_ahead_scalar};
inline constexpr Renderer AVX2_RENDERER{&render_step_avx2, &render_ahead_avx2};
inline constexpr Renderer AVX512_RENDERER{&render_step_avx512, &render_ahead_avx512};

bool cpu_has_avx2() noexcept;
bool cpu_has_avx512() noexcept;
// The fastest renderer this CPU runs.
RenderStepFn best_render_step() noexcept;
Renderer best_renderer() noexcept;

// One grain for up to one step, scalar (the vector renderer uses it for grains it does not
// take, for example folding ones).
void render_grain_scalar(Grain& g, const double* gate, float* left, float* right) noexcept;
// One grain from frame `first` (0..7) to the end of the step, scalar: a grain that starts within
// the step, at a frame of the song's grid. Its later steps are whole steps.
void render_grain_from(Grain& g, int first, const double* gate, float* left, float* right) noexcept;
// One grain `steps` steps ahead, scalar (for grains the vector renderer does not take).
void render_grain_ahead_scalar(Grain& g, int steps) noexcept;

}  // namespace korvel::vimble
