// The effect frame: entry point, record set-up, C trampolines and opcode forwarding.
#include "plugin/vst2/audio_effect.h"

#include "plugin/value_text.h"

#include <cstring>

namespace {

// The record's object field is set to the instance in the constructor, so this recovers it; a null
// record yields null and every trampoline then does nothing.
AudioEffect* instance_of(vst2::AEffect* effect) {
  return effect ? static_cast<AudioEffect*>(effect->object) : nullptr;
}

// Opcodes whose ptr the plug-in reads or writes: a text buffer, the chunk's address, the events,
// the editor's rectangle. Hosts have been seen passing null to them. (A null window for the
// editor is not among them: it opens the editor off-screen.)
bool uses_pointer(int32_t opcode) {
  switch (opcode) {
    case vst2::effSetProgramName:
    case vst2::effGetProgramName:
    case vst2::effGetParamLabel:
    case vst2::effGetParamDisplay:
    case vst2::effGetParamName:
    case vst2::effEditGetRect:
    case vst2::effGetChunk:
    case vst2::effSetChunk:
    case vst2::effProcessEvents:
    case vst2::effGetEffectName:
    case vst2::effGetVendorString:
    case vst2::effGetProductString:
    case vst2::effCanDo:
    case vst2::effGetParameterProperties:
      return true;
    default:
      return false;
  }
}

// The host's audio thread inside the instance for the life of the object.
class AudioCall {
 public:
  // The thread is recorded on entry and cleared on exit, so call_host_for_edit can tell whether it
  // runs inside an audio call of this instance.
  explicit AudioCall(AudioEffect& instance) noexcept : instance_(instance) { instance.audioCallBegins(); }
  ~AudioCall() { instance_.audioCallEnds(); }
  AudioCall(const AudioCall&) = delete;
  AudioCall& operator=(const AudioCall&) = delete;

 private:
  AudioEffect& instance_;
};

intptr_t dispatchEffectClass(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                             void* ptr, float opt) {
  AudioEffect* instance = instance_of(effect);
  if (!instance) return 0;
  // A null pointer where one is needed is answered neutrally, before any member sees it.
  if (!ptr && uses_pointer(opcode)) return 0;
  // The instance's own effClose handling runs first, then the object is deleted; the record lives
  // inside the object, so the host must not touch it afterwards.
  if (opcode == vst2::effClose) {
    instance->dispatcher(opcode, index, value, ptr, opt);
    delete instance;
    return 1;
  }
  // Events are handled as an audio call, so an edit reported from processEvents skips the tempo
  // query.
  if (opcode == vst2::effProcessEvents) {
    const AudioCall call(*instance);
    return instance->dispatcher(opcode, index, value, ptr, opt);
  }
  return instance->dispatcher(opcode, index, value, ptr, opt);
}

// The deprecated accumulating process call: hosts of this decade never use it.
void processClass(vst2::AEffect*, float**, float**, int32_t) {}

void processReplacingClass(vst2::AEffect* effect, float** inputs, float** outputs, int32_t frames) {
  if (AudioEffect* instance = instance_of(effect)) {
    const AudioCall call(*instance);
    instance->processReplacing(inputs, outputs, frames);
  }
}

void processDoubleReplacingClass(vst2::AEffect* effect, double** inputs, double** outputs,
                                 int32_t frames) {
  if (AudioEffect* instance = instance_of(effect)) {
    const AudioCall call(*instance);
    instance->processDoubleReplacing(inputs, outputs, frames);
  }
}

// Parameter calls are not marked as audio calls, whichever thread the host makes them on.
void setParameterClass(vst2::AEffect* effect, int32_t index, float value) {
  if (AudioEffect* instance = instance_of(effect)) instance->setParameter(index, value);
}

// A missing instance reads as 0.
float getParameterClass(vst2::AEffect* effect, int32_t index) {
  AudioEffect* instance = instance_of(effect);
  return instance ? instance->getParameter(index) : 0.f;
}

}  // namespace

