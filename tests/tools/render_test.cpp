// vimble-render end to end: the real tool driving the real plug-in, checked on the files it writes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "support/test_wav.h"
#include "utility/json_reader.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

struct Audio {
  int rate = 0;
  std::vector<float> left, right;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RenderTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vimble-render-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Runs the tool with its cache folder inside the test's folder.
  ToolRun render(const std::string& args) {
    const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    const std::string command = "cd '" + dir_.string() + "' && XDG_CACHE_HOME='" +
                                (dir_ / "cache").string() + "' '" VIMBLE_BIN_DIR "/vimble-render' " +
                                args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    ToolRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurp(out);
    run.err = slurp(err);
    return run;
  }

  Audio read(const std::string& name) {
    Audio audio;
    SF_INFO info{};
    SNDFILE* file = sf_open((dir_ / name).c_str(), SFM_READ, &info);
    if (!file) {
      ADD_FAILURE() << "cannot read " << name;
      return audio;
    }
    std::vector<float> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    audio.rate = info.samplerate;
    for (sf_count_t i = 0; i < info.frames; ++i) {
      audio.left.push_back(frames[static_cast<size_t>(i * info.channels)]);
      audio.right.push_back(frames[static_cast<size_t>(i * info.channels + info.channels - 1)]);
    }
    return audio;
  }

  fs::path dir_;
};

double rms(const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, v.size());
  if (to <= from) return 0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST_F(RenderTool, DefaultRenderIsAudibleFiniteAndBounded) {
  const ToolRun run = render("--seed 1 --json -o demo.wav");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"realtime_factor\""), std::string::npos) << run.out;
  const Audio audio = read("demo.wav");
  ASSERT_GT(audio.left.size(), 44100u * 5);
  for (const auto* channel : {&audio.left, &audio.right}) {
    for (float v : *channel) {
      ASSERT_TRUE(std::isfinite(v));
      ASSERT_LE(std::fabs(v), 1.0f);
    }
    EXPECT_GT(rms(*channel), 1e-3) << "the demo is silent";
  }
}

TEST_F(RenderTool, TheSameSeedGivesTheSameFile) {
  for (const char* name : {"a.wav", "b.wav"})
    ASSERT_EQ(render(std::string("--seed 42 --seconds 2 --tail 0 -o ") + name).status, 0);
  const std::string a = slurp(dir_ / "a.wav"), b = slurp(dir_ / "b.wav");
  ASSERT_GT(a.size(), 1000u);
  EXPECT_TRUE(a == b) << "two renders with one seed differ";
}

TEST_F(RenderTool, ASavedStateReproducesTheSession) {
  const std::string notes = "--notes 60:0-1,67:1-2 --seed 9 --tail 0.5 ";
  const ToolRun first = render(notes + "--save-state session.json -o first.wav");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string state = slurp(dir_ / "session.json");
  EXPECT_NE(state.find("\"patch.1\""), std::string::npos) << state.substr(0, 400);
  const ToolRun second = render(notes + "--state session.json -o second.wav");
  ASSERT_EQ(second.status, 0) << second.err;
  const Audio a = read("first.wav");
  ASSERT_GT(rms(a.left), 1e-3);
  // What the first render played is what its state holds: the same file, to the last bit.
  EXPECT_TRUE(slurp(dir_ / "first.wav") == slurp(dir_ / "second.wav"));
}

TEST_F(RenderTool, ParametersReachTheSavedState) {
  const ToolRun run = render("--param grain.rate=400 --param grain.length=30 --seconds 0.5 "
                             "--tail 0 --save-state session.json -o a.wav");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string state = slurp(dir_ / "session.json");
  const size_t working = state.find("\"patch.1\"");
  ASSERT_NE(working, std::string::npos) << state.substr(0, 400);
  const std::string patch = state.substr(working, state.find("\"patch.", working + 1) - working);
  // The host path carries normalised values: the text holds them to about six digits.
  auto value_of = [&](const std::string& name) {
    const size_t at = patch.find("\"" + name + "\": ");
    return at == std::string::npos ? -1.0 : std::atof(patch.c_str() + at + name.size() + 4);
  };
  EXPECT_NEAR(value_of("grain.rate"), 400, 0.01) << patch.substr(0, 600);
  EXPECT_NEAR(value_of("grain.length"), 30, 0.001) << patch.substr(0, 600);
}

