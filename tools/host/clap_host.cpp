// A CLAP host for tests and command-line tools: a .clap library through clap_entry.
#include "host/clap_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "plugin/clap/clap_offline.h"

namespace claphost {

namespace {

using korvel::clap_shell::OfflineExtension;

// host_data holds the Plugin itself, set when load fills in host_. Every callback below finds its
// Plugin this way.
Plugin* host_of(const clap::Host* host) { return static_cast<Plugin*>(host->host_data); }

// True while this thread is inside the plug-in's process: the audio thread, whichever thread
// it is (an offline tool processes on its main thread, vimble-host edit on one of its own).
thread_local bool in_process = false;

}  // namespace

// The host's callbacks: what the plug-in asks is noted for the tests and the tools to see.
struct Plugin::Callbacks {
  // Only these five extensions are offered. The plug-in gets null for any other id.
  static const void* get_extension(const clap::Host*, const char* id) {
    if (std::strcmp(id, clap::EXT_PARAMS) == 0) return &PARAMS;
    if (std::strcmp(id, clap::EXT_STATE) == 0) return &STATE;
    if (std::strcmp(id, clap::EXT_GUI) == 0) return &GUI;
    if (std::strcmp(id, clap::EXT_TIMER_SUPPORT) == 0) return &TIMERS;
    if (std::strcmp(id, clap::EXT_THREAD_CHECK) == 0) return &THREADS;
    return nullptr;
  }
  // Restart, process and callback requests are ignored; the tool calls resume, process and flush
  // itself.
  static void request_restart(const clap::Host*) {}
  static void request_process(const clap::Host*) {}
  static void request_callback(const clap::Host*) {}
  // ctx is the Plugin (see process and flush). Every event is accepted and recorded through
  // collect.
  static bool try_push(const clap::OutputEvents* list, const clap::EventHeader* event) {
    static_cast<Plugin*>(list->ctx)->collect(event);
    return true;
  }