AudioEffect::AudioEffect(vst2::HostCallback host, int32_t programs, int32_t parameters)
    : host_(host), num_programs_(programs), num_params_(parameters) {
  // Zeroing first leaves flags, delays and every field not set below at 0.
  std::memset(&effect_, 0, sizeof(effect_));
  effect_.magic = vst2::kEffectMagic;
  effect_.dispatcher = dispatchEffectClass;
  effect_.process = processClass;
  effect_.setParameter = setParameterClass;
  effect_.getParameter = getParameterClass;
  effect_.numPrograms = programs;
  effect_.numParams = parameters;
  // One input and two outputs until the derived constructor calls setNumInputs or setNumOutputs;
  // the id and version below are likewise meant to be replaced by setUniqueID.
  effect_.numInputs = 1;
  effect_.numOutputs = 2;
  effect_.ioRatio = 1.f;
  effect_.object = this;
  effect_.uniqueID = vst2::fourcc("NoEf");
  effect_.version = 1;
  effect_.processReplacing = processReplacingClass;
  effect_.processDoubleReplacing = processDoubleReplacingClass;
}

AudioEffect::~AudioEffect() { delete editor_; }

// Any earlier editor is deleted; a null editor clears the has-editor flag.
void AudioEffect::setEditor(AEffEditor* editor) {
  delete editor_;
  editor_ = editor;
  set_flag(vst2::effFlagsHasEditor, editor != nullptr);
}

intptr_t AudioEffect::call_host(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float opt) {
  // With no host callback every request answers 0.
  return host_ ? host_(&effect_, opcode, index, value, ptr, opt) : 0;
}

intptr_t AudioEffect::call_host_for_edit(int32_t opcode, int32_t index, float opt) {
  // Any thread other than the one inside an audio call, including every thread when no audio call
  // is running, asks for the tempo first: an edit from the UI thread sends audioMasterTempoAt,
  // then audioMasterAutomate; from inside processReplacing only audioMasterAutomate.
  if (audio_call_thread_.load(std::memory_order_relaxed) != std::this_thread::get_id())
    call_host(vst2::audioMasterTempoAt, 0, 0, nullptr, 0);
  return call_host(opcode, index, 0, nullptr, opt);
}

void AudioEffect::setParameterAutomated(int32_t index, float value) {
  // The value is applied before the host hears of it, and travels to the host as opt.
  setParameter(index, value);
  call_host_for_edit(vst2::audioMasterAutomate, index, value);
}

