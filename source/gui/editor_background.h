// The editor's background: a view under all the others that takes the right clicks none of
// them takes (on a box's empty space, between the boxes) and hands them to the editor, which
// shows its own menu there.
//
//   auto* background = new CEditorBackground(frame->getViewSize());
//   background->on_menu = [this](ui::CPoint where) { size_menu->popup(frame, where); };
//   frame->addView(background);   // first, so that every other view lies above it
#pragma once

#include <functional>

#include "ui/view.h"

namespace korvel::gui {

class CEditorBackground : public ui::CView {
 public:
  explicit CEditorBackground(const ui::CRect& size);

  // Draws nothing: the frame's background shows through.
  void draw(ui::CDrawContext*) override {}
  // A right click (or Control-click) calls on_menu with the place in frame coordinates.
  ui::CMouseEventResult onMouseDown(ui::CPoint& where, const ui::CButtonState& buttons) override;

  std::function<void(ui::CPoint where)> on_menu;
};

}  // namespace korvel::gui
