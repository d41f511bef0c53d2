// Modulation sources and the summed modulation of a parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "audio/sound_analysis_pack.h"
#include "synth/engine/synth.h"
#include "synth/modulation/midi_status.h"
#include "synth/params/synth_params.h"

namespace korvel::vimble {
namespace {

using CT = ParamControl::Type;

// Each test gets a fresh Synth; params() reaches its parameter store, which reads the same synth's
// MIDI state and sound stream, so tests set synth.midi or synth.stream and then read the result
// through params().
class ModulationTest : public ::testing::Test {
 protected:
  SynthParams& params() { return synth.params; }

  // A controller record of the given type with its sub-values at rest.
  static Controller record(CT type, double amount, double x = 0, double y = 0, double par3 = 0) {
    Controller c;
    c.type = type;
    c.amount.set_now(amount);
    c.x().set_now(x);
    c.y().set_now(y);
    c.par3().set_now(par3);
    return c;
  }

  Synth synth;
};

// With x (walk) 0 and spread 0.5, each controller_value call writes a new draw into state and
// returns it. 20000 draws over ten bins of width 0.2 should give about 2000 each, within 400.
TEST_F(ModulationTest, RandomWalkWithoutWalkDrawsUniformValuesAndKeepsTheLastOne) {
  params().set_random_seed(7);
  Controller c = record(CT::CT_Random, 1, 0, 0.5);
  std::vector<int> tenths(10, 0);
  const int draws = 20000;
  double state = 0;
  for (int i = 0; i < draws; ++i) {
    const double v = params().controller_value(c, state);
    ASSERT_GE(v, -1);
    ASSERT_LE(v, 1);
    EXPECT_EQ(state, v);
    // (v + 1) * 5 maps -1..1 onto 0..10: for example v = 0.37 gives 6.85, so bin 6. The min puts v
    // = 1 (index 10) into the last bin.
    ++tenths[std::min(9, static_cast<int>((v + 1) * 5))];
  }
  for (int n : tenths) EXPECT_NEAR(n, draws / 10, draws / 50);
}

// With walk 1 the state is reset to 0.99 before every call, so each result is a single step from
// there. The test expects every step to land in 0.96..1.02, and at least one to overshoot 1 past
// 1.019.
TEST_F(ModulationTest, RandomWalkOfOneMovesBySmallStepsAndStaysNearItsBounds) {
  params().set_random_seed(11);
  Controller c = record(CT::CT_Random, 1, 1, 0.5);
  double highest = -2;
  for (int i = 0; i < 2000; ++i) {
    double state = 0.99;
    const double v = params().get_Rand_value(c, state);
    EXPECT_LE(v, 1.02);
    EXPECT_GE(v, 0.96);
    highest = std::max(highest, v);
  }
  EXPECT_GT(highest, 1.019);
  // The amount scales the value; the state keeps the unscaled walk.
  c.amount.set_now(0.5);
  double state = 0.5;
  const double v = params().controller_value(c, state);
  EXPECT_DOUBLE_EQ(v, 0.5 * state);
}

TEST_F(ModulationTest, SpreadMovesTheDrawsBetweenTheEndsAndTheMiddle) {
  struct Case {
    double spread;  // the Random controller's y
    double low, high;  // bounds of the mean magnitude
  };
  // Uniform draws have a mean magnitude of 0.5.
  const std::vector<Case> cases = {{0.0, 0.6, 0.8}, {0.5, 0.47, 0.53}, {1.0, 0.2, 0.35}};
  // random(2 * spread - 1) is tested at three spreads. Spread 0 passes -1 and pushes the draws to
  // the ends (mean magnitude 0.6..0.8). Spread 0.5 passes 0, the uniform case near 0.5. Spread 1
  // passes 1 and pulls the draws toward 0 (0.2..0.35).
  for (const Case& k : cases) {
    SCOPED_TRACE(k.spread);
    // Reseeding per case starts every spread from the same sequence, so only the spread differs
    // between cases.
    params().set_random_seed(3);
    double sum = 0;
    const int draws = 10000;
    for (int i = 0; i < draws; ++i) {
      const double v = params().random(2 * k.spread - 1);
      ASSERT_LE(std::fabs(v), 1);
      sum += std::fabs(v);
    }
    EXPECT_GT(sum / draws, k.low);
    EXPECT_LT(sum / draws, k.high);
  }
}

// Two separate stores with the same seed must return the same draw for each spread in turn.
// Different seeds must differ on the first draw.
TEST_F(ModulationTest, TheSameSeedRepeatsTheDraws) {
  Synth other;
  for (uint32_t seed : {1u, 12345u}) {
    params().set_random_seed(seed);
    other.params.set_random_seed(seed);
    for (double spread : {-1.0, -0.3, 0.0, 0.4, 1.0}) {
      EXPECT_EQ(params().random(spread), other.params.random(spread));
    }
  }
  params().set_random_seed(1);
  other.params.set_random_seed(2);
  EXPECT_NE(params().random(0), other.params.random(0));
}

// Seed 99 is drawn once to record its first value, then reset so the controller reads below start
// from the same point.
TEST_F(ModulationTest, SamplingARandomControllerOnACopyLeavesTheStoresSequenceAlone) {
  params().set_random_seed(99);
  const double first = params().random(0);
  params().set_random_seed(99);
  const Controller c = record(CT::CT_Random, 1, 0, 0.5);
  double sum = 0;
  for (int i = 0; i < 10; ++i) {
    // The one-argument form on a const record still returns random values. It leaves the record's
    // state at 0 and does not advance the store's seeded sequence, as the check on the next
    // random(0) shows.
    const double v = params().controller_value(c);
    EXPECT_LE(std::fabs(v), 1);
    sum += std::fabs(v);
  }
  EXPECT_GT(sum, 0);  // still random values
  EXPECT_EQ(static_cast<double>(c.state), 0);
  EXPECT_EQ(params().random(0), first);
}

// LFO record: x is the skew, y the clip, par3 the rate. The state passed in is the phase in 0..1.
TEST_F(ModulationTest, LfoShapes) {
  struct Case {
    double skew, clip, phase, value;
  };
  // Plain triangle: -1 at phase 0, rising linearly to 1 at 0.5. Phase 0.125 gives -1 + 0.125 * 4 =
  // -0.5. With clip 1 each ramp is 0.05 wide, so phase 0.0125 (half of the first half-ramp)
  // already crosses 0.
  const std::vector<Case> cases = {
      // triangle
      {0, 0, 0.0, -1}, {0, 0, 0.25, 0}, {0, 0, 0.5, 1}, {0, 0, 0.75, 0}, {0, 0, 0.125, -0.5},
      // clip 1: both ramps 0.05 wide, almost square
      {0, 1, 0.0, -1}, {0, 1, 0.0125, 0}, {0, 1, 0.1, 1}, {0, 1, 0.45, 1}, {0, 1, 0.5, 1},
      {0, 1, 0.5125, 0}, {0, 1, 0.6, -1}, {0, 1, 0.95, -1},
      // half clip: ramps of half a half period
      {0, 0.5, 0.125, 0}, {0, 0.5, 0.3, 1}, {0, 0.5, 0.625, 0}, {0, 0.5, 0.8, -1},
      // skew -1: falling saw after a 0.05 rise; skew 1: rising saw
      {-1, 0, 0.0, -1}, {-1, 0, 0.025, 1}, {-1, 0, 0.5125, 0}, {1, 0, 0.4875, 0},
      {1, 0, 0.975, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "skew " << k.skew << " clip " << k.clip << " phase "
                                      << k.phase);
    Controller c = record(CT::CT_LFO, 1, k.skew, k.clip, 1);
    double state = k.phase;
    EXPECT_NEAR(params().get_LFO_value(c, state), k.value, 1e-9);
    EXPECT_EQ(state, k.phase);  // the phase is advanced by the parameter, not by reading
  }
}

// Slot 0 of parameter 12 gets an LFO of amount 1, skew 0, clip 0, rate 2 per second. Its phase
// starts at 0, so the modulation starts at -1.
TEST_F(ModulationTest, LfoPhaseAdvancesWithTheParameter) {
  Param& pan = params().params[12];
  pan.apply_control_patch(0, {CT::CT_LFO, 1.0, {0, 0, 2}}, 0);
  EXPECT_NEAR(params().get_modulated_value(12, 0).second, -1, 1e-9);
  // update(0.125) moves the phase by 0.125 * 2 = 0.25: -1 becomes 0, and after a second update 0
  // becomes 1.
  pan.update(0.125);  // a quarter period at 2 per second
  EXPECT_NEAR(params().get_modulated_value(12, 0).second, 0, 1e-9);
  pan.update(0.125);
  EXPECT_NEAR(params().get_modulated_value(12, 0).second, 1, 1e-9);
}

// The MIDI pad has its four inputs at the corners: note at (0,0), velocity (1,0), bend (0,1),
// wheel (1,1). Points between them blend the corners by region weights.
TEST_F(ModulationTest, MidiInputsAtTheCornersAndInBetween) {
  MidiStatus& midi = synth.midi;
  midi.note = 72;
  midi.velocity.set_now(0.5);
  midi.bend.set_now(-0.25);
  midi.modwheel.set_now(0.75);
  // Note 72 reads as 12/64 = 0.1875 on the note corner.
  const double note = 12 / 64.0;
  struct Case {
    double x, y, value;
  };
  // At (0.2, 0.6) the expected weights work out to 0.375 for the note and 0.5 for the bend, with
  // nothing from velocity or wheel. At (0.5, 0.5) all four corners weigh 0.25.
  const std::vector<Case> cases = {
      {0, 0, note},
      {1, 0, 0.5},
      {0, 1, -0.25},
      {1, 1, 0.75},
      {0.3, 0.3, note},  // the corner reaches 0.3; the neighbours' regions start above it
      {0.5, 0.5, 0.25 * (note + 0.5 - 0.25 + 0.75)},
      {0.5, 0.1, 0.5 * note + 0.5 * 0.5},
      {0.2, 0.6, (1.4 - 0.8) * 0.625 * note + (1.4 - 0.6) * 0.625 * -0.25},
      {-3, 5, -0.25},  // clamped to the pad
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "x " << k.x << " y " << k.y);
    EXPECT_NEAR(params().get_MIDI_value(record(CT::CT_MIDI, 1, k.x, k.y)), k.value, 1e-12);
  }
  // The sum is limited to -1..1.
  midi.note = 127;
  midi.velocity.set_now(1);
  midi.bend.set_now(1);
  midi.modwheel.set_now(1);
  EXPECT_EQ(params().get_MIDI_value(record(CT::CT_MIDI, 1, 0.5, 0.5)), 1);
  EXPECT_NEAR(params().controller_value(record(CT::CT_MIDI, -0.5, 1, 1)), -0.5, 1e-12);
}

// x blends envelope 2 (x = 0) into envelope 1 (x = 1). For example, x = 0.25 gives 0.25 * 0.8 +
// 0.75 * 0.2 = 0.35. Values of x outside 0..1 act as the nearer end.
TEST_F(ModulationTest, EnvelopeMix) {
  synth.midi.adsr1.output.set_now(0.8);
  synth.midi.adsr2.output.set_now(0.2);
  for (auto [x, value] : std::vector<std::pair<double, double>>{
           {1, 0.8}, {0, 0.2}, {0.25, 0.35}, {2, 0.8}, {-1, 0.2}}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(params().get_ADSR_value(record(CT::CT_ADSR, 1, x)), value, 1e-12);
  }
}

// A sound of 1000 frames at 44100 Hz whose amplitude track has one value per frame, with
// sqrt(amplitude) = frame / 1000, and whose noisiness is 1 everywhere.
std::shared_ptr<audio::SoundPack> ramp_sound() {
  auto pack = std::make_shared<audio::SoundPack>(L"ramp");
  pack->framecount = 1000;
  pack->format.samplerate = 44100;
  pack->amplitude.step = 1;
  pack->noisiness.step = 1;
  // The loop writes 1001 values, so frame 1000 also has a track entry to interpolate toward.
  for (int i = 0; i <= 1000; ++i) {
    pack->amplitude.values.push_back(static_cast<float>((i / 1000.0) * (i / 1000.0)));
    pack->noisiness.values.push_back(1);
  }
  pack->status = audio::SoundPack::Ready;
  return pack;
}

// x is a read-ahead offset and y the mix. Offsets within ±10 count in frames, larger ones in
// milliseconds at 44.1 frames each: 20 ms is 882 frames, so 100 + 882 = 982. Reads wrap around the
// 1000-frame sound: 100 - 485.1 = -385.1 becomes 614.9, and 990 + 882 = 1872 becomes 872.
TEST_F(ModulationTest, SoundSourceReadsAheadInFramesOrMillisecondsAndWraps) {
  // Before any sound is set on the stream, the source reads 0.
  EXPECT_EQ(params().get_Amps_value(record(CT::CT_AmpNoise, 1, 0, 1)), 0);  // no sound
  const std::shared_ptr<audio::SoundPack> sound = ramp_sound();
  synth.stream.sound.set(&sound);
  struct Case {
    double pos, offset, expected_frame;
  };
  const std::vector<Case> cases = {
      {100, 0, 100},
      {100, 5, 105},     // within +-10: frames
      {100, -10, 90},
      {100, 10, 110},
      {100, 20, 982},    // beyond: 20 ms = 882 frames
      {100, -11, 614.9}, // -11 ms = -485.1 frames, from the end backwards
      {990, 20, 872},    // past the end: wraps to the start
      {2, -5, 997},
      {500.7, 0, 500},   // the play position counts in whole frames
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "pos " << k.pos << " offset " << k.offset);
    synth.stream.pos = k.pos;
    const double expected = k.expected_frame / 1000;
    // Between whole frames the track is interpolated, not its square root.
    const double tolerance = k.expected_frame == std::floor(k.expected_frame) ? 1e-6 : 1e-3;
    EXPECT_NEAR(params().get_Amps_value(record(CT::CT_AmpNoise, 1, k.offset, 1)), expected,
                tolerance);
    // An offset that is no number reads nothing.
    EXPECT_EQ(params().get_Amps_value(record(CT::CT_AmpNoise, 1, std::nan(""), 1)), 0);
    // Mix 0 reads the noisiness track only; mix 0.5 both.
    EXPECT_NEAR(params().get_Amps_value(record(CT::CT_AmpNoise, 1, k.offset, 0)), 1, 1e-6);
    // Amplitude at the frame is expected squared. Mix 0.5 takes the square root of the averaged
    // tracks: sqrt(0.5 * a + 0.5 * 1).
    EXPECT_NEAR(params().get_Amps_value(record(CT::CT_AmpNoise, 1, k.offset, 0.5)),
                std::sqrt(0.5 * expected * expected + 0.5), tolerance);
  }
}

