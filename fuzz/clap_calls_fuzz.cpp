// Fuzz target: a CLAP host's calls, in any order the host's rules allow, on a fresh instance.
//
// The input is read as a sequence of valid calls through clap_entry and the plug-in's record:
// activate and deactivate (at rates and block lengths hosts use), process with events (notes
// CLAP and MIDI, wildcards, note expressions, parameter values anywhere in a double's range,
// transport), params flush with values, value and text conversions, state save and load (taken
// back, written from the parameter table with a sound, or raw bytes), and the editor created,
// idled and destroyed.
// Every block the instance renders must be finite, bounded and overwrite the host's buffer.
//
// The seed corpus (fuzz/corpus/clap_calls/) is written by this program itself:
//   CLAP_CALLS_WRITE_SEEDS=fuzz/corpus/clap_calls build-fuzz/bin/fuzz_clap_calls -runs=0
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "plugin/clap/clap_abi.h"
#include "synth/params/param_info.h"

// The plug-in's entry record, linked into this program; the Session reaches the plug-in only
// through its factory.
extern "C" const clap::PluginEntry clap_entry;

namespace {

using korvel::vimble::ParamInfo;

// Any rendered sample whose magnitude exceeds this counts as a failure, as does any sample that is
// not finite.
constexpr float OUTPUT_BOUND = 16.f;
constexpr uint32_t MAX_BLOCK = 4096;
// 1 << 17 is 131072 frames; once the total rendered passes this, run stops reading calls, which
// keeps each input short.
constexpr int MAX_FRAMES_PER_INPUT = 1 << 17;
constexpr int MAX_CALLS = 256;
// Activate picks one of these by index, so every rate a host may offer between 8 kHz and 192 kHz
// gets tried.
constexpr double RATES[] = {8000, 22050, 44100, 48000, 96000, 192000};
// Ids below this are in the parameter table; value events and text calls also pick ids past it on
// purpose.
constexpr uint32_t PARAMS = korvel::vimble::NUM_PARAM_IDS;

// Reads the fuzzer's input from its front. Past the end every byte reads as 0, so a short input
// still gives well-formed calls with the lowest values.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), end_(data + size) {}
  size_t remaining() const { return static_cast<size_t>(end_ - data_); }
  uint8_t byte() { return data_ < end_ ? *data_++ : 0; }
  bool flag() { return byte() & 1; }
  // Always takes two bytes, high one first, even when n is 0. Example: bytes 0x01 0x02 give 258,
  // and below(12) returns 258 % 12 = 6.
  uint32_t below(uint32_t n) {  // 0 .. n-1, n <= 65536
    const uint32_t raw = (static_cast<uint32_t>(byte()) << 8) | byte();
    return n ? raw % n : 0;
  }
  // Spans 0 to 1 inclusive: 0xFFFF reads as exactly 1.0.
  double unit() { return below(65536) / 65535.0; }
  // Eight bytes, high one first, taken as a raw bit pattern, so NaNs, infinities, subnormals and
  // huge values all come out.
  double any_double() {
    uint64_t raw = 0;
    for (int i = 0; i < 8; ++i) raw = (raw << 8) | byte();
    double v;
    std::memcpy(&v, &raw, sizeof v);
    return v;
  }
  // A length byte, then that many bytes, fewer if the input ends first; the result may hold zero
  // bytes.
  std::string text() {
    const size_t length = std::min<size_t>(byte(), remaining());
    std::string s(reinterpret_cast<const char*>(data_), length);
    data_ += length;
    return s;
  }

 private:
  const uint8_t* data_;
  const uint8_t* end_;
};

// Each call is chosen by one byte taken modulo CALL_COUNT, so byte 12 means PROCESS. A call that
// is skipped, such as ACTIVATE while active, reads no more bytes, and the next byte picks the next
// call.
enum Call : uint8_t {
  ACTIVATE,
  DEACTIVATE,
  PROCESS,
  FLUSH,
  TEXTS,
  SAVE,
  LOAD_TAKEN,
  LOAD_WRITTEN,
  LOAD_BYTES,
  GUI,
  CALL_COUNT
};

