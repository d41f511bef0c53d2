// The granular engine: the render loop, the control update, grain starts and sound installs.
#include "synth/engine/synth.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

#include <filesystem>

#include "audio/sound_analysis_pack.h"
#include "synth/engine/conversions.h"
#include "synth/params/param_info.h"

namespace korvel::vimble {

namespace {

// Flushes denormals to zero (and reads them as zero) for the lifetime of the guard.
class DenormalGuard {
 public:
  DenormalGuard() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040); }
  ~DenormalGuard() { _mm_setcsr(saved_); }
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

 private:
  unsigned saved_;
};

SoundView view_of(const audio::SoundPack& pack) noexcept {
  SoundView view;
  view.samples = pack.samples.data();
  view.frames = static_cast<int32_t>(pack.framecount);
  view.channels = static_cast<int32_t>(pack.format.channels);
  view.samplerate = pack.format.samplerate;
  return view;
}

// Ids whose modulation a grain start reads, with their slot selector, in the order it reads
// them (the controllers' random walks advance once per read).
struct ModulatedId {
  int id;
  int slot;
};
constexpr ModulatedId GRAIN_MODULATED[] = {{3, -1}, {5, -1}, {7, -1}, {8, -1}, {9, -1},
                                           {10, -1}, {13, 0}, {12, 0}, {11, 0}, {14, 0},
                                           {18, 0}, {16, 0}, {23, 0}, {24, 0}};

}  // namespace

Synth::Synth() : params(*this) {
  for (int i = 0; i < POOL_SIZE; ++i) grains.emplace_back();
  ahead_sends_ = std::make_unique<Grain::AheadSends[]>(POOL_SIZE);
  for (int i = 0; i < POOL_SIZE; ++i) {
    Grain& g = grains[static_cast<size_t>(i)];
    g.ahead_send = &ahead_sends_[static_cast<size_t>(i)];
    g.next = free_head.next;
    free_head.next = &g;
  }
  renderer_ = best_renderer();
  params.load_soundfile = [this](const std::wstring& name, int patch, double changetime,
                                 int group) { load_soundfile(name, nullptr, patch, changetime, group); };
}

Synth::~Synth() { params.load_soundfile = nullptr; }

void Synth::set_framerate(double fr) {
  if (!usable_framerate(fr)) return;
  int expected = 0;
  while (!owner_.compare_exchange_weak(expected, 2, std::memory_order_acquire)) {
    expected = 0;
    std::this_thread::yield();
  }
  if (fr != framerate) {
    // Grains and echoes made for the old rate would play on at the wrong length and pitch (and,
    // from a low rate to a high one, pile up): the engine goes on as a new one at this rate.
    framerate = fr;
    delay_buffer.resize(static_cast<uint32_t>(10.0 * fr), STEP_FRAMES);
    delay_buffer.clear();
    release_all_grains();
  }
  owner_.store(0, std::memory_order_release);
}

void Synth::start() noexcept {
  restart_.store(true, std::memory_order_release);
  // Installing a sound turns a waiting stream into a running one (take_installs).
  stream.state.store(stream.sound ? 4 : 3);
}

void Synth::stop() noexcept {
  int32_t state = stream.state.load();
  while ((state == 3 || state == 4) && !stream.state.compare_exchange_weak(state, state - 2)) {
  }
}

bool Synth::sound_ready() const noexcept {
  const audio::SoundPack* pack = stream.sound.get();
  return pack && pack->status.load() == audio::SoundPack::Ready;
}

void Synth::midi_event(Midi::Event e) noexcept {
  // A sound that finished loading is installed before the block's first note, and a note that
  // comes while its sound is still on the way is enveloped all the same: when the sound
  // arrives, it plays like any other note.
  take_installs();
  apply_voice_settings();
  midi.midi_event(e, sound_ready() || sounds.pending() > 0, params, framerate);
  if (midi.voice_count > 1) {
    if (e.type == 0x90) note_started(e);
    fade_reassigned_voices();
  }
}

void Synth::midi_value(int a, int b, int c, int channel) noexcept {
  if (a == ALL_NOTES_OFF || a == ALL_SOUND_OFF) {
    midi.release_all(params, framerate);
    // A fade under way goes on: starting it again would make the level jump back up.
    if (a == ALL_SOUND_OFF && sound_off_frames_ == 0) sound_off_frames_ = SOUND_OFF_FRAMES;
    return;
  }
  if (a == MidiStatus::SUSTAIN_PEDAL) {
    midi.set_sustain(b >= 64, params, framerate);
    return;
  }
  midi.midi_value(a, b, c, channel);
}

