// The editor as the VST 2.4 frame sees it: any FrameEditor behind the AEffEditor interface.
//
//   effect->setEditor(new VstEditor<Controller>(effect, synth, playstate));
//
// One object is both: the frame's calls (effEditOpen, effEditIdle, ...) reach the editor's own,
// and the editor's requests (edit gestures, a new window size) reach the host through the frame.
// Everything here runs on the host's UI thread.
#pragma once

#include <utility>

#include "gui/frame_editor.h"
#include "plugin/vst2/aeff_editor.h"
#include "plugin/vst2/audio_effect.h"

namespace korvel {

template <class Editor>
class VstEditor final : public AEffEditor, public IEditorHost, public Editor {
 public:
  template <class... Args>
  explicit VstEditor(AudioEffectX* effect, Args&&... args)
      : AEffEditor(effect), Editor(static_cast<IEditorHost*>(this), std::forward<Args>(args)...), host_(effect) {}

  bool getRect(vst2::ERect** out) override {
    EditorRect* r = nullptr;
    if (!Editor::getRect(&r) || !r) {
      *out = nullptr;
      return false;
    }
    rect_ = {r->top, r->left, r->bottom, r->right};
    *out = &rect_;
    return true;
  }
  bool open(void* window) override { return Editor::open(window); }
  void close() override { Editor::close(); }
  bool isOpen() override { return Editor::isOpen(); }
  void idle() override { Editor::idle(); }
  bool onKeyDown(vst2::VstKeyCode& key) override {
    ui::VstKeyCode code = to_ui(key);
    return Editor::onKeyDown(code);
  }
  bool onKeyUp(vst2::VstKeyCode& key) override {
    ui::VstKeyCode code = to_ui(key);
    return Editor::onKeyUp(code);
  }
  bool setKnobMode(int mode) override { return Editor::setKnobMode(mode); }
  bool writeSnapshot(const char* path, double scale) override { return Editor::writeSnapshot(path, scale); }

  void editBegins(int index) override { host_->beginEdit(index); }
  void editEnds(int index) override { host_->endEdit(index); }
  bool resizeWindow(int width, int height) override { return host_->sizeWindow(width, height); }

 private:
  static ui::VstKeyCode to_ui(const vst2::VstKeyCode& key) {
    ui::VstKeyCode code;
    code.character = key.character;
    code.virt = key.virt;
    code.modifier = key.modifier;
    return code;
  }

  AudioEffectX* host_;
  vst2::ERect rect_{};
};

}  // namespace korvel
