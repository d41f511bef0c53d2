// Block times: how long the plug-in's process call takes, block by block, as a host calls it.
// A real-time host drops out on the one block that comes late, so what counts is the
// distribution's tail: mean, p99, p99.9 and the worst block, each as a share of the block's own
// duration (100 % = the block took as long as it plays). CPU time of the calling thread per call,
// after a warm-up. With several runs, a row "least" takes each block's least time over them.
//
//   build/bin/bench_block                                 # W2 and W2fx at 32, 64, 256 frames
//   build/bin/bench_block --workloads w2fx --blocks 64 --runs 3 --seconds 10
//   build/bin/bench_block --state my.json --notes 60,64,67 --blocks 64
//   build/bin/bench_block --workloads w2 --blocks 64 --dump /tmp/blocks
//       (/tmp/blocks-w2-64-1.txt: per block its index, share, page faults, preemptions; the
//       renders are seeded, so the least share of a block over several runs is its own work)
//
// Workloads (one patch each, no modulation, a source of sines and noise written by the bench):
//   w2    2000 grains/s of 500 ms, ratio 1.5, no effects: the pool of 1000 stays full
//   w2fx  w2 with clip 2, 8-bit crush, the three filter mixes at 0.3, delay 250 ms feedback 0.8
//   v8    w2fx over 8 held notes with "voices" = 8 (the same grains per second in all)
// Without --notes nothing is held (the stream plays free, as it does with no MIDI).
#include <sndfile.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/vst_host.h"

namespace {

constexpr double RATE = 44100.0;
constexpr int32_t VENDOR_INDEX = vst2::fourcc("Vmbl");
constexpr intptr_t VENDOR_LOAD_STATUS = 1;
constexpr intptr_t VENDOR_SET_SEED = 2;
constexpr intptr_t STATUS_LAST_IN_PROGRESS = 5;

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Page faults and involuntary context switches of the calling thread so far: a block that
// faulted or was preempted (whose CPU time then holds the kernel's work) shows in the dump.
struct ThreadEvents {
  long faults = 0, preemptions = 0;
};
ThreadEvents thread_events() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return {u.ru_minflt + u.ru_majflt, u.ru_nivcsw};
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// Ten seconds of stereo sines and noise, 16-bit, the same every time.
bool write_source(const std::string& path) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(RATE);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  const int frames = static_cast<int>(10 * RATE);
  std::vector<float> samples(static_cast<size_t>(frames) * 2);
  uint32_t noise = 1;
  const auto tone = [](double t, double a, double b, double c) {
    constexpr double TAU = 2 * std::numbers::pi;
    return 0.2 * (std::sin(TAU * a * t) + std::sin(TAU * b * t) + std::sin(TAU * c * t));
  };
  for (int i = 0; i < frames; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double n = 0.2 * ((noise >> 8) / double(1 << 24) - 0.5);
    const double t = i / RATE;
    samples[2 * static_cast<size_t>(i)] = static_cast<float>(tone(t, 220, 331, 1237) + n);
    samples[2 * static_cast<size_t>(i) + 1] = static_cast<float>(tone(t, 277, 440, 2011) + n);
  }
  sf_writef_float(file, samples.data(), frames);
  sf_close(file);
  return true;
}

