// What the host says of its transport at the start of a block: tempo, song position, bar and
// time signature, each with whether the host gave it. Filled by a plug-in shell from its host's
// time query (or time events) and handed to the engine before the block renders.
#pragma once

#include <cstdint>

namespace korvel::vimble {

struct HostTime {
  bool playing = false;  // the transport runs
  bool tempo_valid = false;
  double tempo = 120.0;  // beats (quarter notes) per minute
  bool ppq_valid = false;
  double song_ppq = 0.0;  // song position at the block's first frame, in quarter notes
  bool bar_valid = false;
  double bar_start_ppq = 0.0;  // where the bar holding song_ppq starts, in quarter notes
  bool signature_valid = false;
  int32_t numerator = 4;
  int32_t denominator = 4;
};

}  // namespace korvel::vimble
