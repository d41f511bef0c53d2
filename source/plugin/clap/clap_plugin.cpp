// The CLAP shell: a CLAP plug-in instance's calls translated into the instrument's operations.
#include "plugin/clap/clap_plugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plugin/clap/clap_editor.h"

namespace korvel::clap_shell {

// The table of the plug-in's functions (clap_entry.cpp).
const ::clap::Plugin& plugin_table();

namespace {

// The editor's idle: about 30 times a second, as the other formats' hosts call it.
constexpr uint32_t EDITOR_IDLE_MS = 33;

template <typename T>
const T* host_extension(const ::clap::Host* host, const char* id) {
  return host && host->get_extension ? static_cast<const T*>(host->get_extension(host, id)) : nullptr;
}

bool known(::clap::Id id) { return id < NUM_PARAMS; }

// True while process or flush runs on this thread: the store's reports made there (a host's
// controller type change re-reads its values) reach the host as events of that call, and the
// host's callbacks that the audio thread must not make are left out.
thread_local bool in_processing = false;

struct Processing {
  Processing() { in_processing = true; }
  ~Processing() { in_processing = false; }
  Processing(const Processing&) = delete;
  Processing& operator=(const Processing&) = delete;
};

::clap::EventHeader header(uint32_t size, uint32_t time, ::clap::EventType type) {
  return {size, time, ::clap::CORE_EVENT_SPACE_ID, static_cast<uint16_t>(type), 0};
}

}  // namespace

Plugin::Plugin(const ::clap::Host* host) : record_(plugin_table()), host_(host) {
  record_.plugin_data = this;
  for (auto& g : gestures_) g.store(0, std::memory_order_relaxed);
}

Plugin::~Plugin() {
  gui_destroy();
  instrument_.synth().params.automate = nullptr;
}

bool Plugin::init() {
  host_params_ = host_extension<::clap::HostParams>(host_, ::clap::EXT_PARAMS);
  host_state_ = host_extension<::clap::HostState>(host_, ::clap::EXT_STATE);
  host_gui_ = host_extension<::clap::HostGui>(host_, ::clap::EXT_GUI);
  host_timer_ = host_extension<::clap::HostTimerSupport>(host_, ::clap::EXT_TIMER_SUPPORT);
  thread_check_ = host_extension<::clap::HostThreadCheck>(host_, ::clap::EXT_THREAD_CHECK);
  for (uint32_t id = 0; id < NUM_PARAMS; ++id) told_[id] = instrument_.parameter(static_cast<int>(id));
  // The editor changed a value (main thread): the host hears of it with the next block or flush,
  // and the project has changed. Reports made inside process or flush go out with its events.
  instrument_.synth().params.automate = [this](int, float) {
    if (in_processing) return;
    request_flush();
    if (host_state_ && host_state_->mark_dirty && on_main_thread()) host_state_->mark_dirty(host_);
  };
  return true;
}

bool Plugin::activate(double rate, uint32_t max_frames) {
  if (!instrument_.set_sample_rate(rate)) return false;
  if (max_frames >= 1 && max_frames <= (1u << 24)) instrument_.set_block_size(static_cast<int32_t>(max_frames));
  instrument_.resume();
  active_ = true;
  return true;
}

void Plugin::deactivate() {
  instrument_.suspend();
  active_ = false;
}

int32_t Plugin::process(const ::clap::Process& p) noexcept {
  const Processing processing;
  if (p.transport) read_transport(*p.transport);
  if (const ::clap::InputEvents* in = p.in_events; in && in->size && in->get) {
    const uint32_t count = in->size(in);
    for (uint32_t i = 0; i < count; ++i)
      if (const ::clap::EventHeader* event = in->get(in, i)) apply_event(*event);
  }
  instrument_.synth().set_host_time(time_);
  const ::clap::AudioBuffer* out = p.audio_outputs_count > 0 ? p.audio_outputs : nullptr;
  if (out && out->data32 && out->channel_count >= 2 && out->data32[0] && out->data32[1] && p.frames_count > 0) {
    float* outputs[2] = {out->data32[0], out->data32[1]};
    instrument_.process(nullptr, outputs, static_cast<int32_t>(std::min<uint32_t>(p.frames_count, INT32_MAX)));
    for (uint32_t c = 2; c < out->channel_count; ++c)
      if (out->data32[c]) std::fill_n(out->data32[c], p.frames_count, 0.f);
  }
  report_changes(p.out_events, 0);
  report_note_ends(p.out_events);
  return ::clap::PROCESS_CONTINUE;
}

void Plugin::flush(const ::clap::InputEvents* in, const ::clap::OutputEvents* out) noexcept {
  const Processing processing;
  if (in && in->size && in->get) {
    const uint32_t count = in->size(in);
    for (uint32_t i = 0; i < count; ++i) {
      const ::clap::EventHeader* event = in->get(in, i);
      // Only parameter changes mean anything without audio.
      if (event && event->space_id == ::clap::CORE_EVENT_SPACE_ID && event->type == ::clap::EVENT_PARAM_VALUE)
        apply_event(*event);
    }
  }
  report_changes(out, 0);
}

void Plugin::apply_event(const ::clap::EventHeader& event) noexcept {
  if (event.space_id != ::clap::CORE_EVENT_SPACE_ID) return;
  const auto delta = static_cast<int32_t>(std::min<uint32_t>(event.time, INT32_MAX));
  switch (event.type) {
    case ::clap::EVENT_NOTE_ON:
    case ::clap::EVENT_NOTE_OFF:
    case ::clap::EVENT_NOTE_CHOKE:
      if (event.size >= sizeof(::clap::EventNote))
        note_event(reinterpret_cast<const ::clap::EventNote&>(event), event.type == ::clap::EVENT_NOTE_ON);
      break;
    case ::clap::EVENT_MIDI: {
      if (event.size < sizeof(::clap::EventMidi)) break;
      const auto& midi = reinterpret_cast<const ::clap::EventMidi&>(event);
      if (midi.data[0] < 0x80 || midi.data[0] >= 0xF0) break;  // system messages
      instrument_.midi_message(midi.data[0], midi.data[1], midi.data[2], delta);
      break;
    }
    case ::clap::EVENT_PARAM_VALUE: {
      if (event.size < sizeof(::clap::EventParamValue)) break;
      const auto& change = reinterpret_cast<const ::clap::EventParamValue&>(event);
      if (!known(change.param_id)) break;
      const int id = static_cast<int>(change.param_id);
      const double normal = value_to_normal(instrument_.synth().params, id, change.value);
      if (!(normal >= 0.0 && normal <= 1.0)) break;  // NaN included
      // The host path, in double: a host's value in its own units lands where it was put.
      instrument_.synth().params.setNormalValue(id, normal);
      // The host knows this value: it is not reported back.
      told_[change.param_id] = instrument_.parameter(id);
      break;
    }
    case ::clap::EVENT_NOTE_EXPRESSION:
      if (event.size >= sizeof(::clap::EventNoteExpression))
        note_expression(reinterpret_cast<const ::clap::EventNoteExpression&>(event));
      break;
    case ::clap::EVENT_TRANSPORT:
      if (event.size >= sizeof(::clap::EventTransport))
        read_transport(reinterpret_cast<const ::clap::EventTransport&>(event));
      break;
    default: break;
  }
}

// A CLAP note is a MIDI note on its channel; -1 for the key or channel means every key or channel.
void Plugin::note_event(const ::clap::EventNote& note, bool on) noexcept {
  const auto delta = static_cast<int32_t>(std::min<uint32_t>(note.header.time, INT32_MAX));
  if (on) {
    if (note.key < 0 || note.key > 127 || note.channel < 0 || note.channel > 15) return;
    const double v = std::isfinite(note.velocity) ? std::clamp(note.velocity, 0.0, 1.0) : 0.0;
    // A note on keeps sounding at the softest velocity: MIDI's 0 would end it.
    const auto velocity = static_cast<uint8_t>(std::max(1L, std::lround(v * 127.0)));
    instrument_.midi_message(static_cast<uint8_t>(0x90 | note.channel), static_cast<uint8_t>(note.key), velocity,
                             delta);
    // Kept until its end is reported; a full table forgets the oldest.
    Note* slot = find_note(-1, note.key, note.channel);
    if (!slot) {
      slot = &notes_[0];
      for (Note& n : notes_) {
        if (n.key < 0) {
          slot = &n;
          break;
        }
        if (n.order < slot->order) slot = &n;
      }
    }
    *slot = {note.note_id, note.key, note.channel, false, ++note_order_};
    return;
  }
  for (Note& n : notes_)
    if (n.key >= 0 && (note.key < 0 || n.key == note.key) && (note.channel < 0 || n.channel == note.channel) &&
        (note.note_id < 0 || n.id == note.note_id))
      n.released = true;
  const int first_channel = note.channel < 0 ? 0 : note.channel;
  const int last_channel = note.channel < 0 ? 15 : std::min<int>(note.channel, 15);
  const int first_key = note.key < 0 ? 0 : note.key;
  const int last_key = note.key < 0 ? 127 : std::min<int>(note.key, 127);
  for (int channel = first_channel; channel <= last_channel; ++channel)
    for (int key = first_key; key <= last_key; ++key)
      instrument_.midi_message(static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0, delta);
}

Plugin::Note* Plugin::find_note(int32_t id, int16_t key, int16_t channel) noexcept {
  for (Note& n : notes_) {
    if (n.key < 0 || n.released) continue;
    if (id >= 0 ? n.id == id : (n.key == key && n.channel == channel)) return &n;
  }
  return nullptr;
}

void Plugin::note_expression(const ::clap::EventNoteExpression& e) noexcept {
  const Note* note = find_note(e.note_id, e.key, e.channel);
  const int key = note ? note->key : e.key;
  const int channel = note ? note->channel : e.channel;
  if (key < 0 || key > 127 || channel < 0 || channel > 15 || !std::isfinite(e.value)) return;
  const auto delta = static_cast<int32_t>(std::min<uint32_t>(e.header.time, INT32_MAX));
  const vimble::MidiStatus& midi = instrument_.synth().midi;
  const bool own_channel = midi.mpe() && midi.is_member(channel);
  const auto status = [channel](int kind) { return static_cast<uint8_t>(kind | channel); };
  const auto seven_bits = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 127.0)); };
  switch (e.expression_id) {
    case ::clap::NOTE_EXPRESSION_TUNING: {
      // Semitones as the channel's bend over the bend range; only a member channel bends one voice.
      if (!own_channel) break;
      const double bend = std::clamp(e.value / std::max(midi.mpe_bend_range, 1.0), -1.0, 1.0);
      const auto value = static_cast<int>(std::lround(8192.0 + bend * (bend < 0 ? 8192.0 : 8191.0)));
      instrument_.midi_message(status(0xE0), static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7),
                               delta);
      break;
    }
    case ::clap::NOTE_EXPRESSION_PRESSURE:
      if (own_channel)
        instrument_.midi_message(status(0xD0), seven_bits(e.value), 0, delta);
      else
        instrument_.midi_message(status(0xA0), static_cast<uint8_t>(key), seven_bits(e.value), delta);
      break;
    case ::clap::NOTE_EXPRESSION_BRIGHTNESS:
      if (own_channel) instrument_.midi_message(status(0xB0), vimble::MidiStatus::TIMBRE, seven_bits(e.value), delta);
      break;
    default: break;  // volume, pan, vibrato, expression: no per-voice input takes them
  }
}