std::string workload_state(const std::string& name, const std::string& source) {
  std::string patch =
      R"("adsr1.points": [{"curve": 0, "delta": 0, "level": 0}, {"curve": 0, "delta": 12.5, "level": 1},)"
      R"( {"curve": 0, "delta": 100, "level": 0.8}, {"curve": 0, "delta": 2700, "level": 0.8},)"
      R"( {"curve": 0, "delta": 100000, "level": 0}],)"
      R"( "filter.freq": 1800, "filter.width": 0.4, "filter2.freq": 2400, "filter2.width": 0.5,)"
      R"( "grain.amp": 0.1, "grain.attack": 0.5, "grain.decay": 0.5, "grain.gliss": 0, "grain.pan": 0,)"
      R"( "sound.play_rate": 1, "sound.start": 0, "sound.end": -1, "timestamp": 1,)"
      R"( "grain.length": 500, "grain.freq": 8.02, "dist.tone": 50)";
  // Eight voices share the grains per second of one: the rate counts per voice.
  patch += name == "v8" ? R"(, "voices": 8, "grain.rate": 250)" : R"(, "grain.rate": 2000)";
  if (name == "w2") {
    patch += R"(, "dist.clip": 0, "dist.bitcrush": 14, "delay.time": 0, "delay.feedback": 0)";
  } else {
    patch += R"(, "dist.clip": 2, "dist.bitcrush": 8, "filter.low": 0.3, "filter.mid": 0.3,)"
             R"( "filter.high": 0.3, "delay.time": 250, "delay.feedback": 0.8)";
  }
  patch += R"(, "soundfile": ")" + source + "\"";
  return R"({"apply.changetime": 0, "apply.patch_controls": 1, "apply.patch_globals": 0,)"
         R"( "apply.patch_random": 0, "apply.patch_soundfile": 1, "density.compensation": 1,)"
         R"( "patch.1": {)" + patch + "}}";
}

struct Figures {
  double mean = 0, p99 = 0, p999 = 0, worst = 0;
  int late = 0;  // blocks over their duration
};

Figures figures(std::vector<double> shares) {
  Figures f;
  if (shares.empty()) return f;
  std::sort(shares.begin(), shares.end());
  double sum = 0;
  for (double s : shares) sum += s;
  const auto at = [&](double q) {
    return shares[std::min(shares.size() - 1, static_cast<size_t>(q * static_cast<double>(shares.size())))];
  };
  f.mean = sum / static_cast<double>(shares.size());
  f.p99 = at(0.99);
  f.p999 = at(0.999);
  f.worst = shares.back();
  f.late = static_cast<int>(shares.end() - std::upper_bound(shares.begin(), shares.end(), 1.0));
  return f;
}

struct Run {
  std::string plugin;
  std::string state;
  std::vector<int> notes;
  int block = 64;
  double seconds = 10;
  double warmup = 2;
  std::string dump;  // a file per run: the block's index (from the first rendered) and its share
};

// One instance plays the state: the share of each block's duration its process call took.
std::vector<double> play(const Run& run, std::string* error) {
  auto plugin = vsthost::Plugin::load(run.plugin, error);
  if (!plugin) return {};
  plugin->set_sample_rate(static_cast<float>(RATE));
  plugin->set_block_size(run.block);
  plugin->vendor_specific(VENDOR_INDEX, VENDOR_SET_SEED, nullptr, 1.f);
  plugin->set_chunk(run.state);
  plugin->resume();
  plugin->start_process();
  for (int waited = 0;; ++waited) {
    const intptr_t status = plugin->vendor_specific(VENDOR_INDEX, VENDOR_LOAD_STATUS);
    if (status == 0 || status > STATUS_LAST_IN_PROGRESS) break;
    if (waited > 2000) {
      *error = "the sound did not load";
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::vector<vsthost::MidiMessage> on;
  for (int note : run.notes) on.push_back({0, 0x90, static_cast<uint8_t>(note), 100});
  if (!on.empty()) plugin->send_midi(on);
  std::vector<float> left(static_cast<size_t>(run.block)), right(left.size());
  const double duration = run.block / RATE;
  const auto blocks = [&](double seconds) { return static_cast<int>(seconds * RATE / run.block); };
  for (int b = 0; b < blocks(run.warmup); ++b) plugin->process(left.data(), right.data(), run.block);
  std::vector<double> shares(static_cast<size_t>(blocks(run.seconds)));
  std::vector<ThreadEvents> events(run.dump.empty() ? 0 : shares.size());
  for (size_t b = 0; b < shares.size(); ++b) {
    const ThreadEvents before = events.empty() ? ThreadEvents{} : thread_events();
    const double start = thread_seconds();
    plugin->process(left.data(), right.data(), run.block);
    shares[b] = (thread_seconds() - start) / duration;
    if (events.empty()) continue;
    const ThreadEvents after = thread_events();
    events[b] = {after.faults - before.faults, after.preemptions - before.preemptions};
  }
  if (!run.dump.empty()) {
    // Blocks are counted from the first one rendered, warm-up included, so that a slow block
    // can be found again by its position in the stream.
    if (std::FILE* out = std::fopen(run.dump.c_str(), "w")) {
      for (size_t b = 0; b < shares.size(); ++b)
        std::fprintf(out, "%zu %.4f %ld %ld\n", b + static_cast<size_t>(blocks(run.warmup)), shares[b],
                     events[b].faults, events[b].preemptions);
      std::fclose(out);
    }
  }
  return shares;
}

std::string default_plugin_path() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "vimble.so").string();
}

