// The editor base with a view toolkit frame: binds the frame to the effect and the host.
//
// A derived editor builds its frame in open() on the window the host passes (writeSnapshot
// passes null, which opens the frame off-screen) and may let close() release it:
//   bool open(void* window) override {
//     AEffGUIEditor::open(window);
//     frame = new ui::CFrame(ui::CRect(0, 0, 400, 300), this);
//     frame->open(window);
//     frame->addView(...);
//     return true;
//   }
// Edit gestures of the frame's controls reach the host as begin-edit and end-edit with the
// control's tag; automation is sent by whoever applies the value (setParameterAutomated).
// All of it runs on the host's UI thread.
#pragma once

#include <cstdint>

#include "plugin/vst2/aeff_editor.h"
#include "ui/frame.h"

class AEffGUIEditor : public AEffEditor, public ui::IEditorInterface {
 public:
  explicit AEffGUIEditor(AudioEffect* effect);
  ~AEffGUIEditor() override;

  // The rectangle in rect (set by the derived editor), or the frame's window once it exists:
  // its size in pixels, at the frame's scale.
  bool getRect(vst2::ERect** rect) override;
  bool open(void* window) override;
  // Releases the frame and with it the views and the window.
  void close() override;
  bool isOpen() override { return frame != nullptr; }
  // Pumps the frame's window, runs timers and redraws what changed.
  void idle() override;
  bool onKeyDown(vst2::VstKeyCode& key) override;
  bool onKeyUp(vst2::VstKeyCode& key) override;
  bool setKnobMode(int mode) override;
  // Writes the frame's picture at scale; a closed editor is opened off-screen for it, then
  // closed.
  bool writeSnapshot(const char* path, double scale) override;

  void beginEdit(int32_t tag) override;
  void endEdit(int32_t tag) override;
  int32_t getKnobMode() const override { return knob_mode_; }

  ui::CFrame* getFrame() const { return frame; }
  // Milliseconds of a monotonic clock.
  uint32_t getTicks() const;

 protected:
  vst2::ERect rect{};
  ui::CFrame* frame = nullptr;

 private:
  static int32_t knob_mode_;
};
