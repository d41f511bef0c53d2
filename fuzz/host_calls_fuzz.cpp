// Fuzz target: a host's calls, in any order a host may make them, on a fresh instance.
//
// The input is read as a sequence of well-formed calls through the effect record: parameters,
// programs, chunks (taken back, written from the parameter table with sounds of different rates
// and channel counts, or raw bytes), sample rates, block sizes, suspend and resume, MIDI events
// (offsets inside the block, now and then far outside it) and processReplacing. Every block the
// instance renders must be finite and bounded, and must overwrite the host's buffer.
//
// The seed corpus (fuzz/corpus/host_calls/) is written by this program itself:
//   HOST_CALLS_WRITE_SEEDS=fuzz/corpus/host_calls build-fuzz/bin/fuzz_host_calls -runs=0
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "plugin/vst2/audio_effect.h"
#include "plugin/vst2/vst2_abi.h"
#include "synth/params/param_info.h"

extern "C" vst2::AEffect* VSTPluginMain(vst2::HostCallback host);

namespace {

using korvel::vimble::ParamInfo;

// The output never leaves this range: the engine's usual peaks are below 1, and a patch at its
// loudest settings stays far below this.
constexpr float OUTPUT_BOUND = 16.f;
constexpr int MAX_BLOCK = 4096;
constexpr int MAX_FRAMES_PER_INPUT = 1 << 17;
constexpr int MAX_CALLS = 256;
constexpr int32_t VENDOR_INDEX = vst2::fourcc("Vmbl");
constexpr int PATCH_PARAMS = 56;  // ids 0..55 are what a patch holds
constexpr float RATES[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 192000};

// The input read from its front: each value takes as many bytes as its range needs; past the
// end every value reads as its lowest.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), end_(data + size) {}
  size_t remaining() const { return static_cast<size_t>(end_ - data_); }

  uint8_t byte() { return data_ < end_ ? *data_++ : 0; }
  bool flag() { return byte() & 1; }
  template <typename T>
  T range(T lo, T hi) {
    const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
    const int bytes = span < 0x100 ? 1 : span < 0x10000 ? 2 : span < 0x100000000 ? 4 : 8;
    uint64_t raw = 0;
    for (int i = 0; i < bytes; ++i) raw = (raw << 8) | byte();
    const uint64_t offset = span == UINT64_MAX ? raw : raw % (span + 1);
    return static_cast<T>(static_cast<uint64_t>(lo) + offset);
  }
  double unit() { return range<uint32_t>(0, 0xFFFF) / 65535.0; }
  float any_float() {
    const uint32_t raw = range<uint32_t>(0, UINT32_MAX);
    float v;
    std::memcpy(&v, &raw, sizeof v);
    return v;
  }
  // A length byte, then that many bytes (fewer at the end of the input).
  std::string text() {
    const size_t length = std::min<size_t>(byte(), remaining());
    std::string s(reinterpret_cast<const char*>(data_), length);
    data_ += length;
    return s;
  }
  template <typename T, size_t N>
  T pick(const T (&values)[N]) {
    return values[range<size_t>(0, N - 1)];
  }

 private:
  const uint8_t* data_;
  const uint8_t* end_;
};

// Calls, in the order of the first byte of each (taken modulo their count).
enum Call : uint8_t {
  SET_PARAMETER,
  GET_PARAMETER_TEXTS,
  PROGRAM,
  GET_CHUNK,
  SET_CHUNK_TAKEN,
  SET_CHUNK_WRITTEN,
  SET_CHUNK_BYTES,
  SAMPLE_RATE,
  BLOCK_SIZE,
  SUSPEND,
  RESUME,
  EVENTS,
  PROCESS,
  VENDOR,
  WAIT_FOR_SOUND,
  QUERIES,
  CALL_COUNT
};

// Small sounds, written once per run: rates and channel counts a grain must not confuse.
struct TestSound {
  int rate;
  int channels;
  int frames;
};
constexpr TestSound SOUNDS[] = {
    {8000, 1, 1200}, {44100, 2, 6000}, {96000, 2, 9000}, {22050, 1, 500}};

std::filesystem::path& sound_dir() {
  static std::filesystem::path dir;
  return dir;
}