// A function-local static, so the atexit lambda in make_sound, which captures nothing, can still
// find the path.
std::filesystem::path& sound_path() {
  static std::filesystem::path path;
  return path;
}

// Writes one 16-bit mono PCM sound at 22050 Hz into a fresh temporary directory, once per process:
// 4000 frames of a 220 Hz sine at amplitude 20000. The RIFF size is 36 + 8000 = 8036 and the byte
// rate 22050 × 2 = 44100.
void make_sound() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vimble-clap-calls-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable string.
  if (!::mkdtemp(pattern.data())) std::abort();
  sound_path() = std::filesystem::path(pattern) / "sound.wav";
  std::ofstream out(sound_path(), std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t frames = 4000;
  out.write("RIFF", 4);
  u32(36 + frames * 2);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(22050);
  u32(44100);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(frames * 2);
  for (uint32_t i = 0; i < frames; ++i)
    u16(static_cast<uint16_t>(static_cast<int16_t>(20000 * std::sin(2 * std::numbers::pi * 220.0 * i / 22050))));
  out.close();
  // Removes the directory and the sound when the process exits; errors are ignored.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(sound_path().parent_path(), ignored);
  });
}

// Aborting makes the fuzzer record the current input as a crash; the message gives the absolute
// frame and the offending value.
[[noreturn]] void fail(const char* what, int frame, double value) {
  std::fprintf(stderr, "clap_calls: %s at frame %d: %g\n", what, frame, value);
  std::abort();
}

// Builds a state text for slot patch.1 with 0 to 11 values, each for a parameter id from 0 to 55
// and inside its default range. The ", " after each value keeps the text well-formed before
// "timestamp". With no values and no sound flag it is {"patch.1": {"timestamp": 1}}.
std::string written_state(Bytes& in) {
  std::string text = "{\"patch.1\": {";
  const uint32_t values = in.below(12);
  for (uint32_t k = 0; k < values; ++k) {
    const ParamInfo& info = ParamInfo::getParamInfo(static_cast<int>(in.below(56)));
    const double value = info.defaults.min + in.unit() * (info.defaults.max - info.defaults.min);
    // strnlen bounds the name by its array, so a name that fills the array without a terminator is
    // still read correctly.
    text += "\"" + std::string(info.name, strnlen(info.name, sizeof info.name)) + "\": " + std::to_string(value) + ", ";
  }
  text += "\"timestamp\": 1";
  if (in.flag()) text += ", \"soundfile\": \"" + sound_path().string() + "\"";
  return text + "}}";
}

// Three of the eight cases give NaN, an infinity or any bit pattern; the other five give a value
// inside the parameter's default range, or in 0..1 when that range is empty.
double param_value(Bytes& in, uint32_t id) {
  switch (in.below(8)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return in.flag() ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    case 2: return in.any_double();
    default: {
      const ParamInfo& info = ParamInfo::getParamInfo(static_cast<int>(id));
      return info.defaults.max > info.defaults.min ? info.defaults.min + in.unit() * (info.defaults.max - info.defaults.min)
                                                   : in.unit();
    }
  }
}