  // Rescan and clear do nothing. A flush request only sets flush_requested_ for the caller to see.
  static constexpr clap::HostParams PARAMS = {
      [](const clap::Host*, uint32_t) {}, [](const clap::Host*, clap::Id, uint32_t) {},
      [](const clap::Host* h) { host_of(h)->flush_requested_ = true; }};
  static constexpr clap::HostState STATE = {[](const clap::Host* h) { host_of(h)->dirty_ = true; }};
  // A resize request records the size and passes it to resize_ when one is set, then reports
  // success. Requests to show or hide are refused.
  static constexpr clap::HostGui GUI = {
      [](const clap::Host*) {},
      [](const clap::Host* h, uint32_t width, uint32_t height) {
        host_of(h)->requested_width_ = width;
        host_of(h)->requested_height_ = height;
        if (host_of(h)->resize_) host_of(h)->resize_(static_cast<int>(width), static_cast<int>(height));
        return true;
      },
      [](const clap::Host*) { return false; }, [](const clap::Host*) { return false; },
      [](const clap::Host*, bool) {}};
  // Ids are handed out in rising order from next_timer_, and the period is not kept. run_timers
  // calls every registered timer each time.
  static constexpr clap::HostTimerSupport TIMERS = {
      [](const clap::Host* h, uint32_t, clap::Id* id) {
        Plugin* self = host_of(h);
        *id = self->next_timer_++;
        self->timers_.push_back(*id);
        return true;
      },
      [](const clap::Host* h, clap::Id id) {
        auto& timers = host_of(h)->timers_;
        const auto found = std::find(timers.begin(), timers.end(), id);
        if (found == timers.end()) return false;
        timers.erase(found);
        return true;
      }};
  // The thread that loaded the plug-in is the main thread, except inside process.
  static constexpr clap::HostThreadCheck THREADS = {
      [](const clap::Host* h) { return !in_process && std::this_thread::get_id() == host_of(h)->main_thread_; },
      [](const clap::Host*) { return in_process; }};
};

// Every failure goes through fail, which fills *error only when error is given and returns null.
// Freeing self then runs the destructor, so fields are cleared wherever a step was not completed.
std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string* error) {
  const auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return std::unique_ptr<Plugin>();
  };
  std::unique_ptr<Plugin> self(new Plugin());
  // RTLD_NOW resolves every symbol at once, so a library with an unresolved symbol fails here, not
  // later in a call.
  self->library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!self->library_) return fail(std::string("cannot load ") + path + ": " + dlerror());
  self->entry_ = static_cast<const clap::PluginEntry*>(dlsym(self->library_, "clap_entry"));
  if (!self->entry_) return fail(path + " has no clap_entry");
  if (!clap::version_compatible(self->entry_->clap_version) || !self->entry_->init(path.c_str())) {
    // Cleared so the destructor does not deinit an entry whose init was refused or never run.
    self->entry_ = nullptr;
    return fail(path + ": the library's entry refused to start");
  }
  const auto* factory = static_cast<const clap::PluginFactory*>(self->entry_->get_factory(clap::PLUGIN_FACTORY_ID));
  if (!factory || factory->get_plugin_count(factory) < 1) return fail(path + " has no plug-in factory");
  // Only the factory's first plug-in is created.
  const clap::PluginDescriptor* descriptor = factory->get_plugin_descriptor(factory, 0);
  // The host record points back at this Plugin. The Plugin lives on the heap behind the
  // unique_ptr, so that pointer stays valid for its lifetime.
  self->host_ = {clap::VERSION, self.get(), "vimble tools", "", "", "1.0", Callbacks::get_extension,
                 Callbacks::request_restart, Callbacks::request_process, Callbacks::request_callback};
  self->plugin_ = descriptor ? factory->create_plugin(factory, &self->host_, descriptor->id) : nullptr;
  if (!self->plugin_) return fail(path + ": the factory made no plug-in");
  if (!self->plugin_->init(self->plugin_)) {
    self->plugin_->destroy(self->plugin_);
    // Cleared after destroy, so the destructor neither destroys again nor calls into the plug-in.
    self->plugin_ = nullptr;
    return fail(path + ": the plug-in did not start");
  }
  self->params_ = static_cast<const clap::PluginParams*>(self->extension(clap::EXT_PARAMS));
  self->state_ = static_cast<const clap::PluginState*>(self->extension(clap::EXT_STATE));
  self->gui_ = static_cast<const clap::PluginGui*>(self->extension(clap::EXT_GUI));
  self->timer_support_ = static_cast<const clap::PluginTimerSupport*>(self->extension(clap::EXT_TIMER_SUPPORT));
  self->offline_ = self->extension(korvel::clap_shell::OFFLINE_EXTENSION);
  // The GUI and timer support are optional. Parameters, state and the offline extension are
  // required.
  if (!self->params_ || !self->state_ || !self->offline_) return fail(path + ": the plug-in lacks parameters or state");
  return self;
}

// Teardown runs in reverse of load. The editor is closed and processing stopped before destroy,
// and the entry is deinitialised before dlclose unloads its code.
Plugin::~Plugin() {
  if (plugin_) {
    close_editor();
    deactivate();
    plugin_->destroy(plugin_);
  }
  if (entry_) entry_->deinit();
  if (library_) dlclose(library_);
}

const void* Plugin::extension(const char* id) const { return plugin_->get_extension(plugin_, id); }

int Plugin::num_params() { return static_cast<int>(params_->count(plugin_)); }

int Plugin::num_programs() { return static_cast<const OfflineExtension*>(offline_)->num_programs(plugin_); }

// Activates only once. block_ is clamped to at least 1 as the largest block, with 1 as the
// smallest.
void Plugin::resume() {
  if (active_) return;
  active_ = plugin_->activate(plugin_, rate_, 1, static_cast<uint32_t>(std::max(block_, 1)));
}

void Plugin::start_process() {
  if (active_) plugin_->start_processing(plugin_);
}

