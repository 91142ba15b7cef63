// Time spent inside the device's calls, for a host that wants the plug-in's own time apart from
// the device's. Only the outermost call of a thread counts; while timing is off a call pays one
// test of a flag.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace simdev {
namespace detail {

extern std::atomic<bool> g_timeCalls;
extern std::atomic<int64_t> g_callNanoseconds;

class CallTimer {
 public:
  CallTimer() {
    if (!g_timeCalls.load(std::memory_order_relaxed)) return;
    counted_ = true;
    if (depth_++ > 0) return;
    start_ = std::chrono::steady_clock::now();
    timing_ = true;
  }
  ~CallTimer() {
    if (timing_) {
      g_callNanoseconds.fetch_add((std::chrono::steady_clock::now() - start_).count(), std::memory_order_relaxed);
    }
    if (counted_) --depth_;
  }
  CallTimer(const CallTimer&) = delete;
  CallTimer& operator=(const CallTimer&) = delete;

 private:
  static thread_local int depth_;
  std::chrono::steady_clock::time_point start_;
  bool counted_ = false;  // this call is inside the depth count
  bool timing_ = false;   // and the outermost one
};

}  // namespace detail
}  // namespace simdev
