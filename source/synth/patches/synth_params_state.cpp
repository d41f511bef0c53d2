// The plug-in state and patch files: every stored patch slot and the six apply options as one
// JSON text (the host's state chunk, patch files and the default patch file).
#include <cstdio>
#include <filesystem>
#include <string>

#include "synth/engine/synth.h"
#include "synth/params/synth_params.h"
#include "synth/patches/serialization.h"
#include "synth/patches/text_file.h"
#include "utility/json_reader.h"
#include "utility/user_config.h"

namespace korvel::vimble {

namespace {

using PI = ParamInfo;

// The apply options "apply.changetime" .. "apply.patch_globals"; from 59 on they switch a bit of
// the apply mask.
constexpr int FIRST_OPTION_ID = 56;
constexpr int FIRST_MASK_OPTION_ID = 59;
constexpr int LAST_OPTION_ID = 61;
// Slot 0 is written with every group, the others with the groups of the patch itself.
constexpr auto SLOT_GROUPS =
    PI::ParamGroup(PI::PG_Sound | PI::PG_Synth | PI::PG_Effects | PI::PG_Controls | PI::PG_ADSR);
// The working patch: what the editor shows, and what the instrument plays after a state is read.
constexpr size_t WORKING_SLOT = 1;
// Applied as the editor's open applies it: everything, at once, views told that values changed.
constexpr int WORKING_APPLY_GROUP = PI::PG_All | PI::PG_ValuesChanged;
// A patch file this short cannot hold a patch.
constexpr size_t MIN_PATCH_FILE_SIZE = 100;

// The slot as a saved state names it: a sound found at another path (or located in the editor)
// by its new path, whether or not the slot was renamed yet.
const Patch& as_saved(const Patch& stored, const SoundCache& sounds, Patch& renamed) {
  if (stored.soundfile.empty() || !sounds.has_relinks()) return stored;
  std::wstring now = sounds.relinked(stored.soundfile);
  if (now == stored.soundfile) return stored;
  renamed = stored;
  renamed.soundfile = std::move(now);
  return renamed;
}

}  // namespace

std::string default_patch_file_path() {
  const std::filesystem::path folder = user_config::folder();
  return folder.empty() ? std::string(WORKING_DIRECTORY_PATCH_FILE) : (folder / "vimble.json").string();
}

std::string SynthParams::dumps(bool current_settings) const {
  try {
    // Slots replaced meanwhile (a state loaded on another thread) stay valid until the end.
    const auto reading = patches.read();
    JSON::Value state(JSON::Value::Object);
    JSON::Map& members = state.get_object();
    for (size_t i = 0; i < patches.size(); ++i) {
      Patch renamed;
      const Patch& stored = as_saved(patches[i], synth.sounds, renamed);
      const auto groups = i == 0 ? PI::PG_All : SLOT_GROUPS;
      JSON::Value patch = stored.empty() ? JSON::Value() : serialization::to_json(stored, groups);
      if (current_settings && i == WORKING_SLOT) patch = working_state_json(stored, patch);
      if (patch.kind() == JSON::Value::Null) continue;
      members[L"patch." + std::to_wstring(i)] = std::move(patch);
    }
    for (int id = FIRST_OPTION_ID; id <= LAST_OPTION_ID; ++id)
      members[PI::getParamInfo(id).wide_name] = static_cast<double>(params[id].target);
    return state.asciify(2, 4) + "\n";
  } catch (...) {
    // Only memory can run out here; a host asking for the state must still get a text.
    return "{}\n";
  }
}

// The current settings as the editor's close stores them into the working slot. Settings equal
// to the stored ones keep the stored text (and its time stamp), so that asking twice without a
// change gives the same state.
JSON::Value SynthParams::working_state_json(const Patch& stored, const JSON::Value& stored_json) const {
  Patch working = stored;
  store(working, PatchParam::Mode_Target, PI::PG_All);
  if (working_patch_waiting_) {
    // Its values play already; its sound and the selection in it are still on the way.
    working.soundfile = stored.soundfile;
    working.params[0] = stored.params[0];
    working.params[1] = stored.params[1];
  }
  const PatchParam stamp = working.params[Patch::TIMESTAMP];
  if (!stored.empty()) {
    working.params[Patch::TIMESTAMP] = stored.params[Patch::TIMESTAMP];
    JSON::Value same_time = serialization::to_json(working, SLOT_GROUPS);
    if (same_time == stored_json) return stored_json;
    working.params[Patch::TIMESTAMP] = stamp;
  }
  return serialization::to_json(working, SLOT_GROUPS);
}

void SynthParams::loads(const std::string& text, const std::filesystem::path& folder) {
  try {
    const char* cursor = text.data();
    const JSON::Value state = JSON::parse(cursor, text.data() + text.size(), false);
    // Anything but an object (a chunk of another plug-in, random bytes) has no members.
    for (const auto& [key, value] : state.get_object()) {
      const int slot = serialization::key_patch(key);
      if (slot >= 0 && static_cast<size_t>(slot) < patches.size()) {
        Patch fresh;
        serialization::reset_patch(fresh);
        // A refused patch keeps the old contents of its slot.
        if (serialization::read_patch(fresh, value)) patches.replace(static_cast<size_t>(slot), std::move(fresh));
        continue;
      }
      const PI& info = PI::getParamInfo(key);
      if (info.id < FIRST_OPTION_ID || info.id > LAST_OPTION_ID) continue;
      if (value.kind() != JSON::Value::Number) continue;
      const double v = value.get_number();
      const double w = (v >= info.defaults.min && v <= info.defaults.max) ? v : info.defaults.value;
      // At once and without a report to the host: the host is restoring this state itself.
      params[info.id].set_now(w);
      if (info.id >= FIRST_MASK_OPTION_ID) set_apply_bit(info.id, w);
    }
    broadcastListeners(PI::PG_Patches);
    if (state.kind() == JSON::Value::Object) synth.sounds.set_state_folder(folder);
    // The instrument plays the working patch at once (which starts its sound load), without
    // waiting for the editor to open.
    if (state.kind() == JSON::Value::Object && isValidPatch(WORKING_SLOT))
      applyPatch(WORKING_SLOT, 0, WORKING_APPLY_GROUP);
  } catch (...) {
    // Damage inside the text (or no memory): what was applied stays applied.
  }
}

bool SynthParams::read_patch_file(const std::string& path) {
  std::string refusal;
  const std::string text = read_text_file(path, &refusal);
  if (!refusal.empty())
    std::fprintf(stderr, "vimble: patch file %s not read: %s\n", path.c_str(), refusal.c_str());
  if (text.size() <= MIN_PATCH_FILE_SIZE) return false;
  loads(text, std::filesystem::absolute(path).parent_path());
  return true;
}

void SynthParams::remember_patch_file(const std::string& path) {
  std::string name = path;
  // "./vimble.json" is relative to the host's working directory: keep where it was found.
  if (name.starts_with("./")) name = (std::filesystem::current_path() / name.substr(2)).string();
  patch_file = name;
  send_text(text_receiver, "Loaded " + patch_file, DEFAULT_TEXT_COLOR);
}

void SynthParams::load_patch_file(const std::string& path) {
  try {
    if (!read_patch_file(path)) return;
    patch_file_is_default = path == patch_file;
    remember_patch_file(path);
  } catch (...) {
    // File errors are not reported; whatever was loaded stays.
  }
}

void SynthParams::load_default_patch_file() {
  try {
    std::string path = default_patch_file;
    std::error_code error;
    // Until a close has written the settings folder's file, the musician's grid is in the file
    // older versions kept in the host's working directory.
    if (path != WORKING_DIRECTORY_PATCH_FILE && !std::filesystem::exists(path, error) &&
        std::filesystem::exists(WORKING_DIRECTORY_PATCH_FILE, error))
      path = WORKING_DIRECTORY_PATCH_FILE;
    if (!read_patch_file(path)) return;
    patch_file_is_default = true;
    remember_patch_file(path);
  } catch (...) {
    // As for any patch file: whatever was loaded stays.
  }
}

void SynthParams::save_patch_file(const std::string& path) {
  try {
    std::string name = path;
    if (!name.ends_with(".json")) name += ".json";
    patch_file = name;
    write_text_file(name, dumps());
  } catch (...) {
  }
}

}  // namespace korvel::vimble
