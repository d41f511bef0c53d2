// The settings of the voices: their ids and the texts of the two switches.
//
//   char text[9];
//   print_voice_setting(text, sizeof text, VOICE_POSITION_ID, 1.0);   // "note"
#pragma once

#include <cstddef>
#include <cstdio>

#include "synth/params/param_info.h"

namespace korvel::vimble {

// "voices": 1 (one note at a time, last-note priority) to 16 notes at once.
inline constexpr int VOICES_ID = FIRST_SETTING_ID;
// "voice.position": 0 the voices share the play position, 1 each plays from its own, started at
// the selection's start by its note.
inline constexpr int VOICE_POSITION_ID = FIRST_SETTING_ID + 1;
// "mpe": 1 takes MIDI channels 2 to 16 as the member channels of an MPE lower zone.
inline constexpr int MPE_ID = FIRST_SETTING_ID + 2;
// "mpe.bend_range": semitones of a full bend on a member channel.
inline constexpr int MPE_BEND_RANGE_ID = FIRST_SETTING_ID + 3;

// Writes the text of a switch of the voices ("shared" / "note", "off" / "on") into text (size
// bytes with the terminator); false for other ids, whose values print as numbers.
inline bool print_voice_setting(char* text, size_t size, int id, double value) noexcept {
  const bool on = value >= 0.5;
  const char* word = nullptr;
  if (id == VOICE_POSITION_ID) word = on ? "note" : "shared";
  if (id == MPE_ID) word = on ? "on" : "off";
  if (!word || size == 0) return false;
  std::snprintf(text, size, "%s", word);
  return true;
}

}  // namespace korvel::vimble
