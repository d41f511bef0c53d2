// Strict reading of state texts through the project's JSON reader.
#include "state_text.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "utility/json_reader.h"

namespace render {

namespace {

// Builds the phrase read_state puts in its "holds ..." message; both truth kinds share one phrase,
// and any kind not listed here, Object included, falls to "an object".
const char* kind_name(JSON::Value::Kind kind) {
  switch (kind) {
    case JSON::Value::String: return "a string";
    case JSON::Value::Number: return "a number";
    case JSON::Value::Array: return "an array";
    case JSON::Value::True:
    case JSON::Value::False: return "a truth value";
    case JSON::Value::Null: return "null";
    default: return "an object";
  }
}

// "line 3, byte 41" for a position in text (lines and bytes counted from 1).
std::string where(const std::string& text, size_t offset) {
  offset = std::min(offset, text.size());
  const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
  return "line " + std::to_string(line) + ", byte " + std::to_string(offset + 1);
}

// These four characters are the JSON whitespace; they decide both the empty-file check and what
// may follow the value.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The reader writes each error to the standard error stream as it unwinds; the tool reports
// it once, in its own line, so the stream is muted while the reader runs.
class MutedErrorStream {
 public:
  // Swaps the error stream's buffer for the sink's and keeps the old one for the destructor. sink_
  // is declared before saved_, so it is built before its buffer is taken here.
  MutedErrorStream() : saved_(std::cerr.rdbuf(sink_.rdbuf())) {}
  ~MutedErrorStream() { std::cerr.rdbuf(saved_); }
  MutedErrorStream(const MutedErrorStream&) = delete;
  MutedErrorStream& operator=(const MutedErrorStream&) = delete;

 private:
  std::ostringstream sink_;
  std::streambuf* saved_;
};

}  // namespace

JSON::Value read_state(const std::string& text, const std::string& file_name) {
  const std::string prefix = "state " + file_name + ": ";
  // all_of is true on zero-length text too, so both an empty and a whitespace-only file get this
  // message.
  if (std::all_of(text.begin(), text.end(), blank)) throw StateError(prefix + "the file is empty");
  const char* cursor = text.data();
  const char* const end = text.data() + text.size();
  JSON::Value state;
  try {
    MutedErrorStream muted;
    // cursor is read after this call as the reader's stopping point, both for the error position
    // and for the trailing-text check. muted is destroyed during unwinding, so the error stream is
    // back before the handler throws.
    state = JSON::parse(cursor, end, true);
  } catch (const JSON::ParseError& error) {
    throw StateError(prefix + error.what() + " at " +
                     where(text, static_cast<size_t>(cursor - text.data())));
  }
  // Anything but whitespace after the value is refused, e.g. "{} {}" or a stray comma.
  const char* rest = std::find_if_not(cursor, end, blank);
  if (rest != end)
    throw StateError(prefix + "text after the end of the JSON value at " +
                     where(text, static_cast<size_t>(rest - text.data())));
  // Only an object can hold "patch.N" slots, and holds_patch reads the value as an object.
  if (state.kind() != JSON::Value::Object)
    throw StateError(prefix + "holds " + kind_name(state.kind()) +
                     ", not a state (an object of patch slots and options)");
  return state;
}

// Slot 1 gives "patch.1"; a negative slot gives "patch.-1", which holds_patch would not count.
std::wstring patch_key(int slot) { return L"patch." + std::to_wstring(slot); }

bool holds_patch(const JSON::Value& state) {
  // A key counts only when the six characters of "patch." are followed by one or more decimal
  // digits and its value is an object: "patch.01" counts, while "patch." and "patch.a" do not.
  for (const auto& [key, value] : state.get_object()) {
    if (!key.starts_with(L"patch.") || value.kind() != JSON::Value::Object) continue;
    const std::wstring number = key.substr(6);
    if (!number.empty() && std::all_of(number.begin(), number.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
      return true;
  }
  return false;
}

// A final newline is added after the writer's output.
std::string write_state(const JSON::Value& state) { return state.asciify(2, 4) + "\n"; }

}  // namespace render
