// Tooltips of the editor's views, by parameter id.
//
//   SetInfoText(knob);                    // the tooltip of the knob's tag, if there is one
//   SetInfoText(view, 6);                 // the tooltip of "grain.density"
#pragma once

#include <map>

namespace korvel::gui {

// Parameter id -> tooltip text. Built during static initialisation, read-only afterwards.
extern const std::map<int, const char*> Info_Texts;

}  // namespace korvel::gui