// A Standard MIDI File of one track holding the given event bytes, and its length field.
std::string midi_file(const std::vector<uint8_t>& events, uint32_t length) {
  std::string file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>(length >> shift);
  file.append(events.begin(), events.end());
  return file;
}

// Every input the tool once handled wrongly, and the plain errors it had before: the command,
// the exit status, key words of what it says on standard error, and the file it leaves (or
// not). Errors are one line; a refused render writes nothing.
TEST_F(RenderTool, EveryBadInputGetsAClearErrorAndNothingIsLost) {
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  };
  write("empty.json", "");
  write("truncated.json", "{\n  \"patch.1\": {\n    \"grain.amp\": 0.5,\n    \"grain.rate\": ");
  write("words.json", "this is not a state");
  write("array.json", "[1, 2, 3]");
  write("number.json", "42\n");
  write("utf16.json", std::string("\xFF\xFE{\0}\0", 6));
  write("other.json", "{\"plugin\": \"another\", \"settings\": {\"gain\": 1}}");
  write("trailing.json", "{\"patch.1\": {}} and more");
  const std::vector<uint8_t> note = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
  write("cut.mid", midi_file(note, 40));
  write("huge-length.mid", midi_file(note, 0xFFFFFFFF));
  write("endless.mid", midi_file({0x00, 0x90, 60, 100, 0x81, 0x82, 0x83, 0x84, 0x05, 0x80, 60, 0}, 12));
  // A delta of 0x0FFFFFFF ticks at 96 per quarter note: about 16 days.
  write("far.mid", midi_file({0x00, 0x90, 60, 100, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}, 15));
  write_test_wav(dir_ / "tone.wav", 4410, 1, 44100, [](int, uint32_t frame) {
    return static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * frame / 44100.0));
  });
  const std::string tone = slurp(dir_ / "tone.wav");
  // 8-bit mono silence of more than 10^7 frames, where the eight-character display of a frame
  // position loses its leading digit.
  constexpr uint32_t LONG_FRAMES = 10000500;
  std::string long_sound = {'R', 'I', 'F', 'F'};
  auto le32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) long_sound += static_cast<char>(v >> (8 * i)); };
  le32(36 + LONG_FRAMES);
  long_sound += "WAVEfmt ";
  le32(16);
  long_sound += std::string("\x01\x00\x01\x00", 4);  // PCM, mono
  le32(8000);
  le32(8000);
  long_sound += std::string("\x01\x00\x08\x00", 4);  // one byte a frame, 8 bits
  long_sound += "data";
  le32(LONG_FRAMES);
  long_sound.append(LONG_FRAMES, static_cast<char>(128));
  write("long.wav", long_sound);
  long_sound.clear();

  struct Case {
    std::string args;  // "-o x.wav" is added where the case names no output
    int status;
    std::vector<std::string> words;  // on standard error, in this order within the line
    std::string output;               // the file the render leaves; empty: none at all
    std::function<void(const ToolRun&)> check = nullptr;  // what the file or summary must show
  };
  // The working patch of a saved state, as text, and one number of it.
  auto working_patch = [&](const std::string& name) {
    const std::string state = slurp(dir_ / name);
    const size_t at = state.find("\"patch.1\"");
    return at == std::string::npos ? std::string() : state.substr(at, state.find("\"patch.", at + 1) - at);
  };
  auto number_in = [](const std::string& text, const std::string& name) {
    const size_t at = text.find("\"" + name + "\": ");
    return at == std::string::npos ? std::nan("") : std::atof(text.c_str() + at + name.size() + 4);
  };
  auto json_summary = [](const ToolRun& run) {
    const char* cursor = run.out.data();
    JSON::Value summary;
    EXPECT_NO_THROW(summary = JSON::parse(cursor, run.out.data() + run.out.size(), true)) << run.out;
    EXPECT_TRUE(std::all_of(run.out.begin(), run.out.end(), [](char ch) { return ch > 0; })) << run.out;
    return summary;
  };
  const std::string short_render = " --seconds 0.2 --tail 0 --quiet";
  const Case cases[] = {
      // Inputs that were refused before as well.
      {"--sound missing.wav", 1, {"no sound file"}, ""},
      {"--param grain.rat=3", 1, {"unknown parameter 'grain.rat'; nearest: grain.rate"}, ""},
      {"--notes 60:2-1", 2, {"bad note"}, ""},
      {"--state nowhere.json", 1, {"cannot read nowhere.json"}, ""},
      {"--midi nowhere.mid", 1, {"cannot open MIDI file"}, ""},
      {"--frobnicate", 2, {"unknown option"}, ""},
      // 1. States the plug-in cannot read, or that hold no patch.
      {"--state empty.json", 1, {"state empty.json", "the file is empty"}, ""},
      {"--state truncated.json", 1, {"state truncated.json", "JSON expected", "line 4"}, ""},
      {"--state words.json", 1, {"state words.json", "JSON value expected", "this", "line 1, byte 1"}, ""},
      {"--state array.json", 1, {"state array.json", "holds an array, not a state"}, ""},
      {"--state number.json", 1, {"state number.json", "holds a number, not a state"}, ""},
      {"--state utf16.json", 1, {"state utf16.json", "JSON value expected", "byte 1"}, ""},
      {"--state other.json", 1, {"state other.json", "holds no patch", "--sound"}, ""},
      {"--state trailing.json", 1, {"state trailing.json", "text after the end", "byte 17"}, ""},
      {"--state other.json --sound tone.wav" + short_render, 0, {}, "x.wav"},
      // 2. Numbers that are not numbers.
      {"--param grain.amp=nan", 1, {"parameter grain.amp", "'nan' is not a finite number"}, ""},
      {"--param grain.amp=inf", 1, {"parameter grain.amp", "'inf' is not a finite number"}, ""},
      {"--param grain.amp=1e400", 1, {"parameter grain.amp", "'1e400' is not a finite number"}, ""},
      {"--seconds nan", 2, {"option --seconds", "'nan' is not a finite number"}, ""},
      {"--tail nan", 2, {"option --tail", "'nan' is not a finite number"}, ""},
      {"--rate inf", 2, {"option --rate", "'inf' is not a finite number"}, ""},
      {"--block 64.5", 2, {"option --block", "not a whole number in 1..65536"}, ""},
      {"--notes 60:0-inf", 2, {"bad note '60:0-inf'"}, ""},
      {"--notes 60:0-nan", 2, {"bad note '60:0-nan'"}, ""},
      {"--notes 60:nan-1", 2, {"bad note '60:nan-1'"}, ""},
      {"--param grain.amp=5" + short_render, 0, {"grain.amp set to 3", "nearest value of its range to 5"}, "x.wav"},
      {"--param grain.rate=0.001" + short_render, 0, {"grain.rate set to 0.0166", "to 0.001"}, "x.wav"},
      // 3. Renders without end.
      {"--notes 60:0-1e9", 1, {"would last 1000000001.5 s", "longer than --max-seconds 3600"}, ""},
      {"--midi far.mid", 1, {"longer than --max-seconds 3600"}, ""},
      {"--seconds 20 --max-seconds 10", 1, {"would last 21.5 s", "--max-seconds 10"}, ""},
      {"--max-seconds 0", 2, {"option --max-seconds"}, ""},
      // 4. Damaged MIDI files.
      {"--midi cut.mid", 1, {"cut.mid", "track 1 at byte offset 14", "length of 40 bytes runs past the end"}, ""},
      {"--midi huge-length.mid", 1, {"track 1 at byte offset 14", "length of 4294967295 bytes"}, ""},
      {"--midi endless.mid", 1, {"track 1 at byte offset 26", "delta time longer than four bytes"}, ""},
      // 5. Values land exactly on what was asked for: integers, controller types.
      {"--param sound.start=100 --param grain.pan.contr0.type=3 --save-state s.json" + short_render, 0, {}, "x.wav",
       [&](const ToolRun&) {
         const std::string patch = working_patch("s.json");
         EXPECT_EQ(number_in(patch, "sound.start"), 100) << patch;
         EXPECT_NE(patch.find("\"grain.pan.controller.0\": {\n      \"amount\""), std::string::npos) << patch;
         EXPECT_NE(patch.find("\"type\": \"lfo\""), std::string::npos) << patch;
       }},
      {"--sound long.wav --param sound.start=10000001 --param sound.end=20000000 --save-state s.json" +
           short_render,
       0, {"sound.end set to 10000500", "nearest value of its range to 20000000"}, "x.wav",
       [&](const ToolRun&) {
         const std::string patch = working_patch("s.json");
         EXPECT_EQ(number_in(patch, "sound.start"), 10000001) << patch;
         EXPECT_EQ(number_in(patch, "sound.end"), LONG_FRAMES) << patch;
       }},
      {"--param sound.start=100.5", 1, {"parameter sound.start", "100.5 is not a whole number of frames"}, ""},
      // 6. Settings stick: the saved state renders the same file again, to the last bit.
      {"--seed 3 --notes 60:0-0.3 --param grain.rate=250 --param adsr1.points.3.delta=60 "
       "--param grain.pan.contr0.amount=-0.4 --param apply.changetime=0.25 --save-state s.json" + short_render,
       0, {}, "x.wav",
       [&](const ToolRun&) {
         const ToolRun again = render("--seed 3 --notes 60:0-0.3 --state s.json -o y.wav" + short_render);
         ASSERT_EQ(again.status, 0) << again.err;
         EXPECT_TRUE(slurp(dir_ / "x.wav") == slurp(dir_ / "y.wav")) << "the saved state renders another file";
         fs::remove(dir_ / "y.wav");
       }},
      // 7. Parameters hold from the first written frame: no grain of the old amplitude sounds.
      {"--param grain.amp=0 --json" + short_render, 0, {}, "x.wav",
       [&](const ToolRun& run) {
         const JSON::Value summary = json_summary(run);
         EXPECT_LT(summary[L"peak"][L"0"].get_number(), 1e-4) << run.out;
         EXPECT_LT(summary[L"peak"][L"1"].get_number(), 1e-4) << run.out;
       }},
      // 8. The block size does not change a seeded render, with or without notes.
      {"--seed 7 --block 64 --notes 60:0-0.1,64:0.05-0.15" + short_render, 0, {}, "x.wav",
       [&](const ToolRun&) {
         for (const char* block : {"512", "100", "1"}) {
           const ToolRun other = render(std::string("--seed 7 --notes 60:0-0.1,64:0.05-0.15 -o y.wav --block ") +
                                        block + short_render);
           ASSERT_EQ(other.status, 0) << other.err;
           EXPECT_TRUE(slurp(dir_ / "x.wav") == slurp(dir_ / "y.wav")) << "--block " << block;
         }
         fs::remove(dir_ / "y.wav");
       }},
      // 6. Parameters the plug-in takes only from its editor.
      {"--param tooltips=1", 1, {"parameter tooltips", "does not take this parameter from a host"}, ""},
      {"--param start/stop=1", 1, {"parameter start/stop", "does not take this parameter from a host"}, ""},
      {"--param record_clip=1", 1, {"parameter record_clip", "does not take this parameter from a host"}, ""},
      // 9. Output paths.
      {"-o x.flac", 1, {"cannot write x.flac", "must end in .wav, .aif or .aiff"}, ""},
      {"-o x", 1, {"cannot write x", "must end in .wav, .aif or .aiff"}, ""},
      {"--sound tone.wav -o tone.wav", 1, {"refusing to write tone.wav", "--sound file"}, "tone.wav"},
      {"--sound tone.wav -o y.wav --save-state y.wav", 1, {"-o and --save-state name one file"}, ""},
      {"-o x.aiff" + short_render, 0, {}, "x.aiff"},
      {"--json -o 'a\"b\\c\td\xE9.wav'" + short_render, 0, {}, "a\"b\\c\td\xE9.wav",
       [&](const ToolRun& run) {
         EXPECT_EQ(json_summary(run)[L"output"].get_string(), L"a\"b\\c\td\uFFFD.wav") << run.out;
       }},
      {"-o X.AIF" + short_render, 0, {}, "X.AIF"},
      {"-o no-such-folder/x.wav" + short_render, 1, {"cannot write no-such-folder/x.wav"}, ""},
      // 10. Programs the plug-in does not have.
      {"--program 96", 1, {"option --program", "96 programs, 0..95"}, ""},
      {"--program 127", 1, {"option --program", "96 programs, 0..95"}, ""},
      {"--program 128", 2, {"option --program", "0..127"}, ""},
  };
  // Between cases only the fixtures stay.
  std::set<std::string> fixtures = {"stdout.txt", "stderr.txt", "cache"};
  for (const auto& entry : fs::directory_iterator(dir_)) fixtures.insert(entry.path().filename().string());
  for (const Case& c : cases) {
    for (const auto& entry : fs::directory_iterator(dir_))
      if (!fixtures.contains(entry.path().filename().string())) fs::remove(entry.path());
    const bool names_output = c.args.find("-o ") != std::string::npos;
    const ToolRun run = render(c.args + (names_output ? "" : " -o x.wav"));
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
    size_t at = 0;
    for (const std::string& word : c.words) {
      at = run.err.find(word, at);
      EXPECT_NE(at, std::string::npos) << c.args << ": '" << word << "' in\n" << run.err;
      if (at == std::string::npos) break;
    }
    if (c.status != 0) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.args << "\n" << run.err;
    }
    // Nothing but the case's own file: no partial file, no output of a refused render.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (!fixtures.contains(name) && entry.path().extension() != ".json") left.push_back(name);
    }
    if (c.output.empty() || c.output == "tone.wav") {
      EXPECT_TRUE(left.empty()) << c.args << ": left " << left.front();
    } else {
      EXPECT_EQ(left, std::vector<std::string>{c.output}) << c.args;
    }
    EXPECT_EQ(slurp(dir_ / "tone.wav"), tone) << c.args << ": the source sound changed";
    if (c.check) c.check(run);
  }
  // AIFF output really is AIFF, and the plug-in's own codec reads it back.
  ASSERT_EQ(render("-o x.aiff" + short_render).status, 0);
  SF_INFO info{};
  SNDFILE* file = sf_open((dir_ / "x.aiff").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  sf_close(file);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_AIFF);
  EXPECT_EQ(info.frames, static_cast<sf_count_t>(0.2 * 44100));
  const ToolRun reread = render("--sound x.aiff -o y.wav" + short_render);
  EXPECT_EQ(reread.status, 0) << reread.err;
}

