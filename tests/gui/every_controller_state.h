// A plug-in state whose working patch uses every controller type, for the editor tests and the
// editor's benchmark: the patch of scripts/every_controller_patch.json with a sound.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace korvel::gui::testing {

// The patch's members, the text between its outer braces; empty when the file is missing.
inline std::string every_controller_members() {
#ifdef VIMBLE_SOURCE_DIR
  std::ifstream file(VIMBLE_SOURCE_DIR "/scripts/every_controller_patch.json");
#else
  std::ifstream file("scripts/every_controller_patch.json");  // from the source folder
#endif
  std::stringstream text;
  text << file.rdbuf();
  const std::string patch = text.str();
  const size_t open = patch.find('{');
  const size_t close = patch.rfind('}');
  return open < close && close != std::string::npos ? patch.substr(open + 1, close - open - 1) : std::string();
}

inline std::string every_controller_state(const std::string& sound_path) {
  std::string escaped;
  for (char c : sound_path) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return "{\"patch.1\": {\"timestamp\": 1, \"soundfile\": \"" + escaped + "\", " + every_controller_members() + "}}";
}

}  // namespace korvel::gui::testing
