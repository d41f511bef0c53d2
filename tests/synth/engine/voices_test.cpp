// Voices: chords, the release of one note, voice stealing and changes of the voice count, heard
// in the rendered samples.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/engine_fixture.h"
#include "synth/params/param_info.h"

namespace korvel::vimble {
namespace {

using testing::make_engine;
using testing::make_sound;

constexpr double RATE = 44100.0;
constexpr int VOICES = FIRST_SETTING_ID;
constexpr int RELEASE_MS = 34;  // "adsr1.points.3.delta"

Midi::Event note(uint8_t type, int key, int velocity = 100, int channel = 0) {
  Midi::Event e;
  e.type = type;
  e.note = static_cast<uint8_t>(key);
  e.channel = static_cast<uint8_t>(channel);
  e.velocity = static_cast<uint8_t>(velocity);
  return e;
}

// An engine on a mono 220 Hz sine (note 60 plays it as it is), one grain after the other (grains
// that overlap would add the sine at shifted phases, which may cancel), without echoes.
std::unique_ptr<Synth> sine_engine(int voices) {
  auto synth = make_engine(make_sound(4 * 44100, 1));
  auto& p = synth->params;
  p.changeValue(4, 12, 0);    // grains per second
  p.changeValue(5, 80, 0);    // ms
  p.changeValue(24, 0, 0);    // no echoes
  p.changeValue(RELEASE_MS, 40, 0);
  p.changeValue(VOICES, voices, 0);
  return synth;
}

// Renders seconds of mono output (left + right) in blocks of 256.
std::vector<float> play(Synth& synth, double seconds) {
  const int frames = static_cast<int>(seconds * RATE);
  const testing::Rendered out = testing::render(synth, frames, 256);
  std::vector<float> mono(out.left.size());
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = out.left[i] + out.right[i];
  return mono;
}

// Level in dB of the frequency hz in a Hann window over x.
double level_db(const std::vector<float>& x, double hz) {
  double re = 0, im = 0;
  const double n = static_cast<double>(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / n);
    re += w * x[i] * std::cos(2 * M_PI * hz * i / RATE);
    im += w * x[i] * std::sin(2 * M_PI * hz * i / RATE);
  }
  return 10 * std::log10((re * re + im * im) / (n * n) + 1e-30);
}

// The level of a key's fundamental: the power within a band from its equal-tempered pitch to a
// quarter tone above (the default patch's note controller on "grain.freq" adds a little to each
// interval), in 1 Hz steps (the grains' phases differ, so the power spreads over the band).
double key_db(const std::vector<float>& x, int key) {
  const double hz = 220.0 * std::pow(2.0, (key - 60) / 12.0);
  double power = 0;
  for (double f = hz * 0.985; f < hz * 1.045; f += 1.0) power += std::pow(10.0, level_db(x, f) / 10);
  return 10 * std::log10(power);
}

// Held notes of a C major chord: with eight voices all three sound at one level; with one, the
// last note pressed is the one that sounds.
TEST(Voices, AChordPlaysEveryNoteWithVoicesAndTheLastWithOne) {
  for (int voices : {8, 1}) {
    SCOPED_TRACE(::testing::Message() << voices << " voices");
    auto synth = sine_engine(voices);
    play(*synth, 0.05);
    for (int key : {60, 64, 67}) synth->midi_event(note(0x90, key));
    const std::vector<float> out = play(*synth, 1.0);
    const std::vector<float> held(out.begin() + 11025, out.end());
    const double top = key_db(held, 67);
    EXPECT_GT(top, -40.0);
    for (int key : {60, 64}) {
      const double level = key_db(held, key);
      if (voices > 1) {
        EXPECT_NEAR(level, top, 2.0) << "note " << key;
      } else {
        EXPECT_LT(level, top - 30.0) << "note " << key;
      }
    }
  }
}

// Releasing the middle note of the chord silences its grains after the release time; the other
// two play on at the level they had.
TEST(Voices, ReleasingOneNoteEndsOnlyItsVoice) {
  auto synth = sine_engine(8);
  play(*synth, 0.05);
  for (int key : {60, 64, 67}) synth->midi_event(note(0x90, key));
  const std::vector<float> before = play(*synth, 0.8);
  synth->midi_event(note(0x80, 64));
  play(*synth, 0.2);  // 40 ms release, 80 ms grains
  const std::vector<float> after = play(*synth, 0.6);
  const std::vector<float> held(before.begin() + 8820, before.begin() + 8820 + 26460);
  EXPECT_LT(key_db(after, 64), key_db(held, 64) - 30.0);
  for (int key : {60, 67})
    EXPECT_NEAR(key_db(after, key), key_db(held, key), 1.5) << "note " << key;
}

double largest_step(const std::vector<float>& x, size_t from, size_t to) {
  double step = 0;
  for (size_t i = from + 1; i < to && i < x.size(); ++i)
    step = std::max(step, static_cast<double>(std::fabs(x[i] - x[i - 1])));
  return step;
}

// Sixteen held notes, then more: each takes the oldest note's voice, whose grains fade out, with
// no sample step larger than those of the held chord. The same holds when the voice count changes
// while notes sound.
TEST(Voices, TakingAVoiceAndChangingTheCountDoNotClick) {
  auto synth = sine_engine(16);
  play(*synth, 0.05);
  // Low notes: the steps of normal playing stay small.
  for (int key = 30; key < 62; key += 2) {
    synth->midi_event(note(0x90, key));
    play(*synth, 0.02);
  }
  const std::vector<float> chord = play(*synth, 0.5);
  const double normal = largest_step(chord, 0, chord.size());
  ASSERT_GT(normal, 1e-3);
  EXPECT_EQ(synth->sounding_voices(), 0xFFFFu);

  // Sixteen more notes, each taking the voice of the oldest: one of those fades would show.
  double stealing = 0;
  for (int key = 29; key > 13; --key) {
    synth->midi_event(note(0x90, key));
    const std::vector<float> taken = play(*synth, 0.03);
    stealing = std::max(stealing, largest_step(taken, 0, taken.size()));
  }
  EXPECT_LT(stealing, normal);
  EXPECT_EQ(synth->sounding_voices(), 0xFFFFu);
  EXPECT_EQ(synth->midi.voices[0].key, 29) << "the oldest note's voice plays the first new one";

  for (int count : {4, 1, 8}) {
    SCOPED_TRACE(::testing::Message() << "to " << count << " voices");
    synth->params.changeValue(VOICES, count, 0);
    const std::vector<float> changed = play(*synth, 0.1);
    EXPECT_LT(largest_step(changed, 0, changed.size()), normal);
  }
}

// A sound whose first second sounds and second is silent, and a note 1.2 s in: the shared play
// position is in the silence by then; a voice's own position starts at the selection's start.
TEST(Voices, WithItsOwnPositionAVoicePlaysFromTheSelectionsStart) {
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "own position" : "shared position");
    auto sound = make_sound(2 * 44100, 1);
    std::fill(sound->samples.begin() + 44100, sound->samples.begin() + 2 * 44100, 0.f);
    auto synth = make_engine(sound);
    auto& p = synth->params;
    p.changeValue(4, 12, 0);
    p.changeValue(5, 80, 0);
    p.changeValue(24, 0, 0);
    p.changeValue(VOICES, 2, 0);
    p.changeValue(FIRST_SETTING_ID + 1, own ? 1 : 0, 0);  // "voice.position"
    play(*synth, 1.2);
    synth->midi_event(note(0x90, 60));
    const std::vector<float> out = play(*synth, 0.3);
    double sum = 0;
    for (float v : out) sum += double(v) * v;
    const double rms = std::sqrt(sum / double(out.size()));
    if (own) {
      EXPECT_GT(rms, 0.02);
    } else {
      EXPECT_LT(rms, 1e-4);
    }
  }
}

// A note played again while its voice sounds out its release takes that voice back: no other
// voice starts.
TEST(Voices, ANotePlayedAgainTakesItsVoiceBack) {
  auto synth = sine_engine(4);
  play(*synth, 0.05);
  synth->midi_event(note(0x90, 60));
  synth->midi_event(note(0x90, 64));
  play(*synth, 0.2);
  synth->midi_event(note(0x80, 60));
  play(*synth, 0.01);
  synth->midi_event(note(0x90, 60));
  play(*synth, 0.1);
  EXPECT_EQ(synth->sounding_voices(), 0x3u);
}

}  // namespace
}  // namespace korvel::vimble
