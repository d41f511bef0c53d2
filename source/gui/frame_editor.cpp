// The editor base of every plug-in format.
#include "gui/frame_editor.h"

#include "ui/timer.h"

namespace korvel {

// One knob mode shared by every editor in the process.
int32_t FrameEditor::knob_mode_ = 0;

FrameEditor::~FrameEditor() {
  if (frame) frame->forget();
  frame = nullptr;
}

bool FrameEditor::getRect(EditorRect** out) {
  // Without a frame, whatever the derived editor put in rect is returned unchanged.
  if (frame) {
    rect.left = 0;
    rect.top = 0;
    rect.right = static_cast<int16_t>(frame->getPixelWidth());
    rect.bottom = static_cast<int16_t>(frame->getPixelHeight());
  }
  *out = &rect;
  return true;
}

bool FrameEditor::open(void* window) {
  system_window_ = window;
  return true;
}

void FrameEditor::close() {
  if (frame) frame->forget();
  frame = nullptr;
  system_window_ = nullptr;
}

void FrameEditor::idle() {
  if (frame) frame->idle();
}

bool FrameEditor::onKeyDown(ui::VstKeyCode& key) { return frame && frame->platformKeyDown(key) != -1; }

bool FrameEditor::onKeyUp(ui::VstKeyCode& key) { return frame && frame->platformKeyUp(key) != -1; }

bool FrameEditor::setKnobMode(int mode) {
  knob_mode_ = mode;
  return true;
}

bool FrameEditor::writeSnapshot(const char* path, double scale) {
  if (!path) return false;
  // A closed editor opens off-screen for the picture and closes again.
  const bool opened_here = frame == nullptr;
  // The base open only stores the window; if the derived editor builds no frame, the attempt is
  // undone and fails.
  if (opened_here && (!open(nullptr) || !frame)) {
    close();
    return false;
  }
  // Three idles run first so that loading and positioning the first idles do show in the picture.
  for (int i = 0; i < 3; ++i) frame->idle();  // what the first idles bring (loads, positions)
  const bool written = frame->render(scale).writePNG(path);
  // Only an editor opened here is closed, so an editor already on screen keeps its frame.
  if (opened_here) close();
  return written;
}

void FrameEditor::beginEdit(int32_t tag) {
  // With a null host the edit gestures are dropped.
  if (host_) host_->editBegins(tag);
}

void FrameEditor::endEdit(int32_t tag) {
  if (host_) host_->editEnds(tag);
}

// The clock's value is cut to 32 bits, so the ticks wrap around.
uint32_t FrameEditor::getTicks() const { return static_cast<uint32_t>(ui::CVSTGUITimer::now()); }

}  // namespace korvel