void write_wav(const std::filesystem::path& path, const TestSound& s) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t data = static_cast<uint32_t>(s.frames * s.channels * 2);
  out.write("RIFF", 4);
  u32(36 + data);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(s.channels));
  u32(static_cast<uint32_t>(s.rate));
  u32(static_cast<uint32_t>(s.rate * s.channels * 2));
  u16(static_cast<uint16_t>(s.channels * 2));
  u16(16);
  out.write("data", 4);
  u32(data);
  for (int i = 0; i < s.frames; ++i)
    for (int c = 0; c < s.channels; ++c)
      u16(static_cast<uint16_t>(static_cast<int16_t>(
          20000 * std::sin(2 * std::numbers::pi * (220.0 + 110 * c) * i / s.rate))));
}

void make_sounds() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "vimble-host-calls-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  sound_dir() = pattern;
  for (size_t i = 0; i < std::size(SOUNDS); ++i)
    write_wav(sound_dir() / ("sound" + std::to_string(i) + ".wav"), SOUNDS[i]);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(sound_dir(), ignored);
  });
}

intptr_t host_callback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == vst2::audioMasterVersion ? vst2::kVstVersion : 0;
}

[[noreturn]] void fail(const char* what, int frame, float value) {
  std::fprintf(stderr, "host_calls: %s at frame %d: %g\n", what, frame, static_cast<double>(value));
  std::abort();
}

// A state text from the parameter table: slots 1..4 each with some values in range and one of
// the sounds (or a sound that does not exist).
std::string written_state(Bytes& in) {
  std::string text = "{";
  const int slots = in.range(1, 4);
  for (int slot = 1; slot <= slots; ++slot) {
    text += slot > 1 ? ", " : "";
    text += "\"patch." + std::to_string(slot) + "\": {";
    const int values = in.range(0, 12);
    for (int k = 0; k < values; ++k) {
      const ParamInfo& info = ParamInfo::getParamInfo(in.range(0, PATCH_PARAMS - 1));
      const double value =
          info.defaults.min + in.unit() * (info.defaults.max - info.defaults.min);
      text += "\"" + std::string(info.name, strnlen(info.name, sizeof info.name)) +
              "\": " + std::to_string(value) + ", ";
    }
    const size_t sound = in.range<size_t>(0, std::size(SOUNDS));
    text += "\"timestamp\": " + std::to_string(slot) + ", \"soundfile\": \"" +
            (sound_dir() / ("sound" + std::to_string(sound) + ".wav")).string() + "\"}";
  }
  return text + "}";
}

float parameter_value(Bytes& in) {
  switch (in.range(0, 7)) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return std::numeric_limits<float>::infinity();
    case 2: return in.any_float();
    case 3: return in.flag() ? 0.f : 1.f;
    default: return static_cast<float>(in.unit());
  }
}

int32_t event_offset(Bytes& in, int block) {
  if (in.range(0, 15) == 0) return in.range(INT32_MIN, INT32_MAX);
  return in.range(0, std::max(block - 1, 0));
}

class Session {
 public:
  Session() : effect_(VSTPluginMain(host_callback)) {
    if (!effect_) std::abort();
    inputs_.assign(2 * MAX_BLOCK, 0.f);
    outputs_.assign(2 * MAX_BLOCK, 0.f);
  }
  ~Session() { dispatch(vst2::effClose); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void run(Bytes& in) {
    dispatch(vst2::effOpen);
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 44100.f);
    dispatch(vst2::effSetBlockSize, 0, block_);
    for (int calls = 0; calls < MAX_CALLS && in.remaining() > 0; ++calls) {
      const uint8_t call = static_cast<uint8_t>(in.byte() % CALL_COUNT);
      step(static_cast<Call>(call), in);
      if (frames_ > MAX_FRAMES_PER_INPUT) break;
    }
  }

