// The editor's scale from the environment, the user's config and the screen.
#include "gui/editor_scale.h"

#include <cstdio>
#include <cstdlib>

#include "ui/ui_scale.h"
#include "utility/user_config.h"

namespace korvel::gui {

namespace {

// The step of a number written as text: the whole text must be one (no "1.5x", no "nan").
double scale_of_text(const char* text) {
  // strtod reads the longest leading number and points end just past it; trailing spaces and tabs
  // are then skipped, so "1.5 " is accepted.
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // end == text means no number was read at all, and any other character left over (the "x" of
  // "1.5x") rejects the whole text; 0 tells the caller there is no scale.
  if (end == text || !end || *end != '\0') return 0;
  return ui::nearest_ui_scale(value);
}

}  // namespace

double choose_editor_scale(const char* env_text, const JSON::Value& config_scale,
                           const std::function<double()>& dpi, std::vector<std::string>& warnings) {
  // Sources are tried in order: variable, config, screen, then 1. The first positive scale wins;
  // an unset or empty variable is passed over without a warning.
  if (env_text && *env_text) {
    if (const double scale = scale_of_text(env_text); scale > 0) return scale;
    warnings.push_back(std::string("VIMBLE_UI_SCALE=\"") + env_text +
                       "\" is not a scale such as 1.5; it is ignored");
  }
  if (config_scale.kind() != JSON::Value::Null) {
    // A member that is present but not a number, such as a string, counts as 0 and so draws the
    // same warning as a rejected number.
    const double scale =
        config_scale.kind() == JSON::Value::Number ? ui::nearest_ui_scale(config_scale.get_number()) : 0;
    if (scale > 0) return scale;
    warnings.push_back("the config's \"ui-scale\" is not a scale such as 1.5; it is ignored");
  }
  // Reached only when neither earlier source gave a scale; an empty function is not called.
  if (dpi) {
    if (const double scale = ui::ui_scale_for_dpi(dpi()); scale > 0) return scale;
  }
  return 1;
}

double preferred_editor_scale() {
  std::vector<std::string> warnings;
  const JSON::Value config = user_config::read();
  const double scale = choose_editor_scale(std::getenv("VIMBLE_UI_SCALE"), config[UI_SCALE_KEY],
                                           ui::display_dpi, warnings);
  // The warnings are printed only after the scale is chosen, so a bad variable is still reported
  // when the config supplies the scale.
  for (const std::string& warning : warnings) std::fprintf(stderr, "vimble: %s\n", warning.c_str());
  return scale;
}

}  // namespace korvel::gui