// 9. A render stopped by SIGINT or SIGTERM removes its partial file and says so.
TEST_F(RenderTool, AStoppedRenderLeavesNoFile) {
  for (const char* signal : {"TERM", "INT"}) {
    // Long enough never to finish first; stopped as soon as its partial file exists.
    const std::string script =
        "cd '" + dir_.string() + "' || exit 1; XDG_CACHE_HOME='" + (dir_ / "cache").string() + "' '" VIMBLE_BIN_DIR
        "/vimble-render' --seconds 3000 --tail 0 --max-seconds 3000 --quiet -o long.wav 2>err.txt & pid=$!; "
        "for i in $(seq 1 1000); do [ -e long.wav.part ] && break; sleep 0.01; done; kill -" +
        std::string(signal) + " $pid; wait $pid; echo $? >status.txt";
    ASSERT_EQ(std::system(script.c_str()), 0);
    const int status = std::atoi(slurp(dir_ / "status.txt").c_str());
    EXPECT_EQ(status, std::string(signal) == "TERM" ? 143 : 130) << signal;
    const std::string err = slurp(dir_ / "err.txt");
    EXPECT_NE(err.find(std::string("stopped by SIG") + signal), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir_ / "long.wav")) << signal;
    EXPECT_FALSE(fs::exists(dir_ / "long.wav.part")) << signal;
  }
}

