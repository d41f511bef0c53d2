// The sound paths of a state text through a host's mapping: escapes decoded to UTF-8 and written
// back as the state's writer writes them; everything else byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/state_paths.h"

namespace {

TEST(StatePaths, OnlySoundfileMembersAreMappedAndTheRestStaysByteForByte) {
  struct Case {
    std::string text, expected;
    std::vector<std::string> seen;  // the paths handed to the mapping, as UTF-8
  };
  const auto to_session = [](const std::string& path) {
    return path.rfind("/home/me/", 0) == 0 ? "session/" + path.substr(9) : std::string();
  };
  const std::vector<Case> cases = {
      // Escaped slashes, as the writer writes them; numbers untouched however they are written.
      {R"({"patch.1": {"grain.rate": 0.30000000000000004, "soundfile": "\/home\/me\/loop.wav"}})",
       R"({"patch.1": {"grain.rate": 0.30000000000000004, "soundfile": "session/loop.wav"}})",
       {"/home/me/loop.wav"}},
      // Non-ASCII names (\u escapes, a surrogate pair) reach the mapping as UTF-8 and go back escaped.
      {R"({"patch.2": {"soundfile" : "\/home\/me\/ch\u00f6r \ud83c\udfb5.wav"}})",
       R"({"patch.2": {"soundfile" : "session/ch\u00f6r \ud83c\udfb5.wav"}})",
       {"/home/me/ch\xc3\xb6r \xf0\x9f\x8e\xb5.wav"}},
      // A path the mapping leaves alone, "soundfile" as a value, an empty path, quotes in a name.
      {R"({"patch.1": {"soundfile": "\/elsewhere\/a.wav"}, "note": "soundfile", "patch.3": {"soundfile": ""}})",
       R"({"patch.1": {"soundfile": "\/elsewhere\/a.wav"}, "note": "soundfile", "patch.3": {"soundfile": ""}})",
       {"/elsewhere/a.wav"}},
      {R"({"patch.1": {"soundfile": "\/home\/me\/say \"hi\".wav"}})",
       R"({"patch.1": {"soundfile": "session/say \"hi\".wav"}})", {"/home/me/say \"hi\".wav"}},
      // Text that is no JSON, or cut off in a string, comes back as it was.
      {"not a state", "not a state", {}},
      {R"({"patch.1": {"soundfile": "\/home\/me\/cut)", R"({"patch.1": {"soundfile": "\/home\/me\/cut)", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> seen;
    const std::string mapped = korvel::map_sound_paths(c.text, [&](const std::string& path) {
      seen.push_back(path);
      return to_session(path);
    });
    EXPECT_EQ(mapped, c.expected) << c.text;
    EXPECT_EQ(seen, c.seen) << c.text;
  }
}

}  // namespace
