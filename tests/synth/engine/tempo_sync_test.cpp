// Following the song: the play position crossing the selection in its beats, locked to the song
// position while the song plays, and LFOs locked to the song.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/engine/tempo_sync.h"
#include "synth/engine_fixture.h"

namespace korvel::vimble {
namespace {

using testing::make_engine;
using testing::make_sound;

constexpr double RATE = 44100.0;
constexpr int BLOCK = 64;

HostTime song_at(double ppq, double bpm, bool playing) {
  HostTime t;
  t.playing = playing;
  t.tempo_valid = true;
  t.tempo = bpm;
  t.ppq_valid = true;
  t.song_ppq = ppq;
  return t;
}

// Renders frames in blocks of BLOCK with the song at bpm from position 0; the play position after
// each block.
std::vector<double> positions(Synth& synth, double bpm, bool playing, int frames) {
  std::vector<float> left(BLOCK), right(BLOCK);
  float* outputs[2] = {left.data(), right.data()};
  std::vector<double> at;
  for (int done = 0; done < frames; done += BLOCK) {
    synth.set_host_time(song_at(playing ? done * bpm / 60.0 / RATE : 0.0, bpm, playing));
    synth.generate(nullptr, outputs, BLOCK);
    at.push_back(synth.play_position());
  }
  return at;
}

TEST(TempoSync, PlayPositionCrossesTheSelectionInItsBeats) {
  struct Case {
    double bpm;
    bool playing;
    double seconds;  // one crossing of the selection: 8 beats
  } cases[] = {{120, true, 4.0}, {90, true, 16.0 / 3.0}, {90, false, 16.0 / 3.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bpm << " BPM, " << (c.playing ? "playing" : "stopped"));
    auto synth = make_engine(make_sound(30000));
    positions(*synth, c.bpm, false, BLOCK);  // the sound is installed: its frames are the range
    synth->params.changeValue(0, 1000, 0);   // the selection 1000..21000
    synth->params.changeValue(1, 21000, 0);
    synth->params.changeValue(SOUND_SYNC_ID, 8, 0);
    const std::vector<double> at = positions(*synth, c.bpm, c.playing, static_cast<int>(2.2 * c.seconds * RATE));
    std::vector<double> wraps;  // the frame at the end of the block in which the position wrapped
    for (size_t k = 1; k < at.size(); ++k) {
      EXPECT_GE(at[k], 1000.0);
      EXPECT_LE(at[k], 21000.0);
      if (at[k] < at[k - 1]) wraps.push_back(static_cast<double>((k + 1) * BLOCK));
    }
    ASSERT_GE(wraps.size(), 2u);
    for (size_t n = 1; n < wraps.size(); ++n)
      EXPECT_NEAR((wraps[n] - wraps[n - 1]) / RATE, c.seconds, BLOCK / RATE);
    // Locked to the song, on the bar: the block that wraps holds the frame where the song
    // reaches a multiple of 8 beats.
    for (double wrap : wraps) {
      if (!c.playing) break;
      const double bar = std::round(wrap / (c.seconds * RATE)) * c.seconds * RATE;
      EXPECT_LE(wrap - BLOCK, bar);
      EXPECT_GT(wrap, bar);
    }
  }
}

TEST(TempoSync, LfoPhasesFollowTheSong) {
  auto synth = make_engine(make_sound(30000));
  Param& pan = synth->params.params[12];
  pan.apply_control_patch(0, {ParamControl::CT_LFO, 1.0, {0, 0, 1}}, 0);  // 1 per second: 1/2
  synth->params.changeValue(LFO_SYNC_ID, 1, 0);
  std::vector<float> left(BLOCK), right(BLOCK);
  float* outputs[2] = {left.data(), right.data()};
  // Each block starts a control update, which sets the phase from the song position there.
  struct Case {
    double ppq, bpm;
    bool playing;
    double phase;
  } cases[] = {{0.5, 120, true, 0.25}, {1.0, 97, true, 0.5}, {7.5, 97, true, 0.75},
               {3.0, 60, true, 0.5}};
  for (const Case& c : cases) {
    synth->set_host_time(song_at(c.ppq, c.bpm, c.playing));
    synth->generate(nullptr, outputs, BLOCK);
    EXPECT_NEAR(pan.controls[0][0].state, c.phase, 1e-9) << "at " << c.ppq;
  }
  // Stopped, it runs on at the note value's rate at the last tempo: 60 BPM, a half note is 2 s.
  const double before = pan.controls[0][0].state;
  synth->set_host_time(song_at(0, 0, false));
  for (int k = 0; k < 100; ++k) synth->generate(nullptr, outputs, BLOCK);
  EXPECT_NEAR(pan.controls[0][0].state, std::fmod(before + 100 * BLOCK / RATE / 2.0, 1.0), 1e-9);
}

TEST(TempoSync, DelayTimeIsANoteValueOfTheTempo) {
  struct Case {
    double bpm;
    double echo_frames;  // a sixteenth
  } cases[] = {{120, RATE / 8}, {90, RATE / 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bpm << " BPM");
    auto synth = make_engine(make_sound(30000));
    // One short grain at the start; its echo a sixteenth later, not the delay time's 500 ms.
    for (const auto& [id, value] : std::vector<std::pair<int, double>>{
             {4, 0}, {5, 10}, {23, 500}, {24, 0.5}, {DELAY_TIME_SYNC_ID, 13}})
      synth->params.changeValue(id, value, 0);
    std::vector<float> out;
    std::vector<float> left(BLOCK), right(BLOCK);
    float* outputs[2] = {left.data(), right.data()};
    for (int done = 0; done < RATE / 2; done += BLOCK) {
      synth->set_host_time(song_at(done * c.bpm / 60.0 / RATE, c.bpm, true));
      synth->generate(nullptr, outputs, BLOCK);
      out.insert(out.end(), left.begin(), left.end());
    }
    std::vector<size_t> onsets;
    for (size_t i = 0; i < out.size(); ++i)
      if (out[i] != 0.f && (i == 0 || out[i - 1] == 0.f)) onsets.push_back(i);
    ASSERT_GE(onsets.size(), 2u);
    EXPECT_NEAR(static_cast<double>(onsets[1] - onsets[0]), c.echo_frames, 1.0);
  }
}

}  // namespace
}  // namespace korvel::vimble
