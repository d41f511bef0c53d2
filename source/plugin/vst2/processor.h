// The VST 2.4 shell: the effect record's calls translated into the instrument's operations.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "plugin/instrument.h"
#include "plugin/vst2/audio_effect.h"

namespace korvel {

// True only while setParameterAutomated runs on this thread: the host's echo of an editor change
// must not be applied a second time. Thread-local, so that one instance's editor change never
// swallows a host change made at the same moment on another thread or for another instance.
extern thread_local bool update_from_gui;

class Processor : public AudioEffectX {
 public:
  static constexpr int NUM_PROGRAMS = Instrument::NUM_PROGRAMS;
  static constexpr int NUM_PARAMS = Instrument::NUM_PARAMS;
  static constexpr int FADE_FRAMES = Instrument::FADE_FRAMES;

  // Play states: stopped, starting (fade-in due), playing, stopping (fade-out due).
  enum PlayState {
    STOPPED = Instrument::STOPPED,
    STARTING = Instrument::STARTING,
    PLAYING = Instrument::PLAYING,
    STOPPING = Instrument::STOPPING
  };

  // Makes the editor the frame shows (owned by the frame from then on); may give null.
  using EditorFactory = AEffEditor* (*)(Processor& processor);
  // The instrument's own editor (plugin/vst2/processor.cpp).
  static AEffEditor* make_controller(Processor& processor);

  explicit Processor(vst2::HostCallback host, EditorFactory make_editor = &make_controller);
  ~Processor() override;

  void setSampleRate(float rate) override;
  void suspend() override;
  void resume() override;
  int32_t startProcess() override { return 1; }

  // Audio thread.
  void processReplacing(float** inputs, float** outputs, int32_t frames) override;
  void processDoubleReplacing(double** inputs, double** outputs, int32_t frames) override;
  int32_t processEvents(vst2::VstEvents* events) override;

  void setParameter(int32_t index, float value) override;
  float getParameter(int32_t index) override;
  void setParameterAutomated(int32_t index, float value) override;
  void getParameterDisplay(int32_t index, char* text) override;
  void getParameterName(int32_t index, char* text) override;
  void getParameterLabel(int32_t index, char* text) override;
  bool canParameterBeAutomated(int32_t index) override;
  bool getParameterProperties(int32_t, void*) override { return false; }

  int32_t getProgram() override { return current_program_; }
  void setProgram(int32_t) override {}
  void setProgramName(char*) override {}
  void getProgramName(char* text) override;

  int32_t getChunk(void** data, bool preset) override;
  int32_t setChunk(void* data, int32_t size, bool preset) override;

  int32_t getNumMidiInputChannels() override { return 1; }
  int32_t getNumMidiOutputChannels() override { return 0; }
  bool getEffectName(char* text) override;
  bool getProductString(char* text) override;
  bool getVendorString(char* text) override;
  int32_t getVendorVersion() override { return 100; }
  int32_t canDo(char* text) override;
  intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) override;

  void setBlockSize(int32_t frames) override;

  // Editor: sets the play state (1 starts the fade-in); a negative state is never changed.
  void playstate(int state) { instrument_.playstate(state); }
  int playstate() const { return instrument_.playstate(); }

  Instrument& instrument() { return instrument_; }
  vimble::Synth& getSynth() { return instrument_.synth(); }

 private:
  Instrument instrument_;
  // Each thread gets its own chunk text, valid until that thread asks again or the instance is
  // closed: a host copying its chunk never sees it rewritten by another thread's request. The
  // audio thread never takes this lock.
  std::mutex chunks_mutex_;
  std::map<std::thread::id, std::string> chunks_;
};

}  // namespace korvel