int usage() {
  std::fprintf(stderr,
               "usage: bench_block [--plugin PATH] [--workloads w2,w2fx,v8] [--state FILE]\n"
               "                   [--notes 60,64] [--blocks 32,64,256] [--runs N] [--seconds S]\n"
               "                   [--warmup S] [--dump PREFIX]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Run base;
  base.plugin = default_plugin_path();
  std::vector<std::string> workloads = {"w2", "w2fx"};
  std::string state_file, notes;
  std::vector<int> blocks = {32, 64, 256};
  int runs = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (arg == "--plugin") base.plugin = value;
    else if (arg == "--workloads") workloads = split(value);
    else if (arg == "--state") state_file = value, workloads = {"state"};
    else if (arg == "--notes") notes = value;
    else if (arg == "--blocks") {
      blocks.clear();
      for (const std::string& b : split(value)) blocks.push_back(std::stoi(b));
    } else if (arg == "--runs") runs = std::stoi(value);
    else if (arg == "--seconds") base.seconds = std::stod(value);
    else if (arg == "--warmup") base.warmup = std::stod(value);
    else if (arg == "--dump") base.dump = value;
    else return usage();
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vimble-bench-block";
  std::filesystem::create_directories(folder);
  const std::string source = (folder / "source.wav").string();
  if (!std::filesystem::exists(source) && !write_source(source)) {
    std::fprintf(stderr, "cannot write %s\n", source.c_str());
    return 1;
  }
  std::printf("| workload | block | run | mean | p99 | p99.9 | worst | late blocks |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const std::string& workload : workloads) {
    Run run = base;
    if (workload == "state") {
      std::ifstream in(state_file, std::ios::binary);
      run.state.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      run.state = workload_state(workload, source);
    }
    for (const std::string& n : split(notes)) run.notes.push_back(std::stoi(n));
    if (workload == "v8" && run.notes.empty()) run.notes = {48, 52, 55, 59, 60, 64, 67, 71};
    for (int block : blocks) {
      run.block = block;
      // The renders are seeded, so each block does the same work in every run: the least time
      // of each block over the runs is that work, with less of what the machine's other load
      // added to the run (the row "least").
      std::vector<double> least;
      const auto row = [&](const std::string& label, const std::vector<double>& shares) {
        const Figures f = figures(shares);
        std::printf("| %s | %d | %s | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %d |\n", workload.c_str(),
                    block, label.c_str(), 100 * f.mean, 100 * f.p99, 100 * f.p999, 100 * f.worst, f.late);
        std::fflush(stdout);
      };
      for (int r = 1; r <= runs; ++r) {
        std::string error;
        if (!base.dump.empty())
          run.dump = base.dump + "-" + workload + "-" + std::to_string(block) + "-" + std::to_string(r) + ".txt";
        const std::vector<double> shares = play(run, &error);
        if (shares.empty()) {
          std::fprintf(stderr, "%s: %s\n", workload.c_str(), error.c_str());
          return 1;
        }
        row(std::to_string(r), shares);
        if (least.empty()) least = shares;
        for (size_t b = 0; b < least.size(); ++b) least[b] = std::min(least[b], shares[b]);
      }
      if (runs > 1) row("least", least);
    }
  }
  return 0;
}
