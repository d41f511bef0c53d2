// Standard MIDI File reader: chunks, variable-length deltas, running status, meta tempo events.
#include "host/midi_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace vsthost {

namespace {

// The tempo until the first tempo event: seconds_at starts every walk of the tempo map from it, so
// a file with no tempo event plays at 120 BPM.
constexpr double DEFAULT_MICROS_PER_QUARTER = 500000.0;  // 120 beats per minute

// A channel message held in ticks until every track is read, because its time in seconds depends
// on tempo events that may come from any track; tick, track and order are the sort key.
struct TickEvent {
  uint64_t tick = 0;
  int track = 0;
  int order = 0;  // position within its track, to keep simultaneous events in file order
  TimedMidi message;
};

// A bounded cursor over a byte span: every read returns false rather than reading past size, and
// offset adds base so that a track's reader reports positions in the whole file.
class Reader {
 public:
  // base: where data starts in the file, so that errors can name byte offsets of the file.
  Reader(const uint8_t* data, size_t size, size_t base = 0) : data_(data), size_(size), base_(base) {}
  bool at_end() const { return pos_ >= size_; }
  size_t offset() const { return base_ + pos_; }
  size_t remaining() const { return size_ - pos_; }
  bool byte(uint8_t& out) {
    if (pos_ >= size_) return false;
    out = data_[pos_++];
    return true;
  }
  bool peek(uint8_t& out) const {
    if (pos_ >= size_) return false;
    out = data_[pos_];
    return true;
  }
  bool u16(uint32_t& out) { return big_endian(2, out); }
  bool u32(uint32_t& out) { return big_endian(4, out); }
  // The length is checked before any byte is taken, so a failed read leaves the position where it
  // was; for example, bytes 01 E0 read as two give 480.
  bool big_endian(int count, uint32_t& out) {
    if (remaining() < static_cast<size_t>(count)) return false;
    out = 0;
    for (int i = 0; i < count; ++i) out = (out << 8) | data_[pos_++];
    return true;
  }
  // Variable-length quantity: at most four bytes of seven bits.
  bool vlq(uint32_t& out) {
    // Each byte adds its low seven bits, and a clear top bit ends the number: 81 00 gives (1 << 7)
    // | 0 = 128. A fourth byte that still has its top bit set fails, and so does running out of
    // data; the caller tells these apart with at_end.
    out = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b;
      if (!byte(b)) return false;
      out = (out << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool skip(size_t count) {
    if (remaining() < count) return false;
    pos_ += count;
    return true;
  }
  const uint8_t* here() const { return data_ + pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t base_;
  size_t pos_ = 0;
};

// The index is zero-based and is shown one-based: index 0 at offset 22 gives "track 1 at byte
// offset 22: ...".
std::string track_error(int index, const std::string& what, size_t offset) {
  return "track " + std::to_string(index + 1) + " at byte offset " + std::to_string(offset) + ": " + what;
}

// Program change (0xCn) and channel pressure (0xDn) carry one data byte, and every other channel
// status carries two; read_track refuses system statuses before this is reached.
int data_bytes_of(uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 1;
    default: return 2;
  }
}

// Walks one track's events, adding each delta to an absolute tick. Channel messages are appended
// to events, tempo events go into the map shared by all tracks, keyed by tick, and last_tick is
// raised by meta and channel events. Reading stops at an end-of-track event or at the end of the
// chunk.
bool read_track(Reader& track, int index, std::vector<TickEvent>& events,
                std::map<uint64_t, double>& tempo_changes, uint64_t& last_tick, std::string* error) {
  uint64_t tick = 0;
  uint8_t running = 0;
  int order = 0;
  while (!track.at_end()) {
    // Taken before the delta so that every error names the event's first byte.
    const size_t event_offset = track.offset();
    uint32_t delta;
    if (!track.vlq(delta)) {
      *error = track_error(index, track.at_end() ? "a delta time cut off by the end of the track"
                                                 : "a delta time longer than four bytes",
                           event_offset);
      return false;
    }
    tick += delta;
    uint8_t first;
    if (!track.peek(first)) {
      *error = track_error(index, "an event cut off by the end of the track", event_offset);
      return false;
    }
    if (first == 0xFF) {
      // This cannot fail, since peek just found a byte.
      track.skip(1);
      uint8_t type;
      uint32_t length;
      // Checking remaining against length here lets the tempo bytes below be read through here()
      // within bounds.
      if (!track.byte(type) || !track.vlq(length) || track.remaining() < length) {
        *error = track_error(index, "a meta event cut off by the end of the track", event_offset);
        return false;
      }
      if (type == 0x51 && length == 3) {
        const uint8_t* p = track.here();
        // A three-byte big-endian count of microseconds per quarter note: 07 A1 20 is 500000,
        // which is 120 BPM. A zero is dropped, since bpm is later 60e6 divided by it, and a later
        // event at the same tick replaces an earlier one.
        const uint32_t micros = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        if (micros > 0) tempo_changes[tick] = micros;
      }
      track.skip(length);
      last_tick = std::max(last_tick, tick);
      // Any bytes after end-of-track are left unread; the caller skips the whole chunk by its
      // length anyway.
      if (type == 0x2F) break;  // end of track
      continue;
    }
    if (first == 0xF0 || first == 0xF7) {  // system exclusive: skipped
      track.skip(1);
      uint32_t length;
      if (!track.vlq(length) || !track.skip(length)) {
        *error = track_error(index, "a system-exclusive event cut off by the end of the track",
                             event_offset);
        return false;
      }
      // A system-exclusive event cancels running status, so a data byte straight after it is
      // reported as having no status.
      running = 0;
      continue;
    }
    // Under running status the first byte is a data byte: it is not consumed here and is read
    // below as data1.
    uint8_t status = running;
    if (first & 0x80) {
      track.skip(1);
      status = first;
      running = status;
    }
    // This catches a data byte before any channel status, and any system status other than FF, F0
    // and F7.
    if (!(status & 0x80) || status >= 0xF0) {
      *error = track_error(index, "a data byte without a status", event_offset);
      return false;
    }
    TimedMidi message;
    message.status = status;
    if (!track.byte(message.data1) || (data_bytes_of(status) == 2 && !track.byte(message.data2))) {
      *error = track_error(index, "an event cut off by the end of the track", event_offset);
      return false;
    }
    // Both data bytes are kept within 0–127; for a one-byte message data2 stays 0.
    message.data1 &= 0x7F;
    message.data2 &= 0x7F;
    // order counts the events of this track, so events at the same tick keep their file order
    // after sorting.
    events.push_back({tick, index, order++, message});
    last_tick = std::max(last_tick, tick);
  }
  return true;
}

}  // namespace

std::optional<MidiSong> parse_midi_file(const std::vector<uint8_t>& bytes, std::string* error) {
  std::string ignored;
  // Pointing a null error at a local lets every later step write *error without checking it.
  if (!error) error = &ignored;
  Reader file(bytes.data(), bytes.size());
  uint32_t magic, header_length, format, track_count, division;
  // The header is the magic number, a length of at least 6, then format, track count and division;
  // any extra header bytes are skipped.
  if (!file.u32(magic) || magic != 0x4D546864 /* MThd */ || !file.u32(header_length) ||
      header_length < 6 || !file.u16(format) || !file.u16(track_count) || !file.u16(division) ||
      !file.skip(header_length - 6)) {
    *error = "not a Standard MIDI File";
    return std::nullopt;
  }
  if (format > 1) {
    *error = "MIDI file type " + std::to_string(format) + " is not supported (types 0 and 1 are)";
    return std::nullopt;
  }
  if (division == 0) {
    *error = "MIDI file has a time division of 0";
    return std::nullopt;
  }

  std::vector<TickEvent> events;
  std::map<uint64_t, double> tempo_changes;  // tick -> microseconds per quarter note
  uint64_t last_tick = 0;
  int tracks_read = 0;
  // Reading stops at the declared track count or at the end of the data; fewer tracks than
  // declared is accepted as long as one is read.
  while (tracks_read < static_cast<int>(track_count) && !file.at_end()) {
    const size_t chunk_offset = file.offset();
    uint32_t chunk, length;
    if (!file.u32(chunk) || !file.u32(length)) {
      *error = track_error(tracks_read, "a chunk header cut off by the end of the file", chunk_offset);
      return std::nullopt;
    }
    // A length running past the end of the file means a damaged or cut-off file: what the
    // track would have held is unknown, so it is refused rather than played in part.
    if (length > file.remaining()) {
      *error = track_error(tracks_read,
                           "its length of " + std::to_string(length) +
                               " bytes runs past the end of the file (" +
                               std::to_string(file.remaining()) + " bytes are left)",
                           chunk_offset);
      return std::nullopt;
    }
    // Chunks that are not tracks do not count toward tracks_read.
    if (chunk != 0x4D54726B /* MTrk */) {  // unknown chunks are skipped
      file.skip(length);
      continue;
    }
    Reader track(file.here(), length, file.offset());
    if (!read_track(track, tracks_read, events, tempo_changes, last_tick, error)) return std::nullopt;
    // The file advances by the chunk's length, whether or not read_track stopped early at
    // end-of-track.
    file.skip(length);
    ++tracks_read;
  }
  if (tracks_read == 0) {
    *error = "MIDI file has no track";
    return std::nullopt;
  }

  // Ticks to seconds: metrical time follows the tempo map; SMPTE time is fixed.
  auto seconds_at = [&](uint64_t tick) {
    if (division & 0x8000) {
      // The high byte is a negative frame rate in two's complement: for division 0xE728, 0xE7 is
      // -25, so 25 frames, and 0x28 is 40 ticks per frame, giving 1000 ticks per second; the max
      // keeps a zero product from dividing by zero.
      const int frames_per_second = -static_cast<int8_t>((division >> 8) & 0xFF);
      const int ticks_per_frame = division & 0xFF;
      const double ticks_per_second = std::max(1, frames_per_second * ticks_per_frame);
      return static_cast<double>(tick) / ticks_per_second;
    }
    double seconds = 0;
    uint64_t at = 0;
    double micros = DEFAULT_MICROS_PER_QUARTER;
    // Adds the length of each tempo segment that starts before tick; a change at tick itself does
    // not count. With division 480 and a change to 250000 at tick 960, tick 1440 gives 960·0.5/480
    // = 1.0 s plus 480·0.25/480 = 0.25 s, so 1.25 s.
    for (const auto& [change_tick, change_micros] : tempo_changes) {
      if (change_tick >= tick) break;
      seconds += static_cast<double>(change_tick - at) * micros / 1e6 / division;
      at = change_tick;
      micros = change_micros;
    }
    return seconds + static_cast<double>(tick - at) * micros / 1e6 / division;
  };

  std::stable_sort(events.begin(), events.end(), [](const TickEvent& a, const TickEvent& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    if (a.track != b.track) return a.track < b.track;
    return a.order < b.order;
  });
  MidiSong song;
  song.format = static_cast<int>(format);
  song.tracks = tracks_read;
  for (TickEvent& e : events) {
    e.message.seconds = seconds_at(e.tick);
    song.messages.push_back(e.message);
  }
  // last_tick also counts meta events, so a trailing end-of-track delta lengthens the song.
  song.length_seconds = seconds_at(last_tick);
  // SMPTE files get no tempo map; for the others, ppq is tick/division and bpm is 60e6/micros, so
  // 500000 gives 120.
  if (!(division & 0x8000)) {
    for (const auto& [tick, micros] : tempo_changes)
      song.tempo_map.push_back({seconds_at(tick), static_cast<double>(tick) / division, 60e6 / micros});
  }
  return song;
}

std::optional<MidiSong> read_midi_file(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open MIDI file " + path;
    return std::nullopt;
  }
  // The whole file is read into memory before parsing.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse_midi_file(bytes, error);
}

}  // namespace vsthost