// The whole part of x selects a parameter (5.9 reads like 5), and its value is mapped to 0..1 by
// its range. Some parameters take two cube roots, some one, some none. Indices without a readable
// range, out of range, or not a number give 0.
TEST_F(ModulationTest, InternalSourceFollowsAnotherParameter) {
  params().params[9].set_now(0.25);
  const std::shared_ptr<audio::SoundPack> sound = ramp_sound();
  synth.stream.sound.set(&sound);
  synth.stream.pos = 250;
  params().density = 32;
  struct Case {
    double x;
    double value;
  };
  const std::vector<Case> cases = {
      {5, std::cbrt(std::cbrt(100.0 / 10000))},  // "grain.length" 100 of 10000, cubic: ~0.599
      {5.9, std::cbrt(std::cbrt(100.0 / 10000))},
      {4, std::cbrt(std::cbrt(20.0 / 2000))},  // "grain.rate" 20 of 2000
      {16, std::cbrt(std::cbrt(1200.0 / 8000))},  // "filter.freq" 1200 of 8000
      {11, std::cbrt(0.93 / 3)},               // "grain.amp" 0.93 of 3: one cube root
      {9, 0.25},                               // "grain.attack": linear
      {6, 0.5 * std::pow(32.0, 0.3)},          // the grain density
      {3, 0.25},                               // the play position in the sound
      {1, 0},                                  // "sound.end": not offered
      {63, 0},
      {-2, 0},
      {1.99, 0},
      {62.5, 0},
      {1e30, 0},
      {std::nan(""), 0},
      {62, 0},  // "soundfile": no range
      {25, 0},  // "adsr1.points.0.delta": range 0..0
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.x);
    Controller c = record(CT::CT_Inner1, 1);
    c.x().set_now(0);
    // The glide from 0 to k.x is left running; the expected value shows that the source reads x's
    // target rather than its current value.
    c.x().set_target(k.x, 1);  // the internal source reads x's target, not its glide
    EXPECT_NEAR(params().get_Inner_value(c), k.value, 1e-12);
    // Inner3 read through controller_value gives the same value for the same x.
    c.type = CT::CT_Inner3;
    EXPECT_NEAR(params().controller_value(c), k.value, 1e-12);
  }
  EXPECT_NEAR(std::cbrt(std::cbrt(0.01)), 0.599, 1e-3);
  // At density 1e6, 0.5 * 1e6^0.3 would be about 31.5, but the source is expected to return 4.
  params().density = 1e6;
  EXPECT_EQ(params().get_Inner_value(record(CT::CT_Inner2, 1, 6)), 4);
}

