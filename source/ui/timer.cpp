// Timers run from idle.
#include "ui/timer.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace ui {

namespace {

std::vector<CVSTGUITimer*>& running_timers() {
  thread_local std::vector<CVSTGUITimer*> timers;
  return timers;
}

}  // namespace

CVSTGUITimer::CVSTGUITimer(Callback callback, uint32_t fire_time_ms, bool start_now)
    : callback_(std::move(callback)), fire_time_ms_(fire_time_ms) {
  if (start_now) start();
}

CVSTGUITimer::~CVSTGUITimer() { stop(); }

bool CVSTGUITimer::start() {
  if (running_) return false;
  running_ = true;
  next_ms_ = now() + fire_time_ms_;
  running_timers().push_back(this);
  return true;
}

bool CVSTGUITimer::stop() {
  if (!running_) return false;
  running_ = false;
  auto& timers = running_timers();
  timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
  return true;
}

uint64_t CVSTGUITimer::now() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CVSTGUITimer::fireDueTimers(uint64_t now_ms) {
  // A callback may stop or delete timers, or start new ones: work on a copy and check that
  // each timer is still running before calling it.
  const std::vector<CVSTGUITimer*> due = running_timers();
  for (CVSTGUITimer* timer : due) {
    auto& timers = running_timers();
    if (std::find(timers.begin(), timers.end(), timer) == timers.end()) continue;
    if (now_ms < timer->next_ms_) continue;
    timer->next_ms_ = now_ms + timer->fire_time_ms_;
    timer->callback_(timer);
  }
}

}  // namespace ui