// --- sounds ---

namespace {

// The editor's text line hears why a load did not start.
void report_load_failure(ITextReceiver* receiver, const char* reason) noexcept {
  try {
    send_text(receiver, std::string("Error opening file - ") + reason, ERROR_TEXT_COLOR);
  } catch (...) {
    // Out of memory for the message: the load fails without one.
  }
}

}  // namespace

void Synth::load_soundfile(const std::string& name, ITextReceiver* receiver) {
  std::wstring wide;
  try {
    wide = utf8_to_wide_strict(name);
  } catch (const std::exception& e) {
    if (!receiver) throw;
    report_load_failure(receiver, e.what());
    return;
  }
  // The editor's thread may allocate, so a name longer than a queue cell is taken too.
  if (sounds.request_any_length(wide, -1, -1.0, EDITOR_LOAD_GROUP)) return;
  report_load_failure(receiver, wide.empty() ? "the file name is empty"
                                             : "too many sounds are waiting to load; the current sound stays");
}

void Synth::load_soundfile(const std::wstring& name, ITextReceiver* receiver, int patch,
                           double changetime, int group) noexcept {
  if (sounds.request(name, patch, changetime, group) || !receiver) return;
  report_load_failure(receiver, name.empty() || name.size() > SoundCache::MAX_NAME
                                    ? "the file name is empty or too long"
                                    : "too many sounds are waiting to load");
}

void Synth::relink_patches() {
  for (const SoundCache::Relink& relink : sounds.take_relinks()) params.relink_sound(relink.from, relink.to);
}

void Synth::locate_sound(const std::wstring& missing, const std::string& path, ITextReceiver* receiver) {
  std::wstring found;
  try {
    found = utf8_to_wide_strict(path);
  } catch (const std::exception& e) {
    report_load_failure(receiver, e.what());
    return;
  }
  // Only a file can stand in for the sound; anything else loads (and fails) as it would anyway.
  std::error_code error;
  if (found != missing && std::filesystem::is_regular_file(path, error)) {
    sounds.add_relink(missing, found);
    relink_patches();
  }
  // The working patch named the missing sound: its selection comes with the sound found.
  const bool working = params.isValidPatch(WORKING_SLOT) && params.patches[WORKING_SLOT].soundfile == found;
  if (sounds.request_any_length(found, working ? WORKING_SLOT : -1, working ? 0.0 : -1.0, EDITOR_LOAD_GROUP)) return;
  report_load_failure(receiver, "too many sounds are waiting to load; the current sound stays");
}

void Synth::set_sound(std::shared_ptr<audio::SoundPack> pack) { sounds.install_direct(std::move(pack)); }

bool Synth::wait_for_loads(int timeout_ms) const {
  return sounds.wait_idle(std::chrono::milliseconds(timeout_ms));
}

void Synth::install_sound(const std::shared_ptr<audio::SoundPack>* ref) noexcept {
  const audio::SoundPack& pack = **ref;
  const double frames = static_cast<double>(pack.framecount);
  stream.sound.set(ref);
  stream.sel_start = 0;
  stream.sel_end = static_cast<int32_t>(pack.framecount);
  stream.pos = 0.0;
  int32_t waiting = 3;
  stream.state.compare_exchange_strong(waiting, 4);
  params.set_sound_range(frames);
  params.changeValue(0, 0.0, 0.0);
  params.changeValue(1, frames, 0.0);
}

// Finished loads and other installs, in the order install sound, apply the patch's selection,
// notify. The patch's other values were applied when it was (SynthParams::load).
void Synth::take_installs() noexcept {
  SoundCache::Install in;
  while (sounds.take(in)) {
    if (in.sound) install_sound(in.sound);
    switch (in.kind) {
      case SoundCache::LOADED:
      case SoundCache::CACHE_HIT:
        if (in.patch >= 0) {
          params.apply_selection(in.patch, in.changetime, in.group | PG_SOUND, in.asked);
          params.notifyListener(0, PG_VALUES_CHANGED | PG_SOUND);
        } else {
          params.notifyListener(0, in.kind == SoundCache::LOADED ? PG_SOUND : in.group | PG_SOUND);
        }
        break;
      case SoundCache::APPLY_ONLY:
        // A sound still loading (or not found): its request's patch is playing already.
        params.notifyListener(0, in.patch < 0 ? in.group | PG_SOUND : in.group);
        break;
      case SoundCache::DIRECT:
        break;
    }
  }
}

