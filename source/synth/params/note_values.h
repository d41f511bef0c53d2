// Note values for the settings that follow the song's tempo: their lengths and their texts.
//
//   const NoteValue* v = sync_note_value(13);   // "1/16": v->quarters == 0.25
//   double ms = v->quarters * 60000.0 / 120.0;  // 125 ms at 120 BPM
//
// One table serves the grain rate, the delay time, the LFO frequencies and the value texts. A
// setting's value n (1..NUM_SYNC_NOTE_VALUES) picks the n-th note value from 1/1 down to 1/64,
// each straight, dotted (half as long again) and triplet (two thirds); 0 is off. The LFOs use the
// whole table, whose first entries are whole bars of 4/4.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "synth/params/param_info.h"

namespace korvel::vimble {

struct NoteValue {
  const char* text;
  double quarters;  // length in quarter notes
};

namespace note_values_detail {

enum Kind { STRAIGHT, DOTTED, TRIPLET };

constexpr NoteValue note(const char* text, double whole_fraction, Kind kind) {
  const double factor = kind == DOTTED ? 1.5 : kind == TRIPLET ? 2.0 / 3.0 : 1.0;
  return {text, 4.0 * whole_fraction * factor};
}

}  // namespace note_values_detail

inline constexpr int BAR_NOTE_VALUES = 3;  // 8, 4 and 2 bars ahead of the synced values
inline constexpr int NUM_SYNC_NOTE_VALUES = 21;

inline constexpr std::array<NoteValue, BAR_NOTE_VALUES + NUM_SYNC_NOTE_VALUES> NOTE_VALUES = [] {
  using namespace note_values_detail;
  return std::array<NoteValue, BAR_NOTE_VALUES + NUM_SYNC_NOTE_VALUES>{{
      note("8 bars", 8.0, STRAIGHT),   note("4 bars", 4.0, STRAIGHT),
      note("2 bars", 2.0, STRAIGHT),   note("1/1", 1.0, STRAIGHT),
      note("1/1.", 1.0, DOTTED),       note("1/1T", 1.0, TRIPLET),
      note("1/2", 1 / 2.0, STRAIGHT),  note("1/2.", 1 / 2.0, DOTTED),
      note("1/2T", 1 / 2.0, TRIPLET),  note("1/4", 1 / 4.0, STRAIGHT),
      note("1/4.", 1 / 4.0, DOTTED),   note("1/4T", 1 / 4.0, TRIPLET),
      note("1/8", 1 / 8.0, STRAIGHT),  note("1/8.", 1 / 8.0, DOTTED),
      note("1/8T", 1 / 8.0, TRIPLET),  note("1/16", 1 / 16.0, STRAIGHT),
      note("1/16.", 1 / 16.0, DOTTED), note("1/16T", 1 / 16.0, TRIPLET),
      note("1/32", 1 / 32.0, STRAIGHT), note("1/32.", 1 / 32.0, DOTTED),
      note("1/32T", 1 / 32.0, TRIPLET), note("1/64", 1 / 64.0, STRAIGHT),
      note("1/64.", 1 / 64.0, DOTTED), note("1/64T", 1 / 64.0, TRIPLET),
  }};
}();

// The settings that follow the song's tempo.
// "grain.rate.sync": 0 off, else a note value (sync_note_value): grains on that grid.
inline constexpr int GRAIN_RATE_SYNC_ID = FIRST_SETTING_ID + 4;
// "sound.sync": 0 off, else the beats (1..64) in which the play position crosses the selection.
inline constexpr int SOUND_SYNC_ID = FIRST_SETTING_ID + 5;
// "delay.time.sync": 0 off, else a note value: the delay time.
inline constexpr int DELAY_TIME_SYNC_ID = FIRST_SETTING_ID + 6;
// "lfo.sync": 1 makes every LFO's frequency a note value (lfo_note_value), locked to the song.
inline constexpr int LFO_SYNC_ID = FIRST_SETTING_ID + 7;

// The note value of a setting's value (rounded to the nearest whole number); null for off and
// for values out of range.
inline const NoteValue* sync_note_value(double setting) noexcept {
  if (!(setting >= 0.5 && setting < NUM_SYNC_NOTE_VALUES + 0.5)) return nullptr;
  return &NOTE_VALUES[BAR_NOTE_VALUES + static_cast<int>(std::lround(setting)) - 1];
}

// The LFO note values: 8 bars down to the 1/32 triplet.
inline constexpr int NUM_LFO_NOTE_VALUES = BAR_NOTE_VALUES + NUM_SYNC_NOTE_VALUES - 3;

// The LFO note value nearest (on a logarithmic scale) to a free frequency in cycles per second
// heard at 120 BPM, where a quarter note lasts half a second: 1 per second is a half note, and
// 0 (or anything not a positive number) the longest value.
inline const NoteValue& lfo_note_value(double hz_at_120) noexcept {
  if (!(hz_at_120 > 0.0)) return NOTE_VALUES[0];
  const double quarters = 2.0 / hz_at_120;
  int best = 0;
  double best_distance = INFINITY;
  for (int k = 0; k < NUM_LFO_NOTE_VALUES; ++k) {
    const double ratio = NOTE_VALUES[k].quarters / quarters;
    const double distance = ratio > 1.0 ? ratio : 1.0 / ratio;
    if (distance < best_distance) {
      best_distance = distance;
      best = k;
    }
  }
  return NOTE_VALUES[best];
}

// The text of a tempo setting's value ("off", "1/16", "8 beats", "on") written into buffer of
// size bytes; false (nothing written) for other ids.
inline bool print_sync_setting(char* buffer, size_t size, int id, double value) noexcept {
  if (id == GRAIN_RATE_SYNC_ID || id == DELAY_TIME_SYNC_ID) {
    const NoteValue* note = sync_note_value(value);
    std::snprintf(buffer, size, "%s", note ? note->text : "off");
  } else if (id == SOUND_SYNC_ID) {
    const long beats = std::lround(value);
    if (beats >= 1 && beats <= 64) {
      const int n = static_cast<int>(beats) & 127;
      std::snprintf(buffer, size, "%d beat%s", n, n == 1 ? "" : "s");
    } else {
      std::snprintf(buffer, size, "off");
    }
  } else if (id == LFO_SYNC_ID) {
    std::snprintf(buffer, size, "%s", value >= 0.5 ? "on" : "off");
  } else {
    return false;
  }
  return true;
}

}  // namespace korvel::vimble
