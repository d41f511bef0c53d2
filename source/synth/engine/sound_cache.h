// The engine's sound cache: every sound it was asked for, by file name, loaded on worker
// threads and handed to the audio thread ready to install.
//
//   SoundCache cache;
//   cache.request(L"/sounds/loop.wav", -1, -1.0, 0x20F);  // any thread, the audio thread too
//   ... audio thread, at the start of a block:
//   SoundCache::Install install;
//   while (cache.take(install)) { /* install the sound, apply the patch, notify */ }
//
// Threads. A loader thread owned by the cache is the only one that touches the maps
// (`soundpacks`, `deferred_patches`); it starts one worker per load and collects finished
// ones without waiting on them. Requests reach it through a lock-free queue of fixed messages,
// so the audio thread may ask for a sound (a MIDI program change whose patch names one).
// Finished work leaves through a second lock-free queue towards the audio thread. An entry of
// the cache is never removed, and once its sound is ready it never changes (a failed one is
// replaced by a new load when its name is asked for again), so the installs
// hand over a pointer to the cache's own shared pointer: the audio thread never frees a sound.
// The destructor stops the loader, which first waits for every running worker.
//
// A sound not found at its path is looked for under its file name beside the state that named
// it and in the user's sound folders (sound_search.h); the first file there that loads is used
// and the old name stays in the cache for it, so that asking for either name gives that sound.
// Such relinks, the failed loads and the sound found nowhere are reported to the editor and
// the state through the loader's reports, under reports_mutex_ (non-audio threads only).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "synth/engine/message_queue.h"

namespace audio {
class SoundPack;
}

namespace korvel::vimble {

class SoundCache {
 public:
  // What an install asks of the audio thread (see Synth::take_installs).
  enum Kind : int32_t {
    LOADED = 0,      // a load finished: install, apply the deferred patch or the whole sound
    CACHE_HIT = 1,   // a request found a ready sound: install, then apply or notify
    APPLY_ONLY = 2,  // a request found a sound still loading (or not found): apply or notify
    DIRECT = 3,      // set_sound: install only
  };
  struct Install {
    const std::shared_ptr<audio::SoundPack>* sound = nullptr;  // null: nothing to install
    int32_t patch = -1;
    double changetime = -1.0;
    int32_t group = 0;
    Kind kind = DIRECT;
    // The name the sound was asked by (a key of the cache, which lives as long as the cache);
    // a sound found elsewhere carries its new path as its own name. Null for DIRECT.
    const std::wstring* asked = nullptr;
  };

  // A load that ended in failure: status FileNotFound, PathNotFound, InvalidFile or LoadFailed.
  struct Failure {
    std::wstring name;
    int status = 0;
  };
  // A sound found at another path than the one asked for.
  struct Relink {
    std::wstring from;
    std::wstring to;
  };

  // A load that carries a patch to apply once its sound is there.
  struct DeferredPatch {
    int32_t patch = -1;      // patch slot, -1 for none
    int32_t group = 0;       // ParamGroup bits of the application
    double changetime = -1;  // seconds; negative: the store's change time
    std::shared_ptr<audio::SoundPack> pack;  // the placeholder made when the load started
    std::future<std::shared_ptr<audio::SoundPack>> result;  // the pack with the final status
  };

  static constexpr size_t MAX_NAME = 1024;  // wide characters of a requested file name

  SoundCache();
  ~SoundCache();
  SoundCache(const SoundCache&) = delete;
  SoundCache& operator=(const SoundCache&) = delete;

  // Any thread, the audio thread included (no allocation, no lock): asks for the sound of
  // name with a patch to apply (-1 none), its glide time and group. False when the request
  // cannot be taken (name too long, queue full).
  bool request(const std::wstring& name, int patch, double changetime, int group) noexcept;
  // Any thread but the audio thread (it may allocate): the same, for a name of any length; a
  // name longer than MAX_NAME travels beside the queue. False only when the queue is full.
  bool request_any_length(const std::wstring& name, int patch, double changetime,
                          int group) noexcept;
  // Any thread but the audio thread: keeps pack for the cache's life and posts its install.
  void install_direct(std::shared_ptr<audio::SoundPack> pack);
  // The consumer (the audio thread): the next finished install, if any.
  bool take(Install& out) noexcept;

