// The audio thread never allocates or locks: this program replaces malloc, free and the pthread
// mutex calls with counting versions (for the whole process, the loaded plug-in included) and
// renders through processReplacing with counting switched on for that call only. It is a test
// program of its own so that the replaced allocator affects no other test.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/clap_host.h"
#include "host/lv2_host.h"
#include "host/vst_host.h"
#include "support/test_wav.h"

// Sanitizers bring allocators of their own; under them this program only skips.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VIMBLE_COUNTING 0
#else
#define VIMBLE_COUNTING 1
#endif

#if VIMBLE_COUNTING
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

thread_local bool counting = false;
std::atomic<int> allocations{0};
std::atomic<int> frees{0};
std::atomic<int> mutex_calls{0};

void count(std::atomic<int>& counter) {
  if (counting) counter.fetch_add(1, std::memory_order_relaxed);
}

using MutexFn = int (*)(pthread_mutex_t*);
MutexFn real(const char* name) {
  static_assert(sizeof(void*) == sizeof(MutexFn));
  void* f = dlsym(RTLD_NEXT, name);
  MutexFn fn;
  std::memcpy(&fn, &f, sizeof fn);
  return fn;
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept {
  count(allocations);
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) noexcept {
  count(allocations);
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) noexcept {
  count(allocations);
  return __libc_realloc(p, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
  count(allocations);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  count(allocations);
  *out = __libc_memalign(alignment, size);
  return *out ? 0 : 12;  // ENOMEM
}
void free(void* p) noexcept {
  if (p) count(frees);
  __libc_free(p);
}

int pthread_mutex_lock(pthread_mutex_t* m) noexcept {
  static const MutexFn fn = real("pthread_mutex_lock");
  count(mutex_calls);
  return fn(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) noexcept {
  static const MutexFn fn = real("pthread_mutex_trylock");
  count(mutex_calls);
  return fn(m);
}
int pthread_mutex_unlock(pthread_mutex_t* m) noexcept {
  static const MutexFn fn = real("pthread_mutex_unlock");
  count(mutex_calls);
  return fn(m);
}

}  // extern "C"
#else
namespace {
thread_local bool counting = false;
std::atomic<int> allocations{0};
std::atomic<int> frees{0};
std::atomic<int> mutex_calls{0};
}  // namespace
#endif

namespace {

constexpr int RATE = 44100;
constexpr int BLOCK = 256;

std::string tone_file() {
  const auto file = std::filesystem::temp_directory_path() /
                    ("vimble-realtime-" + std::to_string(::getpid()) + ".wav");
  write_test_wav(file, RATE, 1, RATE, [](int, uint32_t i) {
    return static_cast<int16_t>(
        std::lround(12000 * std::sin(2 * std::numbers::pi * 300.0 * i / RATE)));
  });
  return file.string();
}

// Plays notes with every effect and counts what the audio thread does. With voices: 16 voices
// under MPE, chords of 17 notes on member channels (one voice taken), per-channel bend, pressure
// and timbre, the sustain pedal.
void play_counted(bool voices) {
  allocations = 0;
  frees = 0;
  mutex_calls = 0;
  const std::string sound = tone_file();
  std::ostringstream state;
  state << "{\"patch.1\": {\"grain.rate\": 400, \"grain.length\": 60, \"grain.gliss\": 3,"
        << " \"dist.clip\": 2, \"dist.bitcrush\": 7, \"dist.tone\": 10, \"filter.low\": 0.4,"
        << " \"filter.high\": 0.3, \"delay.time\": 30, \"delay.feedback\": 0.5,"
        << " \"grain.pan\": 0.3, \"timestamp\": 1, \"soundfile\": \"" << sound << "\""
        << (voices ? ", \"voices\": 16, \"mpe\": 1, \"voice.position\": 1" : "");
  // In time with the host's song: the grain grid, the play position, the delay and the LFOs.
  state << ", \"grain.rate.sync\": 16, \"sound.sync\": 4, \"delay.time.sync\": 10, \"lfo.sync\": 1}}";
  std::string error;
  auto plugin = vsthost::Plugin::load(VIMBLE_PLUGIN_PATH, &error);
  ASSERT_TRUE(plugin) << error;
  plugin->set_sample_rate(RATE);
  plugin->set_block_size(BLOCK);
  plugin->set_chunk(state.str());
  plugin->resume();

  // Until the sound is installed (uncounted: installing reports the new selection to the host).
  bool playing = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!playing && std::chrono::steady_clock::now() < deadline) {
    const auto block = plugin->render(BLOCK, BLOCK);
    for (float v : block.left) playing = playing || v != 0.f;
    if (!playing) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(playing);

  // Controllers on the host path: an LFO on "grain.rate", a random walk on "grain.freq".
  plugin->set_parameter(83, 3.0f / 8);  // grain.rate.contr0.type: LFO
  plugin->set_parameter(84, 0.8f);
  plugin->set_parameter(103, 1.0f / 8);  // grain.freq.contr0.type: random
  plugin->set_parameter(104, 0.7f);

  std::vector<float> in(BLOCK), left(BLOCK), right(BLOCK);
  float* inputs[2] = {in.data(), in.data()};
  float* outputs[2] = {left.data(), right.data()};
  vst2::AEffect* effect = plugin->effect();
  std::vector<vsthost::MidiMessage> on = {{0, 0x90, 64, 100}, {17, 0xE0, 0, 80}};
  std::vector<vsthost::MidiMessage> off = {{3, 0x80, 64, 0}};
  if (voices) {
    on = {{0, 0xB0, 64, 127}};
    for (int k = 0; k < 17; ++k) {
      const uint8_t channel = static_cast<uint8_t>(1 + k % 15);
      on.push_back({k, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(48 + k), 100});
      on.push_back({k + 20, static_cast<uint8_t>(0xE0 | channel), 0, static_cast<uint8_t>(40 + k)});
      on.push_back({k + 40, static_cast<uint8_t>(0xD0 | channel), static_cast<uint8_t>(3 * k), 0});
      on.push_back({k + 60, static_cast<uint8_t>(0xB0 | channel), 74, static_cast<uint8_t>(5 * k)});
      off.push_back({k, static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(48 + k), 0});
    }
    off.push_back({30, 0xB0, 64, 0});
  }
  vsthost::EventList notes(on);
  vsthost::EventList release(off);
  double energy = 0;
  for (int b = 0; b < 400; ++b) {
    if (b % 100 == 10 || b % 100 == 60) {
      vst2::VstEvents* events = (b % 100 == 10 ? notes : release).events();
      counting = true;
      effect->dispatcher(effect, vst2::effProcessEvents, 0, 0, events, 0);
      counting = false;
    }
    if (b % 50 == 25) plugin->set_parameter(5, 0.2f + 0.001f * b);  // host automation
    // The song plays on, stops for a while and is located back every 150 blocks, at two tempi.
    vsthost::Transport song;
    song.tempo = b < 200 ? 120 : 97;
    song.ppq = (b % 150) * BLOCK * song.tempo / 60.0 / RATE;
    song.playing = b % 100 < 80;
    plugin->set_transport(song);
    counting = true;
    effect->processReplacing(effect, inputs, outputs, BLOCK);
    counting = false;
    for (float v : left) energy += double(v) * v;
  }
  EXPECT_GT(energy, 0.0);
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(frees.load(), 0);
  EXPECT_EQ(mutex_calls.load(), 0);

  // The plug-in's own allocations are seen: writing its state allocates.
  void* chunk = nullptr;
  counting = true;
  effect->dispatcher(effect, vst2::effGetChunk, 0, 0, &chunk, 0);
  counting = false;
  EXPECT_GT(allocations.load(), 0) << "the replaced allocator reaches into the plug-in";
}

TEST(Realtime, ProcessReplacingNeitherAllocatesNorLocks) {
  if (!VIMBLE_COUNTING) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
  {
    SCOPED_TRACE("one voice");
    play_counted(false);
  }
  SCOPED_TRACE("16 voices, MPE");
  play_counted(true);
}

// The same for the LV2 shell's run(): MIDI and time positions through the atom port, control
// ports moved between blocks, and a block of no frames.
TEST(Realtime, Lv2RunNeitherAllocatesNorLocks) {
  if (!VIMBLE_COUNTING) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
  allocations = 0;
  frees = 0;
  mutex_calls = 0;
  const std::string sound = tone_file();
  std::string error;
  auto plugin = lv2host::Plugin::load(VIMBLE_LV2_BUNDLE, &error);
  ASSERT_TRUE(plugin) << error;
  plugin->set_sample_rate(RATE);
  plugin->set_block_size(BLOCK);
  plugin->set_chunk("{\"patch.1\": {\"grain.rate\": 400, \"grain.length\": 60, \"dist.clip\": 2, \"delay.time\": 30,"
                    " \"delay.feedback\": 0.5, \"timestamp\": 1, \"soundfile\": \"" + sound + "\"}}");
  plugin->resume();
  std::vector<float> left(BLOCK), right(BLOCK);
  bool playing = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!playing && std::chrono::steady_clock::now() < deadline) {
    plugin->send_midi({{0, 0x90, 64, 100}});
    plugin->process(left.data(), right.data(), BLOCK);
    for (float v : left) playing = playing || v != 0.f;
    if (!playing) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(playing);
  plugin->set_parameter(83, 3.0f / 8);  // grain.rate.contr0.type: LFO
  plugin->set_parameter(84, 0.8f);

  double energy = 0;
  for (int b = 0; b < 400; ++b) {
    if (b % 100 == 10) plugin->send_midi({{0, 0x90, 67, 100}, {17, 0xE0, 0, 80}, {20, 0xB0, 1, 64}});
    if (b % 100 == 60) plugin->send_midi({{3, 0x80, 67, 0}});
    if (b % 100 == 30) plugin->send_position(true, 128, b / 8, 1.5, 4, 4);
    if (b % 50 == 25) plugin->set_port(5, 0.2f + 0.001f * b);  // host automation
    if (b == 200) plugin->send_midi({{0, 0xC0, 2, 0}});        // a program change
    counting = true;
    plugin->process(left.data(), right.data(), b % 7 == 3 ? 0 : BLOCK);
    counting = false;
    for (float v : left) energy += double(v) * v;
  }
  EXPECT_GT(energy, 0.0);
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(frees.load(), 0);
  EXPECT_EQ(mutex_calls.load(), 0);
}

// The same for the CLAP shell's process(): CLAP notes, MIDI, parameter values in their own units
// and the transport as input events, the plug-in's own changes (a program change) pushed back to
// the host, and a block of no frames. The host's event lists are built before counting starts.
TEST(Realtime, ClapProcessNeitherAllocatesNorLocks) {
  if (!VIMBLE_COUNTING) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
  allocations = 0;
  frees = 0;
  mutex_calls = 0;
  const std::string sound = tone_file();
  std::string error;
  auto plugin = claphost::Plugin::load(VIMBLE_CLAP_PATH, &error);
  ASSERT_TRUE(plugin) << error;
  plugin->set_sample_rate(RATE);
  plugin->set_block_size(BLOCK);
  plugin->set_chunk("{\"patch.1\": {\"grain.rate\": 400, \"grain.length\": 60, \"dist.clip\": 2, \"delay.time\": 30,"
                    " \"delay.feedback\": 0.5, \"timestamp\": 1, \"soundfile\": \"" + sound + "\"},"
                    " \"patch.2\": {\"grain.rate\": 150, \"timestamp\": 2, \"soundfile\": \"" + sound + "\"}}");
  plugin->resume();
  plugin->start_process();
  std::vector<float> left(BLOCK), right(BLOCK);
  bool playing = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!playing && std::chrono::steady_clock::now() < deadline) {
    plugin->send_midi({{0, 0x90, 64, 100}});
    plugin->process(left.data(), right.data(), BLOCK);
    for (float v : left) playing = playing || v != 0.f;
    if (!playing) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(playing);

  const auto header = [](uint32_t size, uint32_t time, uint16_t type) {
    return clap::EventHeader{size, time, clap::CORE_EVENT_SPACE_ID, type, 0};
  };
  clap::EventNote on{header(sizeof(clap::EventNote), 0, clap::EVENT_NOTE_ON), -1, 0, 0, 67, 0.8};
  clap::EventNote off{header(sizeof(clap::EventNote), 3, clap::EVENT_NOTE_OFF), -1, 0, 0, 67, 0.0};
  clap::EventMidi bend{header(sizeof(clap::EventMidi), 17, clap::EVENT_MIDI), 0, {0xE0, 0, 80}};
  clap::EventMidi program{header(sizeof(clap::EventMidi), 0, clap::EVENT_MIDI), 0, {0xC0, 2, 0}};
  clap::EventParamValue length{header(sizeof(clap::EventParamValue), 5, clap::EVENT_PARAM_VALUE), 5, nullptr, -1, -1, -1, -1, 40.0};
  clap::EventTransport transport{};
  transport.header = header(sizeof transport, 0, clap::EVENT_TRANSPORT);
  transport.flags = clap::TRANSPORT_HAS_TEMPO | clap::TRANSPORT_IS_PLAYING | clap::TRANSPORT_HAS_BEATS_TIMELINE;
  transport.tempo = 128;
  struct List {
    const clap::EventHeader* events[4];
    uint32_t count = 0;
    int pushed = 0;
  } list;
  const clap::InputEvents in{&list, [](const clap::InputEvents* l) { return static_cast<List*>(l->ctx)->count; },
                             [](const clap::InputEvents* l, uint32_t i) { return static_cast<List*>(l->ctx)->events[i]; }};
  const clap::OutputEvents out{&list, [](const clap::OutputEvents* l, const clap::EventHeader*) {
                                 ++static_cast<List*>(l->ctx)->pushed;
                                 return true;
                               }};
  float* channels[2] = {left.data(), right.data()};
  clap::AudioBuffer buffer{channels, nullptr, 2, 0, 0};
  const clap::Plugin* p = plugin->plugin();
  double energy = 0;
  for (int b = 0; b < 400; ++b) {
    list.count = 0;
    if (b % 100 == 10) list.events[list.count++] = &on.header, list.events[list.count++] = &bend.header;
    if (b % 100 == 60) list.events[list.count++] = &off.header;
    if (b % 50 == 25) length.value = 20.0 + 0.1 * b, list.events[list.count++] = &length.header;
    if (b % 100 == 30) list.events[list.count++] = &transport.header;
    if (b == 200) list.events[list.count++] = &program.header;
    clap::Process process{};
    process.steady_time = b * BLOCK;
    process.frames_count = b % 7 == 3 ? 0 : BLOCK;
    process.audio_outputs = &buffer;
    process.audio_outputs_count = 1;
    process.in_events = &in;
    process.out_events = &out;
    counting = true;
    p->process(p, &process);
    counting = false;
    for (float v : left) energy += double(v) * v;
  }
  EXPECT_GT(energy, 0.0);
  EXPECT_GT(list.pushed, 0) << "the program change's values went back to the host";
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(frees.load(), 0);
  EXPECT_EQ(mutex_calls.load(), 0);
}

// The counting itself works: an allocation and a lock with counting on are seen.
TEST(Realtime, TheCountersSeeAllocationsAndLocks) {
  if (!VIMBLE_COUNTING) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
  const int before = allocations.load(), locks = mutex_calls.load();
  counting = true;
  std::vector<int>* v = new std::vector<int>(100);
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  pthread_mutex_lock(&m);
  pthread_mutex_unlock(&m);
  counting = false;
  delete v;
  EXPECT_GE(allocations.load() - before, 1);
  EXPECT_EQ(mutex_calls.load() - locks, 2);
}

}  // namespace
