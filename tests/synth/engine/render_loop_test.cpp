// The render loop: block-size invariance, control updates, play position, the pool, the
// scalar and vector renderers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "synth/engine/grain_render.h"
#include "synth/engine_fixture.h"

namespace korvel::vimble {
namespace {

using testing::make_engine;
using testing::make_sound;
using testing::render;

struct Setting {
  int id;
  double value;
};

void apply(Synth& synth, const std::vector<Setting>& settings) {
  for (const Setting& s : settings) synth.params.changeValue(s.id, s.value, 0);
}

const std::vector<Setting> DENSE = {{4, 1500}, {5, 80}, {7, 8.02}, {8, 3}, {12, 0.3}};
const std::vector<Setting> EFFECTS = {{4, 900},  {5, 60},   {7, 8.02}, {13, 2},  {14, 6},
                                      {15, 20},  {18, 0.3}, {19, 0.2}, {20, 0.4}, {23, 3},
                                      {24, 0.6}, {12, 0.7}};
// EFFECTS without the delay: grains that distort and filter but do not send.
const std::vector<Setting> EFFECTS_DRY = {{4, 900}, {5, 60},   {7, 8.02}, {13, 2},   {14, 6},
                                          {15, 20}, {18, 0.3}, {19, 0.2}, {20, 0.4}, {12, 0.7}};
const std::vector<Setting> FAR_DELAY = {{4, 600}, {5, 120}, {14, 4}, {15, 0}, {18, 0.5},
                                        {23, 250}, {24, 0.8}, {10, 0.2}};
const std::vector<Setting> NEAR_DELAY = {{4, 800}, {5, 50}, {23, 0.05}, {24, 0.9}, {11, 2}};
const std::vector<Setting> FOLD_AND_FLAT = {{4, 400}, {5, 30},  {9, 0.1}, {10, 0.1},
                                            {13, 5},  {7, -3},  {14, 9},  {15, 0}};

TEST(RenderLoop, NothingIsWrittenBeforeASoundOrAfterStop) {
  Synth synth;
  synth.set_framerate(44100);
  synth.start();
  std::vector<float> left(64, 7.f), right(64, 7.f);
  float* outputs[2] = {left.data(), right.data()};
  synth.generate(nullptr, outputs, 64);
  EXPECT_EQ(left[0], 7.f);
  EXPECT_EQ(synth.stream.state.load(), 3);

  synth.set_sound(make_sound(44100));
  synth.generate(nullptr, outputs, 64);
  EXPECT_EQ(synth.stream.state.load(), 4);
  EXPECT_TRUE(synth.sound_ready());

  synth.stop();
  EXPECT_EQ(synth.stream.state.load(), 2);
  std::fill(left.begin(), left.end(), 7.f);
  synth.generate(nullptr, outputs, 64);
  EXPECT_EQ(left[10], 7.f);
}

// Without events the output is one sample stream whatever the host's block lengths (chunks
// rendered ahead start wherever a block does: 32 and 100 split them, 1 and 7 leave them out).
TEST(RenderLoop, AnyBlockLengthGivesTheSameSamples) {
  for (const auto* settings : {&DENSE, &EFFECTS, &EFFECTS_DRY, &FAR_DELAY}) {
    std::vector<float> reference;
    for (int block : {4096, 1, 7, 32, 64, 100, 1000}) {
      auto synth = make_engine(make_sound(30000));
      apply(*synth, *settings);
      const auto out = render(*synth, 20000, block);
      if (reference.empty()) {
        reference = out.left;
        reference.insert(reference.end(), out.right.begin(), out.right.end());
        double energy = 0;
        for (float x : reference) energy += x * x;
        ASSERT_GT(energy, 1.0) << "the reference renders sound";
        continue;
      }
      std::vector<float> both = out.left;
      both.insert(both.end(), out.right.begin(), out.right.end());
      ASSERT_EQ(0, std::memcmp(both.data(), reference.data(), both.size() * sizeof(float)))
          << "block length " << block;
    }
  }
}

// The reference is the scalar renderer at every step. The scalar and vector renderers that
// render grains ahead give its samples bit for bit.
TEST(RenderLoop, VectorRenderersMatchTheReference) {
  std::vector<Renderer> renderers = {SCALAR_RENDERER};
  if (cpu_has_avx2()) renderers.push_back(AVX2_RENDERER);
  if (cpu_has_avx512()) renderers.push_back(AVX512_RENDERER);
  for (size_t kind = 0; kind < renderers.size(); ++kind)
  for (unsigned channels : {1u, 2u, 3u}) {
    int index = 0;
    for (const auto* settings :
         {&DENSE, &EFFECTS, &EFFECTS_DRY, &FAR_DELAY, &NEAR_DELAY, &FOLD_AND_FLAT}) {
      const auto sound = make_sound(20000, channels);
      testing::Rendered out[2];
      for (int vector = 0; vector < 2; ++vector) {
        auto synth = make_engine(sound);
        if (vector)
          synth->set_renderer(renderers[kind]);
        else
          synth->set_renderer(&render_step_scalar);
        apply(*synth, *settings);
        out[vector] = render(*synth, 30000, 512);
      }
      double energy = 0;
      for (float x : out[0].left) energy += x * x;
      ASSERT_GT(energy, 1.0) << "channels " << channels << " setting " << index;
      for (int i = 0; i < 30000; ++i) {
        ASSERT_EQ(out[0].left[i], out[1].left[i])
            << "renderer " << kind << " channels " << channels << " setting " << index
            << " frame " << i;
        ASSERT_EQ(out[0].right[i], out[1].right[i])
            << "channels " << channels << " setting " << index << " frame " << i;
      }
      ++index;
    }
  }
}

// The host moves the delay time between blocks: the grains sounding send at many distances, from
// a few frames (then nothing is sent ahead) to most of the line, and the render goes once round
// the line (10 s at 8 kHz); the samples still match the reference's.
TEST(RenderLoop, DelayTimesChangingBetweenBlocksMatchTheReference) {
  const auto sound = make_sound(20000, 2, 0.4, 8000);
  const double times[] = {31.3, 250.7, 2000.3, 8.1, 0.5, 61.9};  // milliseconds
  constexpr int FRAMES = 100000, BLOCK = 512;
  testing::Rendered out[2];
  for (int vector = 0; vector < 2; ++vector) {
    auto synth = make_engine(sound, 8000.0);
    if (!vector) synth->set_renderer(&render_step_scalar);
    apply(*synth, {{4, 700}, {5, 80}, {24, 0.9}, {12, 0.4}, {18, 0.3}});
    testing::Rendered& o = out[vector];
    o.left.assign(FRAMES, 0.f);
    o.right.assign(FRAMES, 0.f);
    for (int done = 0, block = 0; done < FRAMES; done += BLOCK, ++block) {
      if (block % 3 == 0) synth->params.changeValue(23, times[block / 3 % 6], 0);
      float* outputs[2] = {o.left.data() + done, o.right.data() + done};
      synth->generate(nullptr, outputs, std::min(BLOCK, FRAMES - done));
    }
  }
  for (int i = 0; i < FRAMES; ++i) {
    ASSERT_EQ(out[0].left[i], out[1].left[i]) << "frame " << i;
    ASSERT_EQ(out[0].right[i], out[1].right[i]) << "frame " << i;
  }
}

// Notes switch the gate on between the host's blocks, after steps rendered ahead without it;
// the samples still match the reference's, block after block.
TEST(RenderLoop, NotesArrivingBetweenBlocksMatchTheReference) {
  const auto sound = make_sound(20000);
  const auto note = [](uint8_t type, uint8_t key) {
    Midi::Event e;
    e.type = type;
    e.note = key;
    e.velocity = 100;
    e.delta = 17;
    return e;
  };
  testing::Rendered out[2];
  for (int vector = 0; vector < 2; ++vector) {
    auto synth = make_engine(sound);
    if (!vector) synth->set_renderer(&render_step_scalar);
    apply(*synth, DENSE);
    testing::Rendered& o = out[vector];
    o.left.assign(24000, 0.f);
    o.right.assign(24000, 0.f);
    // Blocks of 300 frames: chunks of steps start anywhere in them.
    for (int done = 0, block = 0; done < 24000; done += 300, ++block) {
      if (block == 20) synth->midi_event(note(0x90, 60));
      if (block == 45) synth->midi_event(note(0x80, 60));
      float* outputs[2] = {o.left.data() + done, o.right.data() + done};
      synth->generate(nullptr, outputs, 300);
    }
  }
  double gated = 0;
  for (int i = 0; i < 24000; ++i) {
    ASSERT_EQ(out[0].left[i], out[1].left[i]) << "frame " << i;
    ASSERT_EQ(out[0].right[i], out[1].right[i]) << "frame " << i;
    if (i >= 6000 && i < 13500) gated += out[0].left[i] * out[0].left[i];
  }
  EXPECT_GT(gated, 0.01) << "the note sounds";
}

// A sound with samples that are not numbers (a damaged float file) makes the grains that read
// them non-finite: those grains stop (at the step they stop in, also when rendered ahead, so the
// pool frees them as soon), nothing that is not a number reaches the output, the rest plays on,
// and the renderers still agree.
TEST(RenderLoop, GrainsThatTurnNonFiniteAreStopped) {
  auto sound = make_sound(20000);
  for (int i = 3000; i < 3010; ++i) sound->samples[2 * i] = std::nanf("");
  sound->samples[2 * 9000 + 1] = INFINITY;
  const std::vector<Setting> with_delay = {{4, 400}, {5, 50}, {18, 0.5}, {24, 0.9}, {23, 5}};
  // A full pool: a grain that stops a step late would take the place of a new one.
  const std::vector<Setting> full_pool = {{4, 2000}, {5, 600}};
  for (const auto* settings : {&with_delay, &full_pool}) {
  testing::Rendered out[2];
  for (int vector = 0; vector < 2; ++vector) {
    auto synth = make_engine(sound);
    if (!vector) synth->set_renderer(&render_step_scalar);
    apply(*synth, *settings);
    out[vector] = render(*synth, 20000, 256);
  }
  double energy = 0;
  for (int i = 0; i < 20000; ++i) {
    ASSERT_TRUE(std::isfinite(out[0].left[i]) && std::isfinite(out[0].right[i])) << i;
    ASSERT_EQ(out[0].left[i], out[1].left[i]) << i;
    ASSERT_EQ(out[0].right[i], out[1].right[i]) << i;
    if (i > 12000) energy += out[0].left[i] * out[0].left[i];
  }
  EXPECT_GT(energy, 1.0) << "grains after the damaged frames still sound";
  }
}

}  // namespace
}  // namespace korvel::vimble