// The events of one call, kept in time order as a host keeps them.
class Events {
 public:
  // Reads 0 to 8 events. Times never decrease: each adds a quarter of a draw below frames and is
  // capped at frames - 1. With frames 100 and draws 40 then 80, times are 10 and 30; with frames 0
  // every time is 0.
  void read(Bytes& in, uint32_t frames) {
    const uint32_t count = in.below(9);
    uint32_t time = 0;
    for (uint32_t i = 0; i < count; ++i) {
      time = std::min(frames ? frames - 1 : 0, time + in.below(std::max(frames, 1u)) / 4);
      // Six kinds: notes take two of them, then MIDI, parameter values, note expressions and
      // transport one each.
      switch (in.below(6)) {
        case 0:
        case 1: {
          clap::EventNote e{};
          const bool on = in.flag();
          e.header = {sizeof e, time, clap::CORE_EVENT_SPACE_ID,
                      static_cast<uint16_t>(on ? clap::EVENT_NOTE_ON : in.flag() ? clap::EVENT_NOTE_OFF : clap::EVENT_NOTE_CHOKE), 0};
          // Ids run from -1 to 2, so -1, the wildcard, is tried alongside a few concrete ids.
          e.note_id = static_cast<int32_t>(in.below(4)) - 1;
          e.port_index = 0;
          e.channel = static_cast<int16_t>(in.below(17)) - 1;  // -1: any
          e.key = static_cast<int16_t>(in.below(129)) - 1;
          // One velocity in 16 is any double; the rest lie in 0..1.
          e.velocity = in.below(16) == 0 ? in.any_double() : in.unit();
          add(e);
          break;
        }
        case 2: {
          clap::EventMidi e{};
          e.header = {sizeof e, time, clap::CORE_EVENT_SPACE_ID, clap::EVENT_MIDI, 0};
          static constexpr uint8_t KINDS[] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0};
          // The upper nibble picks the message kind and the lower one the channel; 0xF0 yields
          // system messages.
          e.data[0] = static_cast<uint8_t>(KINDS[in.below(8)] | in.below(16));
          e.data[1] = static_cast<uint8_t>(in.below(128));
          e.data[2] = static_cast<uint8_t>(in.below(128));
          add(e);
          break;
        }
        case 3: value(in, time); break;
        case 4: {
          clap::EventNoteExpression e{};
          e.header = {sizeof e, time, clap::CORE_EVENT_SPACE_ID, clap::EVENT_NOTE_EXPRESSION, 0};
          e.expression_id = static_cast<int32_t>(in.below(8));
          e.note_id = static_cast<int32_t>(in.below(4)) - 1;
          e.port_index = 0;
          e.channel = static_cast<int16_t>(in.below(17)) - 1;
          e.key = static_cast<int16_t>(in.below(129)) - 1;
          e.value = in.below(8) == 0 ? in.any_double() : in.unit() * 240 - 120;
          add(e);
          break;
        }
        default: {
          clap::EventTransport e{};
          e.header = {sizeof e, time, clap::CORE_EVENT_SPACE_ID, clap::EVENT_TRANSPORT, 0};
          e.flags = in.byte();
          e.tempo = in.below(8) == 0 ? in.any_double() : 30 + in.unit() * 270;
          // Tempo and time signature may take any value, a zero signature included.
          e.song_pos_beats = static_cast<int64_t>(in.below(65536)) << 24;
          e.bar_start = e.song_pos_beats;
          e.tsig_num = static_cast<uint16_t>(in.below(20));
          e.tsig_denom = static_cast<uint16_t>(in.below(20));
          add(e);
          break;
        }
      }
    }
  }
  void value(Bytes& in, uint32_t time) {
    clap::EventParamValue e{};
    e.header = {sizeof e, time, clap::CORE_EVENT_SPACE_ID, clap::EVENT_PARAM_VALUE, 0};
    // Now and then an id past the table: a host may hold a stale one.
    e.param_id = in.below(32) == 0 ? PARAMS + in.below(100) : in.below(PARAMS);
    // -1 in every address field makes the value apply to the parameter as a whole.
    e.note_id = e.port_index = e.channel = e.key = -1;
    e.value = param_value(in, e.param_id);
    add(e);
  }
  // Binds the record to this object through ctx; size and get read the live vector on every call.
  const clap::InputEvents* list() {
    list_ = {this, size, get};
    return &list_;
  }
  void clear() { events_.clear(); }

 private:
  // Stores each event in its own buffer of 64-bit words, rounded up, so the event is 8-byte
  // aligned and its address does not change when the outer vector grows.
  template <typename E>
  void add(const E& e) {
    std::vector<uint64_t> bytes((sizeof e + 7) / 8);
    std::memcpy(bytes.data(), &e, sizeof e);
    events_.push_back(std::move(bytes));
  }
  static uint32_t size(const clap::InputEvents* l) { return static_cast<uint32_t>(static_cast<Events*>(l->ctx)->events_.size()); }
  static const clap::EventHeader* get(const clap::InputEvents* l, uint32_t i) {
    return reinterpret_cast<const clap::EventHeader*>(static_cast<Events*>(l->ctx)->events_[i].data());
  }
  std::vector<std::vector<uint64_t>> events_;
  clap::InputEvents list_{};
};

