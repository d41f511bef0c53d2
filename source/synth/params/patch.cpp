// Patches: storing the instrument's settings into patch slots and applying them.
#include "synth/params/patch.h"

#include <algorithm>
#include <ctime>

#include "audio/sound_analysis_pack.h"
#include "synth/params/synth_params.h"

namespace korvel::vimble {

namespace {
using PI = ParamInfo;
constexpr int LAST_STORED_ID = 54;
// The editor's working state.
constexpr int WORKING_SLOT = 1;
// A selection shorter than this is not kept when a patch is applied.
constexpr double MIN_SELECTION = 100;
}  // namespace

std::array<double, NUM_SETTINGS> Patch::default_settings() {
  std::array<double, NUM_SETTINGS> values{};
  for (int k = 0; k < NUM_SETTINGS; ++k) values[k] = PI::getParamInfo(FIRST_SETTING_ID + k).defaults.value;
  return values;
}

void Patch::clear() {
  soundfile.clear();
  for (auto& p : params) p = PatchParam{};
  settings = default_settings();
}

void SynthParams::store(Patch& p, PatchParam::Mode mode, int group) const {
  for (int id = 0; id <= LAST_STORED_ID; ++id) params[id].store(p.params[id], mode);
  p.params[Patch::TIMESTAMP] = PatchParam{};
  p.params[Patch::TIMESTAMP].value = static_cast<double>(std::time(nullptr));
  if (const audio::SoundPack* sound = installed_sound()) p.soundfile = sound->name;
  if (group & PI::PG_Options)
    for (int id = 56; id <= 58; ++id) p.params[id].value = params[id].target;
  for (int k = 0; k < NUM_SETTINGS; ++k) p.settings[k] = settings_[k];
}

void SynthParams::load(const Patch& p, double t, int group) {
  const int last = (group & PI::PG_ADSR) ? 55 : 25;
  const int mask = (group & ~(PI::PG_ValuesChanged | PI::PG_TypeChanged)) | PI::PG_ValuesChanged;
  const audio::SoundPack* sound = installed_sound();
  // A patch naming another sound plays its values at once; the sound and the patch's selection
  // in it follow when the sound is installed (apply_selection), so that nothing the host or the
  // editor changes meanwhile is undone then.
  const bool awaits_sound = (group & PI::PG_Sound) && !p.soundfile.empty() &&
                            !(sound && sound->name == p.soundfile);
  // The patch's selection comes with its own sound (and the synthesis values).
  const bool own_selection = (group & PI::PG_Sound) && (group & PI::PG_Synth) &&
                             !p.soundfile.empty() && !awaits_sound;
  // The selection is only ever written fitted to the sound (below): the patch may mark it -1
  // or hold frames beyond the sound, and the audio thread reads the store at any moment.
  for (int id = 2; id < last; ++id) {
    if (!(group & PI::PG_Controls))
      params[id].set_target(p.params[id].value, t);
    else if (PI::getParamInfo(id).group & mask)
      params[id].load(p.params[id], t);
  }
  for (int k = 0; k < NUM_SETTINGS; ++k)
    if (PI::getParamInfo(FIRST_SETTING_ID + k).group & group) settings_[k] = p.settings[k];
  if (awaits_sound) {
    const int slot = patches.index_of(p);
    if (slot == WORKING_SLOT) working_patch_waiting_ = true;
    if (load_soundfile) load_soundfile(p.soundfile, slot, t, mask);
    broadcastListeners(mask);
    return;
  }
  if (sound && (group & PI::PG_Sound)) {
    if (own_selection)
      fit_selection(*sound, p.params[0].value, p.params[1].value, t);
    else
      fit_selection(*sound, params[0].target, params[1].target, t);
  } else if (!sound) {
    params[0] = 0;
    params[1] = 0;
  }
  if (patches.index_of(p) == WORKING_SLOT) working_patch_waiting_ = false;
  broadcastListeners(mask);
}

void SynthParams::fit_selection(const audio::SoundPack& sound, double start, double end, double t) {
  const double frames = static_cast<double>(sound.framecount);
  if (!(end > 0 && end <= frames)) end = frames;
  if (!(start > 0 && start < end - MIN_SELECTION)) start = 0;
  if (start + MIN_SELECTION >= end) end = frames;
  params[0].set_target(start, t);
  params[1].set_target(end, t);
}

void SynthParams::apply_selection(int slot, double t, int group, const std::wstring* asked) {
  const audio::SoundPack* sound = installed_sound();
  if (!sound) return;
  const auto reading = patches.read();
  if (t < 0) t = changerate();
  double start = params[0].target, end = params[1].target;
  if (slot >= 0 && isValidPatch(static_cast<size_t>(slot)) && (group & PI::PG_Synth)) {
    const Patch& p = patches[static_cast<size_t>(slot)];
    // The slot may hold another patch by now; its selection belongs to its own sound (which
    // may have been found at another path than the one the slot names).
    if (p.soundfile == sound->name || (asked && p.soundfile == *asked)) {
      start = p.params[0].value;
      end = p.params[1].value;
    }
  }
  fit_selection(*sound, start, end, t);
  if (slot == WORKING_SLOT) working_patch_waiting_ = false;
  broadcastListeners((group & ~(PI::PG_ValuesChanged | PI::PG_TypeChanged)) | PI::PG_ValuesChanged);
}

int SynthParams::relink_sound(const std::wstring& from, const std::wstring& to) {
  int renamed = 0;
  for (size_t i = 0; i < patches.size(); ++i) {
    if (patches[i].empty() || patches[i].soundfile != from) continue;
    patches.edit(i, [&](Patch& p) { p.soundfile = to; });
    ++renamed;
  }
  if (renamed > 0) broadcastListeners(PI::PG_Patches);
  return renamed;
}

void SynthParams::storeCurrentPatch(size_t i, PatchParam::Mode mode, int group) {
  // A new snapshot from the slot's old one (a store without a sound keeps its sound file).
  patches.edit(i, [&](Patch& p) { store(p, mode, group); });
  if (i == WORKING_SLOT) working_patch_waiting_ = false;
}

void SynthParams::applyPatch(size_t i, double t, int group) {
  group = apply_group(group);
  const auto reading = patches.read();  // the snapshot stays while it is applied
  if (!isValidPatch(i)) return;
  if (t < 0) t = changerate();
  load(patches[i], t, group);
}

bool SynthParams::isValidPatch(size_t i) const {
  const auto reading = patches.read();
  return i < patches.size() && !patches[i].empty();
}

void SynthParams::resize_patches(size_t n) { patches.resize(n); }

}  // namespace korvel::vimble
