// The plug-in's state text as the tool reads and changes it before handing it over as the chunk.
//
//   JSON::Value state = render::read_state(text, "song.json");   // throws StateError
//   if (!render::holds_patch(state)) ...
//   state[L"patch.1"][L"grain.amp"] = 0.5;
//   plugin.set_chunk(render::write_state(state));
#pragma once

#include <stdexcept>
#include <string>

#include "utility/json_value.h"

namespace render {

// A state text that cannot be read: the reader's own message, where it stopped, and the file.
class StateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads text as the plug-in reads its chunk, but strictly: empty text, text that is not JSON,
// text after the value, and JSON that is not an object are refused with a one-line message
// that names the file, what is wrong and where (line and byte).
JSON::Value read_state(const std::string& text, const std::string& file_name);

// Whether the state holds at least one patch slot ("patch.N" with an object).
bool holds_patch(const JSON::Value& state);

// The text handed to the plug-in, in the layout of the plug-in's own saved states.
std::string write_state(const JSON::Value& state);

// The key of patch slot n: "patch.1" for the working patch.
std::wstring patch_key(int slot);

}  // namespace render
