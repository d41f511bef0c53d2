// A knob that hands its keys to a keyboard handler (the bridge of its parameter).
#pragma once

#include "gui/interfaces.h"
#include "ui/knob.h"

namespace korvel::gui {

class CKBKnob : public ui::CKnob {
 public:
  CKBKnob(const ui::CRect& size, ui::IControlListener* listener, int32_t tag);

  // Not owned; null: the knob's own arrow keys.
  void setKeyboardHandler(IKeyboardHandler* handler) { keyboard_handler_ = handler; }
  IKeyboardHandler* getKeyboardHandler() const { return keyboard_handler_; }

  // With a handler: the handler edits the value; when it changed the value the knob reports a
  // whole edit gesture (begin, change, end). Handled either way.
  int32_t onKeyDown(VstKeyCode& key) override;
  // A corona knob's focus ring: a rounded square, leaving out the gap at the bottom of the arc.
  bool getFocusPath(ui::CGraphicsPath& path) override;

 private:
  IKeyboardHandler* keyboard_handler_ = nullptr;
};

}  // namespace korvel::gui
