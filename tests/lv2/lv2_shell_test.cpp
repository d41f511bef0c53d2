// The LV2 shell linked into the test, driven as a host drives it (ports, atom events, state
// interface), with the instrument behind it inspected: control ports, programs, host time,
// state and the hand-over around restore.
#include <gtest/gtest.h>
#include <lv2/state/state.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "support/lv2_instance.h"

namespace fs = std::filesystem;
using korvel::vimble::ParamInfo;

namespace {

constexpr int BLOCK = 256;

int id_of(const wchar_t* name) { return ParamInfo::getParamInfo(name).id; }

// A path as the state text writes it ('/' escaped).
std::string in_state(const std::string& path) {
  std::string text;
  for (const char c : path) text += c == '/' ? std::string("\\/") : std::string(1, c);
  return text;
}

// A half-second 330 Hz sine, written once for the test program.
const std::string& tone() {
  static const std::string path = [] {
    const fs::path p = fs::temp_directory_path() / ("vimble-lv2-test-" + std::to_string(::getpid()) + ".wav");
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    std::vector<float> sine(22050);
    for (size_t i = 0; i < sine.size(); ++i)
      sine[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 330.0 * i / 44100.0));
    sf_writef_float(f, sine.data(), static_cast<sf_count_t>(sine.size()));
    sf_close(f);
    return p.string();
  }();
  return path;
}

// Waits for the sound of the state to be installed, running blocks as a host does.
bool wait_for_sound(Lv2Instance& lv2) {
  for (int i = 0; i < 4000; ++i) {
    if (lv2.plugin().instrument().load_status() == 10) return true;
    lv2.run(BLOCK);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class Lv2Shell : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { fs::remove(tone()); }
};

TEST_F(Lv2Shell, OnlyControlPortsThatChangedReachTheStoreAndTheyGlide) {
  Lv2Instance lv2(44100, BLOCK);
  ASSERT_NE(lv2.handle(), nullptr);
  auto& instrument = lv2.plugin().instrument();
  auto& params = instrument.synth().params;
  instrument.load_state(R"({"patch.1": {"timestamp": 1, "grain.length": 40, "soundfile": ")" + tone() + "\"}}");
  params.set_option(id_of(L"apply.changetime"), 2.0);  // seconds
  ASSERT_TRUE(wait_for_sound(lv2));
  const int length = id_of(L"grain.length");
  const int rate = id_of(L"grain.rate");
  // The restored state stands: the ports' defaults at the next block are no change.
  lv2.run(BLOCK);
  EXPECT_DOUBLE_EQ(params.get(length).second, 40.0);

  // A moved port is applied through the host's path: the target at once, the value gliding.
  const float moved = static_cast<float>(params.scaled_to_normal(length, 200.0));
  lv2.controls[static_cast<size_t>(length)] = moved;
  lv2.run(BLOCK);
  EXPECT_NEAR(params.get(length).second, 200.0, 1e-3);
  const double current = params.get(length).first;
  EXPECT_GT(current, 40.0) << "on its way";
  EXPECT_LT(current, 199.0) << "gliding over the change time, not jumping";
  const double rate_before = params.get(rate).second;

  // The same value again is no change: a change the store made meanwhile stands.
  params.changeValue(length, 90.0, 0);
  lv2.run(BLOCK);
  EXPECT_DOUBLE_EQ(params.get(length).second, 90.0);
  EXPECT_DOUBLE_EQ(params.get(rate).second, rate_before) << "an untouched port changed nothing";

  // A value the UI wrote for the plug-in's own change is not applied a second time.
  const float echoed = static_cast<float>(params.scaled_to_normal(length, 90.0));
  lv2.plugin().expect_port_value(length, echoed);
  params.changeValue(length, 95.0, 0);
  lv2.controls[static_cast<size_t>(length)] = echoed;
  lv2.run(BLOCK);
  EXPECT_DOUBLE_EQ(params.get(length).second, 95.0);
}

