// Store notifications handed from the thread that made a change to the editor thread.
//
//   void synthParamsUpdated(int code) override {
//     if (notice.on_editor_thread()) update(code); else notice.post(code);
//   }
//   void idle() { int code; if (notice.take(code)) update(code); }   // editor thread
//
// The store calls its listeners on whichever thread changed it: the host's threads, or the audio
// thread when a MIDI program change applies a patch. A view is only touched on the editor
// thread, so a notification from elsewhere is posted (one atomic word: no lock, no allocation)
// and applied at the editor's next idle.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace korvel::gui {

class StoreNotice {
 public:
  // The thread that makes the notice is the editor thread (views are made by the editor's open).
  StoreNotice() = default;
  StoreNotice(const StoreNotice&) = delete;
  StoreNotice& operator=(const StoreNotice&) = delete;

  bool on_editor_thread() const { return std::this_thread::get_id() == editor_thread_; }

  // Any thread; noexcept, no allocation: adds code to the notifications waiting.
  void post(int code) noexcept {
    codes_.fetch_or(POSTED | static_cast<uint32_t>(code), std::memory_order_acq_rel);
  }
  // Editor thread: the codes posted since the last take, or'ed together; false when none were.
  bool take(int& code) noexcept {
    const uint64_t codes = codes_.exchange(0, std::memory_order_acq_rel);
    if (!(codes & POSTED)) return false;
    code = static_cast<int>(static_cast<uint32_t>(codes));
    return true;
  }

 private:
  static constexpr uint64_t POSTED = uint64_t{1} << 32;
  std::thread::id editor_thread_ = std::this_thread::get_id();
  std::atomic<uint64_t> codes_{0};
};

}  // namespace korvel::gui
