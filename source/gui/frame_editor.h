// The editor base of every plug-in format: a view toolkit frame bound to the format's host.
//
// A derived editor builds its frame in open() on the window the host passes (null opens the
// frame off-screen) and may let close() release it:
//   bool open(void* window) override {
//     FrameEditor::open(window);
//     frame = new ui::CFrame(ui::CRect(0, 0, 400, 300), this);
//     frame->open(window);
//     frame->addView(...);
//     return true;
//   }
// Edit gestures of the frame's controls reach the host as editBegins and editEnds with the
// control's tag; automation is sent by whoever applies the value. A format's shell wraps the
// editor in its own editor interface (plugin/vst2/vst_editor.h, the LV2 UI).
// All of it runs on the host's UI thread.
#pragma once

#include <cstdint>

#include "gui/editor_host.h"
#include "ui/frame.h"
#include "ui/key_code.h"

namespace korvel {

// The editor's rectangle in pixels.
struct EditorRect {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
};

class FrameEditor : public ui::IEditorInterface {
 public:
  // host may be null (an editor without a host: tests, pictures).
  explicit FrameEditor(IEditorHost* host) : host_(host) {}
  ~FrameEditor() override;
  FrameEditor(const FrameEditor&) = delete;
  FrameEditor& operator=(const FrameEditor&) = delete;

  // The rectangle in rect (set by the derived editor), or the frame's window once it exists:
  // its size in pixels, at the frame's scale.
  virtual bool getRect(EditorRect** rect);
  // Host window (an X11 window id); the base keeps it.
  virtual bool open(void* window);
  // Releases the frame and with it the views and the window.
  virtual void close();
  virtual bool isOpen() { return frame != nullptr; }
  // Pumps the frame's window, runs timers and redraws what changed.
  virtual void idle();
  virtual bool onKeyDown(ui::VstKeyCode& key);
  virtual bool onKeyUp(ui::VstKeyCode& key);
  virtual bool setKnobMode(int mode);
  // Writes the frame's picture at scale; a closed editor is opened off-screen for it, then
  // closed.
  virtual bool writeSnapshot(const char* path, double scale);

  void beginEdit(int32_t tag) override;
  void endEdit(int32_t tag) override;
  int32_t getKnobMode() const override { return knob_mode_; }

  ui::CFrame* getFrame() const { return frame; }
  IEditorHost* host() const { return host_; }
  void* systemWindow() const { return system_window_; }
  // Milliseconds of a monotonic clock.
  uint32_t getTicks() const;

 protected:
  EditorRect rect{};
  ui::CFrame* frame = nullptr;

 private:
  IEditorHost* host_;
  void* system_window_ = nullptr;
  static int32_t knob_mode_;
};

}  // namespace korvel