  // Requests not yet handled plus loads still running. Any thread.
  int pending() const noexcept { return queued_.load() + running_.load(); }
  // The status of the sound asked for last (audio::SoundPack::Status); 0 when none was.
  // A request that the loader has not handled yet counts as a load in progress.
  int load_status() const noexcept {
    constexpr int LOOKING_FOR_FILE = 1;  // audio::SoundPack::LookingForFile
    if (queued_.load(std::memory_order_acquire) > 0) return LOOKING_FOR_FILE;
    return status_.load(std::memory_order_acquire);
  }
  // Any thread but the audio thread: waits until nothing is pending or timeout passes.
  bool wait_idle(std::chrono::milliseconds timeout) const;

  // Any thread but the audio thread: the folder of the state or patch file whose sounds are
  // asked for from now on, searched first for a sound not at its path; empty for a state
  // without a folder of its own (a host's).
  void set_state_folder(const std::filesystem::path& folder);
  // Any thread but the audio thread: when the newest outcome of a load (a finished load or a
  // request answered from the cache) is a failure numbered after seen, it goes to out and seen
  // becomes its number. A failure overtaken by a sound that loaded since is not reported.
  bool take_failure(uint64_t& seen, Failure& out) const;
  // Any thread but the audio thread: the name of the sound asked for last when it was found
  // nowhere (FileNotFound or PathNotFound), also while it is looked for again; empty
  // otherwise.
  std::wstring missing_sound() const;
  // Any thread but the audio thread: records that the sound named from is now at to (the
  // editor's "locate"). The relinks found by the loader are recorded by themselves.
  void add_relink(const std::wstring& from, const std::wstring& to);
  // Any thread but the audio thread: the path a relinked name now names; name itself when it
  // was never relinked.
  std::wstring relinked(const std::wstring& name) const;
  bool has_relinks() const noexcept { return has_relinks_.load(std::memory_order_acquire); }
  // The thread that writes the patch slots (the editor's): the relinks recorded since the last
  // call, oldest first.
  std::vector<Relink> take_relinks();

  // Worker thread: loads the placeholder's file; when there is no file at its path, the first
  // file of its file name in the folders of sound_search_folders(state_folder) that loads.
  // Returns the pack that now carries the final status: the loaded pack (named by the path it
  // was loaded from), or the placeholder with a failure status.
  static std::shared_ptr<audio::SoundPack> load_soundfile_worker(
      std::shared_ptr<audio::SoundPack> placeholder, std::filesystem::path state_folder = {});

 private:
  struct Request {
    wchar_t name[MAX_NAME];
    uint32_t length;  // 0: the name is the oldest one in long_names_
    int32_t patch;
    double changetime;
    int32_t group;
  };

  void run();
  void handle(const Request& request);
  void collect_finished();
  void post(const Install& install);
  void update_status();
  void report_failure(const std::wstring& name, int status);
  void report_success() { outcomes_.fetch_add(1, std::memory_order_acq_rel); }
  void record_relink(const std::wstring& from, const std::wstring& to);

  // Loader thread only.
  std::map<std::wstring, std::shared_ptr<audio::SoundPack>> soundpacks;
  std::map<std::wstring, DeferredPatch> deferred_patches;
  std::wstring last_name_;
  int published_status_ = 0;  // the status last published with last_name_

  // The loader's reports (see the top): the loader writes, the editor and the state read.
  mutable std::mutex reports_mutex_;  // non-audio threads only
  std::filesystem::path state_folder_;
  Failure failure_;
  uint64_t failure_number_ = 0;
  std::wstring asked_last_;  // last_name_ as published, and whether it was found nowhere
  std::atomic<bool> asked_last_missing_{false};
  std::map<std::wstring, std::wstring> relinks_;
  std::vector<Relink> new_relinks_;
  std::atomic<uint64_t> outcomes_{0};  // loads finished and requests answered from the cache
  std::atomic<bool> has_relinks_{false};

  std::mutex retained_mutex_;  // non-audio threads only
  std::list<std::shared_ptr<audio::SoundPack>> retained_;
  // Names longer than MAX_NAME, in the order of their requests (which are pushed under
  // retained_mutex_ too, so the order holds); non-audio threads and the loader.
  std::list<std::wstring> long_names_;

  MessageQueue<Request, 32> requests_;  // any thread -> loader
  MessageQueue<Install, 64> installs_;  // loader and non-audio threads -> audio thread
  std::atomic<int> queued_{0};          // requests pushed and not yet handled
  std::atomic<int> running_{0};         // loads started and not yet collected
  std::atomic<int> status_{0};
  std::atomic<bool> quit_{false};
  std::mutex wake_mutex_;  // loader and non-audio threads only
  std::condition_variable wake_;
  std::thread loader_;
};

// The UTF-32 form of UTF-8 text; throws std::invalid_argument for malformed text.
std::wstring utf8_to_wide_strict(const std::string& text);

}  // namespace korvel::vimble