TEST_F(Lv2Shell, PortsOfWholeNumbersHoldTheParametersOwnUnits) {
  Lv2Instance lv2(44100, BLOCK);
  auto& params = lv2.plugin().instrument().synth().params;
  struct Case {
    const wchar_t* name;
    float port;
    double value;
  };
  for (const Case c : {Case{L"voices", 5, 5}, Case{L"voices", 99, 16}, Case{L"mpe.bend_range", 24, 24},
                       Case{L"grain.rate.sync", 3, 3}, Case{L"sound.sync", 2.4f, 2}}) {
    const int id = id_of(c.name);
    ASSERT_TRUE(korvel::lv2::in_units(id)) << id;
    lv2.controls[static_cast<size_t>(id)] = c.port;
    lv2.run(BLOCK);
    EXPECT_DOUBLE_EQ(params.get(id).second, c.value) << id << " " << c.port;
    EXPECT_FLOAT_EQ(korvel::lv2::to_port(id, params.getNormalValue(id)), static_cast<float>(c.value)) << id;
  }
  // A controller's type: its slot takes the type.
  const int type = 83;  // grain.rate.contr0.type
  ASSERT_TRUE(korvel::lv2::in_units(type));
  lv2.controls[type] = 3;
  lv2.run(BLOCK);
  EXPECT_DOUBLE_EQ(params.get(type).second, 3.0);
  // The rest are normalised, the frame positions of the sound among them.
  for (const wchar_t* name : {L"grain.rate", L"sound.start", L"delay.feedback", L"lfo.sync"})
    EXPECT_FALSE(korvel::lv2::in_units(id_of(name))) << id_of(name);
}

TEST_F(Lv2Shell, AProgramChangeSelectsItsPatchAsInTheVstShell) {
  Lv2Instance lv2(44100, BLOCK);
  auto& params = lv2.plugin().instrument().synth().params;
  const int rate = id_of(L"grain.rate");
  const double before = params.get(rate).second;
  struct Case {
    int program;
    double rate;
  };
  for (const Case c : {Case{5, 123.0}, Case{17, 321.0}, Case{95, 77.0}}) {
    params.changeValue(rate, c.rate, 0);
    params.storeCurrentPatch(static_cast<size_t>(c.program), korvel::vimble::PatchParam::Mode_Target, 127);
    params.changeValue(rate, before, 0);
    lv2.midi(0, static_cast<uint8_t>(0xC0 | (c.program % 16)), static_cast<uint8_t>(c.program), 0);
    lv2.run(BLOCK);
    EXPECT_DOUBLE_EQ(params.get(rate).second, c.rate) << "program " << c.program;
  }
}

TEST_F(Lv2Shell, TheHostsTimePositionReachesTheEngine) {
  struct Case {
    float speed, bpm;
    int64_t bar;
    float bar_beat, beats_per_bar;
    int32_t unit;
    double song_ppq, bar_start_ppq;
  };
  for (const Case c : {Case{1, 140, 3, 1.5f, 4, 4, 13.5, 12.0}, Case{0, 90, 2, 2, 6, 8, 7.0, 6.0}}) {
    Lv2Instance lv2(48000, BLOCK);
    lv2.position(c.speed, c.bpm, c.bar, c.bar_beat, c.beats_per_bar, c.unit);
    lv2.run(0);
    const auto& time = lv2.plugin().instrument().synth().host_time();
    EXPECT_EQ(time.playing, c.speed != 0) << c.bpm;
    EXPECT_TRUE(time.tempo_valid && time.ppq_valid && time.bar_valid && time.signature_valid) << c.bpm;
    EXPECT_DOUBLE_EQ(time.tempo, c.bpm);
    EXPECT_DOUBLE_EQ(time.song_ppq, c.song_ppq);
    EXPECT_DOUBLE_EQ(time.bar_start_ppq, c.bar_start_ppq);
    EXPECT_EQ(time.numerator, static_cast<int32_t>(c.beats_per_bar));
    EXPECT_EQ(time.denominator, c.unit);
    // Between positions the song position moves on with the transport (the engine sees each
    // block's start).
    lv2.run(BLOCK);
    lv2.run(BLOCK);
    const double moved = c.speed != 0 ? BLOCK / 48000.0 * c.bpm / 60.0 : 0.0;
    EXPECT_NEAR(lv2.plugin().instrument().synth().host_time().song_ppq, c.song_ppq + moved, 1e-9) << c.bpm;
  }
}

