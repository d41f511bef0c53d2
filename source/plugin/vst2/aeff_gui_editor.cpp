// The editor base with a view toolkit frame.
#include "plugin/vst2/aeff_gui_editor.h"

#include "plugin/vst2/audio_effect.h"
#include "ui/timer.h"

// One knob mode for the whole class: setKnobMode on any editor changes what getKnobMode answers
// for every editor in the process.
int32_t AEffGUIEditor::knob_mode_ = 0;

namespace {

// Copies the three key fields member by member, so the host's key record and the toolkit's need
// not share a layout.
ui::VstKeyCode to_ui(const vst2::VstKeyCode& key) {
  ui::VstKeyCode code;
  code.character = key.character;
  code.virt = key.virt;
  code.modifier = key.modifier;
  return code;
}

}  // namespace

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) {}

// A frame still held, because close was never called, is released here.
AEffGUIEditor::~AEffGUIEditor() {
  if (frame) frame->forget();
  frame = nullptr;
}

bool AEffGUIEditor::getRect(vst2::ERect** out) {
  if (frame) {
    rect.left = 0;
    rect.top = 0;
    rect.right = static_cast<int16_t>(frame->getPixelWidth());
    rect.bottom = static_cast<int16_t>(frame->getPixelHeight());
  }
  *out = &rect;
  return true;
}

bool AEffGUIEditor::open(void* window) {
  // The base only stores the window; the derived open builds the frame afterwards, so true here
  // just means the window was taken.
  AEffEditor::open(window);
  return true;
}

void AEffGUIEditor::close() {
  if (frame) frame->forget();
  frame = nullptr;
  AEffEditor::close();
}

void AEffGUIEditor::idle() {
  if (frame) frame->idle();
}

bool AEffGUIEditor::onKeyDown(vst2::VstKeyCode& key) {
  // The frame answers -1 for a key it did not handle; without a frame the key is never taken.
  return frame && frame->platformKeyDown(to_ui(key)) != -1;
}

bool AEffGUIEditor::onKeyUp(vst2::VstKeyCode& key) {
  return frame && frame->platformKeyUp(to_ui(key)) != -1;
}

bool AEffGUIEditor::setKnobMode(int mode) {
  knob_mode_ = mode;
  return true;
}

bool AEffGUIEditor::writeSnapshot(const char* path, double scale) {
  if (!path) return false;
  // A closed editor opens off-screen for the picture and closes again.
  const bool opened_here = frame == nullptr;
  // open is virtual, so the derived editor builds its frame off-screen from the null window; if it
  // fails or leaves no frame, close releases whatever was built.
  if (opened_here && (!open(nullptr) || !frame)) {
    close();
    return false;
  }
  for (int i = 0; i < 3; ++i) frame->idle();  // what the first idles bring (loads, positions)
  const bool written = frame->render(scale).writePNG(path);
  if (opened_here) close();
  return written;
}

void AEffGUIEditor::beginEdit(int32_t tag) {
  // Only an AudioEffectX reaches the host with edit gestures; under a plain AudioEffect they go
  // nowhere.
  if (auto* effect = dynamic_cast<AudioEffectX*>(effect_)) effect->beginEdit(tag);
}

void AEffGUIEditor::endEdit(int32_t tag) {
  if (auto* effect = dynamic_cast<AudioEffectX*>(effect_)) effect->endEdit(tag);
}

uint32_t AEffGUIEditor::getTicks() const { return static_cast<uint32_t>(ui::CVSTGUITimer::now()); }
