// The engine's sound cache: the loader thread, the workers and the hand-over to the audio thread.
#include "synth/engine/sound_cache.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "audio/sound_analysis_pack.h"
#include "audio/sound_file.h"
#include "synth/engine/sound_search.h"

namespace korvel::vimble {

namespace {

using Status = audio::SoundPack::Status;

// How long the loader sleeps when nobody wakes it: requests from the audio thread do not wake
// it (that would take a lock), so it looks at its queue at least this often.
constexpr auto LOADER_PERIOD = std::chrono::milliseconds(2);

namespace fs = std::filesystem;

// Why there is no file at path: FileNotFound, or PathNotFound when its folder is missing too;
// 0 when there is something.
int absence(const fs::path& path) {
  std::error_code error;
  if (fs::exists(path, error) && !error) return 0;
  const fs::path parent = path.parent_path();
  std::error_code parent_error;
  const bool parent_exists = parent.empty() || fs::exists(parent, parent_error);
  return parent_exists && !parent_error ? Status::FileNotFound : Status::PathNotFound;
}

// The sound of the file at path, named name; null when the path is not a regular file (a
// folder, a device) or the file holds no frames. Throws when the file cannot be read.
std::shared_ptr<audio::SoundPack> load_file(const fs::path& path, const std::wstring& name) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return nullptr;
  auto file = std::make_shared<audio::Soundfile>(path.string());
  if (file->framecount() == 0) return nullptr;
  return std::make_shared<audio::SoundPack>(file, name);
}

// The first file named like the sound in the search folders that loads, or null.
std::shared_ptr<audio::SoundPack> search(const fs::path& missing, const std::wstring& name,
                                         const fs::path& state_folder) {
  const fs::path file_name(audio::wide_to_utf8(file_name_of(name)));
  if (file_name.empty()) return nullptr;
  for (const fs::path& folder : sound_search_folders(state_folder)) {
    std::error_code error;
    const fs::path candidate = fs::absolute(folder / file_name, error).lexically_normal();
    if (error || candidate == missing) continue;
    try {
      // A file of that name that is not a sound (or not a good one) gives way to the next.
      auto found = load_file(candidate, utf8_to_wide_strict(candidate.string()));
      if (found && found->status.load() == Status::Ready) return found;
    } catch (...) {
    }
  }
  return nullptr;
}

}  // namespace

SoundCache::SoundCache() : loader_([this] { run(); }) {}

