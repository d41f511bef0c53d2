// The size the editor draws at: the musician's choice, else what the screen asks for.
//
//   const double scale = gui::preferred_editor_scale();   // 1, 1.25, 1.5, 1.75 or 2
//
// Where it comes from, first found first: $VIMBLE_UI_SCALE (such as "1.5"), the "ui-scale"
// member of the user's config.json (the editor's Size menu writes it), the screen's Xft.dpi
// (96 dpi is 100 %), else 100 %. Each is moved to the nearest step of ui::UI_SCALE_STEPS.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "utility/json_value.h"

namespace korvel::gui {

// The user config's member for the editor's size.
inline constexpr const wchar_t* UI_SCALE_KEY = L"ui-scale";

// The scale from the three sources: env_text (the variable's value, null or empty when it is
// not set), the config's member (null when missing) and dpi (asked only when the first two say
// nothing; it answers 0 when it knows none). A value that is not a positive number is passed
// over, with a line saying so added to warnings.
double choose_editor_scale(const char* env_text, const JSON::Value& config_scale,
                           const std::function<double()>& dpi, std::vector<std::string>& warnings);

// choose_editor_scale from this process's environment, the user's config and $DISPLAY; the
// warnings go to standard error. Reads a file and may open a display connection: UI thread.
double preferred_editor_scale();

}  // namespace korvel::gui
