// The editor's background: right clicks nothing else takes open the editor's menu.
#include "gui/editor_background.h"

namespace korvel::gui {

CEditorBackground::CEditorBackground(const ui::CRect& size) : ui::CView(size) {}

ui::CMouseEventResult CEditorBackground::onMouseDown(ui::CPoint& where, const ui::CButtonState& buttons) {
  if (!on_menu || !(buttons.isRightButton() || (buttons.isLeftButton() && (buttons & ui::kControl))))
    return ui::kMouseEventNotHandled;
  ui::CPoint p = where;
  localToFrame(p);
  on_menu(p);
  return ui::kMouseDownEventHandledButDontNeedMovedOrUpEvents;  // the menu takes what follows
}

}  // namespace korvel::gui
