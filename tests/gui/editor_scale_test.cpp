// The size the editor opens at: $VIMBLE_UI_SCALE, then the user's config, then the screen's
// Xft.dpi, then 100 %; junk in any of them is passed over with a word.
#include "gui/editor_scale.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "utility/user_config.h"

namespace korvel::gui {
namespace {

namespace fs = std::filesystem;

TEST(EditorScale, TheVariableComesFirstThenTheConfigThenTheScreen) {
  const JSON::Value none;
  const struct {
    const char* env;
    JSON::Value config;
    double dpi;
    double scale;
    size_t warnings;
    bool dpi_asked;
  } cases[] = {
      {"1.5", JSON::Value(2), 192, 1.5, 0, false},
      {"2", none, 0, 2, 0, false},
      {"1.4", none, 0, 1.5, 0, false},       // the nearest step
      {" 1.75 ", none, 0, 1.75, 0, false},   // spaces around a number are fine
      {"3", none, 0, 2, 0, false},           // beyond the steps: the last one
      {"nan", JSON::Value(1.25), 0, 1.25, 1, false},
      {"1.5x", none, 144, 1.5, 1, true},
      {"-2", none, 0, 1, 1, true},
      {"inf", none, 96, 1, 1, true},
      {"", JSON::Value(1.75), 0, 1.75, 0, false},  // set but empty: as if not set
      {nullptr, JSON::Value(1.75), 96, 1.75, 0, false},
      {nullptr, JSON::Value(1.3), 0, 1.25, 0, false},
      {nullptr, JSON::Value(L"big"), 120, 1.25, 1, true},
      {nullptr, JSON::Value(0), 192, 2, 1, true},
      {nullptr, none, 192, 2, 0, true},
      {nullptr, none, 144, 1.5, 0, true},
      {nullptr, none, 0, 1, 0, true},  // nothing known: 100 %
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("VIMBLE_UI_SCALE ") + (c.env ? "\"" + std::string(c.env) + "\"" : "unset") +
                 ", ui-scale " + c.config.asciify(0, 0) + ", " + std::to_string(c.dpi) + " dpi");
    bool asked = false;
    std::vector<std::string> warnings;
    const double scale = choose_editor_scale(c.env, c.config, [&] {
      asked = true;
      return c.dpi;
    }, warnings);
    EXPECT_EQ(scale, c.scale);
    EXPECT_EQ(warnings.size(), c.warnings);
    EXPECT_EQ(asked, c.dpi_asked);
  }
}

// The same order through this process's environment and a config folder of the test's own.
TEST(EditorScale, ThePreferredScaleReadsTheEnvironmentAndTheUsersConfig) {
  const fs::path dir = fs::temp_directory_path() / ("vimble_editor_scale_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const char* old_config = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_config = old_config ? old_config : "";
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  unsetenv("VIMBLE_UI_SCALE");
  const char* old_display = std::getenv("DISPLAY");
  const std::string saved_display = old_display ? old_display : "";
  unsetenv("DISPLAY");  // no screen to ask

  EXPECT_EQ(preferred_editor_scale(), 1);
  ASSERT_TRUE(user_config::write_member(UI_SCALE_KEY, JSON::Value(1.75)));
  EXPECT_EQ(preferred_editor_scale(), 1.75);
  setenv("VIMBLE_UI_SCALE", "1.25", 1);
  EXPECT_EQ(preferred_editor_scale(), 1.25);

  unsetenv("VIMBLE_UI_SCALE");
  if (old_display) setenv("DISPLAY", saved_display.c_str(), 1);
  if (old_config)
    setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvel::gui
