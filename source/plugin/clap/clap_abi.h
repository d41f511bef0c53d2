// The CLAP binary interface as this plug-in and our host harness use it: the entry, the plug-in
// factory, the plug-in and host records, events, and the extensions we implement or call.
//
// Written from CLAP's published interface description: only what we use, with the C layout a
// 64-bit host reads (natural alignment, C calling convention, bool as one byte). Every record
// is a table of function pointers the other side fills; a null member means "not offered".
// Nothing here is specific to the instrument.
#pragma once

#include <cstddef>
#include <cstdint>

namespace clap {

using Id = uint32_t;
inline constexpr Id INVALID_ID = UINT32_MAX;
// Sizes of the fixed text buffers in info records.
inline constexpr size_t NAME_SIZE = 256;
inline constexpr size_t PATH_SIZE = 1024;

// The interface version a record was written against; hosts load plug-ins of major 1 and up.
struct Version {
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
};
inline constexpr Version VERSION = {1, 2, 0};
constexpr bool version_compatible(const Version& v) { return v.major >= 1; }

struct Host;
struct Plugin;

// ---- entry and factory ----

// The one symbol the library exports, `clap_entry`. init comes first (once), deinit last.
struct PluginEntry {
  Version clap_version;
  bool (*init)(const char* plugin_path);
  void (*deinit)();
  const void* (*get_factory)(const char* factory_id);
};

inline constexpr const char* PLUGIN_FACTORY_ID = "clap.plugin-factory";

struct PluginDescriptor {
  Version clap_version;
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;
  const char* const* features;  // null-terminated list such as "instrument", "stereo"
};

struct PluginFactory {
  uint32_t (*get_plugin_count)(const PluginFactory* factory);
  const PluginDescriptor* (*get_plugin_descriptor)(const PluginFactory* factory, uint32_t index);
  // Main thread. The plug-in is not initialised yet: the host calls plugin->init next.
  const Plugin* (*create_plugin)(const PluginFactory* factory, const Host* host, const char* plugin_id);
};

// ---- the host and the plug-in ----

struct Host {
  Version clap_version;
  void* host_data;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  const void* (*get_extension)(const Host* host, const char* extension_id);
  void (*request_restart)(const Host* host);
  void (*request_process)(const Host* host);
  // Asks for a call of plugin->on_main_thread on the main thread.
  void (*request_callback)(const Host* host);
};

// ---- events ----

inline constexpr uint16_t CORE_EVENT_SPACE_ID = 0;

enum EventType : uint16_t {
  EVENT_NOTE_ON = 0,
  EVENT_NOTE_OFF = 1,
  EVENT_NOTE_CHOKE = 2,
  EVENT_NOTE_END = 3,  // plug-in to host: a voice has ended
  EVENT_NOTE_EXPRESSION = 4,
  EVENT_PARAM_VALUE = 5,
  EVENT_PARAM_MOD = 6,
  EVENT_PARAM_GESTURE_BEGIN = 7,
  EVENT_PARAM_GESTURE_END = 8,
  EVENT_TRANSPORT = 9,
  EVENT_MIDI = 10,
  EVENT_MIDI_SYSEX = 11,
  EVENT_MIDI2 = 12,
};

enum EventFlags : uint32_t {
  EVENT_IS_LIVE = 1u << 0,
  EVENT_DONT_RECORD = 1u << 1,
};

// Every event starts with this; size is the whole record's size, time the frame in the block.
struct EventHeader {
  uint32_t size;
  uint32_t time;
  uint16_t space_id;
  uint16_t type;
  uint32_t flags;
};

// Note on, off, choke and end. -1 in note_id, port_index, channel or key matches any.
struct EventNote {
  EventHeader header;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;  // 0..15
  int16_t key;      // 0..127
  double velocity;  // 0..1
};

enum NoteExpression : int32_t {
  NOTE_EXPRESSION_VOLUME = 0,
  NOTE_EXPRESSION_PAN = 1,
  NOTE_EXPRESSION_TUNING = 2,  // semitones, -120..120
  NOTE_EXPRESSION_VIBRATO = 3,
  NOTE_EXPRESSION_EXPRESSION = 4,
  NOTE_EXPRESSION_BRIGHTNESS = 5,  // 0..1
  NOTE_EXPRESSION_PRESSURE = 6,    // 0..1
};

struct EventNoteExpression {
  EventHeader header;
  int32_t expression_id;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double value;
};

struct EventParamValue {
  EventHeader header;
  Id param_id;
  void* cookie;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double value;  // in the parameter's own units (its info's min..max)
};

struct EventParamGesture {
  EventHeader header;
  Id param_id;
};

enum TransportFlags : uint32_t {
  TRANSPORT_HAS_TEMPO = 1u << 0,
  TRANSPORT_HAS_BEATS_TIMELINE = 1u << 1,
  TRANSPORT_HAS_SECONDS_TIMELINE = 1u << 2,
  TRANSPORT_HAS_TIME_SIGNATURE = 1u << 3,
  TRANSPORT_IS_PLAYING = 1u << 4,
};
// Beat and second positions are fixed point with 31 fraction bits.
inline constexpr double BEATTIME_FACTOR = 2147483648.0;

struct EventTransport {
  EventHeader header;
  uint32_t flags;
  int64_t song_pos_beats;
  int64_t song_pos_seconds;
  double tempo;  // beats per minute
  double tempo_inc;
  int64_t loop_start_beats;
  int64_t loop_end_beats;
  int64_t loop_start_seconds;
  int64_t loop_end_seconds;
  int64_t bar_start;  // beats
  int32_t bar_number;
  uint16_t tsig_num;
  uint16_t tsig_denom;
};

struct EventMidi {
  EventHeader header;
  uint16_t port_index;
  uint8_t data[3];
};

// The block's incoming events, sorted by time; get's pointer lives until process returns.
struct InputEvents {
  void* ctx;
  uint32_t (*size)(const InputEvents* list);
  const EventHeader* (*get)(const InputEvents* list, uint32_t index);
};

// The block's outgoing events; try_push copies the event and answers false when full.
struct OutputEvents {
  void* ctx;
  bool (*try_push)(const OutputEvents* list, const EventHeader* event);
};

// ---- processing ----

struct AudioBuffer {
  float** data32;
  double** data64;
  uint32_t channel_count;
  uint32_t latency;
  uint64_t constant_mask;  // bit n: channel n holds one value throughout
};

struct Process {
  int64_t steady_time;  // frames since some start, -1 when the host has none
  uint32_t frames_count;
  const EventTransport* transport;  // null when the host has none (offline without a timeline)
  const AudioBuffer* audio_inputs;
  AudioBuffer* audio_outputs;
  uint32_t audio_inputs_count;
  uint32_t audio_outputs_count;
  const InputEvents* in_events;
  const OutputEvents* out_events;
};

enum ProcessStatus : int32_t {
  PROCESS_ERROR = 0,
  PROCESS_CONTINUE = 1,
  PROCESS_CONTINUE_IF_NOT_QUIET = 2,
  PROCESS_TAIL = 3,
  PROCESS_SLEEP = 4,
};

struct Plugin {
  const PluginDescriptor* desc;
  void* plugin_data;
  // Main thread.
  bool (*init)(const Plugin* plugin);
  void (*destroy)(const Plugin* plugin);
  bool (*activate)(const Plugin* plugin, double sample_rate, uint32_t min_frames_count, uint32_t max_frames_count);
  void (*deactivate)(const Plugin* plugin);
  // Audio thread.
  bool (*start_processing)(const Plugin* plugin);
  void (*stop_processing)(const Plugin* plugin);
  void (*reset)(const Plugin* plugin);
  int32_t (*process)(const Plugin* plugin, const Process* process);
  // Any thread.
  const void* (*get_extension)(const Plugin* plugin, const char* id);
  // Main thread, after the plug-in asked through host->request_callback.
  void (*on_main_thread)(const Plugin* plugin);
};

// ---- extensions ----

inline constexpr const char* EXT_AUDIO_PORTS = "clap.audio-ports";
inline constexpr const char* PORT_STEREO = "stereo";
enum AudioPortFlags : uint32_t { AUDIO_PORT_IS_MAIN = 1u << 0 };

struct AudioPortInfo {
  Id id;
  char name[NAME_SIZE];
  uint32_t flags;
  uint32_t channel_count;
  const char* port_type;
  Id in_place_pair;
};

struct PluginAudioPorts {
  uint32_t (*count)(const Plugin* plugin, bool is_input);
  bool (*get)(const Plugin* plugin, uint32_t index, bool is_input, AudioPortInfo* info);
};

inline constexpr const char* EXT_NOTE_PORTS = "clap.note-ports";
enum NoteDialect : uint32_t {
  NOTE_DIALECT_CLAP = 1u << 0,
  NOTE_DIALECT_MIDI = 1u << 1,
  NOTE_DIALECT_MIDI_MPE = 1u << 2,
  NOTE_DIALECT_MIDI2 = 1u << 3,
};

struct NotePortInfo {
  Id id;
  uint32_t supported_dialects;
  uint32_t preferred_dialect;
  char name[NAME_SIZE];
};

struct PluginNotePorts {
  uint32_t (*count)(const Plugin* plugin, bool is_input);
  bool (*get)(const Plugin* plugin, uint32_t index, bool is_input, NotePortInfo* info);
};

inline constexpr const char* EXT_PARAMS = "clap.params";
enum ParamInfoFlags : uint32_t {
  PARAM_IS_STEPPED = 1u << 0,
  PARAM_IS_HIDDEN = 1u << 2,
  PARAM_IS_READONLY = 1u << 3,
  PARAM_IS_AUTOMATABLE = 1u << 5,
  PARAM_IS_ENUM = 1u << 16,
};

struct ParamInfo {
  Id id;
  uint32_t flags;
  void* cookie;
  char name[NAME_SIZE];
  char module[PATH_SIZE];
  double min_value;
  double max_value;
  double default_value;
};

struct PluginParams {
  uint32_t (*count)(const Plugin* plugin);
  bool (*get_info)(const Plugin* plugin, uint32_t param_index, ParamInfo* info);
  bool (*get_value)(const Plugin* plugin, Id param_id, double* value);
  bool (*value_to_text)(const Plugin* plugin, Id param_id, double value, char* text, uint32_t capacity);
  bool (*text_to_value)(const Plugin* plugin, Id param_id, const char* text, double* value);
  // Applies in's parameter events and reports the plug-in's own changes to out, with no audio.
  // Audio thread while active, else main thread.
  void (*flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

enum ParamRescanFlags : uint32_t { PARAM_RESCAN_VALUES = 1u << 0, PARAM_RESCAN_TEXT = 1u << 1 };

struct HostParams {
  void (*rescan)(const Host* host, uint32_t flags);
  void (*clear)(const Host* host, Id param_id, uint32_t flags);
  // Asks for a flush (or a process call) soon, so that the plug-in can send its changes.
  void (*request_flush)(const Host* host);
};

inline constexpr const char* EXT_STATE = "clap.state";

struct OutputStream {
  void* ctx;
  // Bytes written, or -1 on an error; may write fewer than asked.
  int64_t (*write)(const OutputStream* stream, const void* buffer, uint64_t size);
};

struct InputStream {
  void* ctx;
  // Bytes read, 0 at the end, -1 on an error; may read fewer than asked.
  int64_t (*read)(const InputStream* stream, void* buffer, uint64_t size);
};

struct PluginState {
  bool (*save)(const Plugin* plugin, const OutputStream* stream);
  bool (*load)(const Plugin* plugin, const InputStream* stream);
};

struct HostState {
  void (*mark_dirty)(const Host* host);
};

inline constexpr const char* EXT_LATENCY = "clap.latency";
struct PluginLatency {
  uint32_t (*get)(const Plugin* plugin);
};

inline constexpr const char* EXT_RENDER = "clap.render";
enum RenderMode : int32_t { RENDER_REALTIME = 0, RENDER_OFFLINE = 1 };
struct PluginRender {
  bool (*has_hard_realtime_requirement)(const Plugin* plugin);
  bool (*set)(const Plugin* plugin, int32_t mode);
};

inline constexpr const char* EXT_THREAD_CHECK = "clap.thread-check";
struct HostThreadCheck {
  bool (*is_main_thread)(const Host* host);
  bool (*is_audio_thread)(const Host* host);
};

inline constexpr const char* EXT_GUI = "clap.gui";
inline constexpr const char* WINDOW_API_X11 = "x11";

struct Window {
  const char* api;
  union {
    void* cocoa;
    unsigned long x11;
    void* win32;
    void* ptr;
  };
};

struct GuiResizeHints {
  bool can_resize_horizontally;
  bool can_resize_vertically;
  bool preserve_aspect_ratio;
  uint32_t aspect_ratio_width;
  uint32_t aspect_ratio_height;
};

// Main thread, all of it.
struct PluginGui {
  bool (*is_api_supported)(const Plugin* plugin, const char* api, bool is_floating);
  bool (*get_preferred_api)(const Plugin* plugin, const char** api, bool* is_floating);
  bool (*create)(const Plugin* plugin, const char* api, bool is_floating);
  void (*destroy)(const Plugin* plugin);
  bool (*set_scale)(const Plugin* plugin, double scale);
  bool (*get_size)(const Plugin* plugin, uint32_t* width, uint32_t* height);
  bool (*can_resize)(const Plugin* plugin);
  bool (*get_resize_hints)(const Plugin* plugin, GuiResizeHints* hints);
  bool (*adjust_size)(const Plugin* plugin, uint32_t* width, uint32_t* height);
  bool (*set_size)(const Plugin* plugin, uint32_t width, uint32_t height);
  bool (*set_parent)(const Plugin* plugin, const Window* window);
  bool (*set_transient)(const Plugin* plugin, const Window* window);
  void (*suggest_title)(const Plugin* plugin, const char* title);
  bool (*show)(const Plugin* plugin);
  bool (*hide)(const Plugin* plugin);
};

struct HostGui {
  void (*resize_hints_changed)(const Host* host);
  bool (*request_resize)(const Host* host, uint32_t width, uint32_t height);
  bool (*request_show)(const Host* host);
  bool (*request_hide)(const Host* host);
  void (*closed)(const Host* host, bool was_destroyed);
};

inline constexpr const char* EXT_TIMER_SUPPORT = "clap.timer-support";
struct PluginTimerSupport {
  void (*on_timer)(const Plugin* plugin, Id timer_id);
};
struct HostTimerSupport {
  bool (*register_timer)(const Host* host, uint32_t period_ms, Id* timer_id);
  bool (*unregister_timer)(const Host* host, Id timer_id);
};

// Layouts a 64-bit host reads.
static_assert(sizeof(EventHeader) == 16);
static_assert(sizeof(EventNote) == 40 && offsetof(EventNote, velocity) == 32);
static_assert(sizeof(EventNoteExpression) == 40 && offsetof(EventNoteExpression, value) == 32);
static_assert(sizeof(EventParamValue) == 56 && offsetof(EventParamValue, note_id) == 32 && offsetof(EventParamValue, value) == 48);
static_assert(sizeof(EventTransport) == 104);
static_assert(sizeof(EventMidi) == 24);
static_assert(sizeof(Process) == 64 && offsetof(Process, in_events) == 48);
static_assert(sizeof(AudioBuffer) == 32);
static_assert(sizeof(ParamInfo) == 16 + NAME_SIZE + PATH_SIZE + 24);
static_assert(sizeof(AudioPortInfo) == 4 + NAME_SIZE + 4 + 4 + 4 + 8 + 4 + 4);
static_assert(sizeof(PluginDescriptor) == 12 + 4 + 9 * 8);

}  // namespace clap
