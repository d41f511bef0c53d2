// The user's own settings, kept across hosts and projects: $XDG_CONFIG_HOME/vimble (or
// ~/.config/vimble) holds the default patch file and config.json, one JSON object of settings.
//
//   const JSON::Value config = user_config::read();          // {} when there is none yet
//   const JSON::Value& scale = config[L"ui-scale"];           // null when not set
//   std::string error;
//   if (!user_config::write_member(L"ui-scale", JSON::Value(1.5), &error)) report(error);
//
// Runs on the user-interface or a tool's thread only: it reads and writes files.
#pragma once

#include <filesystem>
#include <string>

#include "utility/json_value.h"

namespace user_config {

// $XDG_CONFIG_HOME/vimble when that variable is an absolute path, else $HOME/.config/vimble;
// empty when neither can be found. The folder may not exist yet.
std::filesystem::path folder();

// folder() / "config.json", or empty.
std::filesystem::path file();

// The settings object of config.json. A missing file gives an empty object; a file that is not
// a JSON object gives an empty object and one line on standard error. The text is read as UTF-8.
JSON::Value read();

// Sets one member of config.json, keeping the others, and writes the file whole: into a
// temporary file beside it, then renamed over it, so a failed write leaves the old file intact.
// Creates the folder when needed. On failure returns false with the reason in *error.
bool write_member(const std::wstring& key, const JSON::Value& value, std::string* error = nullptr);

}  // namespace user_config