void AudioEffect::masterIdle() { call_host(vst2::audioMasterIdle, 0, 0, nullptr, 0); }

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                 float opt) {
  switch (opcode) {
    case vst2::effOpen: return 0;
    case vst2::effClose: return 0;
    case vst2::effSetProgram:
      // Out-of-range programs are ignored: with 4 programs, a value of 4 or -1 leaves the current
      // program as it is.
      if (value >= 0 && value < num_programs_) setProgram(static_cast<int32_t>(value));
      return 0;
    case vst2::effGetProgram: return getProgram();
    case vst2::effSetProgramName: setProgramName(static_cast<char*>(ptr)); return 0;
    case vst2::effGetProgramName: getProgramName(static_cast<char*>(ptr)); return 0;
    case vst2::effGetParamLabel: getParameterLabel(index, static_cast<char*>(ptr)); return 0;
    case vst2::effGetParamDisplay: getParameterDisplay(index, static_cast<char*>(ptr)); return 0;
    case vst2::effGetParamName: getParameterName(index, static_cast<char*>(ptr)); return 0;
    case vst2::effSetSampleRate: setSampleRate(opt); return 0;
    case vst2::effSetBlockSize: setBlockSize(static_cast<int32_t>(value)); return 0;
    case vst2::effMainsChanged:
      // Any nonzero value resumes, zero suspends.
      if (value) resume(); else suspend();
      return 0;
    case vst2::effEditGetRect:
      return editor_ ? editor_->getRect(static_cast<vst2::ERect**>(ptr)) : 0;
    case vst2::effEditOpen: return editor_ ? editor_->open(ptr) : 0;
    case vst2::effEditClose:
      if (editor_) editor_->close();
      return 0;
    case vst2::effEditIdle:
      if (editor_) editor_->idle();
      return 0;
    case vst2::effIdentify: return vst2::kIdentifyAnswer;
    // A nonzero index is passed on as the chunk call's flag; the returned size goes back to the
    // host.
    case vst2::effGetChunk: return getChunk(static_cast<void**>(ptr), index != 0);
    case vst2::effSetChunk: return setChunk(ptr, static_cast<int32_t>(value), index != 0);
    default: return 0;
  }
}

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt) {
  switch (opcode) {
    case vst2::effProcessEvents: return processEvents(static_cast<vst2::VstEvents*>(ptr));
    case vst2::effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    case vst2::effGetPlugCategory:
      // Synth when the flag is set, otherwise 0.
      return (effect_.flags & vst2::effFlagsIsSynth) ? vst2::kPlugCategorySynth : 0;
    case vst2::effGetEffectName: return getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case vst2::effGetVendorString: return getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case vst2::effGetProductString: return getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case vst2::effGetVendorVersion: return getVendorVersion();
    case vst2::effVendorSpecific:
      // The snapshot selector is answered here and never reaches vendorSpecific; an opt of 0 or
      // less gives scale 1.0. ptr is checked here because effVendorSpecific is not among the
      // opcodes checked before dispatch.
      if (index == kEditorSnapshotSelector)
        return editor_ && ptr && editor_->writeSnapshot(static_cast<const char*>(ptr), opt > 0 ? opt : 1.0) ? 1
                                                                                                       : 0;
      return vendorSpecific(index, value, ptr, opt);
    case vst2::effCanDo: return ptr ? canDo(static_cast<char*>(ptr)) : 0;
    case vst2::effGetParameterProperties: return getParameterProperties(index, ptr) ? 1 : 0;
    case vst2::effGetVstVersion: return getVstVersion();
    case vst2::effEditKeyDown:
    case vst2::effEditKeyUp: {
      if (!editor_) return 0;
      // index, value and opt fill the key code's members in their declared order; value and opt
      // are cut to one byte.
      vst2::VstKeyCode key{index, static_cast<unsigned char>(value), static_cast<unsigned char>(opt)};
      return (opcode == vst2::effEditKeyDown ? editor_->onKeyDown(key) : editor_->onKeyUp(key)) ? 1
                                                                                                : 0;
    }
    case vst2::effSetEditKnobMode:
      return editor_ ? editor_->setKnobMode(static_cast<int>(value)) : 0;
    case vst2::effStartProcess: return startProcess();
    case vst2::effStopProcess: return 0;
    case vst2::effGetNumMidiInputChannels: return getNumMidiInputChannels();
    case vst2::effGetNumMidiOutputChannels: return getNumMidiOutputChannels();
    // Opcodes not handled here fall through to the base, which forwards them to the same
    // overrides.
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}

bool AudioEffectX::beginEdit(int32_t index) {
  // False without a host; otherwise true when the host answers nonzero.
  return host_ && call_host_for_edit(vst2::audioMasterBeginEdit, index, 0) != 0;
}

bool AudioEffectX::endEdit(int32_t index) {
  return host_ && call_host_for_edit(vst2::audioMasterEndEdit, index, 0) != 0;
}

int32_t AudioEffectX::canHostDo(char* text) {
  return host_ && call_host(vst2::audioMasterCanDo, 0, 0, text, 0) != 0 ? 1 : 0;
}

bool AudioEffectX::sizeWindow(int32_t width, int32_t height) {
  return host_ && call_host(vst2::audioMasterSizeWindow, width, height, nullptr, 0) != 0;
}

void AudioEffect::float2string(float value, char* text, int32_t max_length) {
  korvel::format_value(value, text, max_length);
}

// The one exported symbol: a host calls it with its callback and gets the effect record.
extern "C" __attribute__((visibility("default"))) vst2::AEffect* VSTPluginMain(
    vst2::HostCallback host) {
  // The host is asked for its version with a null record, since none exists yet; a zero answer
  // refuses the host.
  if (!host || host(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0) == 0) return nullptr;
  AudioEffect* effect = createEffectInstance(host);
  // A null instance from the plug-in is passed on to the host as null.
  return effect ? effect->getAeffect() : nullptr;
}
