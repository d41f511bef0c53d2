// What follows the song's tempo: the play position locked to the song and the LFO phases.
#pragma once

#include "synth/engine/song_clock.h"
#include "synth/params/note_values.h"

namespace korvel::vimble {

class SynthParams;

// The play position at song position ppq when the selection [lo, hi] is crossed once every
// `beats` quarter notes, times rate (2 crosses it twice as often, -1 backwards): at every
// multiple of beats / |rate| the position is at lo. lo without a selection
// or with a rate or length that is not a usable number.
double locked_play_position(double ppq, double beats, double rate, double lo, double hi) noexcept;

// Audio thread, after the control update advanced the controllers by dt seconds: every LFO's
// frequency becomes the note value nearest its own (see lfo_note_value); while the song is
// locked its phase follows the song position (0 on every multiple of its note value), else it
// runs on at that frequency at the song's last tempo. noexcept, no allocation.
void sync_lfo_phases(SynthParams& params, const SongClock& song, double dt) noexcept;

}  // namespace korvel::vimble