void Plugin::report_note_ends(const ::clap::OutputEvents* out) noexcept {
  const vimble::MidiStatus& midi = instrument_.synth().midi;
  const uint32_t sounding = instrument_.synth().sounding_voices();
  uint64_t newest = 0;
  for (const Note& n : notes_)
    if (n.key >= 0) newest = std::max(newest, n.order);
  for (Note& n : notes_) {
    if (n.key < 0 || !n.released) continue;
    bool ended = true;
    if (midi.voice_count > 1) {
      const int key = n.key + 256 * n.channel;  // the engine's key of a note (MidiStatus::key_of)
      for (int v = 0; v < midi.voice_count && v < vimble::MidiStatus::MAX_VOICES; ++v)
        if ((sounding >> v & 1u) && midi.voices[static_cast<size_t>(v)].key == key) ended = false;
    } else {
      // One voice: the newest note holds it until nothing sounds.
      ended = n.order != newest || sounding == 0;
    }
    if (!ended) continue;
    ::clap::EventNote end{};
    end.header = header(sizeof end, 0, ::clap::EVENT_NOTE_END);
    end.note_id = n.id;
    end.port_index = 0;
    end.channel = n.channel;
    end.key = n.key;
    if (out && push(out, end.header)) n = Note{};
  }
}