// --- rendering ---

void Synth::generate(float**, float** outputs, int frames) noexcept {
  if (frames <= 0) return;
  int expected = 0;
  if (!owner_.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return;
  DenormalGuard denormals;
  take_installs();
  if (restart_.exchange(false, std::memory_order_acquire)) {
    // A start after a stop begins afresh: the grains that sounded when it stopped (faded out
    // by then) would otherwise add to the new ones.
    release_all_grains();
    stream.clock.restart();
  }
  if (stream.state.load() == 3 && stream.sound) {
    int32_t waiting = 3;
    stream.state.compare_exchange_strong(waiting, 4);
  }
  if (stream.state.load() < 4 || framerate <= 0) {
    owner_.store(0, std::memory_order_release);
    return;
  }
  float* left = outputs[0];
  float* right = outputs[1];
  std::fill_n(left, frames, 0.f);
  std::fill_n(right, frames, 0.f);

  // Whole 8-frame steps only: a step that does not fit is carried into the next block, so the
  // output is the same sample stream whatever the host's block lengths.
  int done = 0;
  while (carry_pos_ < STEP_FRAMES && done < frames) {
    left[done] = carry_left_[carry_pos_];
    right[done] = carry_right_[carry_pos_];
    ++carry_pos_;
    ++done;
  }
  // The steps of this call, the one carried over included (nothing changes between them).
  int steps_left = (frames - done + STEP_FRAMES - 1) / STEP_FRAMES;
  for (; done + STEP_FRAMES <= frames; done += STEP_FRAMES)
    render_step(left + done, right + done, steps_left--);
  if (done < frames) {
    std::fill_n(carry_left_, STEP_FRAMES, 0.f);
    std::fill_n(carry_right_, STEP_FRAMES, 0.f);
    render_step(carry_left_, carry_right_, steps_left--);
    carry_pos_ = 0;
    while (done < frames) {
      left[done] = carry_left_[carry_pos_];
      right[done] = carry_right_[carry_pos_];
      ++carry_pos_;
      ++done;
    }
  }
  // The host never gets a sample that is not a number.
  for (int i = 0; i < frames; ++i) {
    if (!std::isfinite(left[i])) left[i] = 0.f;
    if (!std::isfinite(right[i])) right[i] = 0.f;
  }
  active_count_.store(active_grains, std::memory_order_relaxed);
  sounding_voices_.store(midi.sounding_voices(), std::memory_order_relaxed);
  owner_.store(0, std::memory_order_release);
}

void Synth::render_step(float* left, float* right, int steps_left) noexcept {
  // Control updates fall on multiples of 64 rendered frames.
  if (sample_counter % CONTROL_FRAMES == 0) update_synth_params();
  midi.update(STEP_FRAMES, framerate);
  advance_play_position();
  if (plays_voices() || voices_played_ || fading_) {
    render_voices(left, right);
    end_step(left, right);
    return;
  }

  stream.clock.advance(STEP_FRAMES);
  if (stream.clock.due() && stream.state.load(std::memory_order_relaxed) >= 4) {
    new_grain(0);
    stream.clock.took();
  }

  const double* gate = nullptr;
  if (midi.enabled) {
    // The first envelope gates the grains: its value i samples into the step, squared. Its
    // clock runs at twice the output's speed (an 8-frame update advances it by 16 frames), so
    // i output samples are 2i frames of its glide; so the gate continues without steps.
    const MidiStatus::ADSR& adsr = midi.adsr1;
    for (int i = 0; i < STEP_FRAMES; ++i) {
      const double a = adsr.state == MidiStatus::ADSR::Waiting ? double(adsr.output.current)
                                                               : adsr.output.sample_value(2.0 * i);
      gate_[i] = a * a;
    }
    gate = gate_;
  }
  // Without a gate, the steps of a whole chunk that this call renders take their grains'
  // samples rendered ahead at its start.
  if (!gate && renderer_.ahead && sample_counter % AHEAD_FRAMES == 0 && steps_left >= AHEAD_STEPS)
    render_ahead();
  render_grains(order_, active_grains, gate, left, right);
  end_step(left, right);
}

void Synth::end_step(float* left, float* right) noexcept {
  if (sound_off_frames_ > 0) fade_out_grains(left, right);
  retire_finished();
  delay_buffer.output(left, right, STEP_FRAMES);
  sample_counter += STEP_FRAMES;
}

// The grains of the chunk that starts with this step, rendered for all its steps at once. What
// a grain sends is computed ahead too, from what it reads in the delay line now, when no send of
// the chunk can write where the chunk reads; the step loop writes it step by step in list order.
// Otherwise the grains that send are left to the steps.
void Synth::render_ahead() noexcept {
  int sends = -1;  // whether sends may be rendered ahead, asked at the first grain that sends
  size_t n = 0;
  for (int k = 0; k < active_grains; ++k) {
    Grain* g = order_[k];
    if (g->finished()) continue;
    const bool sending = g->delay.active();
    if (sending && sends < 0) sends = sends_stay_clear();
    if (sending && !sends) continue;
    g->ahead_from = sample_counter;
    g->ahead_sends = sending;
    ahead_[n++] = g;
  }
  if (n > 0) renderer_.ahead(ahead_, n);
}

// Whether every send of the chunk that starts with this step lands past the AHEAD_FRAMES + 1
// frames the chunk reads (and short of them after going round the ring): the sends of the grains
// sounding now, and those of grains that start within the chunk, whose delay time is the
// parameter's current value (it changes at control updates, which fall on chunks' starts) when
// no controller moves it.
bool Synth::sends_stay_clear() noexcept {
  const uint32_t size = delay_buffer.size;
  if (size == 0 || params.controlled(23, 0)) return false;
  const double frames = size / 2;
  const auto clear = [frames](double offset) {
    return offset >= AHEAD_FRAMES + 1.0 && offset <= frames - AHEAD_FRAMES;
  };
  double time = params.get(23).first;  // "delay.time", as start_grain reads it
  if (!std::isfinite(time)) time = 0.0;
  if (!clear(Delay::offset_for(time * framerate / 1000.0, size))) return false;
  for (int k = 0; k < active_grains; ++k) {
    const Grain* g = order_[k];
    if (!g->finished() && g->delay.active() && !clear(g->delay.offset)) return false;
  }
  return true;
}

// One step of the grains of list (the active ones, or those of one voice), added in list order:
// the samples of grains rendered ahead for this step, the others rendered now, run by run.
void Synth::render_grains(Grain* const* list, int count, const double* gate, float* left,
                          float* right) noexcept {
  // The step of the grain's samples rendered ahead that this step adds, or -1.
  const auto ahead_step = [this](const Grain* g) -> int {
    const int64_t since = sample_counter - g->ahead_from;
    if (g->ahead_from < 0 || since < 0 || since >= AHEAD_FRAMES) return -1;
    return static_cast<int>(since / STEP_FRAMES);
  };
  // The records and samples the walk reaches next, which would otherwise come one by one.
  constexpr int PREFETCH = 12;
  const int step_now = static_cast<int>(sample_counter % AHEAD_FRAMES) / STEP_FRAMES;
  for (int k = 0; k < std::min(PREFETCH, count); ++k) {
    _mm_prefetch(reinterpret_cast<const char*>(list[k]), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(list[k]->ahead[step_now]), _MM_HINT_T0);
  }
  // The sums stay in registers while the walk adds samples rendered ahead; so do the 16 values of
  // the delay line that the last sends rendered ahead wrote into, while the next ones write into
  // the same (the same additions in the same order, without waiting on memory).
  static_assert(STEP_FRAMES == 8);
  __m128 left0 = _mm_loadu_ps(left), left1 = _mm_loadu_ps(left + 4);
  __m128 right0 = _mm_loadu_ps(right), right1 = _mm_loadu_ps(right + 4);
  double* line_at = nullptr;
  __m128d line[8] = {};
  const auto store_line = [&] {
    if (!line_at) return;
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) _mm_storeu_pd(line_at + 2 * q, line[q]);
    line_at = nullptr;
  };
  int k = 0;
  while (k < count) {
    if (k + PREFETCH < count) {
      const Grain* next = list[k + PREFETCH];
      _mm_prefetch(reinterpret_cast<const char*>(next), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(next->ahead[step_now]), _MM_HINT_T0);
      if (next->ahead_sends) {
        const char* sent = reinterpret_cast<const char*>((*next->ahead_send)[step_now]);
        _mm_prefetch(sent, _MM_HINT_T0);
        _mm_prefetch(sent + 64, _MM_HINT_T0);
      }
    }
    Grain* g = list[k];
    const int step = ahead_step(g);
    if (step < 0) {
      int end = k + 1;
      while (end < count && ahead_step(list[end]) < 0) ++end;
      _mm_storeu_ps(left, left0);
      _mm_storeu_ps(left + 4, left1);
      _mm_storeu_ps(right, right0);
      _mm_storeu_ps(right + 4, right1);
      store_line();
      renderer_.step(list + k, static_cast<size_t>(end - k), gate, left, right);
      left0 = _mm_loadu_ps(left);
      left1 = _mm_loadu_ps(left + 4);
      right0 = _mm_loadu_ps(right);
      right1 = _mm_loadu_ps(right + 4);
      k = end;
      continue;
    }
    ++k;
    if (g->finished()) continue;
    const float* samples = g->ahead[step][0];  // left, then right
    left0 = _mm_add_ps(left0, _mm_load_ps(samples));
    left1 = _mm_add_ps(left1, _mm_load_ps(samples + 4));
    right0 = _mm_add_ps(right0, _mm_load_ps(samples + 8));
    right1 = _mm_add_ps(right1, _mm_load_ps(samples + 12));
    if (g->ahead_sends) {
      double* to = g->delay.step_target();
      if (to && to != line_at) {
        store_line();
        line_at = to;
#pragma GCC unroll 8
        for (int q = 0; q < 8; ++q) line[q] = _mm_loadu_pd(to + 2 * q);
      }
      if (to) {
        const double* sent = &(*g->ahead_send)[step][0][0];
#pragma GCC unroll 8
        for (int q = 0; q < 8; ++q) line[q] = _mm_add_pd(line[q], _mm_load_pd(sent + 2 * q));
      } else {
        store_line();
        g->delay.write_step((*g->ahead_send)[step]);
      }
    }
    g->count = step == g->ahead_stop ? g->length : std::min(g->count + STEP_FRAMES, g->length);
  }
  store_line();
  _mm_storeu_ps(left, left0);
  _mm_storeu_ps(left + 4, left1);
  _mm_storeu_ps(right, right0);
  _mm_storeu_ps(right + 4, right1);
}

