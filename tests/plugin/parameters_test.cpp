// Host parameters through the binary interface: names, labels, displays, automatable flags,
// normalised set and read-back, and automation reports.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/vst_host.h"
#include "plugin/vst2/processor.h"
#include "synth/params/param_info.h"

namespace {

using korvel::vimble::ParamInfo;

std::unique_ptr<vsthost::Plugin> load_plugin() {
  std::string error;
  auto plugin = vsthost::Plugin::load(VIMBLE_PLUGIN_PATH, &error);
  EXPECT_TRUE(plugin) << error;
  return plugin;
}

TEST(Parameters, NamesLabelsDisplaysAndAutomatable) {
  auto plugin = load_plugin();
  ASSERT_TRUE(plugin);
  struct Case {
    int id;
    const char* name;
    const char* label;
    const char* display;
    bool automatable;
  };
  const Case cases[] = {
      {0, "sound.start", "samples", "0.000000", true},
      {2, "sound.play_rate", "rate", "1.000000", true},
      {3, "sound.play_position", "n/a", "0.000000", false},
      {6, "grain.density", "n/a", "0.000000", false},
      {14, "dist.bitcrush", "bits", "14.00000", true},
      {25, "adsr1.points.0.delta", "millis", "0.000000", true},
      {43, "adsr2.points.1.delta", "millis", "800.0000", true},
      {55, "timestamp", "epoch", "0.000000", false},
      {62, "soundfile", "name", "0.000000", false},
      {72, "sound.play_rate.contr1.par3", "rate", "0.000000", true},
      {139, "grain.pan.contr0.amount", "%", "0.000000", true},
      {173, "", "", "0.000000", true},
      {174, "patch_drop", "n/a", "0.000000", false},
      {179, "", "", "0.000000", true},
      {180, "voices", "count", "1.000000", true},
      {181, "voice.position", "n/a", "shared", true},
      {182, "mpe", "on/off", "off", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plugin->param_name(c.id), c.name) << c.id;
    EXPECT_EQ(plugin->param_label(c.id), c.label) << c.id;
    EXPECT_EQ(plugin->param_display(c.id), c.display) << c.id;
    EXPECT_EQ(plugin->can_be_automated(c.id), c.automatable) << c.id;
  }
  // Labels are cut to the host's 8 characters.
  for (int id = 0; id < korvel::vimble::NUM_PARAM_IDS; ++id) EXPECT_LE(plugin->param_label(id).size(), 8u) << id;
}

bool is_continuous(const ParamInfo& info) {
  const auto type = info.defaults.scaling_type;
  return info.is_automatable() && type != ParamInfo::ST_Integer && type != ParamInfo::ST_Switch;
}

// Envelope deltas of points 0, 1 and 4 are refused on the host path (the envelope editor keeps
// them), and the editor switches 174..177 hold no value in the instrument.
bool host_keeps_value(int id) {
  for (int refused : {25, 28, 37, 40, 43, 52})
    if (id == refused) return false;
  return id >= 0 && id <= 172 && ParamInfo::getParamInfo(id).id == id;
}

TEST(Parameters, HostReadsBackWhatItWrote) {
  auto plugin = load_plugin();
  ASSERT_TRUE(plugin);
  const float values[] = {0.f, 0.123f, 0.5f, 0.77f, 1.f};
  // Controller sub-parameters convert with their slot's current type: try them empty, then
  // with a sound (amp/noise) and an LFO controller in every slot.
  for (int type : {0, 2, 3}) {
    for (int id = 63; id <= 172; id += 5) plugin->set_parameter(id, type / 8.f);
    for (int id = 0; id < korvel::vimble::NUM_PARAM_IDS; ++id) {
      const ParamInfo& info = ParamInfo::getParamInfo(id);
      if (!is_continuous(info) || !host_keeps_value(id)) continue;
      if (type != 0 && !info.is_control()) continue;
      for (float n : values) {
        plugin->set_parameter(id, n);
        EXPECT_NEAR(plugin->get_parameter(id), n, 1e-6) << "id " << id << " type " << type;
      }
    }
  }
}

TEST(Parameters, IntegerAndSwitchParametersReadTheRoundedUnit) {
  auto plugin = load_plugin();
  ASSERT_TRUE(plugin);
  struct Case { int id; float n; float read; };
  const Case cases[] = {
      {59, 0.3f, 0.f}, {59, 0.7f, 1.f}, {60, 0.49f, 0.f}, {61, 0.5f, 1.f},  // switches
      {63, 0.3f, 0.25f}, {63, 0.33f, 0.375f}, {68, 1.f, 1.f}, {168, 0.06f, 0.f},  // types 0..8
      {0, 0.5f, 1.f}, {1, 0.5f, 1.f},  // the selection without a sound: range 0..0 reads 1
      {180, 0.5f, 8.f / 15}, {182, 0.7f, 1.f}, {185, 0.26f, 17.f / 64},  // settings
  };
  for (const auto& c : cases) {
    plugin->set_parameter(c.id, c.n);
    EXPECT_NEAR(plugin->get_parameter(c.id), c.read, 1e-6) << c.id << " " << c.n;
  }
}

TEST(Parameters, ValuesTheHostCannotChange) {
  auto plugin = load_plugin();
  ASSERT_TRUE(plugin);
  for (int id : {3, 6, 25, 28, 37, 43, 55, 62, 173, 174, 175, 176, 177, 178, 179}) {
    const float before = plugin->get_parameter(id);
    const std::string display = plugin->param_display(id);
    plugin->set_parameter(id, 0.61f);
    EXPECT_EQ(plugin->get_parameter(id), before) << id;
    EXPECT_EQ(plugin->param_display(id), display) << id;
  }
  // Values outside 0..1 are ignored.
  const float rate = plugin->get_parameter(4);
  plugin->set_parameter(4, 1.5f);
  plugin->set_parameter(4, -0.1f);
  EXPECT_EQ(plugin->get_parameter(4), rate);
}

TEST(Parameters, AutomationReportsEditorChangesOnly) {
  auto plugin = load_plugin();
  ASSERT_TRUE(plugin);
  plugin->clear_calls();
  // Host path: nothing is reported back.
  for (int id : {4, 9, 16, 34, 69, 104, 139}) plugin->set_parameter(id, 0.4f);
  EXPECT_EQ(plugin->count_calls(vst2::audioMasterAutomate), 0);
  // Except that a controller type set by the host tells it how the slot's four values read
  // under the new type (never the type itself).
  plugin->set_parameter(68, 3 / 8.f);
  std::vector<int> reported;
  for (const auto& call : plugin->calls())
    if (call.opcode == vst2::audioMasterAutomate) {
      reported.push_back(call.index);
      EXPECT_NEAR(call.opt, plugin->get_parameter(call.index), 1e-6) << call.index;
    }
  EXPECT_EQ(reported, (std::vector<int>{69, 70, 71, 72}));
  plugin->clear_calls();

  // Editor path: the editor changes values through the instance's store (the controls are not
  // reachable through the record, so the test takes the instance behind it, as the editor does).
  auto* processor = static_cast<korvel::Processor*>(
      static_cast<AudioEffect*>(plugin->effect()->object));
  auto& params = processor->getSynth().params;
  params.changeValue(5, 1250.0875, 0);
  params.changeValue(139, -0.5, 0);
  const auto calls = plugin->calls();
  std::vector<vsthost::HostCall> automations;
  for (const auto& call : calls)
    if (call.opcode == vst2::audioMasterAutomate) automations.push_back(call);
  ASSERT_EQ(automations.size(), 2u);
  EXPECT_EQ(automations[0].index, 5);
  EXPECT_NEAR(automations[0].opt, 0.5, 1e-6);
  EXPECT_EQ(automations[1].index, 139);
  EXPECT_NEAR(automations[1].opt, 0.25, 1e-6);
  // The report is not applied a second time, and the host reads what it was told.
  EXPECT_NEAR(plugin->get_parameter(5), 0.5, 1e-6);
  EXPECT_NEAR(plugin->get_parameter(139), 0.25, 1e-6);
  EXPECT_EQ(plugin->param_display(5), "1250.087");
}

}  // namespace