// The host's transport: tempo, whether it plays, the signature, and the position in quarter
// notes (CLAP counts beats in quarter notes).
void Plugin::read_transport(const ::clap::EventTransport& t) noexcept {
  time_.playing = (t.flags & ::clap::TRANSPORT_IS_PLAYING) != 0;
  if ((t.flags & ::clap::TRANSPORT_HAS_TEMPO) && t.tempo > 0 && std::isfinite(t.tempo)) {
    time_.tempo = t.tempo;
    time_.tempo_valid = true;
  }
  if ((t.flags & ::clap::TRANSPORT_HAS_TIME_SIGNATURE) && t.tsig_num >= 1 && t.tsig_num <= 256 && t.tsig_denom >= 1 &&
      t.tsig_denom <= 256) {
    time_.numerator = t.tsig_num;
    time_.denominator = t.tsig_denom;
    time_.signature_valid = true;
  }
  if (t.flags & ::clap::TRANSPORT_HAS_BEATS_TIMELINE) {
    time_.song_ppq = static_cast<double>(t.song_pos_beats) / ::clap::BEATTIME_FACTOR;
    time_.ppq_valid = true;
    time_.bar_start_ppq = static_cast<double>(t.bar_start) / ::clap::BEATTIME_FACTOR;
    time_.bar_valid = true;
  }
}