// Returns false when the plug-in was not active. Processing stops before deactivation.
bool Plugin::deactivate() {
  if (!active_) return false;
  plugin_->stop_processing(plugin_);
  plugin_->deactivate(plugin_);
  active_ = false;
  return true;
}

intptr_t Plugin::load_status() { return static_cast<const OfflineExtension*>(offline_)->load_status(plugin_); }

bool Plugin::set_seed(double seed) { return static_cast<const OfflineExtension*>(offline_)->set_random_seed(plugin_, seed); }

void Plugin::set_state_folder(const std::string& folder) {
  static_cast<const OfflineExtension*>(offline_)->set_state_folder(plugin_, folder.c_str());
}

// Events are copied into 8-byte words, so each starts 8-byte aligned. A 20-byte event takes
// (20+7)/8=3 words. offsets_ records the word index where each one starts.
void Plugin::queue(const void* event, uint32_t size) {
  const size_t at = events_.size();
  events_.resize(at + (size + 7) / 8);
  std::memcpy(events_.data() + at, event, size);
  offsets_.push_back(at);
}

// A negative delta is sent at time 0. Note on and off become note events with no note id; any
// other message is passed as raw MIDI bytes.
void Plugin::send_midi(const std::vector<host::MidiMessage>& messages) {
  for (const host::MidiMessage& m : messages) {
    const auto time = static_cast<uint32_t>(std::max(m.delta, 0));
    const int kind = m.status & 0xF0;
    if (kind == 0x90 || kind == 0x80) {
      // A note on with velocity 0 counts as a note off. Velocity 64 becomes 64/127, about 0.504.
      const bool on = kind == 0x90 && m.data2 > 0;
      send_note(on, -1, static_cast<int16_t>(m.data1 & 0x7F), static_cast<int16_t>(m.status & 0x0F),
                on ? m.data2 / 127.0 : 0.0, time);
    } else {
      clap::EventMidi e{};
      e.header = {sizeof e, time, clap::CORE_EVENT_SPACE_ID, clap::EVENT_MIDI, 0};
      e.data[0] = m.status;
      e.data[1] = m.data1;
      e.data[2] = m.data2;
      queue(&e, sizeof e);
    }
  }
}

void Plugin::send_note(bool on, int32_t note_id, int16_t key, int16_t channel, double velocity, uint32_t time) {
  clap::EventNote e{};
  e.header = {sizeof e, time, clap::CORE_EVENT_SPACE_ID, static_cast<uint16_t>(on ? clap::EVENT_NOTE_ON : clap::EVENT_NOTE_OFF), 0};
  e.note_id = note_id;
  e.port_index = 0;
  e.channel = channel;
  e.key = key;
  e.velocity = velocity;
  queue(&e, sizeof e);
}

void Plugin::send_expression(int32_t expression, int32_t note_id, int16_t key, int16_t channel, double value,
                             uint32_t time) {
  clap::EventNoteExpression e{};
  e.header = {sizeof e, time, clap::CORE_EVENT_SPACE_ID, clap::EVENT_NOTE_EXPRESSION, 0};
  e.expression_id = expression;
  e.note_id = note_id;
  e.port_index = 0;
  e.channel = channel;
  e.key = key;
  e.value = value;
  queue(&e, sizeof e);
}

// Note id, port, channel and key are all -1, so the value is not tied to any note.
void Plugin::send_value(int id, double value, uint32_t time) {
  clap::EventParamValue e{};
  e.header = {sizeof e, time, clap::CORE_EVENT_SPACE_ID, clap::EVENT_PARAM_VALUE, 0};
  e.param_id = static_cast<clap::Id>(id);
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = value;
  queue(&e, sizeof e);
}

namespace {

// The pending events as the plug-in reads them, in time order.
struct EventList {
  // get returns null for an index past the end.
  std::vector<const clap::EventHeader*> events;
  static uint32_t size(const clap::InputEvents* list) {
    return static_cast<uint32_t>(static_cast<const EventList*>(list->ctx)->events.size());
  }
  static const clap::EventHeader* get(const clap::InputEvents* list, uint32_t index) {
    const auto& events = static_cast<const EventList*>(list->ctx)->events;
    return index < events.size() ? events[index] : nullptr;
  }
};

}  // namespace