 private:
  intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.f) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  }

  void step(Call call, Bytes& in) {
    char text[256];
    switch (call) {
      case SET_PARAMETER:
        effect_->setParameter(effect_, in.range(-2, 181), parameter_value(in));
        break;
      case GET_PARAMETER_TEXTS: {
        const int index = in.range(-2, 181);
        const float value = effect_->getParameter(effect_, index);
        if (!(value >= 0.f && value <= 1.f) && index >= 0 && index < 180)
          fail("parameter", index, value);
        for (int32_t opcode : {vst2::effGetParamLabel, vst2::effGetParamDisplay,
                               vst2::effGetParamName, vst2::effCanBeAutomated})
          dispatch(opcode, index, 0, text);
        break;
      }
      case PROGRAM:
        dispatch(vst2::effSetProgram, 0, in.range(-1, 100));
        dispatch(vst2::effGetProgram);
        dispatch(vst2::effGetProgramName, 0, 0, text);
        break;
      case GET_CHUNK: {
        void* data = nullptr;
        const intptr_t size = dispatch(vst2::effGetChunk, in.flag() ? 1 : 0, 0, &data);
        if (size < 0 || (size > 0 && !data)) fail("chunk size", 0, static_cast<float>(size));
        taken_.assign(static_cast<const char*>(data), static_cast<size_t>(size));
        break;
      }
      case SET_CHUNK_TAKEN: set_chunk(taken_); break;
      case SET_CHUNK_WRITTEN: set_chunk(written_state(in)); break;
      case SET_CHUNK_BYTES: set_chunk(in.text()); break;
      case SAMPLE_RATE: {
        const bool around = in.flag();  // most hosts suspend around a rate change
        if (around) dispatch(vst2::effMainsChanged, 0, 0);
        dispatch(vst2::effSetSampleRate, 0, 0, nullptr, in.pick(RATES));
        if (around) dispatch(vst2::effMainsChanged, 0, 1);
        break;
      }
      case BLOCK_SIZE:
        block_ = in.range(1, MAX_BLOCK);
        dispatch(vst2::effSetBlockSize, 0, block_);
        break;
      case SUSPEND: dispatch(vst2::effMainsChanged, 0, 0); break;
      case RESUME: dispatch(vst2::effMainsChanged, 0, 1); break;
      case EVENTS: send_events(in); break;
      case PROCESS: {
        const int blocks = in.range(1, 16);
        const int frames = in.range(0, block_);
        for (int b = 0; b < blocks; ++b) process(frames);
        break;
      }
      case VENDOR:
        dispatch(vst2::effVendorSpecific, VENDOR_INDEX, in.range(0, 3), nullptr,
                 in.any_float());
        break;
      case WAIT_FOR_SOUND: wait_for_sound(); break;
      case QUERIES:
        for (const char* can : {"receiveVstEvents", "midiProgramNames", "offline"})
          dispatch(vst2::effCanDo, 0, 0, const_cast<char*>(can));
        dispatch(vst2::effGetEffectName, 0, 0, text);
        dispatch(vst2::effEditIdle);
        dispatch(vst2::effStartProcess);
        dispatch(vst2::effStopProcess);
        break;
      case CALL_COUNT: break;
    }
  }

  void set_chunk(std::string bytes) {
    dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(bytes.size()), bytes.data());
  }

  void send_events(Bytes& in) {
    const int count = in.range(1, 8);
    std::vector<vst2::VstMidiEvent> midi(static_cast<size_t>(count));
    std::vector<intptr_t> list(2 + static_cast<size_t>(count));
    list[0] = count;
    for (int i = 0; i < count; ++i) {
      vst2::VstMidiEvent& e = midi[static_cast<size_t>(i)];
      std::memset(&e, 0, sizeof e);
      e.type = vst2::kVstMidiType;
      e.byteSize = sizeof e;
      e.deltaFrames = event_offset(in, block_);
      static constexpr uint8_t KINDS[] = {0x80, 0x90, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0};
      e.midiData[0] = static_cast<char>(in.pick(KINDS) | in.range(0, 15));
      e.midiData[1] = static_cast<char>(in.range(0, 127));
      e.midiData[2] = static_cast<char>(in.range(0, 127));
      list[2 + static_cast<size_t>(i)] = reinterpret_cast<intptr_t>(&e);
    }
    dispatch(vst2::effProcessEvents, 0, 0, list.data());
  }

  void process(int frames) {
    float* in[2] = {inputs_.data(), inputs_.data() + MAX_BLOCK};
    float* out[2] = {outputs_.data(), outputs_.data() + MAX_BLOCK};
    // Whatever the host left in its buffer must be overwritten.
    std::fill(outputs_.begin(), outputs_.end(), std::numeric_limits<float>::quiet_NaN());
    effect_->processReplacing(effect_, in, out, frames);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < frames; ++i) {
        const float v = out[c][i];
        if (!std::isfinite(v)) fail("sample not finite", frames_ + i, v);
        if (std::abs(v) > OUTPUT_BOUND) fail("sample out of range", frames_ + i, v);
      }
    frames_ += frames;
  }

  // Renders blocks until the sound asked for last is ready or has failed, as a host that plays
  // on while a project loads; gives up after a second.
  void wait_for_sound() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
      const intptr_t status = dispatch(vst2::effVendorSpecific, VENDOR_INDEX, 1);
      if (status == 0 || status >= 6) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  vst2::AEffect* effect_;
  int block_ = 512;
  int frames_ = 0;
  std::string taken_;
  std::vector<float> inputs_;
  std::vector<float> outputs_;
};