void Synth::advance_play_position() noexcept {
  double pos = stream.pos.load() + STEP_FRAMES * stream.speed;
  const double lo = stream.sel_start.load(), hi = stream.sel_end.load();
  double p = pos < 0.0 ? pos + hi : pos;
  if (p < lo || p > hi) {
    p = std::fmod(p - lo, hi - lo);
    p += p < 0.0 ? hi : lo;
  }
  stream.pos = std::isnan(p) ? 0.0 : p;
}

// Audio thread, or any thread while the audio thread does not render.
void Synth::release_all_grains() noexcept {
  for (int k = 0; k < active_grains; ++k) {
    Grain* g = order_[k];
    g->count = g->length;
    g->next = free_head.next;
    free_head.next = g;
  }
  active_head.next = nullptr;
  active_grains = 0;
  active_count_.store(0, std::memory_order_relaxed);
  carry_pos_ = STEP_FRAMES;
}

// The step holds only the grains' sum here (the echoes are added after): it falls along a raised
// cosine to 0 at the fade's last frame; then every grain ends and the envelopes stop.
void Synth::fade_out_grains(float* left, float* right) noexcept {
  const int faded = SOUND_OFF_FRAMES - sound_off_frames_;
  for (int i = 0; i < STEP_FRAMES; ++i) {
    const double gain =
        0.5 + 0.5 * std::cos(std::numbers::pi * (faded + i + 1) / double(SOUND_OFF_FRAMES));
    left[i] = static_cast<float>(left[i] * gain);
    right[i] = static_cast<float>(right[i] * gain);
  }
  sound_off_frames_ -= STEP_FRAMES;
  if (sound_off_frames_ > 0) return;
  for (int k = 0; k < active_grains; ++k) order_[k]->count = order_[k]->length;
  midi.end_envelopes(params);
}

