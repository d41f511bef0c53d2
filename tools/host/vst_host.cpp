// The VST 2.4 host harness: library loading, the host callback and the typed dispatcher helpers.
#include "host/vst_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vsthost {

namespace {

// Callbacks made while the entry point runs come before the record is known to us.
thread_local Plugin* plugin_being_created = nullptr;

// Answered to audioMasterVersion, even when a callback comes with no instance to route it to.
constexpr intptr_t HOST_VERSION = 2400;

}  // namespace

EventList::EventList(const std::vector<MidiMessage>& messages) {
  midi_.resize(messages.size());
  for (size_t i = 0; i < messages.size(); ++i) {
    vst2::VstMidiEvent& e = midi_[i];
    std::memset(&e, 0, sizeof(e));
    e.type = vst2::kVstMidiType;
    e.byteSize = sizeof(vst2::VstMidiEvent);
    e.deltaFrames = messages[i].delta;
    e.midiData[0] = static_cast<char>(messages[i].status);
    e.midiData[1] = static_cast<char>(messages[i].data1);
    e.midiData[2] = static_cast<char>(messages[i].data2);
  }
  // Two header words, then one slot per message but never fewer than two: three messages give 5
  // entries, none gives 4, the spare slots left zero.
  header_.assign(2 + std::max<size_t>(messages.size(), 2), 0);
  header_[0] = static_cast<intptr_t>(messages.size());
  // The pointers point into midi_, so the list is valid only while this EventList lives unchanged.
  for (size_t i = 0; i < messages.size(); ++i) header_[2 + i] = reinterpret_cast<intptr_t>(&midi_[i]);
}

std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string* error) {
  std::unique_ptr<Plugin> plugin(new Plugin());
  // RTLD_NOW resolves every symbol here, so an unresolved one fails the load, not a later call.
  plugin->library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!plugin->library_) {
    if (error) *error = "cannot load " + path + ": " + dlerror();
    return nullptr;
  }
  auto entry = reinterpret_cast<EntryPoint>(dlsym(plugin->library_, "VSTPluginMain"));
  if (!entry) {
    if (error) *error = path + " has no VSTPluginMain";
    return nullptr;
  }
  if (!plugin->instantiate(entry)) {
    if (error) *error = path + " did not return a VST 2.4 effect";
    return nullptr;
  }
  return plugin;
}

std::unique_ptr<Plugin> Plugin::create(EntryPoint entry, std::string* error) {
  std::unique_ptr<Plugin> plugin(new Plugin());
  if (!entry || !plugin->instantiate(entry)) {
    if (error) *error = "the entry point did not return a VST 2.4 effect";
    return nullptr;
  }
  return plugin;
}

bool Plugin::instantiate(EntryPoint entry) {
  // Set around the entry call only: callbacks made while the entry point runs find this instance
  // through it, since effect->user is not yet set.
  plugin_being_created = this;
  effect_ = entry(&Plugin::host_callback);
  plugin_being_created = nullptr;
  if (!effect_ || effect_->magic != vst2::kEffectMagic) {
    effect_ = nullptr;
    return false;
  }
  effect_->user = this;
  return true;
}

// The instance is closed before the library goes, since its dispatcher is code inside that
// library.
Plugin::~Plugin() {
  close();
  if (library_) dlclose(library_);
}

intptr_t Plugin::close() {
  if (!effect_) return 0;
  const intptr_t result = effect_->dispatcher(effect_, vst2::effClose, 0, 0, nullptr, 0);
  // Null from here on, so dispatch returns 0 instead of reaching the destroyed instance.
  effect_ = nullptr;
  return result;
}

intptr_t Plugin::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  if (!effect_) return 0;
  if (opcode == vst2::effClose) return close();
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string Plugin::text_call(int32_t opcode, int32_t index, size_t buffer_size) {
  std::vector<char> buffer(buffer_size, 0);
  dispatch(opcode, index, 0, buffer.data());
  // The last byte is forced to zero, so a plug-in that fills the whole buffer still gives a
  // terminated string; anything after the first zero is dropped.
  buffer.back() = 0;
  return buffer.data();
}

void Plugin::set_program_name(const std::string& name) {
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back(0);
  dispatch(vst2::effSetProgramName, 0, 0, buffer.data());
}

bool Plugin::editor_rect(vst2::ERect* rect) {
  vst2::ERect* answer = nullptr;
  // The plug-in writes a pointer to its own rectangle; it is copied out, and a zero answer or a
  // null pointer gives false.
  if (!dispatch(vst2::effEditGetRect, 0, 0, &answer) || !answer) return false;
  *rect = *answer;
  return true;
}

std::string Plugin::get_chunk() {
  void* data = nullptr;
  const intptr_t size = dispatch(vst2::effGetChunk, 0, 0, &data);
  // The data belongs to the plug-in and is copied here; a null pointer or a size of 0 or less
  // gives an empty string.
  if (!data || size <= 0) return {};
  return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

intptr_t Plugin::set_chunk(const std::string& bytes) {
  std::vector<char> copy(bytes.begin(), bytes.end());
  return dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(copy.size()),
                  copy.empty() ? nullptr : copy.data());
}

void Plugin::send_midi(const std::vector<MidiMessage>& messages) {
  EventList list(messages);
  process_events(list.events());
}

