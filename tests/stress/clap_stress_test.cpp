// Stress under ThreadSanitizer: the CLAP shell's state loaded and saved, and its editor created,
// idled and destroyed, on the host's main thread while the audio thread runs blocks with notes,
// MIDI, program changes and parameter values, sending its changes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/clap_instance.h"

namespace {

using namespace std::chrono_literals;

// The main thread keeps swapping states and cycling the editor for this long, and the audio thread
// runs until then.
constexpr auto DURATION = 1500ms;
constexpr uint32_t BLOCK = 128;

// An in-memory byte buffer used as the context of both CLAP stream kinds: write appends to text,
// and read hands out the bytes after at, advancing it.
struct Stream {
  std::string text;
  size_t at = 0;
  static int64_t write(const clap::OutputStream* s, const void* data, uint64_t size) {
    static_cast<Stream*>(s->ctx)->text.append(static_cast<const char*>(data), size);
    // Reports the full size as written, so the plug-in never sees a short write.
    return static_cast<int64_t>(size);
  }
  static int64_t read(const clap::InputStream* s, void* data, uint64_t size) {
    auto* self = static_cast<Stream*>(s->ctx);
    // Clamped to what is left, so reading past the end returns 0: with 10 bytes and at = 8, a
    // request for 4 copies 2.
    const uint64_t n = std::min<uint64_t>(size, self->text.size() - self->at);
    std::memcpy(data, self->text.data() + self->at, n);
    self->at += n;
    return static_cast<int64_t>(n);
  }
};

TEST(ClapStress, StateLoadsAndTheEditorAgainstProcess) {
  ClapInstance clap(44100, BLOCK);
  const auto* state = clap.extension<clap::PluginState>(clap::EXT_STATE);
  const auto* gui = clap.extension<clap::PluginGui>(clap::EXT_GUI);
  const auto* timers = clap.extension<clap::PluginTimerSupport>(clap::EXT_TIMER_SUPPORT);
  ASSERT_TRUE(state && gui && timers);
  std::vector<std::string> texts;
  auto& instrument = clap.shell().instrument();
  // Two states saved by the instrument itself, so the loop can swap between them; variant 1 gives
  // timestamp 2, grain.rate 300 and grain.length 70.
  for (int variant = 0; variant < 2; ++variant) {
    instrument.load_state("{\"patch.1\": {\"timestamp\": " + std::to_string(variant + 1) +
                          ", \"grain.rate\": " + std::to_string(100 + 200 * variant) + ", \"grain.length\": " +
                          std::to_string(30 + 40 * variant) + "}}");
    texts.push_back(instrument.save_state());
  }

  std::atomic<bool> running{true};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    int b = 0;
    while (running.load(std::memory_order_relaxed)) {
      clap.value(5, 10.0 + b % 50);  // grain.length, ms
      clap.value(83, static_cast<double>(b % 9) / 8.0);  // a controller type, normalised
      // Each note-on at b is released at b + 5 with the same key, since 48 + (b - 5) % 24 equals
      // the earlier 48 + b % 24.
      if (b % 10 == 0) clap.note(true, static_cast<int16_t>(48 + b % 24), 0.7, static_cast<uint32_t>(b % BLOCK));
      if (b % 10 == 5) clap.note(false, static_cast<int16_t>(48 + (b - 5) % 24), 0);
      if (b % 37 == 0) clap.midi(0xC0, static_cast<uint8_t>(b % 4), 0);
      // Every 11th block, b = 0 among them, is processed with zero frames.
      clap.process(b % 11 == 0 ? 0 : BLOCK);
      // Relaxed is enough because the count is read only after join.
      blocks.store(++b, std::memory_order_relaxed);
    }
  });

  const auto end = std::chrono::steady_clock::now() + DURATION;
  int round = 0;
  while (std::chrono::steady_clock::now() < end) {
    // Even rounds load the first state and odd rounds the second, each from a fresh Stream
    // starting at 0.
    Stream in{texts[static_cast<size_t>(round % 2)]};
    const clap::InputStream input{&in, Stream::read};
    EXPECT_TRUE(state->load(clap.plugin(), &input));
    Stream out;
    const clap::OutputStream output{&out, Stream::write};
    EXPECT_TRUE(state->save(clap.plugin(), &output));
    EXPECT_FALSE(out.text.empty());
    // Rounds 0, 4, 8 and so on create the editor, fire its timer three times and destroy it within
    // the same round.
    if (round % 4 == 0) {
      ASSERT_TRUE(gui->create(clap.plugin(), clap::WINDOW_API_X11, false));
      clap::Window window{};
      window.api = clap::WINDOW_API_X11;
      window.x11 = 0;  // off-screen
      gui->set_parent(clap.plugin(), &window);
      for (int i = 0; i < 3; ++i) timers->on_timer(clap.plugin(), clap::INVALID_ID);
      gui->destroy(clap.plugin());
    }
    ++round;
  }
  // Stop the audio thread before joining so that join returns.
  running = false;
  audio.join();
  EXPECT_GT(blocks.load(), 10);
  EXPECT_GT(round, 2);
}

}  // namespace