// order_ mirrors the active list, so the list is unlinked without walking its pointers.
void Synth::retire_finished() noexcept {
  Grain* prev = &active_head;
  int kept = 0;
  for (int k = 0; k < active_grains; ++k) {
    Grain* g = order_[k];
    if (g->finished()) {
      prev->next = g->next;
      g->next = free_head.next;
      free_head.next = g;
    } else {
      voice_of_[kept] = voice_of_[k];
      order_[kept++] = g;
      prev = g;
    }
  }
  active_grains = kept;
}

void Synth::update_synth_params() noexcept {
  params.update_params(CONTROL_FRAMES / framerate);
  params.update_density();
  Param& compensation = params.params[57];
  compensation.set_now(compensation.target);
  // The selection as the store holds it, fitted to the sound installed: the store may hold one
  // set (on another thread) for another sound, and the play position never leaves this one.
  const audio::SoundPack* sound = stream.sound.get();
  const int32_t frames = sound ? static_cast<int32_t>(sound->framecount) : 0;
  int32_t start = frame_within(params.get(0).first, frames);
  const int32_t end = frame_within(params.get(1).first, frames);
  if (end < start) start = 0;
  stream.sel_start = start;
  stream.sel_end = end;
  const double samplerate = sound ? sound->format.samplerate : 0.0;
  {
    const auto [v, m] = params.get_modulated_value(2, -1);
    stream.speed = samplerate * (v + 4.0 * m) / framerate;
    if (!std::isfinite(stream.speed)) stream.speed = 0.0;
  }
  {
    const auto [v, m] = params.get_modulated_value(4, -1);
    const double r = std::clamp(v + 10.0 * m + 0.5 * v * m, 1.0 / 60.0, 2000.0);
    stream.clock.set_step(std::isfinite(r) ? r / framerate : 0.0);
  }
  apply_voice_settings();
  if (plays_voices()) update_voice_rates();
}

