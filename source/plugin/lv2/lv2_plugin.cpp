// The LV2 shell: an LV2 instance's calls translated into the instrument's operations.
#include "plugin/lv2/lv2_plugin.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/time/time.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "plugin/state_paths.h"

namespace korvel::lv2 {

namespace {

// Walks the host's null-terminated feature array and returns the data of the first feature whose
// URI matches. A null array or no match gives null, which callers take as the feature being
// absent.
const void* find_feature(const LV2_Feature* const* features, const char* uri) {
  if (!features) return nullptr;
  for (; *features; ++features)
    if (std::strcmp((*features)->URI, uri) == 0) return (*features)->data;
  return nullptr;
}

// A number atom of any of the types hosts use for time and options, or NaN.
double number(const LV2_Atom* atom, LV2_URID t_float, LV2_URID t_double, LV2_URID t_int, LV2_URID t_long) noexcept {
  if (!atom) return std::numeric_limits<double>::quiet_NaN();
  if (atom->type == t_float) return reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
  if (atom->type == t_double) return reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
  if (atom->type == t_int) return reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
  if (atom->type == t_long) return static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
  // Any other atom type, such as a string, gives NaN. Every caller skips NaN, through isfinite or
  // through range tests that NaN fails.
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// Each last_ starts at its port's default, so a port still at its default in the first block is
// not applied. Each echo_ starts as NaN, which equals no value, so nothing is skipped as an echo
// until the UI announces one.
Plugin::Plugin(double rate, const LV2_Feature* const* features) {
  for (int id = 0; id < NUM_CONTROLS; ++id) {
    last_[static_cast<size_t>(id)] = port_default(id);
    echo_[static_cast<size_t>(id)].store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
  }
  map_ = static_cast<LV2_URID_Map*>(const_cast<void*>(find_feature(features, LV2_URID__map)));
  // Without urid:map the URIDs stay zero and ready() is false, so instantiate deletes the
  // instance.
  if (!map_) return;
  // Every URI is mapped once here, so run compares plain integers and never calls the host's map.
  const auto map = [this](const char* uri) { return map_->map(map_->handle, uri); };
  uris_.atom_blank = map(LV2_ATOM__Blank);
  uris_.atom_object = map(LV2_ATOM__Object);
  uris_.atom_float = map(LV2_ATOM__Float);
  uris_.atom_double = map(LV2_ATOM__Double);
  uris_.atom_int = map(LV2_ATOM__Int);
  uris_.atom_long = map(LV2_ATOM__Long);
  uris_.atom_string = map(LV2_ATOM__String);
  uris_.midi_event = map(LV2_MIDI__MidiEvent);
  uris_.time_position = map(LV2_TIME__Position);
  uris_.time_bar = map(LV2_TIME__bar);
  uris_.time_bar_beat = map(LV2_TIME__barBeat);
  uris_.time_beat = map(LV2_TIME__beat);
  uris_.time_beat_unit = map(LV2_TIME__beatUnit);
  uris_.time_beats_per_bar = map(LV2_TIME__beatsPerBar);
  uris_.time_beats_per_minute = map(LV2_TIME__beatsPerMinute);
  uris_.time_speed = map(LV2_TIME__speed);
  uris_.state_key = map(STATE_KEY_URI);
  uris_.max_block_length = map(LV2_BUF_SIZE__maxBlockLength);
  uris_.nominal_block_length = map(LV2_BUF_SIZE__nominalBlockLength);
  uris_.sample_rate = map(LV2_PARAMETERS__sampleRate);
  // The rate from instantiate goes in first, and a sample-rate option read afterwards replaces it.
  // set_sample_rate refuses an unusable rate, and the instance keeps the rate it had.
  instrument_.set_sample_rate(rate);
  read_options(features);
}

// The host's block length (the longest block: MIDI offsets are clamped below it) and rate.
void Plugin::read_options(const LV2_Feature* const* features) {
  const auto* option = static_cast<const LV2_Options_Option*>(find_feature(features, LV2_OPTIONS__options));
  int32_t nominal = 0;
  for (; option && option->key; ++option) {
    // Only options of the instance context that carry a value are read.
    if (option->context != LV2_OPTIONS_INSTANCE || !option->value) continue;
    LV2_Atom atom{option->size, option->type};
    // The option's value is the body of an atom of its type: read it through a copy.
    alignas(8) unsigned char buffer[sizeof(LV2_Atom) + 8] = {};
    // A value longer than 8 bytes cannot be one of the four number bodies and would overflow the
    // buffer's body space, so it is skipped.
    if (option->size > 8) continue;
    // The header and then the body are laid out as one real atom, so number can dispatch on its
    // type. For example, a 4-byte Int option of 512 reads as 512.0.
    std::memcpy(buffer, &atom, sizeof atom);
    std::memcpy(buffer + sizeof atom, option->value, option->size);
    const double value = number(reinterpret_cast<const LV2_Atom*>(buffer), uris_.atom_float, uris_.atom_double,
                                uris_.atom_int, uris_.atom_long);
    if (!std::isfinite(value)) continue;
    // Block lengths from 1 to 2^24 are accepted. The longest block applies at once, while the
    // nominal one is held until all the options have been read.
    if (option->key == uris_.max_block_length && value >= 1 && value <= 1 << 24)
      instrument_.set_block_size(static_cast<int32_t>(value));
    else if (option->key == uris_.nominal_block_length && value >= 1 && value <= 1 << 24)
      nominal = static_cast<int32_t>(value);
    else if (option->key == uris_.sample_rate)
      instrument_.set_sample_rate(value);
  }
  // Without a longest block, the usual one.
  if (nominal > 0 && !find_feature(features, LV2_BUF_SIZE__boundedBlockLength)) instrument_.set_block_size(nominal);
}

// The two output ports index outputs_ by their own numbers, so they must be 0 and 1.
void Plugin::connect_port(uint32_t port, void* data) {
  if (port == OUT_LEFT || port == OUT_RIGHT) {
    outputs_[port] = static_cast<float*>(data);
  } else if (port == EVENTS) {
    events_ = static_cast<const LV2_Atom_Sequence*>(data);
  } else if (const int id = control_id(port); id >= 0) {
    controls_[static_cast<size_t>(id)] = static_cast<const float*>(data);
  }
}

void Plugin::run(uint32_t frames) noexcept {
  // exchange clears the flag in the same step that reads it, so a restore that sets it again
  // during this block is seen at the next block.
  if (rebaseline_.exchange(false, std::memory_order_acq_rel)) {
    // A state came in: its values stand, and the ports as they are now are the baseline.
    for (size_t i = 0; i < controls_.size(); ++i)
      if (controls_[i]) last_[i] = *controls_[i];
  }
  // The order is ports first, then MIDI queued at its offsets, then the host time handed to the
  // engine, and only then the render that uses them all.
  apply_controls();
  read_events(frames);
  instrument_.synth().set_host_time(time_);
  // A zero-length block or an unconnected output skips the render and leaves the time where it is,
  // though controls and events are still taken.
  if (frames > 0 && outputs_[0] && outputs_[1]) {
    instrument_.process(nullptr, outputs_, static_cast<int32_t>(frames));
    advance_time(frames);
  }
}

// Only what changed since the last block goes to the store, through the host's path (with the
// store's glides); a value the UI wrote for the plug-in's own change is not applied again.
void Plugin::apply_controls() noexcept {
  for (size_t i = 0; i < controls_.size(); ++i) {
    if (!controls_[i]) continue;
    const float value = *controls_[i];
    // NaN never equals NaN, so without the second test a port holding NaN would be handled again
    // in every block.
    if (value == last_[i] || (std::isnan(value) && std::isnan(last_[i]))) continue;
    // last_ is updated before the echo test, so an echoed value becomes the baseline and is not
    // applied in a later block either.
    last_[i] = value;
    // A port value equal to the one the UI announced is the plug-in's own change coming back, and
    // the store already has it.
    if (value == echo_[i].load(std::memory_order_acquire)) continue;
    const int id = static_cast<int>(i);
    instrument_.set_parameter(id, static_cast<float>(to_normal(id, value)));
  }
}

void Plugin::read_events(uint32_t frames) noexcept {
  if (!events_) return;
  LV2_ATOM_SEQUENCE_FOREACH(events_, event) {
    if (event->body.type == uris_.midi_event) {
      const auto* data = reinterpret_cast<const uint8_t*>(event + 1);
      const uint32_t size = event->body.size;
      // Empty events, a first byte without the status bit, and system messages from 0xF0 up are
      // dropped.
      if (size == 0 || data[0] < 0x80 || data[0] >= 0xF0) continue;  // system messages
      const int64_t at = event->time.frames;
      // The offset is clamped into 0..frames. With frames 256, a time of -3 gives 0 and a time of
      // 300 gives 256.
      const int32_t delta = at < 0 ? 0 : at >= static_cast<int64_t>(frames) ? static_cast<int32_t>(frames) : static_cast<int32_t>(at);
      // Missing data bytes are passed as 0, so a two-byte program change C0 05 arrives as (0xC0,
      // 5, 0).
      instrument_.midi_message(data[0], size > 1 ? data[1] : 0, size > 2 ? data[2] : 0, delta);
    } else if (event->body.type == uris_.atom_object || event->body.type == uris_.atom_blank) {
      const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
      if (object->body.otype == uris_.time_position) read_position(object);
    }
  }
}

// time:Position: tempo, speed, and the position as bar and beat of the bar (or beats since the
// start) in beats of the signature's unit, which the engine takes in quarter notes.
void Plugin::read_position(const LV2_Atom_Object* object) noexcept {
  const LV2_Atom* bpm = nullptr;
  const LV2_Atom* speed = nullptr;
  const LV2_Atom* bar = nullptr;
  const LV2_Atom* bar_beat = nullptr;
  const LV2_Atom* beat = nullptr;
  const LV2_Atom* beat_unit = nullptr;
  const LV2_Atom* beats_per_bar = nullptr;
  // Each pointer receives its matching property or stays null. The final 0 ends the list of keys.
  lv2_atom_object_get(object, uris_.time_beats_per_minute, &bpm, uris_.time_speed, &speed, uris_.time_bar, &bar,
                      uris_.time_bar_beat, &bar_beat, uris_.time_beat, &beat, uris_.time_beat_unit, &beat_unit,
                      uris_.time_beats_per_bar, &beats_per_bar, 0);
  const auto read = [this](const LV2_Atom* atom) {
    return number(atom, uris_.atom_float, uris_.atom_double, uris_.atom_int, uris_.atom_long);
  };
  const double v_bpm = read(bpm);
  // A tempo is kept only when it is positive and finite; otherwise the previous tempo stands.
  if (v_bpm > 0 && std::isfinite(v_bpm)) {
    time_.tempo = v_bpm;
    time_.tempo_valid = true;
  }
  const double v_speed = read(speed);
  // A speed of 0 means stopped. Any other finite speed, including a negative one, counts as
  // playing.
  if (std::isfinite(v_speed)) time_.playing = v_speed != 0;
  const double v_unit = read(beat_unit);
  const double v_per_bar = read(beats_per_bar);
  // A signature needs both values in 1..256, and both are truncated; 6 beats per bar with a beat
  // unit of 8 gives 6/8.
  if (v_unit >= 1 && v_unit <= 256 && v_per_bar >= 1 && v_per_bar <= 256) {
    time_.numerator = static_cast<int32_t>(v_per_bar);
    time_.denominator = static_cast<int32_t>(v_unit);
    time_.signature_valid = true;
  }
  // A beat of the signature's unit in quarters: in 6/8 one beat is 0.5 quarter. Without a known
  // signature a beat is one quarter.
  const double quarters_per_beat = 4.0 / (time_.signature_valid ? time_.denominator : 4);
  const double v_bar = read(bar);
  const double v_bar_beat = read(bar_beat);
  const double v_beat = read(beat);
  // In 6/8, bar 2 starts at 2 * 6 * 0.5 = 6 quarters, and bar beat 3 then gives a song position of
  // 6 + 1.5 = 7.5.
  if (std::isfinite(v_bar) && time_.signature_valid) {
    time_.bar_start_ppq = v_bar * time_.numerator * quarters_per_beat;
    time_.bar_valid = true;
    if (std::isfinite(v_bar_beat)) {
      time_.song_ppq = time_.bar_start_ppq + v_bar_beat * quarters_per_beat;
      time_.ppq_valid = true;
    }
  }
  // time:beat, when the host sends it, replaces a song position worked out from the bar, because
  // it is assigned last.
  if (std::isfinite(v_beat)) {
    time_.song_ppq = v_beat * quarters_per_beat;
    time_.ppq_valid = true;
  }
}

void Plugin::advance_time(uint32_t frames) noexcept {
  if (!time_.playing || !time_.ppq_valid || !time_.tempo_valid) return;
  // For example, 256 frames at 48000 Hz and 120 bpm add 256 / 48000 * 2 ≈ 0.0107 quarters.
  time_.song_ppq += frames / instrument_.sample_rate() * time_.tempo / 60.0;
  if (time_.bar_valid && time_.signature_valid) {
    // A 6/8 bar is 6 * 4 / 8 = 3 quarters. The bar start only moves forward, by whole bars, until
    // the song position lies inside the bar.
    const double bar_length = time_.numerator * 4.0 / time_.denominator;
    while (time_.song_ppq >= time_.bar_start_ppq + bar_length) time_.bar_start_ppq += bar_length;
  }
}

FrameEditor& Plugin::editor(EditorFactory make, IEditorHost* host) {
  // Only the first factory is used. Later calls keep the same editor and only change where its
  // requests go.
  if (!editor_) editor_ = make(&editor_host_, instrument_);
  editor_host_.target = host;
  return *editor_;
}

bool Plugin::write_snapshot(EditorFactory make, const char* path, double scale) {
  // Without a UI the editor is made here, and it is then kept like a shown one.
  if (!editor_) editor_ = make(&editor_host_, instrument_);
  // A scale of zero or below becomes 1. A null path gives false, even though the editor may just
  // have been made.
  return path && editor_->writeSnapshot(path, scale > 0 ? scale : 1.0);
}

void Plugin::release_editor() {
  // The editor is closed, not destroyed, because the store notifies it from the audio thread for
  // the rest of the instance's life.
  if (editor_) editor_->close();
  editor_host_.target = nullptr;
}

LV2_State_Status Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle,
                              const LV2_Feature* const* features) {
  // Without urid:map there is no key or type URID to store under.
  if (!map_) return LV2_STATE_ERR_NO_FEATURE;
  std::string text = instrument_.save_state();
  const auto* map_path = static_cast<const LV2_State_Map_Path*>(find_feature(features, LV2_STATE__mapPath));
  const auto* free_path = static_cast<const LV2_State_Free_Path*>(find_feature(features, LV2_STATE__freePath));
  if (map_path) {
    // Each sound path is made abstract by the host. When the host returns null, the path's
    // replacement is an empty string.
    text = map_sound_paths(text, [&](const std::string& path) {
      char* abstract = map_path->abstract_path(map_path->handle, path.c_str());
      if (!abstract) return std::string();
      std::string result(abstract);
      // The host's freePath releases the string when the host offers it; otherwise std::free does.
      if (free_path)
        free_path->free_path(free_path->handle, abstract);
      else
        std::free(abstract);
      return result;
    });
  }
  // The size includes the terminating null, as an atom String requires. The POD and portable flags
  // let the host copy the value and move it between machines.
  return store(handle, uris_.state_key, text.c_str(), text.size() + 1, uris_.atom_string,
               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Plugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                 const LV2_Feature* const* features) {
  if (!map_) return LV2_STATE_ERR_NO_FEATURE;
  size_t size = 0;
  uint32_t type = 0;
  uint32_t flags = 0;
  const void* value = retrieve(handle, uris_.state_key, &size, &type, &flags);
  // A missing property or a wrong type returns an error with the state left unchanged.
  if (!value) return LV2_STATE_ERR_NO_PROPERTY;
  if (type != uris_.atom_string) return LV2_STATE_ERR_BAD_TYPE;
  const char* chars = static_cast<const char*>(value);
  // strnlen keeps the read within size, even when the value lacks its terminating null, and the
  // terminator is not copied into the text.
  std::string text(chars, strnlen(chars, size));
  const auto* map_path = static_cast<const LV2_State_Map_Path*>(find_feature(features, LV2_STATE__mapPath));
  const auto* free_path = static_cast<const LV2_State_Free_Path*>(find_feature(features, LV2_STATE__freePath));
  if (map_path) {
    // The abstract paths are turned back into absolute ones by the same feature that made them.
    text = map_sound_paths(text, [&](const std::string& path) {
      char* absolute = map_path->absolute_path(map_path->handle, path.c_str());
      if (!absolute) return std::string();
      std::string result(absolute);
      if (free_path)
        free_path->free_path(free_path->handle, absolute);
      else
        std::free(absolute);
      return result;
    });
  }
  // Before and after: a block between the two must not apply old port values over the state.
  rebaseline_.store(true, std::memory_order_release);
  instrument_.load_state(text);
  rebaseline_.store(true, std::memory_order_release);
  // Success is returned even for a text that load_state finds is no state and ignores.
  return LV2_STATE_SUCCESS;
}

}  // namespace korvel::lv2
