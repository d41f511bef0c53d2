// Fuzz target: an LV2 host's calls, in any order a host may make them, on a fresh instance.
//
// The input is read as a sequence of calls through the descriptor and its extension data: control
// port values (NaN, infinities and values far out of range among them), MIDI events of any bytes
// at any offset, time positions with any numbers, blocks of any length up to the host's longest
// (no frames included), state saved and handed back, state of raw bytes or of the wrong type,
// activate and deactivate. Every block must be finite and bounded and must overwrite the host's
// buffers.
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "plugin/lv2/lv2_ports.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

// Each output sample's magnitude must be at most this after a run; a NaN fails the check too.
constexpr float OUTPUT_BOUND = 16.f;
// The largest maxBlockLength offered: the block is drawn as 1 + u32 % 2048, so 1 to 2048 frames.
constexpr int32_t MAX_BLOCK = 2048;
constexpr int MAX_CALLS = 256;
constexpr double RATES[] = {8000, 22050, 44100, 48000, 96000, 192000};

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), end_(data + size) {}
  size_t remaining() const { return static_cast<size_t>(end_ - data_); }
  // Past the end of the input every read gives 0, so a short input still completes whichever call
  // it started.
  uint8_t byte() { return data_ < end_ ? *data_++ : 0; }
  uint32_t u32() {
    uint32_t v = 0;
    // Big-endian: the bytes 01 02 03 04 give 0x01020304.
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return v;
  }
  float any_float() {
    const uint32_t raw = u32();
    float v;
    std::memcpy(&v, &raw, sizeof v);
    return v;
  }
  std::string text() {
    // Up to 255 * 4 = 1020 bytes, cut to what remains of the input.
    const size_t wanted = static_cast<size_t>(byte()) * 4;
    const size_t length = std::min(wanted, remaining());
    std::string s(reinterpret_cast<const char*>(data_), length);
    data_ += length;
    return s;
  }

 private:
  const uint8_t* data_;
  const uint8_t* end_;
};

// CALL_COUNT is the modulus for choosing a call, so a byte % CALL_COUNT never selects it.
enum Call : uint8_t { PORT, MIDI, POSITION, RUN, SAVE_RESTORE, RESTORE_BYTES, ACTIVATE, DEACTIVATE, CALL_COUNT };

struct Host {
  std::map<std::string, LV2_URID> ids;
  // Ids start at 1 and grow with the map's size; emplace keeps the first id, so a repeated URI
  // gets the same id and 0 is never handed out.
  LV2_URID map(const char* uri) { return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second; }
  static LV2_URID map_uri(LV2_URID_Map_Handle h, const char* uri) { return static_cast<Host*>(h)->map(uri); }
};

struct Stored {
  uint32_t key = 0, type = 0;
  std::string value;
};

LV2_State_Status store(LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) {
  auto* s = static_cast<Stored*>(h);
  s->key = key;
  s->type = type;
  s->value.assign(static_cast<const char*>(value), size);
  return LV2_STATE_SUCCESS;
}

