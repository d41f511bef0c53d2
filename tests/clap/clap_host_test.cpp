// The CLAP library as a host loads it (through clap_entry): the same parameters, renders and
// state as the other formats, values in their own units, the plug-in's own changes sent back as
// events, and the editor at the host's scale.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "gui/controller.h"
#include "host/clap_host.h"
#include "host/lv2_host.h"
#include "host/plugin_instance.h"
#include "synth/params/param_info.h"
#include "ui/image.h"

namespace fs = std::filesystem;

namespace {

using korvel::vimble::ParamInfo;

// Reads the whole file as bytes. A file that cannot be opened reads as an empty string.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Looks up a parameter's id by its name in the shared parameter table.
int id_of(const wchar_t* name) { return ParamInfo::getParamInfo(name).id; }

class ClapHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs and separate tests out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("vimble-clap-host-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left behind by an earlier failed run with the same name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // A failed test keeps its folder, including stderr.txt, so it can be inspected.
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Runs vimble-render with its settings and cache inside the test's folder; its exit status.
  int render(const std::string& args) {
    // The command changes into the test folder so relative -o and --save-state paths land there.
    // The XDG variables keep settings and cache out of the user's home, stdout is discarded, and
    // stderr is appended to stderr.txt.
    const std::string command = "cd '" + dir_.string() + "' && XDG_CONFIG_HOME='" + (dir_ / "config").string() +
                                "' XDG_CACHE_HOME='" + (dir_ / "cache").string() + "' '" VIMBLE_BIN_DIR
                                "/vimble-render' " + args + " >/dev/null 2>>'" + (dir_ / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    // Returns -1 when the shell did not exit normally, for example when it was killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A short 220 Hz sine in the test's folder.
  fs::path write_tone() {
    const fs::path path = dir_ / "tone.wav";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // 22050 frames at 44100 Hz make half a second at half of full scale.
    std::vector<float> sine(22050);
    for (size_t i = 0; i < sine.size(); ++i)
      sine[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 220.0 * i / 44100.0));
    sf_writef_float(f, sine.data(), static_cast<sf_count_t>(sine.size()));
    sf_close(f);
    return path;
  }

  // A failed load is only recorded as a failure and returns null, so callers must still assert on
  // the result.
  static std::unique_ptr<claphost::Plugin> load() {
    std::string error;
    auto plugin = claphost::Plugin::load(VIMBLE_CLAP_PATH, &error);
    EXPECT_TRUE(plugin) << error;
    return plugin;
  }

  fs::path dir_;
};

TEST_F(ClapHost, EveryHostParameterHasItsIdRangeAndTheOtherFormatsTexts) {
  auto plugin = load();
  ASSERT_TRUE(plugin);
  std::string error;
  auto vst = host::load_plugin(VIMBLE_PLUGIN_PATH, &error);
  ASSERT_TRUE(vst) << error;
  // The CLAP and VST libraries must expose the same set of parameter ids.
  ASSERT_EQ(plugin->num_params(), vst->num_params());
  EXPECT_EQ(plugin->num_programs(), vst->num_programs());
  for (int id = 0; id < plugin->num_params(); ++id) {
    clap::ParamInfo info{};
    ASSERT_TRUE(plugin->param_info(id, &info)) << id;
    EXPECT_EQ(info.id, static_cast<clap::Id>(id));
    // An id that the VST side leaves unnamed must be hidden from CLAP hosts.
    if (vst->param_name(id).empty())
      EXPECT_NE(info.flags & clap::PARAM_IS_HIDDEN, 0u) << "an id the table leaves free: " << id;
    else
      EXPECT_EQ(std::string(info.name).substr(0, 39), vst->param_name(id)) << id;
    EXPECT_EQ(plugin->param_display(id), vst->param_display(id)) << id;
    // A switch shows a word and no unit; a number shows its unit.
    const std::string shown = vst->param_display(id);
    // Labels are compared only when the display text starts with a digit or minus. "-3.0" is
    // checked, while a word such as a switch's is not.
    if (!shown.empty() && (std::isdigit(static_cast<unsigned char>(shown[0])) || shown[0] == '-')) {
      EXPECT_EQ(plugin->param_label(id), vst->param_label(id)) << id;
    }
    EXPECT_EQ(plugin->can_be_automated(id), vst->can_be_automated(id)) << id;
    // The default and the current value must both lie within the range the host sees.
    EXPECT_LE(info.min_value, info.default_value) << id;
    EXPECT_LE(info.default_value, info.max_value) << id;
    EXPECT_GE(plugin->value(id), info.min_value) << id;
    EXPECT_LE(plugin->value(id), info.max_value) << id;
  }

  // Values in the parameter's own units, and their texts both ways.
  struct Case {
    const wchar_t* name;
    double value;          // a CLAP value
    const char* text;      // what value_to_text gives
    double min, max;       // the range a host sees
  };
  // A case with min and max both 0 means the host range is the table's defaults, as chosen in the
  // lines below.
  const Case cases[] = {
      {L"grain.rate", 400, "400.0000 1/s", 0, 0},
      {L"delay.time", 120, "120.0000 ms", 0, 0},
      {L"voices", 4, "4.000000 count", 0, 0},
      {L"mpe", 1, nullptr, 0, 0},  // a switch: its word
  };
  const auto* params = static_cast<const clap::PluginParams*>(plugin->extension(clap::EXT_PARAMS));
  for (const Case& c : cases) {
    const int id = id_of(c.name);
    clap::ParamInfo info{};
    ASSERT_TRUE(plugin->param_info(id, &info));
    const auto& table = ParamInfo::getParamInfo(id);
    const double min = c.max > c.min ? c.min : table.defaults.min;
    const double max = c.max > c.min ? c.max : table.defaults.max;
    EXPECT_EQ(info.min_value, min) << id;
    EXPECT_EQ(info.max_value, max) << id;
    char text[64];
    ASSERT_TRUE(params->value_to_text(plugin->plugin(), id, c.value, text, sizeof text)) << id;
    if (c.text) {
      // Compares the number before the first space: "400.0000 1/s" gives "400.0000".
      EXPECT_EQ(std::string(text).substr(0, std::string(c.text).find(' ')),
                std::string(c.text).substr(0, std::string(c.text).find(' ')))
          << id;
      // Everything after the first space must be the table's unit.
      EXPECT_EQ(std::string(text).substr(std::string(text).find(' ') + 1), table.unit) << id;
    }
    double back = -1;
    ASSERT_TRUE(params->text_to_value(plugin->plugin(), id, text, &back)) << text;
    // The tolerance scales with the value: 0.4 for 400, and 0.001 for the switch value 1.
    EXPECT_NEAR(back, c.value, 1e-3 * std::max(1.0, c.value)) << text;
    // Set through the host, the value comes back in the same units.
    plugin->send_value(id, c.value);
    // The flush delivers the queued value without rendering audio, so value() can read it back.
    plugin->flush();
    EXPECT_NEAR(plugin->value(id), c.value, 1e-3 * std::max(1.0, c.value)) << id;
  }
  // A controller sub-parameter (its meaning follows the slot's type) is normalised.
  clap::ParamInfo control{};
  // A controller sub-parameter's host range is 0 to 1, whatever the slot's type.
  ASSERT_TRUE(plugin->param_info(korvel::vimble::FIRST_CONTROL_ID, &control));
  EXPECT_EQ(control.min_value, 0.0);
  EXPECT_EQ(control.max_value, 1.0);
  plugin->send_value(korvel::vimble::FIRST_CONTROL_ID, 0.25);
  plugin->flush();
  EXPECT_NEAR(plugin->value(korvel::vimble::FIRST_CONTROL_ID), 0.25, 1e-6);
  EXPECT_NEAR(plugin->get_parameter(korvel::vimble::FIRST_CONTROL_ID), 0.25, 1e-6);
  // Text that does not parse must be rejected, whether or not an output pointer is given.
  EXPECT_FALSE(params->text_to_value(plugin->plugin(), 4, "fast", nullptr));
  double ignored = 0;
  EXPECT_FALSE(params->text_to_value(plugin->plugin(), 4, "fast", &ignored));

  // One stereo output, one note input taking CLAP notes and MIDI; no latency.
  const auto* audio = static_cast<const clap::PluginAudioPorts*>(plugin->extension(clap::EXT_AUDIO_PORTS));
  const auto* notes = static_cast<const clap::PluginNotePorts*>(plugin->extension(clap::EXT_NOTE_PORTS));
  const auto* latency = static_cast<const clap::PluginLatency*>(plugin->extension(clap::EXT_LATENCY));
  ASSERT_TRUE(audio && notes && latency);
  // true asks for input ports: there are none, and exactly one output port.
  EXPECT_EQ(audio->count(plugin->plugin(), true), 0u);
  ASSERT_EQ(audio->count(plugin->plugin(), false), 1u);
  clap::AudioPortInfo port{};
  ASSERT_TRUE(audio->get(plugin->plugin(), 0, false, &port));
  EXPECT_EQ(port.channel_count, 2u);
  ASSERT_EQ(notes->count(plugin->plugin(), true), 1u);
  clap::NotePortInfo note_port{};
  ASSERT_TRUE(notes->get(plugin->plugin(), 0, true, &note_port));
  // Both dialects must be supported, and no others.
  EXPECT_EQ(note_port.supported_dialects, clap::NOTE_DIALECT_CLAP | clap::NOTE_DIALECT_MIDI);
  EXPECT_EQ(latency->get(plugin->plugin()), 0u);
}

TEST_F(ClapHost, ASeededRenderIsByteIdenticalToTheVstShells) {
  const std::string dense =
      "--param grain.rate=400 --param delay.time=120 --param delay.feedback=0.6 --param dist.clip=3 "
      "--param filter.low=0.5 --param grain.pan.contr0.amount=0.4 --notes 60:0-2,64:0.5-2.5,67:1-3 --seconds 3 "
      "--block 128";
  // Grains on a song's grid at 97 BPM, three voices: the host's transport in CLAP's fixed-point
  // beats starts them on the same frames.
  const std::string synced =
      "--bpm 97 --param grain.rate.sync=1/16T --param voices=3 --notes 60:0-2,64:0.3-2 --seconds 3";
  // The argument sets cover the defaults, an odd block size with a program, dense parameters and
  // notes, and tempo-synced grains.
  for (const std::string& args :
       {std::string("--seconds 2"), std::string("--seconds 2 --block 100 --program 3"), dense, synced}) {
    // The same seed drives both renders. Without --plugin, the VST library renders.
    ASSERT_EQ(render("--seed 1 " + args + " -o vst.wav"), 0) << args << slurp(dir_ / "stderr.txt");
    ASSERT_EQ(render("--seed 1 --plugin '" VIMBLE_CLAP_PATH "' " + args + " -o clap.wav"), 0)
        << args << slurp(dir_ / "stderr.txt");
    const std::string vst = slurp(dir_ / "vst.wav");
    // More than 10000 bytes shows the file holds audio, not just a header.
    EXPECT_GT(vst.size(), 10000u);
    // The two output files must be byte-identical.
    EXPECT_TRUE(vst == slurp(dir_ / "clap.wav")) << args;
  }
}

TEST_F(ClapHost, OneStateSavedThroughClapPlaysTheSameInEveryFormat) {
  // Saved by the CLAP plug-in with a parameter a host moved, through short stream writes.
  ASSERT_EQ(render("--seed 2 --plugin '" VIMBLE_CLAP_PATH "' --sound '" + write_tone().string() +
                   "' --param grain.pan.contr0.amount=0.3 --seconds 1 --save-state clap.json -o a.wav"),
            0)
      << slurp(dir_ / "stderr.txt");
  // The state is written by the CLAP plug-in after a host moved a parameter.
  const std::string state = slurp(dir_ / "clap.json");
  ASSERT_FALSE(state.empty());

  // A new CLAP instance, the VST 2.4 library and the LV2 bundle read the same text back.
  std::string error;
  for (const char* path : {VIMBLE_CLAP_PATH, VIMBLE_PLUGIN_PATH, VIMBLE_LV2_BUNDLE}) {
    auto plugin = host::load_plugin(path, &error);
    ASSERT_TRUE(plugin) << error;
    // A positive result means the chunk was accepted.
    ASSERT_GT(plugin->set_chunk(state), 0) << path;
    // Each format must give back exactly the text it read.
    EXPECT_EQ(plugin->get_chunk(), state) << plugin->format();
  }
  // And play it the same.
  ASSERT_EQ(render("--seed 2 --plugin '" VIMBLE_CLAP_PATH "' --state clap.json --notes 60:0-1 -o clap.wav"), 0);
  ASSERT_EQ(render("--seed 2 --state clap.json --notes 60:0-1 -o vst.wav"), 0);
  ASSERT_EQ(render("--seed 2 --plugin '" VIMBLE_LV2_BUNDLE "' --state clap.json --notes 60:0-1 -o lv2.wav"), 0);
  const std::string clap = slurp(dir_ / "clap.wav");
  EXPECT_GT(clap.size(), 10000u);
  EXPECT_TRUE(clap == slurp(dir_ / "vst.wav"));
  EXPECT_TRUE(clap == slurp(dir_ / "lv2.wav"));
}

TEST_F(ClapHost, ThePluginsOwnChangesReachTheHostAsEvents) {
  auto plugin = load();
  ASSERT_TRUE(plugin);
  plugin->set_block_size(128);
  plugin->resume();
  plugin->start_process();
  std::vector<float> left(128), right(128);
  const int rate = id_of(L"grain.rate");
  // Collects the values of parameter-value events for one id from this block's output events.
  const auto sent = [&](int id) {
    std::vector<double> values;
    for (const auto& e : plugin->output_events())
      if (e.type == clap::EVENT_PARAM_VALUE && static_cast<int>(e.param_id) == id) values.push_back(e.value);
    return values;
  };

  plugin->process(left.data(), right.data(), 128);
  // A block with no changes must send no events at all.
  EXPECT_TRUE(plugin->output_events().empty()) << "nothing changed, nothing sent";

  // The host's own change is not sent back.
  plugin->send_value(rate, 250.0);
  plugin->process(left.data(), right.data(), 128);
  EXPECT_TRUE(sent(rate).empty());
  EXPECT_NEAR(plugin->value(rate), 250.0, 1e-3);

  // A program change selects a patch: its values come back in their own units.
  std::string state = plugin->get_chunk();
  // Patch 7 sets the rate to 333. A program change to 7 selects it below.
  const std::string patch_7 = R"({"patch.7": {"timestamp": 1, "grain.rate": 333, "grain.length": 40}})";
  plugin->set_chunk(patch_7);
  EXPECT_TRUE(plugin->flush_requested()) << "a state load asks for a flush";
  plugin->clear_output_events();
  // 0xC0 is a program change on the first MIDI channel, selecting program 7.
  plugin->send_midi({{0, 0xC0, 7, 0}});
  plugin->process(left.data(), right.data(), 128);
  // The patch's new rate must be sent exactly once, in its own units.
  ASSERT_EQ(sent(rate).size(), 1u);
  EXPECT_NEAR(sent(rate)[0], 333.0, 1e-3);
  plugin->clear_output_events();
  plugin->process(left.data(), right.data(), 128);
  // Once events are cleared, a further block must not repeat the change.
  EXPECT_TRUE(sent(rate).empty()) << "told once";

  // A state load reaches the host through a flush, without audio.
  ASSERT_TRUE(plugin->deactivate());
  plugin->set_chunk(state);
  plugin->clear_output_events();
  plugin->flush();
  // The flush must report the restored rate of 250 as one event.
  ASSERT_EQ(sent(rate).size(), 1u);
  EXPECT_NEAR(sent(rate)[0], 250.0, 1e-3);
}

TEST_F(ClapHost, TheEditorOpensAtTheHostsScaleAgainAndAgainWithItsTimer) {
  auto plugin = load();
  ASSERT_TRUE(plugin);
  plugin->set_block_size(128);
  plugin->resume();
  plugin->start_process();
  std::vector<float> left(128), right(128);
  // Twenty cycles over four scales open the editor five times at each scale.
  const double scales[] = {1.0, 1.5, 2.0, 1.25};
  for (int cycle = 0; cycle < 20; ++cycle) {
    const double scale = scales[cycle % 4];
    // No parent window: the editor draws off-screen, as it does for tests.
    ASSERT_TRUE(plugin->open_editor(0, scale)) << cycle;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(plugin->editor_size(&width, &height));
    // The width must follow the controller's width scaled by the host's scale.
    EXPECT_EQ(width, static_cast<uint32_t>(ui::pixel_extent(korvel::Controller::WIDTH, scale))) << scale;
    EXPECT_GT(height, 0u);
    const auto* gui = static_cast<const clap::PluginGui*>(plugin->extension(clap::EXT_GUI));
    EXPECT_FALSE(gui->can_resize(plugin->plugin()));
    // Size is fixed: only the current size is accepted, and a size 10 pixels wider is refused.
    EXPECT_TRUE(gui->set_size(plugin->plugin(), width, height));
    EXPECT_FALSE(gui->set_size(plugin->plugin(), width + 10, height));
    // An open editor registers exactly one timer.
    ASSERT_EQ(plugin->timers(), 1u) << "the editor's idle runs on the host's timer";
    for (int i = 0; i < 3; ++i) {
      plugin->send_midi({{0, 0x90, static_cast<uint8_t>(60 + i), 100}});
      plugin->process(left.data(), right.data(), 128);
      // Notes and audio blocks run alongside the editor's timer calls.
      plugin->run_timers();
    }
    plugin->close_editor();
    // Closing the editor must unregister its timer, so the next open starts from zero.
    EXPECT_EQ(plugin->timers(), 0u) << "the timer goes with the editor";
  }
  const auto* gui = static_cast<const clap::PluginGui*>(plugin->extension(clap::EXT_GUI));
  EXPECT_FALSE(gui->is_api_supported(plugin->plugin(), "wayland", false));
  // Only embedded X11 windows are supported. Floating windows and Wayland are refused.
  EXPECT_FALSE(gui->is_api_supported(plugin->plugin(), clap::WINDOW_API_X11, true)) << "embedded only";
}

}  // namespace
