// Tooltips of the editor's views, by parameter id.
//
//   SetInfoText(knob);                    // the tooltip of the knob's tag, if there is one
//   SetInfoText(view, 6);                 // the tooltip of "grain.density"
#pragma once

#include <map>

#include "ui/control.h"
#include "ui/view.h"

namespace korvel::gui {

// Parameter id -> tooltip text. Built during static initialisation, read-only afterwards.
extern const std::map<int, const char*> Info_Texts;

// Gives view the tooltip of id, when the table has one.
void SetInfoText(ui::CView* view, int id);
// Gives view text as its tooltip, or, when text is null, the tooltip of id.
void SetInfoText(ui::CView* view, int id, const char* text);
// The same with the control's tag as the id.
void SetInfoText(ui::CControl* control);
void SetInfoText(ui::CControl* control, const char* text);

}  // namespace korvel::gui
