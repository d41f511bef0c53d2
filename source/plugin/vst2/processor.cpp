// The VST 2.4 shell: host calls translated into calls on the instrument.
#include "plugin/vst2/processor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/controller.h"
#include "plugin/vst2/vst_editor.h"

namespace korvel {

thread_local bool update_from_gui = false;

namespace {

constexpr int32_t UNIQUE_ID = vst2::fourcc("Vmbl");
constexpr int32_t VENDOR_INDEX = vst2::fourcc("Vmbl");
constexpr intptr_t VENDOR_LOAD_STATUS = 1;
constexpr intptr_t VENDOR_SET_SEED = 2;
constexpr intptr_t VENDOR_STATE_FOLDER = 3;
constexpr const char* EFFECT_NAME = "Quintera";
constexpr const char* VENDOR_NAME = "Helmrick";

void copy_text(char* dst, const char* src, size_t max_length) {
  std::strncpy(dst, src, max_length);
  dst[max_length] = 0;
}

}  // namespace

AEffEditor* Processor::make_controller(Processor& processor) {
  Instrument& instrument = processor.instrument();
  return new VstEditor<Controller>(&processor, instrument.synth(),
                                   [&instrument](int state) { instrument.playstate(state); });
}

Processor::Processor(vst2::HostCallback host, EditorFactory make_editor)
    : AudioEffectX(host, NUM_PROGRAMS, NUM_PARAMS) {
  setUniqueID(UNIQUE_ID);
  setNumInputs(2);
  setNumOutputs(2);
  canProcessReplacing(true);
  canDoubleReplacing(false);
  programsAreChunks(true);
  isSynth(true);
  AudioEffectX::setSampleRate(static_cast<float>(instrument_.sample_rate()));
  getSynth().params.automate = [this](int index, float value) { setParameterAutomated(index, value); };
  if (make_editor) setEditor(make_editor(*this));
}

Processor::~Processor() {
  // The editor goes while the engine it shows is still there.
  setEditor(nullptr);
  getSynth().params.automate = nullptr;
}

void Processor::setSampleRate(float rate) {
  if (instrument_.set_sample_rate(static_cast<double>(rate))) AudioEffectX::setSampleRate(rate);
}

void Processor::setBlockSize(int32_t frames) {
  AudioEffectX::setBlockSize(frames);
  instrument_.set_block_size(frames);
}

void Processor::suspend() { instrument_.suspend(); }

void Processor::resume() { instrument_.resume(); }

void Processor::processReplacing(float** inputs, float** outputs, int32_t frames) {
  instrument_.process(inputs, outputs, frames);
}

void Processor::processDoubleReplacing(double** inputs, double** outputs, int32_t frames) {
  if (frames <= 0) return;
  std::copy_n(inputs[0], frames, outputs[0]);
  std::copy_n(inputs[1], frames, outputs[1]);
}

int32_t Processor::processEvents(vst2::VstEvents* events) {
  if (!events) return 0;
  // As many pointers as the host has events: the declared two are only the minimum.
  vst2::VstEvent* const* list = events->events;
  for (int32_t i = 0; i < events->numEvents; ++i) {
    const vst2::VstEvent* event = list[i];
    if (!event || event->type != vst2::kVstMidiType) continue;
    const auto* midi = reinterpret_cast<const vst2::VstMidiEvent*>(event);
    instrument_.midi_message(static_cast<uint8_t>(midi->midiData[0]), static_cast<uint8_t>(midi->midiData[1]),
                             static_cast<uint8_t>(midi->midiData[2]), midi->deltaFrames);
  }
  return 0;
}

void Processor::setParameter(int32_t index, float value) {
  if (update_from_gui) return;
  instrument_.set_parameter(index, value);
}

float Processor::getParameter(int32_t index) { return instrument_.parameter(index); }

void Processor::setParameterAutomated(int32_t index, float value) {
  update_from_gui = true;
  AudioEffectX::setParameterAutomated(index, value);
  update_from_gui = false;
}

void Processor::getParameterDisplay(int32_t index, char* text) {
  instrument_.parameter_display(index, text, vst2::kMaxParamStrLen);
}

void Processor::getParameterName(int32_t index, char* text) {
  // The name key fills up to 40 bytes without a terminator; the host gets at most 39 characters.
  const auto& info = vimble::ParamInfo::getParamInfo(index);
  const size_t length = strnlen(info.name, sizeof info.name);
  const size_t n = std::min<size_t>(length, 39);
  std::memcpy(text, info.name, n);
  text[n] = 0;
}

void Processor::getParameterLabel(int32_t index, char* text) {
  copy_text(text, vimble::ParamInfo::getParamInfo(index).unit, vst2::kMaxParamStrLen);
}

bool Processor::canParameterBeAutomated(int32_t index) { return Instrument::automatable(index); }

void Processor::getProgramName(char* text) {
  std::snprintf(text, vst2::kMaxProgNameLen + 1, "Patch %i", static_cast<int>(current_program_));
}

// The chunk holds the current settings in the working slot, as the editor's close stores them,
// so that automation and generic-editor changes survive a project saved without the editor.
int32_t Processor::getChunk(void** data, bool) {
  std::lock_guard<std::mutex> lock(chunks_mutex_);
  std::string& chunk = chunks_[std::this_thread::get_id()];
  chunk = instrument_.save_state();
  *data = chunk.data();
  return static_cast<int32_t>(chunk.size());
}

int32_t Processor::setChunk(void* data, int32_t size, bool) {
  if (!data || size <= 0) return size;
  instrument_.load_state(std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
  return size;
}

bool Processor::getEffectName(char* text) {
  copy_text(text, EFFECT_NAME, vst2::kMaxEffectNameLen);
  return true;
}

bool Processor::getProductString(char* text) {
  copy_text(text, EFFECT_NAME, vst2::kMaxProductStrLen);
  return true;
}

bool Processor::getVendorString(char* text) {
  copy_text(text, VENDOR_NAME, vst2::kMaxVendorStrLen);
  return true;
}

int32_t Processor::canDo(char* text) {
  for (const char* known : {"receiveVstEvents", "receiveVstMidiEvent", "midiProgramNames"})
    if (std::strcmp(text, known) == 0) return 1;
  return -1;
}

// Host extension for offline hosts (index 'Vmbl'): 1 asks for the load status of the sound being
// loaded or played, 2 sets the random seed of the modulation to the float argument, 3 names the
// folder of the states effSetChunk hands over from then on (ptr: UTF-8 text, NUL-terminated;
// null or empty for none), where their sounds are looked for when they are not at their paths.
intptr_t Processor::vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) {
  if (index != VENDOR_INDEX) return 0;
  switch (value) {
    case VENDOR_LOAD_STATUS: return instrument_.load_status();
    case VENDOR_SET_SEED: return instrument_.set_random_seed(opt) ? 1 : 0;
    case VENDOR_STATE_FOLDER:
      instrument_.set_state_folder(ptr ? std::string(static_cast<const char*>(ptr)) : std::string());
      return 1;
    default: return 0;
  }
}

}  // namespace korvel

AudioEffect* createEffectInstance(vst2::HostCallback host) { return new korvel::Processor(host); }