intptr_t Plugin::can_do(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  return dispatch(vst2::effCanDo, 0, 0, buffer.data());
}

void Plugin::process(float* left, float* right, int frames) {
  // Inputs are not read by an instrument, but a host always passes them.
  std::vector<float> silence(static_cast<size_t>(std::max(frames, 0)), 0.f);
  float* inputs[2] = {silence.data(), silence.data()};
  float* outputs[2] = {left, right};
  effect_->processReplacing(effect_, inputs, outputs, frames);
  // 512 frames at 120 BPM and 44100 Hz move the song position on by 512 * 120 / 2646000, about
  // 0.0232 quarter notes; a set_transport before the next block replaces it.
  if (transport_.playing && frames > 0)
    transport_.ppq += frames * transport_.tempo / (60.0 * static_cast<double>(sample_rate_));
}

vst2::VstTimeInfo* Plugin::time_info() {
  if (!transport_.answers) return nullptr;
  const Transport& t = transport_;
  vst2::VstTimeInfo& info = time_info_;
  // Rebuilt on each request into one member, so the pointer handed out holds only until the next
  // request.
  info = vst2::VstTimeInfo{};
  info.sampleRate = sample_rate_;
  // Frames from quarter notes: ppq 2 at 120 BPM and 44100 Hz gives 2 * 60 / 120 * 44100 = 44100.
  info.samplePos = t.ppq * 60.0 / t.tempo * sample_rate_;
  info.ppqPos = t.ppq;
  info.tempo = t.tempo;
  // A bar's length in quarter notes: 6/8 gives 3, so at ppq 7 the bar starts at floor(7 / 3) * 3 =
  // 6.
  const double bar = 4.0 * t.numerator / t.denominator;
  info.barStartPos = std::floor(t.ppq / bar) * bar;
  info.timeSigNumerator = t.numerator;
  info.timeSigDenominator = t.denominator;
  info.flags = vst2::kVstPpqPosValid | vst2::kVstTempoValid | vst2::kVstBarsValid |
               vst2::kVstTimeSigValid | (t.playing ? vst2::kVstTransportPlaying : 0);
  return &info;
}

StereoBuffer Plugin::render(int frames, int block_frames) {
  StereoBuffer out;
  out.left.assign(static_cast<size_t>(frames), 0.f);
  out.right.assign(static_cast<size_t>(frames), 0.f);
  // 1000 frames in blocks of 512 make one block of 512 and one of 488; block_frames must be above
  // 0, else the loop never moves on.
  for (int at = 0; at < frames; at += block_frames) {
    const int n = std::min(block_frames, frames - at);
    process(out.left.data() + at, out.right.data() + at, n);
  }
  return out;
}

std::vector<HostCall> Plugin::calls() const {
  std::lock_guard<std::mutex> lock(calls_mutex_);
  return calls_;
}

void Plugin::clear_calls() {
  std::lock_guard<std::mutex> lock(calls_mutex_);
  calls_.clear();
}

int Plugin::count_calls(int32_t opcode) const {
  std::lock_guard<std::mutex> lock(calls_mutex_);
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                        [&](const HostCall& c) { return c.opcode == opcode; }));
}

std::vector<int32_t> Plugin::opcodes_on(std::thread::id thread) const {
  std::lock_guard<std::mutex> lock(calls_mutex_);
  std::vector<int32_t> opcodes;
  for (const HostCall& c : calls_)
    if (c.thread == thread) opcodes.push_back(c.opcode);
  return opcodes;
}

intptr_t Plugin::host_callback(vst2::AEffect* effect, int32_t opcode, int32_t index,
                               intptr_t value, void* ptr, float opt) {
  // A record that knows its Plugin routes by user; during instantiate the thread-local instance
  // takes the call instead, and with neither only the version is answered.
  Plugin* plugin = (effect && effect->user) ? static_cast<Plugin*>(effect->user)
                                            : plugin_being_created;
  if (!plugin) return opcode == vst2::audioMasterVersion ? HOST_VERSION : 0;
  return plugin->answer(opcode, index, value, ptr, opt);
}

intptr_t Plugin::answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  // Asked at every block: counted, so that a long render keeps no list of them.
  if (opcode == vst2::audioMasterGetTime) {
    ++time_requests_;
    return reinterpret_cast<intptr_t>(time_info());
  }
  // The thread is kept for opcodes_on; only can-do queries keep their text.
  HostCall call{opcode, index, value, opt, {}, std::this_thread::get_id()};
  if (opcode == vst2::audioMasterCanDo && ptr) call.text = static_cast<const char*>(ptr);
  {
    std::lock_guard<std::mutex> lock(calls_mutex_);
    calls_.push_back(call);
  }
  // The call is recorded before it is answered; the lock is already released, so resize_ runs
  // without it.
  switch (opcode) {
    case vst2::audioMasterVersion: return HOST_VERSION;
    case vst2::audioMasterCanDo: return call.text == "sizeWindow" && can_resize_ ? 1 : 0;
    case vst2::audioMasterSizeWindow:
      if (!can_resize_) return 0;
      // index carries the width and value the height; the answer is 1 whether or not a callback is
      // set.
      if (resize_) resize_(index, static_cast<int>(value));
      return 1;
    case vst2::audioMasterTempoAt: return TEMPO;
    default: return 0;
  }
}

}  // namespace vsthost