bool Plugin::push(const ::clap::OutputEvents* out, const ::clap::EventHeader& event) noexcept {
  return out && out->try_push && out->try_push(out, &event);
}

void Plugin::report_changes(const ::clap::OutputEvents* out, uint32_t time) noexcept {
  if (!out || !out->try_push) return;
  // Gestures that begin go first and those that end last, around the values they changed.
  std::array<int32_t, GESTURES> ends;
  uint32_t num_ends = 0;
  const uint32_t write = gesture_write_.load(std::memory_order_acquire);
  uint32_t read = gesture_read_.load(std::memory_order_relaxed);
  for (; read != write; ++read) {
    const int32_t g = gestures_[read % GESTURES].load(std::memory_order_relaxed);
    if (g >= 0) {
      const ::clap::EventParamGesture begin{header(sizeof begin, time, ::clap::EVENT_PARAM_GESTURE_BEGIN),
                                            static_cast<::clap::Id>(g)};
      push(out, begin.header);
    } else {
      ends[num_ends++] = -(g + 1);
    }
  }
  gesture_read_.store(read, std::memory_order_release);

  for (uint32_t id = 0; id < NUM_PARAMS; ++id) {
    const float normal = instrument_.parameter(static_cast<int>(id));
    if (normal == told_[id] || !Instrument::automatable(static_cast<int>(id))) continue;
    ::clap::EventParamValue change{};
    change.header = header(sizeof change, time, ::clap::EVENT_PARAM_VALUE);
    change.param_id = id;
    change.note_id = -1;
    change.port_index = -1;
    change.channel = -1;
    change.key = -1;
    change.value = target_value(static_cast<int>(id));
    if (push(out, change.header)) told_[id] = normal;
  }

  for (uint32_t i = 0; i < num_ends; ++i) {
    const ::clap::EventParamGesture end{header(sizeof end, time, ::clap::EVENT_PARAM_GESTURE_END),
                                        static_cast<::clap::Id>(ends[i])};
    push(out, end.header);
  }
}

