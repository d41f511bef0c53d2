// Timers of the editor's thread: a callback every fire time, run from the frame's idle (the
// host's idle calls set the finest resolution). UI thread only.
//   CVSTGUITimer blink([this](CVSTGUITimer*) { toggle(); }, 500);
#pragma once

#include <cstdint>
#include <functional>

namespace ui {

class CVSTGUITimer {
 public:
  using Callback = std::function<void(CVSTGUITimer*)>;

  CVSTGUITimer(Callback callback, uint32_t fire_time_ms = 100, bool start_now = true);
  ~CVSTGUITimer();
  CVSTGUITimer(const CVSTGUITimer&) = delete;
  CVSTGUITimer& operator=(const CVSTGUITimer&) = delete;

  bool start();
  bool stop();
  bool isRunning() const { return running_; }
  void setFireTime(uint32_t ms) { fire_time_ms_ = ms; }
  uint32_t getFireTime() const { return fire_time_ms_; }

  // Runs the callbacks of the running timers of this thread whose time has come.
  static void fireDueTimers(uint64_t now_ms);
  // Milliseconds of a monotonic clock.
  static uint64_t now();

 private:
  Callback callback_;
  uint32_t fire_time_ms_;
  uint64_t next_ms_ = 0;
  bool running_ = false;
};

}  // namespace ui