// Type numbers that name no source read 0 through controller_value, even with envelope 1 at its
// full level.
TEST_F(ModulationTest, ControllerValueOfEmptyOrUnknownTypesIsZero) {
  synth.midi.adsr1.output.set_now(1);
  for (int type : {0, 9, 100, -1}) {
    SCOPED_TRACE(type);
    Controller c = record(CT::CT_ADSR, 1, 1);
    c.type = type;
    EXPECT_EQ(params().controller_value(c), 0);
  }
}

// Slot k of parameter id gets three records: live (Inner1), pushed once (MIDI), pushed twice
// (ADSR), each with source value 0.5 and the given amounts.
void fill_slot(Param& param, size_t k, double live, double pushed1, double pushed2) {
  // Records are added in the order ADSR, MIDI, Inner1. pushed_control(k, 0) then returns the
  // newest (Inner1), so each earlier record moves one place down.
  param.set_control_type(k, CT::CT_ADSR, 1);
  param.set_control_type(k, CT::CT_MIDI, 1);
  param.set_control_type(k, CT::CT_Inner1, 1);
  Controller* r0 = param.pushed_control(k, 0);
  Controller* r1 = param.pushed_control(k, 1);
  Controller* r2 = param.pushed_control(k, 2);
  ASSERT_EQ(static_cast<int>(r0->type), CT::CT_Inner1);
  ASSERT_EQ(static_cast<int>(r1->type), CT::CT_MIDI);
  ASSERT_EQ(static_cast<int>(r2->type), CT::CT_ADSR);
  // Each source reads 0.5 in the tests: parameter 9 is set to 0.5, the wheel is 0.5, and envelope
  // 1 is 0.5. Each record therefore contributes amount * 0.5.
  r0->x().set_now(9);  // "grain.attack", 0.5
  r1->x().set_now(1);  // the mod wheel
  r1->y().set_now(1);
  r2->x().set_now(1);  // envelope 1
  r0->amount.set_now(live);
  r1->amount.set_now(pushed1);
  r2->amount.set_now(pushed2);
}