// Events outside the core space are dropped. Every other event keeps its type and time, and only
// the fields its kind carries are filled in.
void Plugin::collect(const clap::EventHeader* event) {
  if (!event || event->space_id != clap::CORE_EVENT_SPACE_ID) return;
  OutputEvent out;
  out.type = event->type;
  out.time = event->time;
  switch (event->type) {
    case clap::EVENT_PARAM_VALUE: {
      const auto* e = reinterpret_cast<const clap::EventParamValue*>(event);
      out.param_id = e->param_id;
      out.value = e->value;
      break;
    }
    case clap::EVENT_PARAM_GESTURE_BEGIN:
    case clap::EVENT_PARAM_GESTURE_END:
      out.param_id = reinterpret_cast<const clap::EventParamGesture*>(event)->param_id;
      break;
    case clap::EVENT_NOTE_END:
    case clap::EVENT_NOTE_ON:
    case clap::EVENT_NOTE_OFF:
    case clap::EVENT_NOTE_CHOKE: {
      const auto* e = reinterpret_cast<const clap::EventNote*>(event);
      out.note_id = e->note_id;
      out.key = e->key;
      out.channel = e->channel;
      break;
    }
    default: break;
  }
  output_.push_back(out);
}

// Tempo, beat position and time signature are always marked present. Playing is marked only when
// t.playing is set.
void Plugin::set_transport(const vsthost::Transport& t) {
  has_transport_ = t.answers;
  transport_ = clap::EventTransport{};
  transport_.header.size = sizeof transport_;
  transport_.header.space_id = clap::CORE_EVENT_SPACE_ID;
  transport_.header.type = clap::EVENT_TRANSPORT;
  transport_.flags = clap::TRANSPORT_HAS_TEMPO | clap::TRANSPORT_HAS_BEATS_TIMELINE |
                     clap::TRANSPORT_HAS_TIME_SIGNATURE | (t.playing ? clap::TRANSPORT_IS_PLAYING : 0u);
  transport_.tempo = t.tempo;
  // Positions in quarter notes as fixed point; bars counted from position 0.
  const double bar_quarters = t.numerator * 4.0 / t.denominator;
  // In 6/8 a bar is 6*4/8=3 quarters, so a position of 7.5 quarters lies in bar 2, which starts at
  // 6 quarters.
  const double bar = std::floor(t.ppq / bar_quarters);
  transport_.song_pos_beats = std::llround(t.ppq * clap::BEATTIME_FACTOR);
  transport_.bar_start = std::llround(bar * bar_quarters * clap::BEATTIME_FACTOR);
  transport_.bar_number = static_cast<int32_t>(bar);
  transport_.tsig_num = static_cast<uint16_t>(t.numerator);
  transport_.tsig_denom = static_cast<uint16_t>(t.denominator);
}

// Each call hands every queued event to one process call and then empties the queue.
void Plugin::process(float* left, float* right, int frames) {
  EventList list;
  for (const size_t at : offsets_) list.events.push_back(reinterpret_cast<const clap::EventHeader*>(events_.data() + at));
  // stable_sort keeps events with equal times in the order they were queued.
  std::stable_sort(list.events.begin(), list.events.end(),
                   [](const clap::EventHeader* a, const clap::EventHeader* b) { return a->time < b->time; });
  const clap::InputEvents in{&list, EventList::size, EventList::get};
  const clap::OutputEvents out{this, Callbacks::try_push};
  float* channels[2] = {left, right};
  // Two 32-bit output channels, no 64-bit buffers, latency 0 and no constant channels.
  clap::AudioBuffer output{channels, nullptr, 2, 0, 0};
  clap::Process p{};
  p.steady_time = steady_time_;
  p.frames_count = static_cast<uint32_t>(std::max(frames, 0));
  p.transport = has_transport_ ? &transport_ : nullptr;
  p.audio_outputs = &output;
  p.audio_outputs_count = 1;
  p.in_events = &in;
  p.out_events = &out;
  // The flag is set only for the duration of the call, so the thread checks report the audio
  // thread then and the main thread otherwise.
  in_process = true;
  plugin_->process(plugin_, &p);
  in_process = false;
  // steady_time_ counts frames across blocks.
  steady_time_ += frames;
  events_.clear();
  offsets_.clear();
}