TEST_F(RenderTool, ASoundThePluginCannotLoadNamesTheLoaderStatus) {
  std::ofstream(dir_ / "text.wav") << "this is not a sound file, only some words in a row";
  const ToolRun run = render("--sound text.wav -o x.wav");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("InvalidFile"), std::string::npos) << run.err;
}

// Notes of a MIDI file at 100 beats per minute start where the tempo map puts them.
TEST_F(RenderTool, MidiFileNotesLandAtTheirTimes) {
  // 96 ticks per quarter, 600 000 us per quarter: one tick is 6.25 ms. Notes at ticks 0, 240
  // and 400 (0, 1.5 and 2.5 s), each 32 ticks (0.2 s) long.
  const std::vector<uint8_t> events = {
      0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,             // tempo
      0x00, 0x90, 60,   100,  0x20, 0x80, 60,   0,          // ticks 0 .. 32
      0x81, 0x50, 0x90, 62,   100,  0x20, 0x80, 62,   0,    // 240 .. 272 (delta 208)
      0x81, 0x00, 0x90, 64,   100,  0x20, 0x80, 64,   0,    // 400 .. 432 (delta 128)
      0x00, 0xFF, 0x2F, 0x00};
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                               'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(events.size())};
  file.insert(file.end(), events.begin(), events.end());
  std::ofstream(dir_ / "notes.mid", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  // Short release, no echoes: between the notes the instrument is silent.
  const ToolRun run = render(
      "--midi notes.mid --seed 5 --tail 0.5 --param delay.feedback=0 --param delay.time=0 "
      "--param adsr1.points.3.delta=60 --param grain.length=40 --param grain.rate=400 -o m.wav");
  ASSERT_EQ(run.status, 0) << run.err;
  const Audio audio = read("m.wav");
  const double rate = audio.rate;
  const double loud = rms(audio.left, static_cast<size_t>(1.55 * rate), static_cast<size_t>(1.65 * rate));
  ASSERT_GT(loud, 1e-3);
  for (double expected : {1.5, 2.5}) {
    // Silent just before the note, audible right after its onset.
    const size_t from = static_cast<size_t>((expected - 0.3) * rate);
    size_t onset = from;
    while (onset < audio.left.size() && std::fabs(audio.left[onset]) < 0.05 * loud) ++onset;
    EXPECT_NEAR(static_cast<double>(onset) / rate, expected, 0.015) << "note at " << expected << " s";
  }
}


// The level in dB of a band from hz to a quarter tone above, over frames [from, to) of x (a Hann
// window, 1 Hz steps).
double band_db(const std::vector<float>& x, int rate, double from_s, double to_s, double hz) {
  const size_t from = static_cast<size_t>(from_s * rate), to = static_cast<size_t>(to_s * rate);
  const double n = static_cast<double>(to - from);
  double power = 0;
  for (double f = hz * 0.985; f < hz * 1.045; f += 1.0) {
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
      const double w = (0.5 - 0.5 * std::cos(2 * M_PI * (i - from) / n)) * x[i];
      re += w * std::cos(2 * M_PI * f * i / rate);
      im += w * std::sin(2 * M_PI * f * i / rate);
    }
    power += (re * re + im * im) / (n * n);
  }
  return 10 * std::log10(power + 1e-30);
}

