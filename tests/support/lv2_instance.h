// The LV2 plug-in in this test program, as a host drives it: URID map, instantiate through
// lv2_descriptor, ports connected to buffers of this object, MIDI and time positions forged
// into the atom port. The instance's object is reachable (plugin()) for what only it shows.
//
//   Lv2Instance lv2(44100, 256);
//   lv2.midi(0, 0x90, 60, 100);
//   lv2.run(256);                    // lv2.left / lv2.right hold the block
#pragma once

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/lv2/lv2_plugin.h"
#include "plugin/lv2/lv2_ports.h"

// Only index 0 is ever asked for, so the program's first LV2 descriptor is the plug-in under test.
extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

class Lv2Instance {
 public:
  // Members start in declaration order, so left is built before right takes its size; block_ is
  // kept as a member because the options entry points at it.
  Lv2Instance(double rate, int32_t block) : left(static_cast<size_t>(block)), right(left.size()), block_(block) {
    // 8192 words of 8 bytes give the atom port 65536 bytes; uint64_t elements keep the sequence
    // 8-byte aligned as atoms need.
    events_.assign(8192, 0);
    for (int id = 0; id < korvel::lv2::NUM_CONTROLS; ++id) controls[static_cast<size_t>(id)] = korvel::lv2::port_default(id);
    // A single option, the maximum block length as an Int atom read from block_, then the all-zero
    // entry that ends the list.
    options_ = {{LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), urid(LV2_ATOM__Int), &block_},
                {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    // The feature and its array live on the stack, so they are only handed over for the
    // instantiate call; options_ itself is a member and stays.
    const LV2_Feature options{LV2_OPTIONS__options, options_.data()};
    const LV2_Feature* features[] = {&map_feature_, &options, nullptr};
    descriptor_ = lv2_descriptor(0);
    handle_ = descriptor_->instantiate(descriptor_, rate, "", features);
    // Without a handle no port is connected and nothing is activated; the destructor checks for
    // the same case.
    if (!handle_) return;
    descriptor_->connect_port(handle_, korvel::lv2::OUT_LEFT, left.data());
    descriptor_->connect_port(handle_, korvel::lv2::OUT_RIGHT, right.data());
    descriptor_->connect_port(handle_, korvel::lv2::EVENTS, events_.data());
    for (int id = 0; id < korvel::lv2::NUM_CONTROLS; ++id)
      descriptor_->connect_port(handle_, korvel::lv2::control_port(id), &controls[static_cast<size_t>(id)]);
    // The events port must hold a valid empty sequence before the first run, so the header is
    // written after connecting and before activate.
    clear_events();
    descriptor_->activate(handle_);
  }
  ~Lv2Instance() {
    if (!handle_) return;
    descriptor_->deactivate(handle_);
    descriptor_->cleanup(handle_);
  }
  Lv2Instance(const Lv2Instance&) = delete;
  Lv2Instance& operator=(const Lv2Instance&) = delete;

  LV2_Handle handle() const { return handle_; }
  const LV2_Descriptor* descriptor() const { return descriptor_; }
  korvel::lv2::Plugin& plugin() { return *static_cast<korvel::lv2::Plugin*>(handle_); }
  const LV2_Feature* map_feature() const { return &map_feature_; }

  // Audio thread (the test's): one block of frames (at most the block length), then the
  // events are gone.
  void run(uint32_t frames) {
    descriptor_->run(handle_, frames);
    // Events added by midi() and position() collect until a run; resetting here makes each block
    // start with an empty sequence.
    clear_events();
  }
  void midi(int64_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    const uint8_t bytes[3] = {status, data1, data2};
    // Program-change messages (status 0xC0 to 0xCF) carry one data byte, so they are appended as 2
    // bytes; every other status gets 3.
    append(frame, urid(LV2_MIDI__MidiEvent), bytes, (status & 0xF0) == 0xC0 ? 2 : 3);
  }
  void position(float speed, float bpm, int64_t bar, float bar_beat, float beats_per_bar, int32_t beat_unit) {
    // The forge writes the whole Position object into this local, 8-byte aligned buffer before it
    // is copied into the sequence.
    alignas(8) uint8_t buffer[512];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map_);
    lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
    LV2_Atom_Forge_Frame frame;
    // Object id 0 with type time:Position; each key below is followed by its value.
    lv2_atom_forge_object(&forge, &frame, 0, urid(LV2_TIME__Position));
    lv2_atom_forge_key(&forge, urid(LV2_TIME__speed));
    lv2_atom_forge_float(&forge, speed);
    lv2_atom_forge_key(&forge, urid(LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float(&forge, bpm);
    lv2_atom_forge_key(&forge, urid(LV2_TIME__bar));
    lv2_atom_forge_long(&forge, bar);
    lv2_atom_forge_key(&forge, urid(LV2_TIME__barBeat));
    lv2_atom_forge_float(&forge, bar_beat);
    lv2_atom_forge_key(&forge, urid(LV2_TIME__beatsPerBar));
    lv2_atom_forge_float(&forge, beats_per_bar);
    lv2_atom_forge_key(&forge, urid(LV2_TIME__beatUnit));
    lv2_atom_forge_int(&forge, beat_unit);
    lv2_atom_forge_pop(&forge, &frame);
    const auto* object = reinterpret_cast<const LV2_Atom*>(buffer);
    // The forged atom's header sits at the buffer's start and its body follows it, so the body is
    // appended with the object's type and size, at frame 0.
    append(0, object->type, object + 1, object->size);
  }

  // New URIs get the map's size plus one, so ids start at 1 and 0 is never handed out; emplace
  // leaves an existing entry, so a URI mapped again keeps its id. The lock lets the plug-in's map
  // calls and the test's share ids_.
  LV2_URID urid(const char* uri) {
    std::lock_guard<std::mutex> lock(map_mutex_);
    auto [at, added] = ids_.emplace(uri, static_cast<LV2_URID>(ids_.size() + 1));
    return at->second;
  }

  // Connected to the control ports by address: writing these between runs changes what the plug-in
  // reads.
  std::array<float, korvel::lv2::NUM_CONTROLS> controls{};
  std::vector<float> left, right;

 private:
  static LV2_URID map_uri(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<Lv2Instance*>(handle)->urid(uri);
  }
  void clear_events() {
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(events_.data());
    sequence->atom.type = urid(LV2_ATOM__Sequence);
    // A size of just the sequence body (unit and pad) marks an empty sequence, dropping every
    // event appended before.
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
  }
  void append(int64_t frame, uint32_t type, const void* body, uint32_t size) {
    alignas(8) uint8_t buffer[sizeof(LV2_Atom_Event) + 512];
    auto* event = reinterpret_cast<LV2_Atom_Event*>(buffer);
    event->time.frames = frame;
    event->body.type = type;
    event->body.size = size;
    std::memcpy(event + 1, body, size);
    // The capacity is in bytes, words times 8; lv2_atom_sequence_append_event drops an event that
    // no longer fits.
    lv2_atom_sequence_append_event(reinterpret_cast<LV2_Atom_Sequence*>(events_.data()),
                                   static_cast<uint32_t>(events_.size() * sizeof(uint64_t)), event);
  }

  int32_t block_;
  std::mutex map_mutex_;
  std::map<std::string, LV2_URID> ids_;
  // Declared after the mutex and ids_, and pointing at this object, so map calls reach urid().
  LV2_URID_Map map_{this, map_uri};
  LV2_Feature map_feature_{LV2_URID__map, &map_};
  std::vector<LV2_Options_Option> options_;
  std::vector<uint64_t> events_;
  const LV2_Descriptor* descriptor_ = nullptr;
  LV2_Handle handle_ = nullptr;
};