SoundCache::~SoundCache() {
  {
    std::lock_guard lock(wake_mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  loader_.join();
}

bool SoundCache::request(const std::wstring& name, int patch, double changetime,
                         int group) noexcept {
  if (name.empty() || name.size() > MAX_NAME) return false;
  Request r;
  std::copy(name.begin(), name.end(), r.name);
  r.length = static_cast<uint32_t>(name.size());
  r.patch = patch;
  r.changetime = changetime;
  r.group = group;
  queued_.fetch_add(1);
  if (!requests_.push(r)) {
    queued_.fetch_sub(1);
    return false;
  }
  return true;
}

bool SoundCache::request_any_length(const std::wstring& name, int patch, double changetime,
                                    int group) noexcept {
  if (name.size() <= MAX_NAME) return request(name, patch, changetime, group);
  try {
    std::lock_guard lock(retained_mutex_);
    long_names_.push_back(name);
    Request r;
    r.length = 0;
    r.patch = patch;
    r.changetime = changetime;
    r.group = group;
    queued_.fetch_add(1);
    if (requests_.push(r)) return true;
    queued_.fetch_sub(1);
    long_names_.pop_back();
    return false;
  } catch (...) {
    return false;  // no memory for the name
  }
}

void SoundCache::install_direct(std::shared_ptr<audio::SoundPack> pack) {
  if (!pack) return;
  const std::shared_ptr<audio::SoundPack>* ref;
  {
    std::lock_guard lock(retained_mutex_);
    retained_.push_back(std::move(pack));
    ref = &retained_.back();
  }
  status_.store((*ref)->status.load(), std::memory_order_release);
  Install install;
  install.sound = ref;
  install.kind = DIRECT;
  post(install);
}

bool SoundCache::take(Install& out) noexcept { return installs_.pop(out); }

bool SoundCache::wait_idle(std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (pending() > 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void SoundCache::post(const Install& install) {
  // The audio thread takes an install at the start of every block; a full queue only waits
  // while the engine does not render at all.
  while (!installs_.push(install)) {
    if (quit_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::shared_ptr<audio::SoundPack> SoundCache::load_soundfile_worker(
    std::shared_ptr<audio::SoundPack> pack, fs::path state_folder) {
  try {
    pack->status = Status::LookingForFile;
    const fs::path path(audio::wide_to_utf8(pack->name));
    const int missing = absence(path);
    if (missing == 0) {
      pack->status = Status::LoadingSound;
      if (auto loaded = load_file(path, pack->name)) return loaded;
      pack->status = Status::InvalidFile;
      return pack;
    }
    // The status stays "looking for the file" while the folders are searched, so that nobody
    // takes the load for finished.
    if (auto found = search(path, pack->name, state_folder)) return found;
    pack->status = missing;
    return pack;
  } catch (...) {
    pack->status = Status::LoadFailed;
    return pack;
  }
}

void SoundCache::set_state_folder(const fs::path& folder) {
  std::lock_guard lock(reports_mutex_);
  state_folder_ = folder;
}

bool SoundCache::take_failure(uint64_t& seen, Failure& out) const {
  if (outcomes_.load(std::memory_order_acquire) <= seen) return false;  // nothing new: no lock
  std::lock_guard lock(reports_mutex_);
  if (failure_number_ <= seen || failure_number_ != outcomes_.load(std::memory_order_acquire)) return false;
  out = failure_;
  seen = failure_number_;
  return true;
}

std::wstring SoundCache::missing_sound() const {
  if (!asked_last_missing_.load(std::memory_order_acquire)) return {};  // no lock
  std::lock_guard lock(reports_mutex_);
  return asked_last_missing_.load(std::memory_order_relaxed) ? asked_last_ : std::wstring();
}

void SoundCache::add_relink(const std::wstring& from, const std::wstring& to) {
  std::lock_guard lock(reports_mutex_);
  relinks_[from] = to;
  new_relinks_.push_back({from, to});
  has_relinks_.store(true, std::memory_order_release);
}

std::wstring SoundCache::relinked(const std::wstring& name) const {
  if (!has_relinks()) return name;
  std::lock_guard lock(reports_mutex_);
  const auto found = relinks_.find(name);
  return found == relinks_.end() ? name : found->second;
}

std::vector<SoundCache::Relink> SoundCache::take_relinks() {
  std::vector<Relink> taken;
  if (!has_relinks()) return taken;
  std::lock_guard lock(reports_mutex_);
  taken.swap(new_relinks_);
  return taken;
}

void SoundCache::report_failure(const std::wstring& name, int status) {
  std::lock_guard lock(reports_mutex_);
  failure_ = {name, status};
  failure_number_ = outcomes_.fetch_add(1, std::memory_order_acq_rel) + 1;
}

void SoundCache::run() {
  Request request;
  for (;;) {
    while (requests_.pop(request)) {
      handle(request);
      // Before the request stops counting as queued, so that its status is never missed.
      update_status();
      queued_.fetch_sub(1);
    }
    collect_finished();
    update_status();
    std::unique_lock lock(wake_mutex_);
    if (quit_) break;
    wake_.wait_for(lock, LOADER_PERIOD);
  }
  // Never leave a worker writing into a pack after the cache is gone.
  for (auto& [name, entry] : deferred_patches)
    if (entry.result.valid()) entry.result.wait();
  deferred_patches.clear();
}

void SoundCache::handle(const Request& request) {
  std::wstring name;
  if (request.length > 0) {
    name.assign(request.name, request.length);
  } else {
    std::lock_guard lock(retained_mutex_);
    if (long_names_.empty()) return;
    name = std::move(long_names_.front());
    long_names_.pop_front();
  }
  if (name != last_name_) published_status_ = -1;  // the new name is published with its status
  last_name_ = name;
  const auto found = soundpacks.find(name);
  if (found != soundpacks.end()) {
    const int status = found->second->status.load();
    if (status == Status::Ready) {
      report_success();
      post({&found->second, request.patch, request.changetime, request.group, CACHE_HIT, &found->first});
      return;
    }
    if (status < Status::PathNotFound)
      post({nullptr, request.patch, request.changetime, request.group, APPLY_ONLY, &found->first});
    // A load that ended in failure is tried again: the file may have appeared or been mended
    // since (a drive mounted, a sample saved again). A failed entry was never installed, so
    // the audio thread holds nothing of it.
    if (status < Status::FileNotFound || deferred_patches.count(name)) return;
  }
  try {
    fs::path state_folder;
    {
      std::lock_guard lock(reports_mutex_);
      state_folder = state_folder_;
    }
    auto placeholder = std::make_shared<audio::SoundPack>(name);
    soundpacks[name] = placeholder;
    DeferredPatch& entry = deferred_patches[name];
    entry.patch = request.patch;
    entry.changetime = request.changetime;
    entry.group = request.group;
    entry.pack = placeholder;
    entry.result = std::async(std::launch::async, &SoundCache::load_soundfile_worker, placeholder,
                              std::move(state_folder));
    running_.fetch_add(1);
  } catch (...) {
    // Starting the load failed (no thread, no memory): the name is left as failed.
    if (const auto it = soundpacks.find(name); it != soundpacks.end())
      it->second->status = Status::LoadFailed;
    deferred_patches.erase(name);
    report_failure(name, Status::LoadFailed);
  }
}

void SoundCache::collect_finished() {
  for (auto it = deferred_patches.begin(); it != deferred_patches.end();) {
    DeferredPatch& entry = it->second;
    if (!entry.result.valid() ||
        entry.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++it;
      continue;
    }
    std::shared_ptr<audio::SoundPack> pack;
    try {
      pack = entry.result.get();
    } catch (...) {
      pack = entry.pack;
      pack->status = Status::LoadFailed;
    }
    const auto cached = soundpacks.insert_or_assign(it->first, pack).first;
    const int status = pack->status.load();
    if (status == Status::Ready) {
      report_success();
      // Found at another path: asking for the new path gives this sound too, unless that path
      // has a sound of its own or one on the way.
      if (pack->name != it->first) {
        add_relink(it->first, pack->name);
        const auto other = soundpacks.find(pack->name);
        if (other == soundpacks.end() ||
            (other->second->status.load() != Status::Ready && !deferred_patches.count(pack->name)))
          soundpacks.insert_or_assign(pack->name, pack);
      }
      // A load that a request for another sound has overtaken stays in the cache, but does not
      // replace the sound asked for since.
      if (it->first == last_name_)
        post({&cached->second, entry.patch, entry.changetime, entry.group, LOADED, &cached->first});
    } else {
      report_failure(it->first, status);
    }
    it = deferred_patches.erase(it);
    update_status();  // before the load stops counting as pending
    running_.fetch_sub(1);
  }
}

void SoundCache::update_status() {
  if (last_name_.empty()) return;
  const auto found = soundpacks.find(last_name_);
  if (found == soundpacks.end()) return;
  // A placeholder not yet picked up by its worker is a load in progress all the same.
  const int status = found->second->status.load();
  const int shown = status == Status::NoStatus ? Status::LookingForFile : status;
  status_.store(shown, std::memory_order_release);
  // A name asked for again keeps its last outcome while it loads again: a sound found nowhere
  // stays missing while it is looked for once more.
  if (shown == published_status_ || (shown < Status::FileNotFound && published_status_ >= Status::FileNotFound))
    return;
  published_status_ = shown;
  const bool missing = shown == Status::FileNotFound || shown == Status::PathNotFound;
  std::lock_guard lock(reports_mutex_);
  asked_last_ = last_name_;
  asked_last_missing_.store(missing, std::memory_order_release);
}

std::wstring utf8_to_wide_strict(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned c = s[i];
    int extra;
    char32_t cp;
    if (c < 0x80) {
      extra = 0;
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      throw std::invalid_argument("invalid UTF-8 lead byte");
    }
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
        throw std::invalid_argument("invalid UTF-8 continuation byte");
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    static constexpr char32_t MIN_OF[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < MIN_OF[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      throw std::invalid_argument("invalid UTF-8 code point");
    out.push_back(static_cast<wchar_t>(cp));
    i += extra + 1;
  }
  return out;
}

}  // namespace korvel::vimble