// Owns one plug-in instance for one input and follows the host's rules: activate before
// processing, stop before deactivating, deactivate before destroying.
class Session {
 public:
  // The host record answers every extension query with null and ignores the three requests; the
  // instance is the factory's first plug-in, and the program aborts when it cannot be created or
  // initialised.
  Session() {
    host_ = {clap::VERSION, this, "fuzz", "", "", "1", [](const clap::Host*, const char*) -> const void* { return nullptr; },
             [](const clap::Host*) {}, [](const clap::Host*) {}, [](const clap::Host*) {}};
    const auto* factory = static_cast<const clap::PluginFactory*>(clap_entry.get_factory(clap::PLUGIN_FACTORY_ID));
    plugin_ = factory->create_plugin(factory, &host_, factory->get_plugin_descriptor(factory, 0)->id);
    if (!plugin_ || !plugin_->init(plugin_)) std::abort();
    params_ = static_cast<const clap::PluginParams*>(plugin_->get_extension(plugin_, clap::EXT_PARAMS));
    state_ = static_cast<const clap::PluginState*>(plugin_->get_extension(plugin_, clap::EXT_STATE));
    gui_ = static_cast<const clap::PluginGui*>(plugin_->get_extension(plugin_, clap::EXT_GUI));
    timers_ = static_cast<const clap::PluginTimerSupport*>(plugin_->get_extension(plugin_, clap::EXT_TIMER_SUPPORT));
    // Two channels of MAX_BLOCK floats each, laid out one after the other.
    outputs_.assign(2 * MAX_BLOCK, 0.f);
  }
  ~Session() {
    if (active_) plugin_->deactivate(plugin_);
    plugin_->destroy(plugin_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Ends at 256 calls, at the end of the input, or once more than MAX_FRAMES_PER_INPUT frames have
  // been rendered.
  void run(Bytes& in) {
    for (int calls = 0; calls < MAX_CALLS && in.remaining() > 0; ++calls) {
      step(static_cast<Call>(in.byte() % CALL_COUNT), in);
      if (frames_ > MAX_FRAMES_PER_INPUT) break;
    }
  }

 private:
  void step(Call call, Bytes& in) {
    switch (call) {
      case ACTIVATE:
        if (active_) break;
        // block_ is the largest block, 1 to 4096, promised at activation; PROCESS stays below it
        // and runs only while active, so it never sees the starting 512.
        block_ = 1 + in.below(MAX_BLOCK);
        active_ = plugin_->activate(plugin_, RATES[in.below(std::size(RATES))], 1, block_);
        if (active_) plugin_->start_processing(plugin_);
        break;
      case DEACTIVATE:
        if (!active_) break;
        plugin_->stop_processing(plugin_);
        plugin_->deactivate(plugin_);
        active_ = false;
        break;
      case PROCESS: {
        if (!active_) break;
        // Zero frames are allowed, since a host may send events with an empty block.
        const uint32_t frames = in.below(block_ + 1);
        events_.read(in, frames);
        process(frames);
        // Cleared so one block's events never reach the next call.
        events_.clear();
        break;
      }
      // Allowed whether active or not; 0 to 5 value events at time 0, and anything sent back goes
      // through push.
      case FLUSH: {
        const uint32_t count = in.below(6);
        for (uint32_t i = 0; i < count; ++i) events_.value(in, 0);
        const clap::OutputEvents out{this, push};
        params_->flush(plugin_, events_.list(), &out);
        events_.clear();
        break;
      }
      case TEXTS: {
        // Up to three ids past the table are tried.
        const auto id = static_cast<clap::Id>(in.below(PARAMS + 4));
        char text[64];
        double value = 0;
        params_->get_value(plugin_, id, &value);
        // 0 to 64, never more than the 64-byte buffer; success with strlen >= capacity means there
        // was no room left for the terminator.
        const uint32_t capacity = in.below(65);
        if (params_->value_to_text(plugin_, id, param_value(in, id), text, capacity) && std::strlen(text) >= capacity)
          fail("text longer than its buffer", frames_, capacity);
        const std::string typed = in.text();
        if (params_->text_to_value(plugin_, id, typed.c_str(), &value) && !std::isfinite(value))
          fail("text read as a number that is not finite", frames_, value);
        break;
      }
      case SAVE: {
        // The write callback appends and reports every byte as accepted, so taken_ ends up holding
        // the whole saved state.
        taken_.clear();
        const clap::OutputStream out{this, [](const clap::OutputStream* s, const void* data, uint64_t size) -> int64_t {
                                       static_cast<Session*>(s->ctx)->taken_.append(static_cast<const char*>(data), size);
                                       return static_cast<int64_t>(size);
                                     }};
        state_->save(plugin_, &out);
        break;
      }
      // Loads the last saved state, or an empty one if nothing has been saved yet.
      case LOAD_TAKEN: load(taken_); break;
      case LOAD_WRITTEN: load(written_state(in)); break;
      case LOAD_BYTES: load(in.text()); break;
      case GUI: {
        // The editor's views take long to build: one editor per input keeps the runs many.
        if (gui_opened_ || !gui_->create(plugin_, clap::WINDOW_API_X11, false)) break;
        gui_opened_ = true;
        if (in.flag()) gui_->set_scale(plugin_, 0.5 + in.unit() * 2);
        clap::Window window{};
        window.api = clap::WINDOW_API_X11;
        window.x11 = 0;  // off-screen
        gui_->set_parent(plugin_, &window);
        const uint32_t ticks = in.below(4);
        for (uint32_t i = 0; i < ticks; ++i) timers_->on_timer(plugin_, clap::INVALID_ID);
        gui_->destroy(plugin_);
        break;
      }
      case CALL_COUNT: break;
    }
  }

  // The text is copied into reading_ because the read callback finds it through the Session. Each
  // read hands over at most 97 bytes and then 0 at the end, so the plug-in must loop over short
  // reads.
  void load(const std::string& text) {
    reading_ = text;
    read_at_ = 0;
    const clap::InputStream stream{this, [](const clap::InputStream* s, void* data, uint64_t size) -> int64_t {
                                     auto* self = static_cast<Session*>(s->ctx);
                                     const uint64_t n = std::min<uint64_t>({size, 97, self->reading_.size() - self->read_at_});
                                     std::memcpy(data, self->reading_.data() + self->read_at_, n);
                                     self->read_at_ += n;
                                     return static_cast<int64_t>(n);
                                   }};
    state_->load(plugin_, &stream);
  }

  // Accepts every event; the only check is that parameter values sent back are finite.
  static bool push(const clap::OutputEvents*, const clap::EventHeader* event) {
    if (event->type == clap::EVENT_PARAM_VALUE &&
        !std::isfinite(reinterpret_cast<const clap::EventParamValue*>(event)->value))
      fail("a value sent back that is not finite", 0, reinterpret_cast<const clap::EventParamValue*>(event)->value);
    return true;
  }

  void process(uint32_t frames) {
    float* channels[2] = {outputs_.data(), outputs_.data() + MAX_BLOCK};
    // NaN in every sample beforehand makes any sample the plug-in leaves unwritten fail the finite
    // check below.
    std::fill(outputs_.begin(), outputs_.end(), std::numeric_limits<float>::quiet_NaN());
    clap::AudioBuffer out{channels, nullptr, 2, 0, 0};
    const clap::OutputEvents to_host{this, push};
    clap::Process p{};
    // The running total of frames, so steady time keeps rising across blocks and activations.
    p.steady_time = frames_;
    p.frames_count = frames;
    p.audio_outputs = &out;
    p.audio_outputs_count = 1;
    p.in_events = events_.list();
    p.out_events = &to_host;
    if (plugin_->process(plugin_, &p) == clap::PROCESS_ERROR) fail("process failed", frames_, 0);
    for (int c = 0; c < 2; ++c)
      for (uint32_t i = 0; i < frames; ++i) {
        const float v = channels[c][i];
        if (!std::isfinite(v)) fail("sample not finite", frames_ + static_cast<int>(i), v);
        if (std::abs(v) > OUTPUT_BOUND) fail("sample out of range", frames_ + static_cast<int>(i), v);
      }
    // Advanced only after the checks, so failure messages give absolute frame numbers.
    frames_ += static_cast<int>(frames);
  }

  clap::Host host_{};
  const clap::Plugin* plugin_ = nullptr;
  const clap::PluginParams* params_ = nullptr;
  const clap::PluginState* state_ = nullptr;
  const clap::PluginGui* gui_ = nullptr;
  const clap::PluginTimerSupport* timers_ = nullptr;
  bool active_ = false;
  bool gui_opened_ = false;
  uint32_t block_ = 512;
  int frames_ = 0;
  // taken_ holds the last saved state; reading_ and read_at_ form the cursor that load's callback
  // reads from.
  std::string taken_, reading_;
  size_t read_at_ = 0;
  Events events_;
  std::vector<float> outputs_;
};

// Each seed is a script of bytes as run reads them, with the call enumerators as selector bytes;
// files are named seed0, seed1 and so on.
void write_seeds(const std::filesystem::path& dir) {
  const std::vector<std::vector<uint8_t>> seeds = {
      // A state with the sound, activated, notes and values in blocks, a flush, the state taken
      // back and loaded while active, the editor, deactivated.
      {LOAD_WRITTEN, 3, 0, 4, 0, 0x40, 0, 5, 0x80, 0, 1, ACTIVATE, 0, 0x7F, 2, PROCESS, 0, 0x80, 3, 0, 0, 1, 0, 0,
       0, 0, 60, 0x60, 0, 3, 0, 0, 0, 4, 5, 0x20, 0, PROCESS, 0, 0x80, 0, FLUSH, 0, 2, 0, 56, 5, 0, 0, 0, 4, 7,
       SAVE, LOAD_TAKEN, PROCESS, 0, 0x80, 0, GUI, 1, 0x80, 0, 0, 2, DEACTIVATE},
      // Odd texts and values, a raw chunk, small and large blocks.
      {TEXTS, 0, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 64, 3, 'n', 'a', 'n', LOAD_BYTES, 3, 'x', '{', '[', ACTIVATE, 0, 63,
       5, PROCESS, 0, 64, 1, 0, 0, 2, 0xF5, 1, 2, DEACTIVATE, ACTIVATE, 0x0F, 0xFF, 0, PROCESS, 0x0F, 0xFF, 0},
  };
  std::filesystem::create_directories(dir);
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(dir / ("seed" + std::to_string(i)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
  }
}

}  // namespace

// Font matching keeps process-long caches inside the font library that the leak checker cannot
// trace back to a live pointer; they are not the plug-in's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Seeds are written only when the variable names a directory. The sound is made once for all
// inputs. With no buffer, std::cerr discards whatever is written to it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("CLAP_CALLS_WRITE_SEEDS")) write_seeds(dir);
  make_sound();
  std::cerr.rdbuf(nullptr);  // parse errors of raw states are written to the error stream
  return 0;
}

// A fresh Session for every input means nothing carries over between inputs; the destructor
// deactivates and destroys the instance.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  Session session;
  session.run(in);
  return 0;
}
