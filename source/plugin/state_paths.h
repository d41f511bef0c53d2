// The sound file paths of a state text, rewritten one by one (a host's path mapping).
//
//   std::string abstract = map_sound_paths(text, [&](const std::string& path) {
//     return host_abstract_path(path);   // UTF-8 in, UTF-8 out
//   });
#pragma once

#include <functional>
#include <string>

namespace korvel {

// The state text with the value of every "soundfile" member passed through map (as UTF-8 text;
// an empty result keeps the path as it was). Everything else stays byte for byte: numbers are not
// rewritten, so the settings read back exactly. Text that is not JSON comes back unchanged where
// it cannot be followed. Any thread; allocates (not for the audio thread).
std::string map_sound_paths(const std::string& text, const std::function<std::string(const std::string&)>& map);

}  // namespace korvel
