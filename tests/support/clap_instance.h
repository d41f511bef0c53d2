// The CLAP plug-in in this test program, as a host drives it through its record: a host record
// of the test's own, and blocks of CLAP events. The shell's object is reachable (shell()) for
// what only it shows.
//
//   ClapInstance clap(44100, 128);
//   clap.value(4, 300.0);            // grain.rate, in its own units
//   clap.note(true, 60, 0.8);
//   clap.process(128);               // clap.left / clap.right hold the block
#pragma once

#include <cstring>
#include <vector>

#include "plugin/clap/clap_abi.h"
#include "plugin/clap/clap_plugin.h"

class ClapInstance {
 public:
  ClapInstance(double rate, uint32_t block) : left(block), right(block) {
    host_ = {clap::VERSION, this, "test", "", "", "1", get_extension, [](const clap::Host*) {},
             [](const clap::Host*) {}, [](const clap::Host*) {}};
    shell_ = new korvel::clap_shell::Plugin(&host_);
    plugin_ = shell_->record();
    plugin_->init(plugin_);
    plugin_->activate(plugin_, rate, 1, block);
    plugin_->start_processing(plugin_);
  }
  ~ClapInstance() {
    plugin_->stop_processing(plugin_);
    plugin_->deactivate(plugin_);
    plugin_->destroy(plugin_);
  }
  ClapInstance(const ClapInstance&) = delete;
  ClapInstance& operator=(const ClapInstance&) = delete;

  const clap::Plugin* plugin() const { return plugin_; }
  korvel::clap_shell::Plugin& shell() { return *shell_; }
  template <typename T>
  const T* extension(const char* id) const {
    return static_cast<const T*>(plugin_->get_extension(plugin_, id));
  }

  void value(uint32_t id, double v, uint32_t time = 0) {
    clap::EventParamValue e{};
    e.header = {sizeof e, time, clap::CORE_EVENT_SPACE_ID, clap::EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    e.note_id = -1;
    e.port_index = e.channel = e.key = -1;
    e.value = v;
    add(e);
  }
  void note(bool on, int16_t key, double velocity, uint32_t time = 0, int16_t channel = 0, int32_t note_id = -1) {
    clap::EventNote e{};
    e.header = {sizeof e, time, clap::CORE_EVENT_SPACE_ID,
                static_cast<uint16_t>(on ? clap::EVENT_NOTE_ON : clap::EVENT_NOTE_OFF), 0};
    e.note_id = note_id;
    e.port_index = 0;
    e.channel = channel;
    e.key = key;
    e.velocity = velocity;
    add(e);
  }
  // A note expression for the note with note_id (key and channel -1: found by the id).
  void expression(int32_t expression_id, int32_t note_id, double value, uint32_t time = 0) {
    clap::EventNoteExpression e{};
    e.header = {sizeof e, time, clap::CORE_EVENT_SPACE_ID, clap::EVENT_NOTE_EXPRESSION, 0};
    e.expression_id = expression_id;
    e.note_id = note_id;
    e.port_index = 0;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    add(e);
  }
  void midi(uint8_t status, uint8_t data1, uint8_t data2, uint32_t time = 0) {
    clap::EventMidi e{};
    e.header = {sizeof e, time, clap::CORE_EVENT_SPACE_ID, clap::EVENT_MIDI, 0};
    e.data[0] = status;
    e.data[1] = data1;
    e.data[2] = data2;
    add(e);
  }

  // One block with the events added since the last; returns what process returned. The events
  // the plug-in sent back are in sent.
  int32_t process(uint32_t frames) {
    float* channels[2] = {left.data(), right.data()};
    clap::AudioBuffer out{channels, nullptr, 2, 0, 0};
    const clap::InputEvents in{this, size, get};
    const clap::OutputEvents to_host{this, push};
    clap::Process p{};
    p.steady_time = -1;
    p.frames_count = frames;
    p.audio_outputs = &out;
    p.audio_outputs_count = 1;
    p.in_events = &in;
    p.out_events = &to_host;
    sent.clear();
    const int32_t status = plugin_->process(plugin_, &p);
    events_.clear();
    return status;
  }

  std::vector<float> left, right;
  // What the plug-in sent back in the last block: (type, parameter id or key).
  std::vector<std::pair<uint16_t, uint32_t>> sent;

 private:
  template <typename E>
  void add(const E& e) {
    std::vector<unsigned char> bytes(sizeof e);
    std::memcpy(bytes.data(), &e, sizeof e);
    events_.push_back(std::move(bytes));
  }
  static const void* get_extension(const clap::Host*, const char*) { return nullptr; }
  static uint32_t size(const clap::InputEvents* list) {
    return static_cast<uint32_t>(static_cast<ClapInstance*>(list->ctx)->events_.size());
  }
  static const clap::EventHeader* get(const clap::InputEvents* list, uint32_t i) {
    return reinterpret_cast<const clap::EventHeader*>(static_cast<ClapInstance*>(list->ctx)->events_[i].data());
  }
  static bool push(const clap::OutputEvents* list, const clap::EventHeader* e) {
    uint32_t what = 0;
    if (e->type == clap::EVENT_PARAM_VALUE || e->type == clap::EVENT_PARAM_GESTURE_BEGIN ||
        e->type == clap::EVENT_PARAM_GESTURE_END)
      what = reinterpret_cast<const clap::EventParamGesture*>(e)->param_id;
    else if (e->type <= clap::EVENT_NOTE_END)
      what = static_cast<uint32_t>(reinterpret_cast<const clap::EventNote*>(e)->key);
    static_cast<ClapInstance*>(list->ctx)->sent.emplace_back(e->type, what);
    return true;
  }

  clap::Host host_{};
  korvel::clap_shell::Plugin* shell_ = nullptr;
  const clap::Plugin* plugin_ = nullptr;
  std::vector<std::vector<unsigned char>> events_;
};