bool Plugin::param_value(::clap::Id id, double* value) {
  if (!known(id) || !value) return false;
  *value = target_value(static_cast<int>(id));
  return true;
}

// The target as it is held, not through a float's normalised value: the texts a host shows
// match the other formats' to the last digit.
double Plugin::target_value(int id) noexcept {
  const vimble::SynthParams& params = instrument_.synth().params;
  return in_own_units(id) ? params.get(id).second : params.getNormalValue(id);
}

bool Plugin::save_state(const ::clap::OutputStream* stream) {
  if (!stream || !stream->write) return false;
  const std::string text = instrument_.save_state();
  size_t done = 0;
  while (done < text.size()) {
    const int64_t n = stream->write(stream, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Plugin::load_state(const ::clap::InputStream* stream) {
  if (!stream || !stream->read) return false;
  std::string text;
  char buffer[65536];
  for (;;) {
    const int64_t n = stream->read(stream, buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(std::min<int64_t>(n, sizeof buffer)));
  }
  instrument_.load_state(text);
  // The state's values reach the host as parameter changes.
  request_flush();
  return true;
}

void Plugin::gesture(int id, bool begins) {
  if (id < 0 || id >= static_cast<int>(NUM_PARAMS)) return;
  const uint32_t write = gesture_write_.load(std::memory_order_relaxed);
  if (write - gesture_read_.load(std::memory_order_acquire) >= GESTURES) return;  // full: the host is not listening
  gestures_[write % GESTURES].store(begins ? id : -(id + 1), std::memory_order_relaxed);
  gesture_write_.store(write + 1, std::memory_order_release);
  request_flush();
}

void Plugin::request_flush() const {
  if (host_params_ && host_params_->request_flush) host_params_->request_flush(host_);
}

bool Plugin::on_main_thread() const {
  return !thread_check_ || !thread_check_->is_main_thread || thread_check_->is_main_thread(host_);
}

Editor& Plugin::editor() {
  if (!editor_) editor_ = std::make_unique<Editor>(*this);
  return *editor_;
}

bool Plugin::gui_create(const char* api, bool floating) {
  if (!on_main_thread() || floating || !api || std::strcmp(api, ::clap::WINDOW_API_X11) != 0 || gui_) return false;
  editor();
  gui_ = true;
  if (host_scale_ > 0) editor_->set_scale(host_scale_);
  return true;
}

void Plugin::gui_destroy() {
  if (!gui_) return;
  if (timer_ != ::clap::INVALID_ID && host_timer_ && host_timer_->unregister_timer)
    host_timer_->unregister_timer(host_, timer_);
  timer_ = ::clap::INVALID_ID;
  // The editor closes its window but stays: the store may be notifying it from the audio thread.
  editor_->close();
  gui_ = false;
}

bool Plugin::gui_set_scale(double scale) {
  if (!(scale > 0) || !std::isfinite(scale)) return false;
  host_scale_ = scale;
  return gui_ ? editor_->set_scale(scale) : true;
}

bool Plugin::gui_size(uint32_t* width, uint32_t* height) {
  if (!gui_ || !width || !height) return false;
  editor_->size(width, height);
  return *width > 0 && *height > 0;
}

bool Plugin::gui_set_parent(const ::clap::Window* window) {
  if (!on_main_thread() || !gui_ || !window || !window->api || std::strcmp(window->api, ::clap::WINDOW_API_X11) != 0)
    return false;
  if (editor_->is_open()) return false;  // one parent per editor
  if (!editor_->open(window->x11)) return false;
  if (timer_ == ::clap::INVALID_ID && host_timer_ && host_timer_->register_timer &&
      !host_timer_->register_timer(host_, EDITOR_IDLE_MS, &timer_))
    timer_ = ::clap::INVALID_ID;
  return true;
}

bool Plugin::write_snapshot(const char* path, double scale) {
  return editor().write_snapshot(path, scale);
}

void Plugin::on_timer(::clap::Id timer) {
  if (gui_ && timer == timer_) editor_->idle();
}

}  // namespace korvel::clap_shell
