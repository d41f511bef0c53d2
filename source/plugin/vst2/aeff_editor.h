// The editor base of the effect frame: the window the host hands over and the editor callbacks.
#pragma once

#include "plugin/vst2/vst2_abi.h"

class AudioEffect;

// effVendorSpecific with this index asks the editor to write its picture as a PNG file to the
// path in ptr (the command-line host's snapshot), opening it off-screen when it is closed, at
// the scale in opt (0 for 100 %); answers 1 when written.
inline constexpr int32_t kEditorSnapshotSelector = vst2::fourcc("VbSn");

class AEffEditor {
 public:
  explicit AEffEditor(AudioEffect* effect) : effect_(effect) {}
  virtual ~AEffEditor() = default;
  AEffEditor(const AEffEditor&) = delete;
  AEffEditor& operator=(const AEffEditor&) = delete;

  virtual AudioEffect* getEffect() { return effect_; }
  // Stores the editor's rectangle in *rect; false when it has none.
  virtual bool getRect(vst2::ERect** rect) {
    *rect = nullptr;
    return false;
  }
  // Host window (an X11 window id on Linux). The base keeps it and reports no editor shown.
  virtual bool open(void* window) {
    system_window_ = window;
    return false;
  }
  virtual void close() { system_window_ = nullptr; }
  virtual bool isOpen() { return system_window_ != nullptr; }
  virtual void idle() {}
  virtual bool onKeyDown(vst2::VstKeyCode&) { return false; }
  virtual bool onKeyUp(vst2::VstKeyCode&) { return false; }
  virtual bool onWheel(float) { return false; }
  virtual bool setKnobMode(int) { return false; }
  // Writes the editor's picture as a PNG file, open or not, scale pixels to a unit; false when
  // the editor draws none.
  virtual bool writeSnapshot(const char*, double /*scale*/) { return false; }

 protected:
  AudioEffect* effect_;
  void* system_window_ = nullptr;
};
