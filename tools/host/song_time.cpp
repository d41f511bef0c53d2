// The song's time during a render: tempo map segments in frames, the transport at a frame.
#include "host/song_time.h"

#include <cmath>
#include <limits>

namespace vsthost {

SongTime::SongTime(double rate, double bpm, int numerator, int denominator,
                   const std::vector<TempoChange>& tempo_map)
    : rate_(rate), numerator_(numerator), denominator_(denominator) {
  if (tempo_map.empty()) {
    segments_.push_back({0, 0.0, bpm});
    return;
  }
  if (tempo_map.front().seconds > 0.0) segments_.push_back({0, 0.0, 120.0});
  for (const TempoChange& change : tempo_map) {
    const int64_t frame = std::llround(change.seconds * rate);
    // Changes that fall on one frame: the last one holds.
    if (!segments_.empty() && segments_.back().frame == frame) segments_.pop_back();
    segments_.push_back({frame, change.ppq, change.bpm});
  }
}

Transport SongTime::at(int64_t frame) const {
  size_t k = 0;
  while (k + 1 < segments_.size() && segments_[k + 1].frame <= frame) ++k;
  const Segment& s = segments_[k];
  Transport t;
  t.tempo = s.bpm;
  t.ppq = s.ppq + static_cast<double>(frame - s.frame) / rate_ * s.bpm / 60.0;
  t.numerator = numerator_;
  t.denominator = denominator_;
  return t;
}

int64_t SongTime::next_change_after(int64_t frame) const {
  for (const Segment& s : segments_)
    if (s.frame > frame) return s.frame;
  return std::numeric_limits<int64_t>::max();
}

}  // namespace vsthost