const void* retrieve(LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
  auto* s = static_cast<Stored*>(h);
  // A key other than the stored one reads as absent, so the instance sees no value for it.
  if (key != s->key) return nullptr;
  *size = s->value.size();
  *type = s->type;
  *flags = LV2_STATE_IS_POD;
  return s->value.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  Host host;
  LV2_URID_Map map{&host, Host::map_uri};
  // Read before instantiation because the instance receives it as the buf-size option.
  int32_t block = 1 + static_cast<int32_t>(in.u32() % MAX_BLOCK);
  // The options list ends with an all-zero entry, and the option's value points at block.
  std::vector<LV2_Options_Option> options = {
      {LV2_OPTIONS_INSTANCE, 0, host.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), host.map(LV2_ATOM__Int), &block},
      {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
  const LV2_Feature map_feature{LV2_URID__map, &map};
  const LV2_Feature options_feature{LV2_OPTIONS__options, options.data()};
  const LV2_Feature* features[] = {&map_feature, &options_feature, nullptr};
  const LV2_Descriptor* d = lv2_descriptor(0);
  // The sample rate is one of the six RATES, chosen by the input byte modulo 6.
  LV2_Handle instance = d->instantiate(d, RATES[in.byte() % std::size(RATES)], "", features);
  if (!instance) std::abort();
  const auto* state = static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));

  std::vector<float> left(static_cast<size_t>(block)), right(left.size());
  std::array<float, korvel::lv2::NUM_CONTROLS> controls{};
  for (int id = 0; id < korvel::lv2::NUM_CONTROLS; ++id) controls[static_cast<size_t>(id)] = korvel::lv2::port_default(id);
  // 4096 words give an 8-aligned sequence buffer of 32768 bytes, shared by every event appended
  // before the next run.
  std::vector<uint64_t> events(4096, 0);
  auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(events.data());
  // Empties the sequence: its size covers only the body header, so the next run sees only the
  // events appended after it.
  const auto clear = [&] {
    sequence->atom.type = host.map(LV2_ATOM__Sequence);
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
  };
  clear();
  d->connect_port(instance, korvel::lv2::OUT_LEFT, left.data());
  d->connect_port(instance, korvel::lv2::OUT_RIGHT, right.data());
  d->connect_port(instance, korvel::lv2::EVENTS, events.data());
  for (int id = 0; id < korvel::lv2::NUM_CONTROLS; ++id)
    d->connect_port(instance, korvel::lv2::control_port(id), &controls[static_cast<size_t>(id)]);
  bool active = false;
  // Frames are passed as given, so they may be negative or past the block, and events over 256
  // bytes are dropped; once the 32768-byte capacity is full, lv2_atom_sequence_append_event adds
  // nothing more.
  const auto append = [&](int64_t frame, uint32_t type, const void* body, uint32_t bytes) {
    alignas(8) uint8_t buffer[sizeof(LV2_Atom_Event) + 256];
    if (bytes > 256) return;
    auto* event = reinterpret_cast<LV2_Atom_Event*>(buffer);
    event->time.frames = frame;
    event->body.type = type;
    event->body.size = bytes;
    std::memcpy(event + 1, body, bytes);
    lv2_atom_sequence_append_event(sequence, static_cast<uint32_t>(events.size() * sizeof(uint64_t)), event);
  };

  for (int call = 0; call < MAX_CALLS && in.remaining() > 0; ++call) {
    switch (static_cast<Call>(in.byte() % CALL_COUNT)) {
      // Since C++17 the right side is evaluated first: an odd byte picks raw float bits (NaN or
      // infinities possible), otherwise byte / 255 in 0..1, and only then is the port index read.
      case PORT: controls[in.byte() % controls.size()] = in.byte() & 1 ? in.any_float() : in.byte() / 255.f; break;
      case MIDI: {
        const uint8_t bytes[3] = {in.byte(), in.byte(), in.byte()};
        const int64_t frame = static_cast<int64_t>(static_cast<int32_t>(in.u32()));
        append(frame, host.map(LV2_MIDI__MidiEvent), bytes, 1 + in.byte() % 3);
        break;
      }
      case POSITION: {
        alignas(8) uint8_t buffer[256];
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &map);
        lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
        LV2_Atom_Forge_Frame frame;
        // A blank object (id 0) of type time Position; each key below is left out when its byte is
        // odd.
        lv2_atom_forge_object(&forge, &frame, 0, host.map(LV2_TIME__Position));
        const char* keys[] = {LV2_TIME__speed, LV2_TIME__beatsPerMinute, LV2_TIME__bar, LV2_TIME__barBeat,
                              LV2_TIME__beat, LV2_TIME__beatsPerBar, LV2_TIME__beatUnit};
        for (const char* key : keys) {
          if (in.byte() & 1) continue;
          lv2_atom_forge_key(&forge, host.map(key));
          switch (in.byte() % 4) {
            case 0: lv2_atom_forge_float(&forge, in.any_float()); break;
            case 1: lv2_atom_forge_double(&forge, static_cast<double>(in.any_float()) * in.u32()); break;
            case 2: lv2_atom_forge_int(&forge, static_cast<int32_t>(in.u32())); break;
            // A u32 shifted by 0 to 31 bits, so values reach about 2^63.
            default: lv2_atom_forge_long(&forge, static_cast<int64_t>(in.u32()) << (in.byte() % 32)); break;
          }
        }
        lv2_atom_forge_pop(&forge, &frame);
        const auto* object = reinterpret_cast<const LV2_Atom*>(buffer);
        // At most seven keys of 24 bytes each plus the header fit in 256 bytes, so the body is
        // never over append's limit.
        append(0, object->type, object + 1, object->size);
        break;
      }
      case RUN: {
        const auto frames = static_cast<uint32_t>(in.u32() % static_cast<uint32_t>(block + 1));
        // Filling with 1e30 makes any sample the run leaves unwritten fail the bound check.
        std::fill(left.begin(), left.end(), 1e30f);
        std::fill(right.begin(), right.end(), 1e30f);
        d->run(instance, frames);
        // Cleared after the run so that the same events are not delivered again in the next block.
        clear();
        for (uint32_t i = 0; i < frames; ++i)
          if (!(std::fabs(left[i]) <= OUTPUT_BOUND && std::fabs(right[i]) <= OUTPUT_BOUND)) std::abort();
        break;
      }
      case SAVE_RESTORE: {
        Stored saved;
        // A round trip of the instance's own state must succeed in both directions.
        if (state->save(instance, store, &saved, 0, nullptr) != LV2_STATE_SUCCESS) std::abort();
        if (state->restore(instance, retrieve, &saved, 0, nullptr) != LV2_STATE_SUCCESS) std::abort();
        break;
      }
      case RESTORE_BYTES: {
        // The plug-in's state key with either the String type or an arbitrary byte as type id,
        // which may equal any id mapped so far; restore's status is not checked, since any outcome
        // is allowed.
        Stored bytes{host.map(korvel::lv2::STATE_KEY_URI), in.byte() & 1 ? host.map(LV2_ATOM__String) : in.byte(),
                     in.text()};
        state->restore(instance, retrieve, &bytes, 0, nullptr);
        break;
      }
      // The flag keeps activate and deactivate from being called twice in a row.
      case ACTIVATE:
        if (!active) d->activate(instance);
        active = true;
        break;
      case DEACTIVATE:
        if (active) d->deactivate(instance);
        active = false;
        break;
      case CALL_COUNT: break;
    }
  }
  // Deactivated before cleanup, as a host would do.
  if (active) d->deactivate(instance);
  d->cleanup(instance);
  return 0;
}