// Only parameter values go to the plug-in's flush, which runs outside process. Other events are
// kept for the next process block.
void Plugin::flush() {
  EventList list;
  for (const size_t at : offsets_) {
    const auto* event = reinterpret_cast<const clap::EventHeader*>(events_.data() + at);
    if (event->type == clap::EVENT_PARAM_VALUE) list.events.push_back(event);
  }
  const clap::InputEvents in{&list, EventList::size, EventList::get};
  const clap::OutputEvents out{this, Callbacks::try_push};
  params_->flush(plugin_, &in, &out);
  flush_requested_ = false;
  // Notes wait for the next block; the parameter changes are handed over.
  std::vector<uint64_t> kept;
  std::vector<size_t> kept_offsets;
  for (const size_t at : offsets_) {
    const auto* event = reinterpret_cast<const clap::EventHeader*>(events_.data() + at);
    if (event->type == clap::EVENT_PARAM_VALUE) continue;
    // A kept event's new offset is the word count of kept before it is appended, so the offsets
    // match the rebuilt buffer.
    kept_offsets.push_back(kept.size());
    kept.insert(kept.end(), events_.begin() + static_cast<std::ptrdiff_t>(at),
                events_.begin() + static_cast<std::ptrdiff_t>(at + (event->size + 7) / 8));
  }
  events_ = std::move(kept);
  offsets_ = std::move(kept_offsets);
}

namespace {

// Serves as a byte sink for save and a byte source for load. read is the next byte to hand out.
struct Buffer {
  std::string text;
  size_t read = 0;
  static int64_t write(const clap::OutputStream* stream, const void* data, uint64_t size) {
    // Short writes, as a host's stream may do: the plug-in must loop.
    const uint64_t n = std::min<uint64_t>(size, 4096);
    static_cast<Buffer*>(stream->ctx)->text.append(static_cast<const char*>(data), n);
    return static_cast<int64_t>(n);
  }
  static int64_t read_some(const clap::InputStream* stream, void* data, uint64_t size) {
    auto* self = static_cast<Buffer*>(stream->ctx);
    // At most 4096 bytes per call. Once every byte has been handed out the call returns 0, which
    // ends the stream.
    const uint64_t n = std::min<uint64_t>({size, 4096, self->text.size() - self->read});
    std::memcpy(data, self->text.data() + self->read, n);
    self->read += n;
    return static_cast<int64_t>(n);
  }
};

}  // namespace

// A failed save returns an empty string, which looks the same as an empty state.
std::string Plugin::get_chunk() {
  Buffer buffer;
  const clap::OutputStream stream{&buffer, Buffer::write};
  if (!state_->save(plugin_, &stream)) return {};
  return buffer.text;
}

// Returns the byte count on a successful load and 0 on failure.
intptr_t Plugin::set_chunk(const std::string& bytes) {
  Buffer buffer{bytes, 0};
  const clap::InputStream stream{&buffer, Buffer::read_some};
  return state_->load(plugin_, &stream) ? static_cast<intptr_t>(bytes.size()) : 0;
}

// Parameters are found by id through a linear scan over every index. When no id matches, info
// holds whatever the last query left in it.
bool Plugin::param_info(int id, clap::ParamInfo* info) {
  const int count = num_params();
  for (int index = 0; index < count; ++index) {
    if (params_->get_info(plugin_, static_cast<uint32_t>(index), info) && info->id == static_cast<clap::Id>(id))
      return true;
  }
  return false;
}