// MPE from a MIDI file: the Configuration Message sets up the lower zone, two notes play on two
// member channels, one channel's bend (range 2 set by registered parameter 0) moves only its
// note up a whole tone; then channel pressure on the other changes only that note's level, with
// the velocity input modulating "grain.amp".
TEST_F(RenderTool, MpeMemberChannelsBendAndPressTheirOwnNotes) {
  write_test_wav(dir_ / "sine.wav", 3 * 44100, 1, 44100, [](int, uint32_t frame) {
    return static_cast<int16_t>(12000 * std::sin(2 * M_PI * 220 * frame / 44100.0));
  });
  // 96 ticks per quarter at 120 beats per minute: 192 ticks a second.
  const std::vector<uint8_t> events = {
      0x00, 0xB0, 101, 0, 0x00, 0xB0, 100, 6, 0x00, 0xB0, 6, 15,  // lower zone, 15 members
      0x00, 0xB1, 101, 0, 0x00, 0xB1, 100, 0, 0x00, 0xB1, 6, 2,   // bend range 2
      0x00, 0x91, 60, 100, 0x00, 0x92, 67, 100,                   // notes on channels 2 and 3
      0x81, 0x40, 0xE1, 0x7F, 0x7F,                               // 1 s: channel 2 bends up
      0x81, 0x40, 0xD2, 0,                                        // 2 s: channel 3's pressure 0
      0x81, 0x40, 0x81, 60, 0, 0x00, 0x82, 67, 0,                 // 3 s: notes off
      0x00, 0xFF, 0x2F, 0x00};
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                               'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(events.size())};
  file.insert(file.end(), events.begin(), events.end());
  std::ofstream(dir_ / "mpe.mid", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  // The default patch with eight voices, one grain after another per voice (overlapping grains
  // of a sine may cancel), no echoes.
  std::ofstream(dir_ / "mpe.json")
      << "{\"patch.1\": {\"voices\": 8, \"grain.rate\": 12, \"grain.length\": 80, "
      << "\"delay.feedback\": 0, \"timestamp\": 1, \"soundfile\": \"" << (dir_ / "sine.wav").string()
      << "\"}}";
  const ToolRun run = render(
      "--state mpe.json --midi mpe.mid --seed 3 --tail 0.2 --param grain.amp.contr0.type=4 "
      "--param grain.amp.contr0.amount=1 --param grain.amp.contr0.x=1 --param grain.amp.contr0.y=0 "
      "-o mpe.wav");
  ASSERT_EQ(run.status, 0) << run.err;
  const Audio audio = read("mpe.wav");
  std::vector<float> mono(audio.left.size());
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = audio.left[i] + audio.right[i];
  const auto level = [&](double from, double hz) { return band_db(mono, audio.rate, from, from + 0.6, hz); };
  const double c = 220.0, d = 220.0 * std::pow(2.0, 2 / 12.0), g = 220.0 * std::pow(2.0, 7 / 12.0);
  // Before the bend: C and G; D is absent.
  EXPECT_GT(level(0.3, c), level(0.3, d) + 25);
  // After it: D instead of C; G as before.
  EXPECT_GT(level(1.3, d), level(1.3, c) + 25);
  EXPECT_NEAR(level(1.3, d), level(0.3, c), 1.5);
  EXPECT_NEAR(level(1.3, g), level(0.3, g), 1.0);
  // After the pressure: G quieter by the velocity's share of the level (about 4 dB), D as before.
  EXPECT_LT(level(2.3, g), level(1.3, g) - 3.0);
  EXPECT_NEAR(level(2.3, d), level(1.3, d), 1.0);
}

}  // namespace