// The state interface's save and restore with the host's map-path feature: sound paths become
// the host's abstract ones and come back absolute, everything else byte for byte.
struct PathMap {
  std::string from, to;
  static char* map(LV2_State_Map_Path_Handle handle, const char* path) {
    const auto* m = static_cast<const PathMap*>(handle);
    std::string text = path;
    if (text.rfind(m->from, 0) == 0) text = m->to + text.substr(m->from.size());
    return strdup(text.c_str());
  }
};

struct Stored {
  uint32_t key = 0, type = 0;
  std::string value;
};

TEST_F(Lv2Shell, StateCarriesSoundPathsThroughTheHostsMapping) {
  Lv2Instance saving(44100, BLOCK);
  const std::string folder = fs::path(tone()).parent_path().string();
  const std::string name = fs::path(tone()).filename().string();
  saving.plugin().instrument().load_state(R"({"patch.1": {"timestamp": 1, "grain.rate": 321, "soundfile": ")" +
                                          tone() + "\"}}");
  const std::string text = saving.plugin().instrument().save_state();
  ASSERT_NE(text.find(in_state(tone())), std::string::npos);

  PathMap to_abstract{folder + "/", "session-files/"};
  LV2_State_Map_Path abstract{&to_abstract, PathMap::map, PathMap::map};
  const LV2_Feature map_path{LV2_STATE__mapPath, &abstract};
  const LV2_Feature* save_features[] = {&map_path, nullptr};
  const auto* state = static_cast<const LV2_State_Interface*>(saving.descriptor()->extension_data(LV2_STATE__interface));
  ASSERT_NE(state, nullptr);
  Stored stored;
  const auto store = [](LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) {
    auto* s = static_cast<Stored*>(h);
    s->key = key;
    s->type = type;
    s->value.assign(static_cast<const char*>(value), size);
    return LV2_STATE_SUCCESS;
  };
  ASSERT_EQ(state->save(saving.handle(), store, &stored, 0, save_features), LV2_STATE_SUCCESS);
  EXPECT_EQ(stored.type, saving.urid(LV2_ATOM__String));
  ASSERT_FALSE(stored.value.empty());
  EXPECT_EQ(stored.value.back(), '\0');
  const std::string saved(stored.value.c_str());
  EXPECT_EQ(saved.find(in_state(folder)), std::string::npos) << "no absolute path left";
  EXPECT_NE(saved.find("session-files/" + name), std::string::npos);

  // A new instance, the session folder mapped back to where the sound is.
  Lv2Instance restoring(44100, BLOCK);
  PathMap to_absolute{"session-files/", folder + "/"};
  LV2_State_Map_Path absolute{&to_absolute, PathMap::map, PathMap::map};
  const LV2_Feature restore_map{LV2_STATE__mapPath, &absolute};
  const LV2_Feature* restore_features[] = {&restore_map, nullptr};
  const auto retrieve = [](LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
    auto* s = static_cast<Stored*>(h);
    if (key != s->key) return nullptr;
    *size = s->value.size();
    *type = s->type;
    *flags = LV2_STATE_IS_POD;
    return s->value.data();
  };
  const auto* restore = static_cast<const LV2_State_Interface*>(
      restoring.descriptor()->extension_data(LV2_STATE__interface));
  ASSERT_EQ(restore->restore(restoring.handle(), retrieve, &stored, 0, restore_features), LV2_STATE_SUCCESS);
  EXPECT_EQ(restoring.plugin().instrument().save_state(), text) << "the same state text";

  // A state of another type or none at all changes nothing.
  Stored wrong = stored;
  wrong.type = restoring.urid(LV2_ATOM__Chunk);
  EXPECT_EQ(restore->restore(restoring.handle(), retrieve, &wrong, 0, restore_features), LV2_STATE_ERR_BAD_TYPE);
  Stored none;
  none.key = restoring.urid("urn:other");
  EXPECT_EQ(restore->restore(restoring.handle(), retrieve, &none, 0, restore_features), LV2_STATE_ERR_NO_PROPERTY);
  EXPECT_EQ(restoring.plugin().instrument().save_state(), text);
}

}  // namespace
