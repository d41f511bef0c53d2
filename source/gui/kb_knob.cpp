// A knob that hands its keys to a keyboard handler.
#include "gui/kb_knob.h"

#include "ui/graphics_path.h"

namespace korvel::gui {

CKBKnob::CKBKnob(const ui::CRect& size, ui::IControlListener* listener, int32_t tag)
    : CKnob(size, listener, tag) {}

int32_t CKBKnob::onKeyDown(VstKeyCode& key) {
  if (!keyboard_handler_) return CKnob::onKeyDown(key);
  // The handler says whether it moved the knob: a knob still waiting for its redraw would look
  // moved after any key.
  if (keyboard_handler_->onKeyDown(key, this) == IKeyboardHandler::VALUE_CHANGED) {
    invalid();
    beginEdit();
    valueChanged();
    endEdit();
  }
  return 1;
}

bool CKBKnob::getFocusPath(ui::CGraphicsPath& path) {
  if (!(getDrawStyle() & kCoronaDrawing) || !wantsFocus()) return CKnob::getFocusPath(path);
  ui::CRect r = getViewSize();
  if (getStartAngle() > 1 && getRangeAngle() < 6) r.bottom -= 0.08 * r.getHeight();
  path.addRoundRect(r, 0.1 * r.getWidth());
  return true;
}

}  // namespace korvel::gui