void Synth::new_grain(int voice) noexcept {
  Grain* g = free_head.next;
  const std::shared_ptr<audio::SoundPack>* sound = stream.sound.ref();
  if (!g || !sound || !*sound || (*sound)->framecount == 0) return;  // a full pool drops it
  // A voice's grain reads that voice's note inputs and envelopes.
  const MidiStatus::Voice* own = plays_voices() ? &midi.voices[static_cast<size_t>(voice)] : nullptr;
  midi.current = own;

  GrainInputs in;
  for (int id = 0; id < GrainInputs::COUNT; ++id) in.v[id] = params.get(id).first;
  for (const ModulatedId& mod : GRAIN_MODULATED) {
    const auto [v, m] = params.get_modulated_value(mod.id, mod.slot);
    in.v[mod.id] = v;
    in.m[mod.id] = m;
  }
  for (int id = 0; id < GrainInputs::COUNT; ++id) {
    if (!std::isfinite(in.v[id])) in.v[id] = 0.0;
    if (!std::isfinite(in.m[id])) in.m[id] = 0.0;
  }
  in.density = params.density;
  in.compensation = params.get(57).first;
  in.framerate = framerate;
  in.sel_end = stream.sel_end;
  in.stream_pos = stream.pos;
  in.note_semitones = midi.enabled ? midi.note - midi.base_note : 0.0;
  if (own) {
    in.note_semitones = own->note - midi.base_note + midi.note_bend(own->key >> 8);
    if (note_position_) in.stream_pos = voice_streams_[static_cast<size_t>(voice)].pos;
  } else if (midi.enabled && midi.mpe()) {
    in.note_semitones += midi.note_bend(midi.notes.top() >> 8);
  }
  midi.current = nullptr;

  free_head.next = g->next;
  g->sound = *sound;  // the previous reference is never the last: the cache holds every sound
  start_grain(*g, in, view_of(**sound), &delay_buffer);
  g->next = active_head.next;
  active_head.next = g;
  std::copy_backward(order_, order_ + active_grains, order_ + active_grains + 1);
  order_[0] = g;
  std::copy_backward(voice_of_, voice_of_ + active_grains, voice_of_ + active_grains + 1);
  voice_of_[0] = static_cast<uint8_t>(own ? voice : 0);
  ++active_grains;
}

}  // namespace korvel::vimble