// Seeds: a short script of calls each, as bytes this program reads.
void write_seeds(const std::filesystem::path& dir) {
  const std::vector<std::vector<uint8_t>> seeds = {
      // A state whose working patch plays the 8 kHz mono sound, notes and a controller, blocks,
      // a rate change with suspend and resume around it, more blocks, the note released.
      {SET_CHUNK_WRITTEN, 1, 2, 4, 0x40, 0, 5, 0x80, 0, 0, 0, 1, RESUME, WAIT_FOR_SOUND,
       EVENTS, 1, 1, 0, 0, 1, 0, 60, 100, 1, 0, 100, 4, 3, 1, 90, PROCESS, 15, 1, 0,
       SAMPLE_RATE, 1, 0, PROCESS, 15, 0, 200, EVENTS, 0, 1, 0, 0, 0, 0, 60, 0, PROCESS, 15, 1, 0},
      // Automation between blocks (a NaN among it) and a chunk taken back while playing.
      {SET_CHUNK_WRITTEN, 0, 0, 1, WAIT_FOR_SOUND, RESUME, SET_PARAMETER, 6, 5, 0x40, 0,
       PROCESS, 3, 0, 100, SET_PARAMETER, 6, 0, PROCESS, 3, 0, 100, GET_CHUNK, 1,
       SET_CHUNK_TAKEN, PROCESS, 3, 0, 100},
      // A small block size, suspend and resume with nothing between, offsets far outside the
      // block (the lowest and the highest there are).
      {SET_CHUNK_WRITTEN, 0, 0, 2, WAIT_FOR_SOUND, BLOCK_SIZE, 0, 63, RESUME, SUSPEND, RESUME,
       EVENTS, 1, 0, 0, 0, 0, 0, 1, 0, 60, 100, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 60, 0,
       PROCESS, 1, 0, 64, SUSPEND, PROCESS, 0, 0, 64},
      // Program changes between patches naming sounds of different rates and channel counts,
      // raw bytes as a chunk, then 192 kHz without a suspend.
      {SET_CHUNK_WRITTEN, 3, 0, 0, 0, 1, 0, 2, 0, 3, RESUME, WAIT_FOR_SOUND, EVENTS, 2,
       1, 0, 0, 5, 0, 2, 0, 1, 0, 10, 1, 0, 64, 100, 1, 0, 20, 5, 0, 3, 0, PROCESS, 15, 1, 0,
       WAIT_FOR_SOUND, PROCESS, 15, 1, 0, SET_CHUNK_BYTES, 3, 'x', '{', '[', PROCESS, 3, 1, 0,
       SAMPLE_RATE, 0, 9, PROCESS, 15, 2, 0},
  };
  std::filesystem::create_directories(dir);
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(dir / ("seed" + std::to_string(i)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seeds[i].data()),
              static_cast<std::streamsize>(seeds[i].size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("HOST_CALLS_WRITE_SEEDS")) write_seeds(dir);
  make_sounds();
  std::cerr.rdbuf(nullptr);  // parse errors of raw chunks are written to the error stream
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  Session session;
  session.run(in);
  return 0;
}
