// The song's time as a host plays it from frame 0: a tempo map, and the transport at a frame.
//
//   vsthost::SongTime song(44100, 90, 4, 4, {});          // 90 BPM, 4/4, no MIDI file
//   plugin->set_transport(song.at(frame));                  // before each block
//   int64_t end = song.next_change_after(frame);            // blocks end at tempo changes
#pragma once

#include <cstdint>
#include <vector>

#include "host/midi_file.h"
#include "host/vst_host.h"

namespace vsthost {

class SongTime {
 public:
  // The tempo is bpm throughout, unless tempo_map (a MIDI file's, in time order) holds changes:
  // then they give it, at 120 BPM before the first one.
  SongTime(double rate, double bpm, int numerator, int denominator,
           const std::vector<TempoChange>& tempo_map);
  // The playing transport at a frame (before frame 0 too: the song runs on at its first tempo).
  Transport at(int64_t frame) const;
  // The first frame after frame where the tempo changes; INT64_MAX when none follows.
  int64_t next_change_after(int64_t frame) const;

 private:
  struct Segment {
    int64_t frame;
    double ppq;
    double bpm;
  };
  double rate_;
  int numerator_, denominator_;
  std::vector<Segment> segments_;  // the first starts at frame 0
};

}  // namespace vsthost