TEST_F(ModulationTest, ModulatedValueSumsTheActiveRecordsAndLimitsFadingOnes) {
  synth.midi.modwheel.set_now(0.5);
  synth.midi.adsr1.output.set_now(0.5);
  params().params[9].set_now(0.5);
  Param& rate = params().params[2];  // "sound.play_rate", two slots
  rate.set_now(1.5);

  // The pair is (value, modulation). Parameter 2 with no records yields its own value and no
  // modulation. Parameter 0 has no slots, and indices 63 and -1 give (0, 0).
  EXPECT_EQ(params().get_modulated_value(2, -1), std::make_pair(1.5, 0.0));
  EXPECT_EQ(params().get_modulated_value(0, -1), std::make_pair(0.0, 0.0));  // no slots
  EXPECT_EQ(params().get_modulated_value(63, -1), std::make_pair(0.0, 0.0));
  EXPECT_EQ(params().get_modulated_value(-1, 0), std::make_pair(0.0, 0.0));

  struct Case {
    const char* name;
    double slot0[3], slot1[3];
    int slot;
    double modulation;
  };
  // In a slot, the pushed records' summed magnitudes minus 1 is that slot's excess, and the
  // excesses of the read slots are added. When the total exceeds 1, the whole sum is divided by
  // it. For example, two slots of 0.9 + 0.9 each give 0.8 + 0.8 = 1.6, so the sum 5.6 * 0.5
  // becomes 2.8 / 1.6. One slot alone has excess 0.8 and is not divided.
  const std::vector<Case> cases = {
      {"one live record", {0.6, 0, 0}, {0, 0, 0}, 0, 0.3},
      {"live records of both slots", {0.6, 0, 0}, {-0.2, 0, 0}, -1, 0.2},
      {"slot 1 only", {0.6, 0, 0}, {-0.2, 0, 0}, 1, -0.1},
      {"a silent amount counts nothing", {0.01, 0.005, 0}, {0, 0, 0}, -1, 0},
      {"pushed records add up to one excess: no limit", {1, 1, 1}, {0, 0, 0}, -1, 1.5},
      {"excess 1.6 over four pushed records divides the sum",
       {1, 0.9, 0.9}, {1, 0.9, 0.9}, -1, 0.5 * 5.6 / 1.6},
      {"the same records, one slot at a time: excess 0.8", {1, 0.9, 0.9}, {1, 0.9, 0.9}, 0, 1.4},
      {"negative amounts count by magnitude",
       {0, -1.2, -1.2}, {0, 0, 0}, 0, 0.5 * -2.4 / 1.4},
      {"live amounts never count as excess", {3, 0.5, 0.5}, {0, 0, 0}, 0, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh Synth per case keeps the previous case's records out of the slots that fill_slot
    // fills again.
    Synth fresh;
    fresh.midi.modwheel.set_now(0.5);
    fresh.midi.adsr1.output.set_now(0.5);
    fresh.params.params[9].set_now(0.5);
    fill_slot(fresh.params.params[2], 0, k.slot0[0], k.slot0[1], k.slot0[2]);
    fill_slot(fresh.params.params[2], 1, k.slot1[0], k.slot1[1], k.slot1[2]);
    EXPECT_NEAR(fresh.params.get_modulated_value(2, k.slot).second, k.modulation, 1e-12);
  }
}

TEST_F(ModulationTest, ModulatedValueAdvancesTheRandomWalkOncePerCall) {
  params().set_random_seed(5);
  Param& length = params().params[5];
  // Slot 0 of parameter 5 gets a Random record with amount 0.5, walk 0 and spread 0.5.
  length.apply_control_patch(0, {CT::CT_Random, 0.5, {0, 0.5, 0}}, 0);
  for (int i = 0; i < 5; ++i) {
    // Each call advances the walk by one draw and returns the amount times the new state.
    const double m = params().get_modulated_value(5, -1).second;
    const double state = length.control(0)->state;
    EXPECT_DOUBLE_EQ(m, 0.5 * state);
    EXPECT_NE(state, 0);
  }
  // Reading one record's value on its own leaves the record's state alone.
  const double before = length.control(0)->state;
  params().controller_value(*length.control(0));
  EXPECT_EQ(static_cast<double>(length.control(0)->state), before);
}

}  // namespace
}  // namespace korvel::vimble

