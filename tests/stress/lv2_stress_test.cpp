// Stress under ThreadSanitizer: the LV2 shell's state restored and saved, and its UI opened,
// idled and closed, on the host's main thread (which is its UI thread, as in LV2 hosts), while
// the audio thread runs blocks with moving control ports, MIDI, program changes and time
// positions.
#include <gtest/gtest.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/lv2_instance.h"

extern "C" const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index);

namespace {

using namespace std::chrono_literals;

constexpr auto DURATION = 1500ms;
constexpr int BLOCK = 128;

struct Text {
  uint32_t key = 0, type = 0;
  std::string value;
};

TEST(Lv2Stress, StateRestoresAndTheUiAgainstRun) {
  Lv2Instance lv2(44100, BLOCK);
  ASSERT_NE(lv2.handle(), nullptr);
  const auto* state = static_cast<const LV2_State_Interface*>(lv2.descriptor()->extension_data(LV2_STATE__interface));
  ASSERT_NE(state, nullptr);
  // Two states to swap between, made by the plug-in itself.
  std::vector<std::string> texts;
  auto& instrument = lv2.plugin().instrument();
  for (int variant = 0; variant < 2; ++variant) {
    instrument.load_state("{\"patch.1\": {\"timestamp\": " + std::to_string(variant + 1) +
                          ", \"grain.rate\": " + std::to_string(100 + 200 * variant) + ", \"grain.length\": " +
                          std::to_string(30 + 40 * variant) + "}}");
    texts.push_back(instrument.save_state());
  }
  const uint32_t key = lv2.urid(korvel::lv2::STATE_KEY_URI);
  const uint32_t string_type = lv2.urid(LV2_ATOM__String);

  std::atomic<bool> running{true};
  std::thread audio([&] {
    int b = 0;
    while (running.load(std::memory_order_relaxed)) {
      lv2.controls[5] = 0.1f + 0.01f * static_cast<float>(b % 50);  // grain.length
      lv2.controls[83] = static_cast<float>(b % 9);                // a controller type, in its units
      if (b % 10 == 0) lv2.midi(b % BLOCK, 0x90, static_cast<uint8_t>(48 + b % 24), 90);
      if (b % 10 == 5) lv2.midi(0, 0x80, static_cast<uint8_t>(48 + (b - 5) % 24), 0);
      if (b % 37 == 0) lv2.midi(0, 0xC0, static_cast<uint8_t>(b % 4), 0);
      if (b % 16 == 0) lv2.position(1, 120, b / 16, 0, 4, 4);
      lv2.run(b % 11 == 0 ? 0 : BLOCK);
      ++b;
    }
  });
  const auto retrieve = [](LV2_State_Handle h, uint32_t k, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
    auto* t = static_cast<Text*>(h);
    if (k != t->key) return nullptr;
    *size = t->value.size() + 1;
    *type = t->type;
    *flags = LV2_STATE_IS_POD;
    return t->value.c_str();
  };
  const auto store = [](LV2_State_Handle h, uint32_t, const void* value, size_t, uint32_t, uint32_t) {
    static_cast<Text*>(h)->value = static_cast<const char*>(value);
    return LV2_STATE_SUCCESS;
  };
  const LV2UI_Descriptor* descriptor = lv2ui_descriptor(0);
  const auto* idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
  const LV2_Feature access{LV2_INSTANCE_ACCESS_URI, lv2.handle()};
  const LV2_Feature* features[] = {lv2.map_feature(), &access, nullptr};
  const auto write = [](LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
  LV2UI_Handle ui = nullptr;
  int restores = 0;
  const auto end = std::chrono::steady_clock::now() + DURATION;
  while (std::chrono::steady_clock::now() < end) {
    Text text{key, string_type, texts[static_cast<size_t>(restores % 2)]};
    EXPECT_EQ(state->restore(lv2.handle(), retrieve, &text, 0, nullptr), LV2_STATE_SUCCESS);
    Text saved{key, string_type, {}};
    EXPECT_EQ(state->save(lv2.handle(), store, &saved, 0, nullptr), LV2_STATE_SUCCESS);
    EXPECT_FALSE(saved.value.empty());
    // The UI opens every fourth round and closes two rounds later, idling in between.
    if (restores % 4 == 0 && !ui) {
      LV2UI_Widget widget = nullptr;
      ui = descriptor->instantiate(descriptor, korvel::lv2::PLUGIN_URI, "", write, nullptr, &widget, features);
      ASSERT_NE(ui, nullptr);
    } else if (restores % 4 == 2 && ui) {
      descriptor->cleanup(ui);
      ui = nullptr;
    }
    if (ui) idle->idle(ui);
    ++restores;
  }
  if (ui) descriptor->cleanup(ui);
  running = false;
  audio.join();
  EXPECT_GT(restores, 10);
}

}  // namespace
