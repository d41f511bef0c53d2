// vimble-sound-info on inputs that once gave wrong answers: the exit status, the key words of
// what it prints, and JSON that stays valid whatever the file's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/command.h"
#include "audio/sound_fixture.h"
#include "utility/json_reader.h"

namespace {

TEST(SoundInfoTool, AnswersEveryInputTruthfully) {
  fixture::TempDir dir;
  const std::string two_frames = (dir.path / "two.wav").string();
  fixture::write_file(two_frames, fixture::wave(1, 2, 48000, 16, fixture::integer_samples({16384, -32768, 0, 32767}, 2, true)));
  // A name that is not UTF-8 (Latin-1 "é", a stray 0xFF), with a quote and a backslash.
  const std::string odd_name = (dir.path / "n\xE9\xFF\"q\\.wav").string();
  fixture::write_file(odd_name, fixture::wave(1, 1, 44100, 16, fixture::integer_samples({1000, -1000, 500}, 2, true)));

  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> present;  // in what it prints (standard output and error)
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      // The peak track's extremes, not the placeholders of an empty track.
      {{two_frames}, 0, {"peak min: 0\n", "peak max: 0.500015259\n"}, {"e+38"}},
      {{two_frames, "--json"}, 0, {"\"peak_min\": 0,", "\"peak_max\": 0.500015259,"}, {"e+38"}},
      {{dir.path.string()}, 1, {"is a directory"}, {"boost", "filesystem", "Operation"}},
      {{dir.path.string(), "--json"}, 1, {"is a directory"}, {"boost"}},
      {{odd_name, "--json"}, 0, {"\"status\": \"Ready\"", "n\\ufffd\\ufffd\\\"q\\\\.wav\""}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {command::sound_info()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const std::string& a : args) line += command::quoted(a) + " ";
    const command::Result result = command::run({"sh", "-c", line + "2>&1"});
    const std::string what = c.args.back();
    EXPECT_EQ(result.status, c.status) << what << "\n" << result.output;
    for (const std::string& word : c.present)
      EXPECT_NE(result.output.find(word), std::string::npos) << what << ": " << word << " in\n" << result.output;
    for (const std::string& word : c.absent)
      EXPECT_EQ(result.output.find(word), std::string::npos) << what << ": " << word << " in\n" << result.output;
    if (std::find(c.args.begin(), c.args.end(), "--json") != c.args.end() && c.status == 0) {
      // Plain ASCII, and JSON the project's own reader takes whole, with the name read back.
      EXPECT_TRUE(std::all_of(result.output.begin(), result.output.end(), [](char ch) { return ch > 0; }));
      const char* cursor = result.output.data();
      JSON::Value value;
      ASSERT_NO_THROW(value = JSON::parse(cursor, result.output.data() + result.output.size(), true)) << result.output;
      EXPECT_EQ(value.kind(), JSON::Value::Object);
      if (c.args.front() == odd_name) {
        EXPECT_TRUE(value[L"file"].get_string().ends_with(L"n\uFFFD\uFFFD\"q\\.wav")) << result.output;
      }
    }
  }
}

}  // namespace