namespace korvel::vimble {
namespace {

// One second of the engine with Random controllers on grain length and pan, seeded.
std::vector<float> seeded_render(uint32_t seed) {
  auto pack = std::make_shared<audio::SoundPack>(L"sine");
  const size_t frames = 44100;
  pack->format.samplerate = 44100;
  pack->format.channels = 2;
  pack->framecount = frames;
  pack->samples.resize((frames + audio::SoundPack::GUARD_FRAMES) * 2);
  for (size_t i = 0; i < pack->samples.size() / 2; ++i) {
    // A 441 Hz sine repeats every 100 frames. The index i % frames makes the guard frames after
    // the end repeat the sound's start.
    const auto v = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 441.0 * double(i % frames) / 44100));
    pack->samples[2 * i] = pack->samples[2 * i + 1] = v;
  }
  pack->status = audio::SoundPack::Ready;

  Synth synth;
  synth.set_framerate(44100);
  synth.set_sound(pack);
  // Both Random records are attached before the seed is set, and the seed is set before start. The
  // renders with equal seeds are expected to match with this order.
  synth.params.params[5].apply_control_patch(0, {CT::CT_Random, 0.8, {0.2, 0.5, 0}}, 0);
  synth.params.params[12].apply_control_patch(0, {CT::CT_Random, 1, {0, 0.5, 0}}, 0);
  synth.params.set_random_seed(seed);
  synth.start();
  std::vector<float> out;
  std::vector<float> left(256), right(256);
  // 44100 / 256 = 172 whole blocks, 44032 frames. Each block appends its left then its right
  // samples.
  for (int block = 0; block < 44100 / 256; ++block) {
    std::fill(left.begin(), left.end(), 0.f);
    std::fill(right.begin(), right.end(), 0.f);
    float* outputs[2] = {left.data(), right.data()};
    synth.generate(outputs, outputs, 256);
    out.insert(out.end(), left.begin(), left.end());
    out.insert(out.end(), right.begin(), right.end());
  }
  return out;
}

TEST(SeededRenderTest, TheSameSeedRendersTheSameRandomModulation) {
  const std::vector<float> first = seeded_render(42);
  double energy = 0;
  for (float v : first) energy += double(v) * v;
  // Nonzero energy makes sure the render actually sounds, so the equality check compares real
  // output and not silence.
  ASSERT_GT(energy, 1.0);
  EXPECT_EQ(first, seeded_render(42));
  EXPECT_NE(first, seeded_render(43));
}

}  // namespace
}  // namespace korvel::vimble
