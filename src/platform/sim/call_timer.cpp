// The device's call timing: the switch and the sum a host reads through the control API.
#include "call_timer.h"

#include "device_control.h"

namespace simdev {
namespace detail {

std::atomic<bool> g_timeCalls{false};
std::atomic<int64_t> g_callNanoseconds{0};
thread_local int CallTimer::depth_ = 0;

}  // namespace detail

void TimeDeviceCalls(bool on) { detail::g_timeCalls.store(on, std::memory_order_relaxed); }

double DeviceCallSeconds() { return detail::g_callNanoseconds.load(std::memory_order_relaxed) / 1e9; }

}  // namespace simdev
