// Where a sound that is not at its path is looked for.
#include "synth/engine/sound_search.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "audio/sound_file.h"
#include "utility/user_config.h"

namespace korvel::vimble {

namespace {

namespace fs = std::filesystem;

void add_folder(std::vector<fs::path>& folders, const fs::path& folder) {
  // An empty path names no folder, and a folder listed again keeps its first place, so the order
  // follows the first source that named it.
  if (folder.empty() || std::find(folders.begin(), folders.end(), folder) != folders.end()) return;
  folders.push_back(folder);
}

// A folder named in the config; a name that is not valid Unicode names none.
void add_folder(std::vector<fs::path>& folders, const std::wstring& folder) {
  try {
    add_folder(folders, fs::path(audio::wide_to_utf8(folder)));
  } catch (const std::invalid_argument&) {
  }
}

}  // namespace

std::vector<fs::path> sound_search_folders(const fs::path& state_folder) {
  std::vector<fs::path> folders;
  if (!state_folder.empty()) {
    add_folder(folders, state_folder);
    add_folder(folders, state_folder / "samples");
    add_folder(folders, state_folder / "sounds");
  }
  if (const char* listed = std::getenv("VIMBLE_SOUND_PATH")) {
    std::string_view rest(listed);
    while (!rest.empty()) {
      // Each colon ends a piece: "a::b" gives "a", "" and "b", and add_folder drops the empty one;
      // with no colon left, the last piece is added and the loop stops.
      const size_t colon = rest.find(':');
      add_folder(folders, fs::path(rest.substr(0, colon)));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // The config is read again on each call, so a folder added there counts from the next search.
  const JSON::Value config = user_config::read();
  const JSON::Value& configured = config[L"sound-path"];
  if (configured.kind() == JSON::Value::String) add_folder(folders, configured.get_string());
  if (configured.kind() == JSON::Value::Array)
    for (const JSON::Value& folder : configured.get_array())
      if (folder.kind() == JSON::Value::String) add_folder(folders, folder.get_string());
  return folders;
}

std::wstring file_name_of(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"/\\");
  // A path that ends in a separator gives an empty name, which search() treats as nothing to look
  // for.
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

}  // namespace korvel::vimble