std::string Plugin::param_name(int id) {
  clap::ParamInfo info{};
  return param_info(id, &info) ? std::string(info.name) : std::string();
}

double Plugin::value(int id) {
  double v = 0;
  return params_->get_value(plugin_, static_cast<clap::Id>(id), &v) ? v : 0.0;
}

// value_to_text is split at its first space: "12.5 dB" displays as "12.5" with label "dB", and
// text without a space has an empty label.
std::string Plugin::param_display(int id) {
  char text[256] = {};
  if (!params_->value_to_text(plugin_, static_cast<clap::Id>(id), value(id), text, sizeof text)) return {};
  const std::string all(text);
  return all.substr(0, all.find(' '));
}

std::string Plugin::param_label(int id) {
  char text[256] = {};
  if (!params_->value_to_text(plugin_, static_cast<clap::Id>(id), value(id), text, sizeof text)) return {};
  const std::string all(text);
  const size_t space = all.find(' ');
  return space == std::string::npos ? std::string() : all.substr(space + 1);
}

// The normalized value is converted by the offline extension, queued and flushed at once, outside
// process.
void Plugin::set_parameter(int id, float value) {
  const auto* offline = static_cast<const OfflineExtension*>(offline_);
  send_value(id, offline->normal_to_value(plugin_, static_cast<clap::Id>(id), value));
  flush();
}

float Plugin::get_parameter(int id) {
  return static_cast<const OfflineExtension*>(offline_)->parameter(plugin_, static_cast<clap::Id>(id));
}

bool Plugin::can_be_automated(int id) {
  clap::ParamInfo info{};
  return param_info(id, &info) && (info.flags & clap::PARAM_IS_AUTOMATABLE) != 0;
}

// Fails without a GUI or when an editor is already open. The editor is embedded in an X11 parent,
// not floating.
bool Plugin::open_editor(unsigned long parent, double scale) {
  if (!gui_ || editor_) return false;
  if (!gui_->is_api_supported(plugin_, clap::WINDOW_API_X11, false)) return false;
  if (!gui_->create(plugin_, clap::WINDOW_API_X11, false)) return false;
  // editor_ is set before set_parent, so close_editor can destroy the GUI if parenting fails.
  editor_ = true;
  if (scale > 0) gui_->set_scale(plugin_, scale);
  // As a host does: the size first, for the window the editor goes into.
  uint32_t width = 0, height = 0;
  if (resize_ && gui_->get_size(plugin_, &width, &height)) resize_(static_cast<int>(width), static_cast<int>(height));
  clap::Window window{};
  window.api = clap::WINDOW_API_X11;
  window.x11 = parent;
  if (!gui_->set_parent(plugin_, &window)) {
    close_editor();
    return false;
  }
  gui_->show(plugin_);
  return true;
}

void Plugin::run_timers() {
  if (!timer_support_) return;
  // A copy is iterated, because a timer callback may register or unregister timers and so change
  // timers_.
  const std::vector<clap::Id> due = timers_;
  for (const clap::Id id : due) timer_support_->on_timer(plugin_, id);
}

bool Plugin::editor_size(uint32_t* width, uint32_t* height) { return gui_ && gui_->get_size(plugin_, width, height); }

void Plugin::close_editor() {
  if (!editor_) return;
  gui_->destroy(plugin_);
  editor_ = false;
}

std::string Plugin::name() { return plugin_->desc && plugin_->desc->name ? plugin_->desc->name : ""; }

// Unlike the pointer form above, this form also requires an open editor.
bool Plugin::editor_size(int& width, int& height) {
  uint32_t w = 0, h = 0;
  if (!editor_ || !editor_size(&w, &h)) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

bool Plugin::write_snapshot(const std::string& path, double scale) {
  return static_cast<const OfflineExtension*>(offline_)->write_snapshot(plugin_, path.c_str(), scale);
}

// The loaded plug-in is returned as a generic host::Instance.
std::unique_ptr<host::Instance> load(const std::string& path, std::string* error) { return Plugin::load(path, error); }

}  // namespace claphost
