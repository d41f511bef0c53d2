// What follows the song's tempo: the play position locked to the song and the LFO phases.
#include "synth/engine/tempo_sync.h"

#include <cmath>

#include "synth/params/note_values.h"
#include "synth/params/synth_params.h"

namespace korvel::vimble {

namespace {

double fraction(double x) noexcept { return x - std::floor(x); }

}  // namespace

double locked_play_position(double ppq, double beats, double rate, double lo, double hi) noexcept {
  const double phase = fraction(ppq * rate / beats);
  const double p = lo + phase * (hi - lo);
  return std::isfinite(p) && hi > lo ? p : lo;
}

void sync_lfo_phases(SynthParams& params, const SongClock& song, double dt) noexcept {
  for (Param& param : params.params) {
    for (auto& slot : param.controls) {
      for (Controller& c : slot) {
        if (c.type != ParamControl::CT_LFO) continue;
        const double quarters = lfo_note_value(c.par3().current).quarters;
        if (song.locked()) {
          c.state = fraction(song.ppq() / quarters);
        } else {
          // The update moved the phase on at the free frequency; it moves at the note's instead.
          const double hz = song.quarters_per_second() / quarters;
          const double phase = fraction(c.state + (hz - c.par3().current) * dt);
          c.state = std::isfinite(phase) ? phase : 0.0;
        }
      }
    }
  }
}

}  // namespace korvel::vimble
